// Web requests: nickname, user information with retries, contacts,
// appointments, history and short links, and their result lists.

#include "mtgsignalmanage.h"

#include "adapterclock.h"
#include "adaptercommon.h"

#include <cstdlib>
#include <cstring>

namespace mtgsignal {
namespace {

// Errors that a repeat cannot mend.
bool isFinal(int error)
{
    // Consulted by ThreadGetUserInfo only: a listed code ends the request at once, while any other
    // error, including one nobody has seen before, counts as worth repeating.
    switch (error) {
    case 1000:
    case 1011:
    case 1012:
    case 10004:
    case 10200:
    case 10002:
        return true;
    default:
        return false;
    }
}

// Gives calloc memory, so it must go back through free, not delete, and T must be a plain struct
// because no constructor runs. The zero fill matters: the code that fills these lists skips empty
// texts and relies on the untouched fields already reading as empty strings. A count of zero or
// less and a failed allocation both give null, so a caller has to derive its count from the
// pointer.
template <typename T>
T* zeroedArray(int32_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}

// An attendee as the caller receives it: texts kept only when not empty.
void fillAttendee(MTGAttendee& out, int64_t customerId, const char* nickname, const char* mobile, int32_t v1,
                  int32_t v2)
{
    // The service's 64-bit id is cut to its low 32 bits, so 4294967297 would arrive as 1.
    out.customer_id = static_cast<int32_t>(customerId);
    // A skipped text leaves the field as it was, which is an empty string only because the lists
    // passed in come from zeroedArray.
    if (nickname && *nickname)
        CopyText(out.nickname, nickname);
    if (mobile && *mobile)
        CopyText(out.mobile, mobile);
    out.value_1 = v1;
    out.value_2 = v2;
}

// For appointments value_1 carries the type and value_2 the identity; PrepareAppointment applies
// the same mapping in the other direction.
void fillAttendee(MTGAttendee& out, const MeetingAttendee& m)
{
    fillAttendee(out, m.customer_id, m.nickname, m.mobile, m.type, m.identity);
}

// For history lists value_2 is always 0, as only the type is passed on.
void fillAttendee(MTGAttendee& out, const MeetingHistoryMember& m)
{
    fillAttendee(out, m.customer_id, m.nickname, m.mobile, m.type, 0);
}

// A result item's attendees in a list of their own; null, with count 0, when
// it has none (or the list cannot be had).
template <class Member>
MTGAttendee* attendeesOf(const Member* members, int32_t n, int32_t& count)
{
    MTGAttendee* list = members && n > 0 ? zeroedArray<MTGAttendee>(n) : nullptr;
    // The count follows the pointer, so a failed allocation is reported as 0 attendees and never
    // as n attendees behind a null list.
    count = list ? n : 0;
    for (int32_t k = 0; k < count; ++k)
        fillAttendee(list[k], members[k]);
    return list;
}

// Room for a result list of `n` items and a slot for each item's attendee
// list: both or neither. Returns the items there is room for.
template <class Item>
int32_t allocResultList(int32_t n, Item*& items, MTGAttendee**& attendeeLists)
{
    // With n of zero or less both allocations give null and the result is 0, the same outcome as
    // when memory runs out.
    items = zeroedArray<Item>(n);
    attendeeLists = zeroedArray<MTGAttendee*>(n);
    if (items && attendeeLists)
        return n;
    // At most one of the two is non-null here; free ignores the null one.
    std::free(items);
    std::free(attendeeLists);
    items = nullptr;
    attendeeLists = nullptr;
    return 0;
}

// Frees a result list together with each item's attendee list.
template <class Item>
void freeResultList(Item*& items, MTGAttendee**& attendeeLists, int32_t& count)
{
    // The count must still be the one the lists were built with, so it is reset last. Attendee
    // lists are freed through the slots and not through each item's attendees pointer, which is
    // only a second pointer to the same memory; freeing both would be a double free. Empty slots
    // are null and cost nothing. The callers hold m_resultLock.
    if (attendeeLists)
        for (int32_t i = 0; i < count; ++i)
            std::free(attendeeLists[i]);
    std::free(attendeeLists);
    std::free(items);
    attendeeLists = nullptr;
    items = nullptr;
    count = 0;
}

// The service answers "busy" now and then: such a call is made once more.
template <class Call>
int withOneRetry(Call call)
{
    // At most two calls are made, with no pause between them. The second result is final even if
    // it is MEETINGAPI_ERR_TRANSIENT again, and both calls write to the same answer structure.
    const int e = call();
    return e == MEETINGAPI_ERR_TRANSIENT ? call() : e;
}

} // namespace

// ---------------------------------------------------------------------------
// Nickname, user information, contacts.

bool MTGSignalManage::RefuseArguments(const std::string& what, int32_t detail)
{
    // Called before anything is booked, so there is no booking to undo. The detail value tells the
    // caller which request was refused, for example 12 for contacts, and is the same number a
    // later failure of that request reports. The fixed false lets callers return the result
    // directly.
    Log(3, "Error MTGSignalManage " + what);
    if (auto* s = sink())
        s->OnStatus(101, 100001, detail);
    return false;
}

// A booking is what keeps a second request of the same kind from overwriting the parameter block
// that a running one still reads. Kinds that share a block must therefore name each other in
// busyKinds, as adding and updating an appointment do.
bool MTGSignalManage::BookWebRequest(int32_t kind, std::initializer_list<int32_t> busyKinds,
                                     const std::string& busyLog)
{
    for (const int32_t busy : busyKinds) {
        if (IsReqExecuting(busy, {}, {}, {}, 0)) {
            Log(1, busyLog);
            return false;
        }
    }
    const uint64_t now = MonotonicMs();
    InsertSignalItem(kind, &now, {}, {}, {});
    return true;
}

// The order is what makes the shared parameter blocks usable: book first, then fill the block,
// then start the thread that reads it. Filling before booking could change the parameters of a
// request still under way. prepare runs to its end on the caller's thread and may capture locals
// by reference; work runs later, when those locals may be gone, so it captures only this.
bool MTGSignalManage::StartWebRequest(const char* name, int32_t kind, std::initializer_list<int32_t> busyKinds,
                                      const std::string& busyLog, const std::function<void()>& prepare,
                                      std::function<void()> work)
{
    if (!BookWebRequest(kind, busyKinds, busyLog))
        return false;
    prepare();
    if (!StartThread(std::move(work))) {
        Log(3, std::string("Error MTGSignalManage ") + name + " can't create thread");
        // No thread will run to remove the booking, and leaving it would make later requests of
        // this kind look busy.
        DeleteSignalItem(kind, {});
        return false;
    }
    return true;
}

// Serves the two requests that pass WebApiCompletion to the service instead of starting a thread,
// ModifyNickname and DeleteMeetingAppointment. Zero means the call was accepted and the booking
// stays.
bool MTGSignalManage::KeepBookingIfQueued(int32_t kind, int webApiResult)
{
    // A refused call never runs its completion, which is what unbooks it.
    if (webApiResult != 0)
        DeleteSignalItem(kind, {});
    return webApiResult == 0;
}

// Common end of a failed fetch. The booking is removed before OnStatus is called, whereas the
// successful paths keep it until their callback has returned.
void MTGSignalManage::FailWebRequest(int32_t kind, int error, int32_t detail, const std::string& log)
{
    DeleteSignalItem(kind, {});
    Log(3, log);
    // Once the manager has stopped running, the failure is logged but no longer reported.
    if (running())
        if (auto* s = sink())
            s->OnStatus(101, reported(error), detail);
}

bool MTGSignalManage::ModifyNickname(int32_t customerId, const char* nickname)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage ModifyNickname nickname begin");
    if (!nickname || !*nickname)
        return RefuseArguments("ModifyNickname nickname is invalid", 4);
    // Booked before the call, so that the entry already exists whenever the completion runs.
    if (!BookWebRequest(REQ_MODIFY_NICKNAME, {REQ_MODIFY_NICKNAME}, "MTGSignalManage ModifyNickname is executing"))
        return false;
    const int r = MeetingApi_ModifyNickname(customerId, nickname, &MTGSignalManage::WebApiCompletion);
    Log(1, "MTGSignalManage ModifyNickname nickname end, ret:" + str(r));
    return KeepBookingIfQueued(REQ_MODIFY_NICKNAME, r);
}

