// Meeting appointments through the meeting web API: scheduling, changing and
// deleting them, the paged list of the user's appointments, and the local
// time texts of the appointment pages.
#include <QDebug>
#include <QSettings>

#include <KoMeetingApi/KoMeetingApi.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"

namespace {

// A zeroed invitee array; freed when it goes out of scope after the call.
using InviteeArray = std::vector<MeetingAttendee>;

// Copies one invitee field by field into a cleared entry, so whatever is not named here goes out
// as zero. strnlen stops at the end of the source array, which keeps the read inside it when a
// name fills the array without a terminator.
void CopyInvitee(MeetingAttendee& to, const MeetingAttendee& from)
{
    to = MeetingAttendee{};
    to.customer_id = from.customer_id;
    kosignal::CopyText(to.nickname, sizeof(to.nickname), std::string(from.nickname, strnlen(from.nickname, sizeof(from.nickname))));
    kosignal::CopyText(to.mobile, sizeof(to.mobile), std::string(from.mobile, strnlen(from.mobile, sizeof(from.mobile))));
    to.type = from.type;
    to.identity = from.identity;
}

// The invitees as the web API takes them: the user's own entry is always
// there, forced to type 0 and identity 1; when the list lacks it, it comes
// first with the account's nickname and phone.
InviteeArray BuildInvitees(const QList<MeetingAttendee>& list)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const int64_t ownId = account.GetLoginUserIntCustomerID();
    // The whole list is searched before anything is copied, because the result decides the size
    // and the offset of the array.
    bool found = false;
    for (const MeetingAttendee& a : list)
        found = found || a.customer_id == ownId;
    // Leaves a free place at the front when the own entry is missing. Three invitees without the
    // user give four entries, with the user at 0 and the others at 1 to 3; with the user among
    // them the three keep their places. An empty list gives the user alone.
    const size_t offset = found ? 0 : 1;
    InviteeArray out(size_t(list.size()) + offset);
    for (int i = 0; i < list.size(); ++i) {
        MeetingAttendee& to = out[offset + size_t(i)];
        CopyInvitee(to, list.at(i));
        // Applies to each entry with the own id, so a duplicate is forced to the same values as
        // the first.
        if (to.customer_id == ownId) {
            to.type = 0;
            to.identity = 1;
        }
    }
    if (!found) {
        MeetingAttendee& own = out[0];
        own.customer_id = ownId;
        kosignal::CopyText(own.nickname, sizeof(own.nickname), account.GetNickName().toUtf8().toStdString());
        kosignal::CopyText(own.mobile, sizeof(own.mobile), account.GetPhone().toUtf8().toStdString());
        own.type = 0;
        own.identity = 1;
    }
    return out;
}

// Takes the invitees as they are: the user is not added and no type or identity is changed. An
// empty list stays empty, which FillParams turns into a null pointer and a count of 0.
InviteeArray CopyInvitees(const QList<MeetingAttendee>& list)
{
    InviteeArray out(size_t(list.size()));
    for (int i = 0; i < list.size(); ++i)
        CopyInvitee(out[size_t(i)], list.at(i));
    return out;
}

// The settings that travel together into FillParams. The callers fill it with a brace list, so the
// order of the fields matters: most neighbours are integers, and swapping two would compile and
// send the wrong settings.
struct AppointmentOptions {
    bool optionFlag;
    int joinMute;
    int meetingScope;
    int videoSwitch;
    int shareWatermark;
    int meetingIdType;
    bool advanceEntry;
    int shareRight;
    int forbidScreenshot;
};