// Only a retry value of exactly 1 turns the repeats on; ThreadGetUserInfo treats every other value
// as a single attempt.
bool MTGSignalManage::GetUserInfo(int32_t customerId, int32_t retry)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage GetUserInfo");
    if (customerId == 0)
        return RefuseArguments("GetUserInfo customerid is invalid", 5);
    return StartWebRequest(
        "GetUserInfo", REQ_GET_USERINFO, {REQ_GET_USERINFO}, "MTGSignalManage GetUserInfo is executing",
        [&] {
            m_userInfo.customer_id = customerId;
            // The count lives in the member block across attempts, so each new request has to
            // start it at zero or it would inherit the used-up tries of the one before.
            m_userInfo.retry_count = 0;
            m_userInfo.retry_enabled = retry;
        },
        [this] { ThreadGetUserInfo(); });
}

// Runs once per attempt, each time on a thread of its own: first from GetUserInfo, then from
// RetrieveInfo. REQ_GET_USERINFO stays booked between attempts, so customer_id and retry_count in
// m_userInfo cannot be replaced by a new request while a retry is waiting.
void MTGSignalManage::ThreadGetUserInfo()
{
    MeetingUserInfo u;
    std::memset(&u, 0, sizeof(u));
    const int e = MeetingApi_GetUserInfo(m_userInfo.customer_id, 0, &u, nullptr);
    if (e == 0) {
        MTGUserInfo& o = m_userInfo.info;
        o.status = u.status;
        CopyText(o.nickname, Text(u.nickname));
        CopyText(o.roomid, Text(u.roomid));
        o.company_id = u.company_id;
        CopyText(o.company_name, Text(u.company_name));
        o.right_type = u.right_type;
        o.right_id = u.right_id;
        o.right_expired = u.right_expired;
        o.right_capacity = u.right_capacity;
        o.right_subtitle = u.right_subtitle;
        o.duration_unlimited = u.duration_unlimited;
        o.single_duration = u.single_duration;
        CopyText(o.fixed_meeting_url, Text(u.fixed_meeting_url));
        o.discuss_capacity = u.discuss_capacity;
        o.translate_right = u.translate_right;
        o.summary_right = u.summary_right;
        CopyText(o.group_id, Text(u.group_id));
        CopyText(o.token, Text(u.token));
        o.reserved_time = u.reserved_time;
        o.reserved_value = u.reserved_value;
        CopyText(o.assist_id, Text(u.assist_id));
        CopyText(o.reserved_text, Text(u.reserved_text));
        CopyText(o.group_uid, Text(u.group_uid));
        std::memset(u.token, 0, sizeof(u.token));
        Log(1, "MTGSignalManage ThreadGetUserInfo ok, nickname:" + Text(o.nickname) + ", status:" + str(o.status) +
                   ", roomid:" + Text(o.roomid) + ", right_expired:" + str(o.right_expired) +
                   ", right_id:" + str(o.right_id) + ", right_type:" + str(o.right_type) +
                   ",right_capacity:" + str(o.right_capacity) + ",company_id" + str(o.company_id) +
                   ", company_name:" + Text(o.company_name));
        // The callback gets a pointer into m_userInfo, not a copy of its own; the next successful
        // fetch writes over the same storage.
        if (running())
            if (auto* s = sink())
                s->OnSignalGetUserInfo(&m_userInfo.info);
        // Removed only after the callback, so the information cannot be overwritten while the
        // receiver reads it. A GetUserInfo made from inside the callback is therefore refused as
        // executing. The second deletion clears the entry that a retry may have left.
        DeleteSignalItem(REQ_GET_USERINFO, {});
        DeleteSignalItem(REQ_RETRIEVE_USERINFO, {});
        return;
    }
    // Allows up to five repeats after the first attempt, six calls in all. The first failure finds
    // a count of 0, raises it to 1 and schedules with a delay of 500; the following ones use 1000,
    // 1500, 2000 and 2500. The sixth failure finds a count of 5 and falls through to the final
    // report.
    if (m_userInfo.retry_enabled == 1 && !isFinal(e) && m_userInfo.retry_count < 5 && running()) {
        const uint64_t now = MonotonicMs();
        const std::string id = str(static_cast<int64_t>(now));
        // One entry serves the whole series of repeats. RetrieveInfo looks for it before each new
        // attempt, so removing the entry calls off a repeat that is already scheduled.
        if (m_userInfo.retry_count < 1)
            InsertSignalItem(REQ_RETRIEVE_USERINFO, &now, {}, {}, id);
        // Raised before scheduling because the delay and the log line both use the new value.
        const int32_t count = ++m_userInfo.retry_count;
        ScheduleTask([this](const std::string& text) { RetrieveInfo(text); }, id, TASK_RETRIEVE_INFO, count * 500);
        Log(3, "Error MTGSignalManage ThreadGetUserInfo errorcode , ret:" + str(e) +
                   ", try to retrieve, times:" + str(count));
        // Leaves with REQ_GET_USERINFO still booked and nothing reported to the caller: the
        // request is not over yet.
        return;
    }
    // Reached on a final error, with retries off, after the last repeat, or when the manager is no
    // longer running. Both entries go before the error is reported.
    DeleteSignalItem(REQ_GET_USERINFO, {});
    DeleteSignalItem(REQ_RETRIEVE_USERINFO, {});
    Log(3, "Error MTGSignalManage ThreadGetUserInfo error code:" + str(e) + ", customerid:" +
               str(m_userInfo.customer_id));
    if (running())
        if (auto* s = sink())
            s->OnStatus(101, reported(e), 5);
}