// The parameter record of a new or changed appointment (company id only for
// new ones). `invitees` must outlive the web API call.
void FillParams(MeetingAppointmentParams& p, int appointmentId, int companyId, const QString& theme, int64_t start,
                int64_t end, const QString& password, const AppointmentOptions& o, InviteeArray& invitees)
{
    // Cleared first, so any field not set below is sent as zero. Texts that are too long for their
    // fields are cut by CopyText at a character boundary.
    p = MeetingAppointmentParams{};
    p.appointment_id = appointmentId;
    p.customer_id = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    kosignal::CopyText(p.theme, sizeof(p.theme), theme.toUtf8().toStdString());
    p.start_time = start;
    p.end_time = end;
    p.company_id = companyId;
    kosignal::CopyText(p.meeting_password, sizeof(p.meeting_password), password.toUtf8().toStdString());
    p.option_flag = o.optionFlag ? 1 : 0;
    p.is_mute = o.joinMute;
    p.meeting_scope = o.meetingScope;
    p.video_switch = o.videoSwitch;
    p.share_watermark = o.shareWatermark;
    p.meeting_id_type = o.meetingIdType;
    p.share_right = o.shareRight;
    p.advance_entry = o.advanceEntry ? 1 : 0;
    p.num_attendees = int32_t(invitees.size());
    // Points into the vector and copies nothing. Besides outliving the call, the vector must not
    // grow or be cleared before it, as either would leave this pointer invalid.
    p.attendees = invitees.empty() ? nullptr : invitees.data();
    p.forbid_screenshot = o.forbidScreenshot;
}

// Seconds since 1970 (UTC) as local broken-down time.
std::tm LocalTime(unsigned long seconds)
{
    const time_t t = time_t(int64_t(seconds));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

} // namespace

// Schedules a meeting and returns the library's own result code. No completion is passed, so that
// code is the whole answer, and the calling thread waits for it. The invitee list gets the user's
// entry added if it lacks one; the caller's list itself is not changed.
int CKoSignalHelper::NewMeetingAppointment(QString& theme, int64_t start, int64_t end, QString& password,
                                           bool optionFlag, int joinMute, int meetingScope, int videoSwitch,
                                           int shareWatermark, int meetingIdType, bool advanceEntry, int shareRight,
                                           int forbidScreenshot, QList<MeetingAttendee>& invitees)
{
    InviteeArray array = BuildInvitees(invitees);
    const AppointmentOptions o{optionFlag,    joinMute,     meetingScope, videoSwitch,     shareWatermark,
                               meetingIdType, advanceEntry, shareRight,   forbidScreenshot};
    MeetingAppointmentParams p;
    // Appointment id 0, as there is no appointment yet; the company id is given here and left at 0
    // in the update calls.
    FillParams(p, 0, m_iCompanyId, theme, start, end, password, o, array);
    qDebug() << "[SIG]NewMeetingAppointment, iVideoSwitch:" << videoSwitch << ",iShareWatermark:" << shareWatermark
             << ",iMeetingScope:" << meetingScope << ",isRandMeetingID:" << meetingIdType
             << ",meeting_id_type:" << p.meeting_id_type;
    MeetingAppointmentsInfo result{};
    const int ret = MeetingApi_AddAppointment(&p, &result, nullptr);
    array.clear();
    // Releases what the library put into result, whatever the call returned. The record was zeroed
    // beforehand, so a call that filled in nothing leaves no stray pointers in it.
    MeetingApi_ReleaseAppointmentsInfo(&result);
    qDebug() << "[SIG]NewMeetingAppointment iRet:" << ret;
    return ret;
}

// Changes an appointment with the full set of options. The unnamed integer is not used, and since
// no completion is passed, the client gets no message about the outcome.
int CKoSignalHelper::UpdateMeetingAppointment(int appointmentId, QString& theme, int64_t start, int64_t end, int,
                                              QString& password, bool optionFlag, int joinMute, int meetingScope,
                                              int videoSwitch, int shareWatermark, int meetingIdType,
                                              bool advanceEntry, int shareRight, int forbidScreenshot,
                                              QList<MeetingAttendee>& invitees)
{
    InviteeArray array = BuildInvitees(invitees);
    const AppointmentOptions o{optionFlag,    joinMute,     meetingScope, videoSwitch,     shareWatermark,
                               meetingIdType, advanceEntry, shareRight,   forbidScreenshot};
    MeetingAppointmentParams p;
    FillParams(p, appointmentId, 0, theme, start, end, password, o, array);
    qDebug() << "[SIG]UpdateMeetingAppointment, appointID:" << appointmentId << ",iVideoSwitch:" << videoSwitch
             << ",iShareWatermark:" << shareWatermark << ",iMeetingScope:" << meetingScope
             << ",isRandMeetingID:" << meetingIdType << ",meeting_id_type:" << p.meeting_id_type;
    const int ret = MeetingApi_UpdateAppointment(&p, nullptr);
    qDebug() << "[SIG]UpdateMeetingAppointment iRet:" << ret;
    return ret;
}