// Scheduled by ThreadGetUserInfo for a later attempt. The text argument is not used; whether to go
// on is decided from running() and the retry entry.
void MTGSignalManage::RetrieveInfo(const std::string&)
{
    Log(1, "MTGSignalManage RetrieveInfo begin");
    if (!running()) {
        Log(1, "MTGSignalManage RetrieveInfo, app exit, no need to retrieve");
        return;
    }
    // No entry means the retry was withdrawn while it waited.
    if (RequestCount(REQ_RETRIEVE_USERINFO) == 0) {
        Log(1, "MTGSignalManage REQ_RETRIEVE_USERINFO is invalid");
        return;
    }
    // MeetingApi_GetUserInfo gives its answer on return, so the attempt gets its own thread
    // instead of holding up the one that runs scheduled tasks.
    if (!StartThread([this] { ThreadGetUserInfo(); })) {
        Log(3, "Error MTGSignalManage RetrieveUserInfo can't create thread");
        DeleteSignalItem(REQ_GET_USERINFO, {});
    }
}

bool MTGSignalManage::GetContactsInfo(int32_t customerId, uint64_t lastVersion)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage GetContactsInfo begin");
    if (customerId == 0)
        return RefuseArguments("GetContactsInfo customer_id is invalid", 12);
    return StartWebRequest(
        "GetContactsInfo", REQ_GET_CONTACTS, {REQ_GET_CONTACTS}, "MTGSignalManage GetContactsInfo is executing",
        [&] {
            // Written only after the booking succeeded, so no earlier contacts thread is still
            // reading these two fields.
            m_contacts.customer_id = customerId;
            m_contacts.last_version = lastVersion;
        },
        [this] { ThreadGetContactsInfo(); });
}

// Fetches the contacts and copies them into a list owned by m_contacts, which the caller gives
// back through ReleaseResult(1).
void MTGSignalManage::ThreadGetContactsInfo()
{
    MeetingContactsInfo a;
    std::memset(&a, 0, sizeof(a));
    const int64_t version = static_cast<int64_t>(m_contacts.last_version);
    const int e =
        withOneRetry([&] { return MeetingApi_GetContactsInfo(m_contacts.customer_id, version, &a, nullptr); });
    if (e != 0) {
        FailWebRequest(REQ_GET_CONTACTS, e, 12,
                       "Error MTGSignalManage ThreadGetContactsInfo error code:" + str(e) + ", customerid:" +
                           str(m_contacts.customer_id) + ", param->last_version:" + str(version));
        return;
    }
    // A positive count with a null array is treated like an empty answer.
    if (a.num_members > 0 && a.members) {
        MTGContact* members = zeroedArray<MTGContact>(a.num_members);
        {
            // FreeContacts takes the same lock, so a release from another thread meets either the
            // old list or the finished new one, never a pointer that has just been freed.
            std::lock_guard<std::mutex> lock(m_resultLock);
            // A list the caller did not release ends here rather than leak.
            std::free(m_contacts.info.members);
            MTGContactsInfo& o = m_contacts.info;
            o.members = nullptr;
            o.last_version = a.last_version;
            o.sid = a.sid;
            // If the list could not be allocated, the caller still gets the information block,
            // with 0 members and a null list.
            o.num_members = members ? a.num_members : 0;
            CopyText(o.text, Text(a.text));
            for (int32_t i = 0; members && i < a.num_members; ++i) {
                const MeetingContact& c = a.members[i];
                members[i].entry_id = c.entry_id;
                // Goes through uint32_t so that the low 32 bits are kept as they are: 4294967295
                // arrives as -1.
                members[i].customer_id = static_cast<int32_t>(static_cast<uint32_t>(c.customer_id));
                if (c.nickname[0])
                    CopyText(members[i].nickname, Text(c.nickname));
                if (c.second_text[0])
                    CopyText(members[i].second_text, Text(c.second_text));
            }
            // Stored only once every entry is filled.
            o.members = members;
        }
        MeetingApi_ReleaseContactsInfo(&a);
        Log(1, "MTGSignalManage ThreadGetContactsInfo ok, last_version:" + str(static_cast<int64_t>(a.last_version)) +
                   ", sid:" + str(m_contacts.info.sid) + ", num_members:" + str(m_contacts.info.num_members));
        // If the manager stopped during the fetch, nobody will be handed the list or release it,
        // so it is freed here. FreeContacts locks m_resultLock itself, which is why this stands
        // outside the locked block.
        if (!running())
            FreeContacts();
        else if (auto* s = sink())
            s->OnGetContactsInfo(&m_contacts.info);
    } else {
        Log(3, "MTGSignalManage ThreadGetContactsInfo no contacts");
        // Null tells the caller that there are no contacts. m_contacts.info is left alone here, so
        // a list from an earlier fetch stays until it is released or replaced.
        if (running())
            if (auto* s = sink())
                s->OnGetContactsInfo(nullptr);
        MeetingApi_ReleaseContactsInfo(&a);
    }
    // Last step on both paths: until here a new GetContactsInfo is refused and cannot touch
    // m_contacts.
    DeleteSignalItem(REQ_GET_CONTACTS, {});
}

// ---------------------------------------------------------------------------
// Appointments.

namespace {

// The attendee pointer must be set even when num_attendees is 0. Only an update needs an
// appointment id; for a new appointment the id is ignored and later sent as 0.
bool appointmentArgumentsOk(const MTGAppointmentParam* p, bool update)
{
    return p && p->customer_id != 0 && p->attendees && (!update || p->appointment_id != 0);
}

} // namespace