// Changes an appointment with fewer options than UpdateMeetingAppointment: the meeting id type,
// advance entry and share right go out as 0, and the invitees are sent as given, without adding
// the user. A completion is passed, and on success it posts a message to the client.
bool CKoSignalHelper::UpdateAppointment(int appointmentId, QString& theme, int64_t start, int64_t end, int,
                                        QString& password, bool optionFlag, bool joinMute, int meetingScope,
                                        int videoSwitch, int shareWatermark, int forbidScreenshot,
                                        QList<MeetingAttendee>& invitees)
{
    InviteeArray array = CopyInvitees(invitees);
    const AppointmentOptions o{optionFlag, joinMute ? 1 : 0, meetingScope, videoSwitch,     shareWatermark,
                               0,          false,            0,            forbidScreenshot};
    MeetingAppointmentParams p;
    FillParams(p, appointmentId, 0, theme, start, end, password, o, array);
    // The library has taken what it sends when the call returns.
    const int ret = MeetingApi_UpdateAppointment(&p, &CKoSignalHelper::OnUpdateAppointmentCallback);
    array.clear();
    qDebug() << "[SIG]UpdateAppointment iRet:" << ret << ",iAppointID:" << appointmentId
             << ",iSharewatermark:" << shareWatermark;
    return ret != 0;
}

// True when the library returns 0. No completion is passed, so this result is the only report of
// the deletion.
bool CKoSignalHelper::DeleteAppointment(int appointmentId)
{
    qDebug() << "[SIG]DeleteAppointment:" << appointmentId;
    return MeetingApi_DeleteAppointment(appointmentId, "", "", nullptr) == 0;
}

// Asks for one page of the user's appointments; the page arrives later as
// WM_SIGNAL_APPOINTMENT_LIST. One request runs at a time because all of them write into
// m_pAppointmentsInfo. If cursor 20 is asked for while cursor 0 is still running, 20 waits in the
// queue and is sent once the first page has been handed over. The KoChat variant sends nothing.
bool CKoSignalHelper::GetAppointment(int64_t cursor)
{
    if (CGlobal::Instance().IsKoChatMeeting())
        return false;
    qDebug().noquote() << QString::asprintf("[SIG]GetAppointment(%d,%lld)",
                                            CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID(),
                                            static_cast<long long>(cursor));
    {
        // Overlapping requests would fill one page from two threads at once.
        std::lock_guard<std::mutex> g(m_appointmentQueueLock);
        if (m_appointmentInFlight) {
            m_appointmentQueue.push_back(cursor);
            qDebug() << "[SIG]GetAppointment waits for the request before it";
            return false;
        }
        // Set in the same locked block as the test, so two threads cannot both find the page free.
        m_appointmentInFlight = true;
    }
    const MeetingApiCompletion completion =
        cursor == 0 ? &CKoSignalHelper::OnGetAppointmentFirstPageCallback : &CKoSignalHelper::OnGetAppointmentCallback;
    // Called without the lock, because the completion takes the same lock through
    // FinishAppointmentRequest and might run before this call returns.
    const int ret = MeetingApi_GetAttendList(cursor, m_pAppointmentsInfo, completion);
    qDebug() << "[SIG]GetAppointment iRet:" << ret;
    if (ret != 0)
        FinishAppointmentRequest(); // refused at once: no completion comes
    return ret != 0;
}