void MTGSignalManage::PrepareAppointment(const MTGAppointmentParam& q, int mode)
{
    // Copied on the caller's thread: the caller's attendee array lives for
    // the call only.
    AppointmentBlock& b = m_appointment;
    // ThreadAddAppointment reads this to choose the call: 1 adds, 0 updates.
    b.mode = mode;
    MTGAppointmentParam& t = b.param;
    // Clears the previous request's values; the texts below are copied only when not empty, so an
    // old theme or password would otherwise stay in place.
    std::memset(&t, 0, sizeof(t));
    t.appointment_id = q.appointment_id;
    t.customer_id = q.customer_id;
    if (q.theme[0])
        CopyText(t.theme, Text(q.theme));
    t.start_time = q.start_time;
    t.end_time = q.end_time;
    t.company_id = q.company_id;
    if (q.extra_text[0])
        CopyText(t.extra_text, Text(q.extra_text));
    t.meeting_type = q.meeting_type;
    if (q.meeting_password[0])
        CopyText(t.meeting_password, Text(q.meeting_password));
    t.is_send_sms = q.is_send_sms;
    t.is_mute = q.is_mute;
    std::memcpy(t.options, q.options, sizeof(t.options));
    // ThreadAddAppointment normally frees this array and sets it to null. Something is left only
    // when a request was prepared and its thread could not be started.
    std::free(b.attendees);
    // A negative count is taken as no attendees.
    const int32_t count = q.num_attendees > 0 ? q.num_attendees : 0;
    b.attendees = zeroedArray<MeetingAttendee>(count);
    // Follows the array, so the loop below does not run when the allocation gave null.
    t.num_attendees = b.attendees ? count : 0;
    for (int32_t i = 0; i < t.num_attendees; ++i) {
        const MTGAttendee& a = q.attendees[i];
        MeetingAttendee& m = b.attendees[i];
        m.customer_id = a.customer_id;
        if (a.nickname[0])
            CopyText(m.nickname, Text(a.nickname));
        if (a.mobile[0])
            CopyText(m.mobile, Text(a.mobile));
        m.type = a.value_1;
        m.identity = a.value_2;
    }
    t.attendees = nullptr; // never the caller's pointer past the call
}

bool MTGSignalManage::AddMeetingAppointment(MTGAppointmentParam* param)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage AddMeetingAppointment begin");
    if (!appointmentArgumentsOk(param, false))
        return RefuseArguments("AddMeetingAppointment paramter error", 13);
    // Either kind blocks the other, because both requests use the single block m_appointment.
    return StartWebRequest(
        "AddMeetingAppointment", REQ_ADD_APPOINTMENT, {REQ_ADD_APPOINTMENT, REQ_UPDATE_APPOINTMENT}, "MTGSignalManage AddMeetingAppointment  is executing",
        [&] { PrepareAppointment(*param, 1); }, [this] { ThreadAddAppointment(); });
}

bool MTGSignalManage::UpdateMeetingAppointment(MTGAppointmentParam* param)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage UpdateMeetingAppointment begin");
    if (!appointmentArgumentsOk(param, true))
        return RefuseArguments("UpdateMeetingAppointment paramter error", 17);
    return StartWebRequest(
        "UpdateMeetingAppointment", REQ_UPDATE_APPOINTMENT, {REQ_UPDATE_APPOINTMENT, REQ_ADD_APPOINTMENT}, "MTGSignalManage UpdateMeetingAppointment  is executing",
        [&] { PrepareAppointment(*param, 0); }, [this] { ThreadAddAppointment(); });
}

// Carries out both adding and updating. The parameters come from m_appointment, which the booking
// protects until the end of this method.
void MTGSignalManage::ThreadAddAppointment()
{
    const MTGAppointmentParam& b = m_appointment.param;
    const bool add = m_appointment.mode == 1;
    auto params = std::make_unique<MeetingAppointmentParams>();
    std::memset(params.get(), 0, sizeof(MeetingAppointmentParams));
    MeetingAppointmentParams& p = *params;
    // A new appointment goes out with id 0, whatever the caller put in the field.
    p.appointment_id = add ? 0 : b.appointment_id;
    p.customer_id = b.customer_id;
    CopyText(p.theme, Text(b.theme));
    p.start_time = b.start_time;
    p.end_time = b.end_time;
    p.company_id = b.company_id;
    CopyText(p.extra_text, Text(b.extra_text));
    p.meeting_type = b.meeting_type;
    CopyText(p.meeting_password, Text(b.meeting_password));
    p.is_send_sms = b.is_send_sms;
    p.is_mute = b.is_mute;
    p.num_attendees = b.num_attendees;
    // Lent, not copied: the array must live until the service call has returned, and is freed only
    // after that.
    p.attendees = m_appointment.attendees;
    Log(1, "MTGSignalManage ThreadAddAppointment customer_id:" + str(p.customer_id) + ", start_time:" +
               str(p.start_time) + ", end_time:" + str(p.end_time) + ", meeting_type:" + str(p.meeting_type) +
               ", is_send_sms:" + str(p.is_send_sms) + ", is_mute:" + str(p.is_mute));
    int r = 0;
    if (add) {
        // The answer to an added appointment is not used; only the result code reaches the caller.
        // It is still released, on success and failure alike.
        MeetingAppointmentsInfo answer;
        std::memset(&answer, 0, sizeof(answer));
        r = MeetingApi_AddAppointment(&p, &answer, nullptr);
        MeetingApi_ReleaseAppointmentsInfo(&answer);
    } else {
        r = MeetingApi_UpdateAppointment(&p, nullptr);
    }
    std::memset(p.meeting_password, 0, sizeof(p.meeting_password));
    std::free(m_appointment.attendees);
    // Must be null after the free, since PrepareAppointment frees this pointer again for the next
    // request.
    m_appointment.attendees = nullptr;
    if (r != 0)
        Log(3, "Error MTGSignalManage ThreadAddAppointment ret:" + str(r));
    else
        Log(1, "MTGSignalManage ThreadAddAppointment ok");
    // Unlike the fetches, adding and updating report success and failure through the same
    // callback, with r as the result, and do not use OnStatus.
    IMTGSignalCallback* s = sink();
    if (add) {
        if (s)
            s->OnAddMeetingAppointment(r);
        DeleteSignalItem(REQ_ADD_APPOINTMENT, {});
    } else {
        // b refers to m_appointment.param itself, so the booking must be kept until the id has
        // been read; a new request could overwrite it otherwise.
        if (s)
            s->OnUpdateMeetingAppointment(b.appointment_id, r);
        DeleteSignalItem(REQ_UPDATE_APPOINTMENT, {});
    }
}

bool MTGSignalManage::GetMeetingAppointments(int32_t customerId, uint64_t startTime)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage GetMeetingAppointments begin");
    if (customerId == 0)
        return RefuseArguments("GetMeetingAppointments paramter error", 14);
    return StartWebRequest(
        "GetMeetingAppointments", REQ_GET_APPOINTMENTS, {REQ_GET_APPOINTMENTS},
        "MTGSignalManage GetMeetingAppointments  is executing",
        [&] {
            // The thread reads these later, so they are kept in the member block rather than
            // captured.
            m_appointments.customer_id = customerId;
            m_appointments.start_time = startTime;
        },
        [this] { ThreadGetAppointmentsInfo(); });
}

// Builds a list of appointments, each with its own attendee list, and hands the caller a pointer
// to it until ReleaseResult(2) or the next successful fetch frees it.
void MTGSignalManage::ThreadGetAppointmentsInfo()
{
    Log(1, "MTGSignalManage ThreadGetAppointmentsInfo begin");
    MeetingAttendListParam param;
    std::memset(&param, 0, sizeof(param));
    // Only the start time is set; the other fields go out as zero.
    param.start_time = static_cast<int64_t>(m_appointments.start_time);
    MeetingAppointmentsInfo a;
    std::memset(&a, 0, sizeof(a));
    const int e = withOneRetry([&] { return MeetingApi_GetAppointmentsInfo(&param, &a, nullptr); });
    if (e != 0) {
        FailWebRequest(REQ_GET_APPOINTMENTS, e, 14,
                       "Error MTGSignalManage ThreadGetAppointmentsInfo error code:" + str(e) + ", customerid:" +
                           str(m_appointments.customer_id) + ", param->start_time:" +
                           str(static_cast<int64_t>(m_appointments.start_time)));
        return;
    }
    // Comes after the error check, so a failed fetch leaves the earlier list in place. It must
    // also stay outside the block below: it takes m_resultLock, and locking a std::mutex twice on
    // one thread can deadlock.
    FreeAppointments(); // a list the caller did not release ends here
    if (a.count > 0 && a.appointments) {
        MTGAppointment* list = nullptr;
        MTGAttendee** lists = nullptr;
        // Returns 0 when either array cannot be had. The loop is then skipped and the caller
        // receives a block with count 0 and a null list.
        const int32_t count = allocResultList(a.count, list, lists);
        {
            std::lock_guard<std::mutex> lock(m_resultLock);
            MTGAppointmentsInfo& o = m_appointments.info;
            o.count = count;
            Log(1, "MTGSignalManage ThreadGetAppointmentsInfo num_attends:" + str(o.count));
            for (int32_t i = 0; i < o.count; ++i) {
                const MeetingAppointment& s = a.appointments[i];
                MTGAppointment& t = list[i];
                t.appointment_id = s.appointment_id;
                t.customer_id = static_cast<int32_t>(static_cast<uint32_t>(s.customer_id));
                if (s.customer_nickname[0])
                    CopyText(t.customer_nickname, Text(s.customer_nickname));
                if (s.theme[0])
                    CopyText(t.theme, Text(s.theme));
                t.start_time = s.start_time;
                t.end_time = s.end_time;
                if (s.meeting_id[0])
                    CopyText(t.meeting_id, Text(s.meeting_id));
                t.meeting_type = s.meeting_type;
                if (s.meeting_password[0])
                    CopyText(t.meeting_password, Text(s.meeting_password));
                // The size is that of the destination, so the service's array must be at least as
                // large.
                std::memcpy(t.values, s.values, sizeof(t.values));
                // The slot in lists owns the attendees and t.attendees only points to them.
                // freeResultList works from the slots, so its result does not depend on what a
                // receiver does to the items.
                lists[i] = attendeesOf(s.attendees, s.num_attendees, t.num_attendees);
                t.attendees = lists[i];
            }
            // The items and their slots are stored together under the lock, so a release finds
            // either both or neither.
            o.appointments = list;
            m_appointments.attendeeLists = lists;
        }
        MeetingApi_ReleaseAppointmentsInfo(&a);
        Log(1, "MTGSignalManage ThreadGetAppointmentsInfo ok");
        // After a stop no receiver will release the list, so it is dropped at once.
        if (!running())
            FreeAppointments();
        else if (auto* s = sink())
            s->OnGetMeetingAppointment(&m_appointments.info);
    } else {
        Log(1, "MTGSignalManage ThreadGetAppointmentsInfo no appointment");
        if (running())
            if (auto* s = sink())
                s->OnGetMeetingAppointment(nullptr);
        MeetingApi_ReleaseAppointmentsInfo(&a);
    }
    // Kept until after the callback, so no other fetch can free the list while the receiver is
    // reading it.
    DeleteSignalItem(REQ_GET_APPOINTMENTS, {});
}