// Sends the oldest waiting request, if no other is running. It loops because a refused request
// brings no completion that would start the next: with 20 and 40 waiting and 20 refused, the
// client gets a failed page for 20 and 40 is sent at once.
void CKoSignalHelper::StartNextAppointmentRequest()
{
    for (;;) {
        int64_t cursor = 0;
        {
            std::lock_guard<std::mutex> g(m_appointmentQueueLock);
            // The flag was cleared outside this block, so another thread may have started a
            // request since. Its completion then takes care of the queue.
            if (m_appointmentInFlight || m_appointmentQueue.empty())
                return;
            cursor = m_appointmentQueue.front();
            m_appointmentQueue.pop_front();
            m_appointmentInFlight = true;
        }
        const MeetingApiCompletion completion = cursor == 0 ? &CKoSignalHelper::OnGetAppointmentFirstPageCallback
                                                            : &CKoSignalHelper::OnGetAppointmentCallback;
        const int ret = MeetingApi_GetAttendList(cursor, m_pAppointmentsInfo, completion);
        // Accepted: the completion of this request calls FinishAppointmentRequest, which goes on
        // with the queue.
        if (ret == 0)
            return;
        qDebug() << "[SIG]GetAppointment (waiting request) iRet:" << ret;
        {
            std::lock_guard<std::mutex> g(m_appointmentQueueLock);
            m_appointmentInFlight = false;
        }
        // The waiting caller was told its request was taken: it gets the
        // refusal as a failed page.
        PostMsg(WM_SIGNAL_APPOINTMENT_LIST, reinterpret_cast<uintptr_t>(new AttendListInfo()),
                uintptr_t(intptr_t(ret)));
    }
}

// Ends one request and starts the next. It has to come after the page has been copied for the
// client, because the next request writes into the same page. The lock is released before
// StartNextAppointmentRequest, which takes it again.
void CKoSignalHelper::FinishAppointmentRequest()
{
    {
        std::lock_guard<std::mutex> g(m_appointmentQueueLock);
        m_appointmentInFlight = false;
    }
    StartNextAppointmentRequest();
}

// A static function, as the library calls it without an object, so it fetches the controller
// itself. The page is passed on for a failure as well, which lets the client stop waiting, and the
// entries are counted in the log just on success.
void CKoSignalHelper::OnGetAppointmentCallback(int, int result)
{
    CKoSignalHelper& h = GetInstance();
    if (result == 0)
        qDebug() << "[SIG]OnGetAppointmentCallback, count:" << h.m_pAppointmentsInfo->entries.size();
    else
        qDebug().noquote() << QString::asprintf("[SIG]result %d", result);
    // The order of these two calls matters: this one copies the shared page, and the one after it
    // frees the page for the next request.
    h.OnDirectGetAppointment(*h.m_pAppointmentsInfo, result);
    h.FinishAppointmentRequest();
}

void CKoSignalHelper::OnGetAppointmentFirstPageCallback(int, int result)
{
    CKoSignalHelper& h = GetInstance();
    if (result == 0)
        qDebug() << "[SIG]OnGetAppointmentFirstPageCallback, count:" << h.m_pAppointmentsInfo->entries.size();
    else
        qDebug().noquote() << QString::asprintf("[SIG]result %d", result);
    h.OnDirectGetAppointmentFirstPage(*h.m_pAppointmentsInfo, result);
    h.FinishAppointmentRequest();
}

// Frees the page copies made for WM_SIGNAL_APPOINTMENT_LIST. The constructor registers it for the
// AppointmentPage kind, so it has to match the type created there with new.
void DeleteAppointmentPage(void* record)
{
    delete static_cast<AttendListInfo*>(record);
}

// Logs the entries and posts a copy of the page. The result goes into lParam through intptr_t,
// which keeps its sign: -1 becomes a value with all bits set and reads as -1 again when cast back.
void CKoSignalHelper::OnDirectGetAppointment(AttendListInfo& info, int result)
{
    for (const AttendListEntry& e : info.entries)
        qDebug().noquote() << QString::asprintf("[SIG]appointment_id=%d, meeting_id=%s, start_time = %lld, end_time = %lld",
                                                int(e.appointment_id), e.meeting_id.c_str(),
                                                static_cast<long long>(e.start_time),
                                                static_cast<long long>(e.end_time));
    // The client reads its own copy: the controller's page is written again
    // by the next request, on a library thread.
    PostMsg(WM_SIGNAL_APPOINTMENT_LIST, reinterpret_cast<uintptr_t>(new AttendListInfo(info)),
            uintptr_t(intptr_t(result)));
}