bool MTGSignalManage::DeleteMeetingAppointment(int32_t appointmentId)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage DeleteMeetingAppointment begin");
    if (appointmentId == 0)
        return RefuseArguments("DeleteMeetingAppointment paramter error", 18);
    if (!BookWebRequest(REQ_DELETE_APPOINTMENT, {REQ_DELETE_APPOINTMENT},
                        "MTGSignalManage DeleteMeetingAppointment  is executing"))
        return false;
    // Set before the call, so the id is in place whenever WebApiCompletion runs.
    m_lastDeletedId = appointmentId;
    const int r = MeetingApi_DeleteAppointment(appointmentId, "", "", &MTGSignalManage::WebApiCompletion);
    Log(1, "MTGSignalManage DeleteMeetingAppointment end, ret:" + str(r));
    return KeepBookingIfQueued(REQ_DELETE_APPOINTMENT, r);
}

// ---------------------------------------------------------------------------
// History and short links.

bool MTGSignalManage::GetMeetingHistoryInfo(int32_t customerId, const char* startTime, int32_t type)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage GetMeetingHistoryInfo begin");
    // An empty start time is accepted and passed on to the service; only a null pointer is
    // refused.
    if (customerId == 0 || !startTime)
        return RefuseArguments("GetMeetingHistoryInfo paramter error", 15);
    return StartWebRequest(
        "GetMeetingHistoryInfo", REQ_GET_HISTORY, {REQ_GET_HISTORY},
        "MTGSignalManage GetMeetingHistoryInfo  is executing",
        [&] {
            m_history.customer_id = customerId;
            // The text itself is copied, because the caller's pointer need not outlive this call
            // and the thread reads it later.
            CopyText(m_history.start_time, startTime);
            m_history.type = type;
        },
        [this] { ThreadGetHistoryNotes(); });
}

// Works like ThreadGetAppointmentsInfo, with m_history as its block and ReleaseResult(3) to give
// the list back.
void MTGSignalManage::ThreadGetHistoryNotes()
{
    Log(1, "MTGSignalManage ThreadGetHistoryNotes begin");
    MeetingHistoryInfo a;
    std::memset(&a, 0, sizeof(a));
    // A reference to the member, not a copy; it stays unchanged only because the booking keeps
    // other history requests out until the end.
    const HistoryBlock& b = m_history;
    const int e = withOneRetry(
        [&] { return MeetingApi_GetMeetingHistoryInfo(b.customer_id, b.start_time, b.type, &a, nullptr); });
    if (e != 0) {
        FailWebRequest(REQ_GET_HISTORY, e, 15,
                       "Error MTGSignalManage ThreadGetHistoryNotes error,  code:" + str(e) + ", customerid:" +
                           str(b.customer_id) + ", param->start_time:" + Text(b.start_time) + "type:" + str(b.type));
        return;
    }
    // FreeHistory also takes m_resultLock, so it has to be finished before the lock below is
    // taken.
    FreeHistory(); // a list the caller did not release ends here
    if (a.count > 0 && a.items) {
        MTGHistoryItem* items = nullptr;
        MTGAttendee** lists = nullptr;
        const int32_t count = allocResultList(a.count, items, lists);
        {
            std::lock_guard<std::mutex> lock(m_resultLock);
            MTGHistoryInfo& o = m_history.info;
            o.count = count;
            CopyText(o.next_start_time, Text(a.next_start));
            Log(1, "MTGSignalManage ThreadGetHistoryNotes num_attends:" + str(o.count));
            for (int32_t i = 0; i < o.count; ++i) {
                const MeetingHistoryItem& s = a.items[i];
                MTGHistoryItem& t = items[i];
                // Some fields change their name on the way: id becomes meeting_no, media_type
                // becomes history_type and summary_url becomes detail_text.
                t.meeting_no = s.id;
                t.customer_id = static_cast<int32_t>(static_cast<uint32_t>(s.customer_id));
                if (s.customer_nickname[0])
                    CopyText(t.customer_nickname, Text(s.customer_nickname));
                if (s.theme[0])
                    CopyText(t.theme, Text(s.theme));
                t.start_time = s.start_time;
                t.end_time = s.end_time;
                t.history_type = s.media_type;
                if (s.summary_url[0])
                    CopyText(t.detail_text, Text(s.summary_url));
                // Members without an identity get value_2 of 0, and the slot owns the list just as
                // it does for appointments.
                lists[i] = attendeesOf(s.members, s.num_members, t.num_attendees);
                t.attendees = lists[i];
            }
            o.items = items;
            m_history.attendeeLists = lists;
        }
        MeetingApi_ReleaseMeetingHistoryInfo(&a);
        Log(1, "MTGSignalManage ThreadGetHistoryNotes ok");
        if (!running())
            FreeHistory();
        else if (auto* s = sink())
            s->OnGetMeetingHistoryInfo(&m_history.info);
    } else {
        Log(1, "MTGSignalManage ThreadGetHistoryNotes no appointment");
        // A null pointer stands for an empty history; the previous list has already been freed by
        // then.
        if (running())
            if (auto* s = sink())
                s->OnGetMeetingHistoryInfo(nullptr);
        MeetingApi_ReleaseMeetingHistoryInfo(&a);
    }
    DeleteSignalItem(REQ_GET_HISTORY, {});
}

bool MTGSignalManage::GetShortURL(const char* longUrl, int32_t option)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage GetShortURL begin");
    // An empty link passes this check; only null is refused.
    if (!longUrl)
        return RefuseArguments("GetShortURL paramter error", 19);
    return StartWebRequest(
        "GetShortURL", REQ_GET_SHORT_URL, {REQ_GET_SHORT_URL}, "MTGSignalManage GetShortURL  is executing",
        [&] {
            CopyText(m_shortUrl.long_url, longUrl);
            m_shortUrl.url_option = option;
        },
        [this] { ThreadGetShortURL(); });
}

void MTGSignalManage::ThreadGetShortURL()
{
    Log(1, "MTGSignalManage ThreadGetShortURL begin");
    auto params = std::make_unique<MeetingShortUrlParams>();
    std::memset(params.get(), 0, sizeof(MeetingShortUrlParams));
    {
        // m_curGid and m_req are shared with the rest of the class, so they are copied under their
        // lock, which is given up before the service call so that a slow answer does not block
        // others. The values are those of the moment this thread runs, not of the moment
        // GetShortURL was called.
        std::lock_guard<std::mutex> lock(m_dataLock);
        CopyText(params->global_meeting_id, m_curGid);
        CopyText(params->meeting_id, Text(m_req.meeting_id));
        params->company_id = m_req.company_id;
    }
    // Needs no lock: the REQ_GET_SHORT_URL booking keeps another request from changing m_shortUrl.
    params->url_option = m_shortUrl.url_option;
    CopyText(params->long_url, Text(m_shortUrl.long_url));
    MeetingShortUrlInfo a;
    std::memset(&a, 0, sizeof(a));
    const int e = withOneRetry([&] { return MeetingApi_GetShortURL(params.get(), &a, nullptr); });
    if (e != 0) {
        FailWebRequest(REQ_GET_SHORT_URL, e, 19,
                       "Error MTGSignalManage ThreadGetShortURL error code:" + str(e) + ", long_url:" +
                           Text(m_shortUrl.long_url));
        return;
    }
    CopyText(m_shortUrl.info.short_url, Text(a.short_url));
    // The expiry value is handed over as raw bytes, which works only while both fields have the
    // same size; a change to either structure stops the build here.
    static_assert(sizeof(m_shortUrl.info.extra) == sizeof(a.expire_time), "the value after the link");
    std::memcpy(m_shortUrl.info.extra, &a.expire_time, sizeof(m_shortUrl.info.extra));
    Log(1, "MTGSignalManage ThreadGetShortURL ok");
    // The receiver gets a pointer into m_shortUrl. It holds no allocated list, so there is nothing
    // to release afterwards.
    if (running())
        if (auto* s = sink())
            s->OnGetShortUrl(&m_shortUrl.info);
    DeleteSignalItem(REQ_GET_SHORT_URL, {});
}

// ---------------------------------------------------------------------------
// Result lists.

void MTGSignalManage::FreeContacts()
{
    // Shares its lock with the code that fills the list, so it must not be called with
    // m_resultLock held.
    std::lock_guard<std::mutex> lock(m_resultLock);
    std::free(m_contacts.info.members);
    // Setting null makes a second release a free of nothing.
    m_contacts.info.members = nullptr;
}

void MTGSignalManage::FreeAppointments()
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    freeResultList(m_appointments.info.appointments, m_appointments.attendeeLists, m_appointments.info.count);
}

void MTGSignalManage::FreeHistory()
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    freeResultList(m_history.info.items, m_history.attendeeLists, m_history.info.count);
}

// The caller's way to give back a list once it has finished reading: 1 for contacts, 2 for
// appointments, 3 for history. Pointers received for that list are invalid afterwards. User
// information and short links have no number because they live in member storage, and unknown
// numbers are ignored.
void MTGSignalManage::ReleaseResult(int32_t kind)
{
    switch (kind) {
    case 1:
        FreeContacts();
        break;
    case 2:
        FreeAppointments();
        break;
    case 3:
        FreeHistory();
        break;
    default:
        break;
    }
}

} // namespace mtgsignal