void CKoSignalHelper::OnDirectGetAppointmentFirstPage(AttendListInfo& info, int result)
{
    // The first page is reported like any other: the client tells them apart
    // by the cursor it asked with.
    OnDirectGetAppointment(info, result);
}

// Completion of UpdateAppointment. A failure is logged and posts nothing, so the client learns of
// successful changes alone.
void CKoSignalHelper::OnUpdateAppointmentCallback(int, int result)
{
    CKoSignalHelper& h = GetInstance();
    if (result != 0) {
        qDebug().noquote() << QString::asprintf("[SIG]result %d", result);
        return;
    }
    qDebug() << "[SIG]OnUpdateAppointmentCallback, count:" << h.m_pAppointmentsInfo->entries.size();
    h.OnDirectUpdateAppointment();
}

// Works like the update completion: a failure ends in the log, a success posts a message.
void CKoSignalHelper::OnDeleteAppointmentCallback(int, int result)
{
    CKoSignalHelper& h = GetInstance();
    if (result != 0) {
        qDebug().noquote() << QString::asprintf("[SIG]result %d", result);
        return;
    }
    qDebug() << "[SIG]OnDeleteAppointmentCallback, count:" << h.m_pAppointmentsInfo->entries.size();
    h.OnDirectDeleteAppointment();
}

void CKoSignalHelper::OnDirectUpdateAppointment()
{
    // Carries no record, only the news that something changed, so a client that wants the new data
    // has to ask for it.
    PostMsg(WM_SIGNAL_SYSCONFIG_OR_APPOINTMENT_UPDATED, 0, 0);
}

void CKoSignalHelper::OnDirectDeleteAppointment()
{
    PostMsg(WM_SIGNAL_APPOINTMENT_DELETED, 0, 0);
}

// Writes the time as text down to the minute, in the process's time zone. Second 0 in a zone eight
// hours ahead of UTC gives 1970年01月01日 08时00分. The additions are needed because std::tm counts
// years from 1900 and months from 0.
bool CKoSignalHelper::UtcTimeToLocalTime(unsigned long seconds, QString& text)
{
    const std::tm t = LocalTime(seconds);
    text = QString::asprintf("%04d年%02d月%02d日 %02d时%02d分", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                             t.tm_min);
    // The language is looked up on every call, so a change shows in the next text. A missing
    // setting reads as an empty string and leaves the Chinese form in place.
    QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kolo"));
    if (settings.value(QStringLiteral("language"), QString()).toString() == QLatin1String("English"))
        text = QString::asprintf(" %04d/%02d/%02d %02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                 t.tm_min);
    return true;
}

// The date alone, in a form that does not depend on the language setting: second 0 in UTC gives
// 1970-01-01.
bool CKoSignalHelper::UtcTimeToLocalTimeN(unsigned long seconds, QString& text)
{
    const std::tm t = LocalTime(seconds);
    text = QString::asprintf("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return true;
}

// The Gregorian rule: 2024 is a leap year, 1900 is not because it divides by 100, and 2000 is
// because it divides by 400.
bool CKoSignalHelper::IsLeapYear(unsigned long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// ---- adapter callbacks: appointments never go through the adapter ----------

void CKoSignalHelper::OnAddMeetingAppointment(int32_t) {}

// A null record is shown to the user; a real one is ignored, since the pages come through the web
// API's completions.
void CKoSignalHelper::OnGetMeetingAppointment(MTGAppointmentsInfo* info)
{
    if (!info)
        NullRecordToast("OnGetMeetingAppointment");
}

void CKoSignalHelper::OnUpdateMeetingAppointment(int32_t appointmentId, int32_t success)
{
    qDebug() << "[SIG]OnUpdateMeetingAppointment, appointID:" << appointmentId << ",success:" << success;
}

void CKoSignalHelper::OnDeleteMeetingAppointment(int32_t appointmentId, bool success)
{
    qDebug() << "[SIG]OnDeleteMeetingAppointment, appointID:" << appointmentId << ",success:" << success;
}
