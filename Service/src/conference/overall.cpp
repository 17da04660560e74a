/*
 * Holds the one overall property of the conference and the in-room flag, and serves
 * MeetingCenterApi on top of them. Reads hand out a copy taken under detail::Lock(); single-field
 * writes copy the property, change it and store it through SetOverallProperty, which then calls
 * the Mark functions. EnterRoom makes the holder and raises the flag, QuitRoom clears the room's
 * stores, and DoExit ends them together with the centre. Member calls of MeetingCenterApi widen
 * their 32-bit ids and go on to the member namespaces.
 */
#include "conferencestate.h"

#include <Service/meetingcenterapi.h>

#include <atomic>
#include <memory>

namespace AuxConference {

namespace {

using detail::Lock;

class COverallHandler {
public:
    virtual ~COverallHandler() = default;
    OverallProperty property;
};

std::unique_ptr<COverallHandler>& HolderPtr()
{
    // Never destroyed at exit: its end belongs to the library's exit calls.
    static auto* holder = new std::unique_ptr<COverallHandler>();
    return *holder;
}
// Call with Lock() held, as the creation below is not guarded here. A read after QuitRoom or
// DoExit finds a freshly made property rather than a null holder.
COverallHandler& Holder()
{
    auto& h = HolderPtr();
    if (!h)
        h = std::make_unique<COverallHandler>();
    return *h;
}

// Atomic because IsInRoom reads it without taking the lock.
std::atomic<int> g_inRoom{0};

// The lock spans copy, change and store, so two setters on different threads can't overwrite each
// other's fields. SetOverallProperty takes the same lock again, which works only because the mutex
// is recursive.
template <typename Change>
void ChangeProperty(Change change)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    OverallProperty copy = Holder().property;
    change(copy);
    SetOverallProperty(copy);
}

} // namespace

namespace detail {

std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Returned by value, so callers can read several fields without holding the lock.
OverallProperty Overall()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Holder().property;
}

void DestroyOverall()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    HolderPtr().reset();
}

} // namespace detail

void EnterRoom()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Keeps a property that already exists, so values set before entering survive.
    Holder();
    g_inRoom = 1;
}

void QuitRoom()
{
    // The flag falls first, so IsInRoom answers 0 while the stores are still being emptied. The
    // centre is only reset here; DoExit destroys it.
    g_inRoom = 0;
    detail::DestroyOverall();
    detail::DestroyTable();
    detail::ResetCentre();
    detail::ClearDebug();
}

int IsInRoom()
{
    return g_inRoom;
}

int IsValidRoom()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const OverallProperty& p = Holder().property;
    // The login texts decide this, not the flag of EnterRoom: one empty text among the four makes
    // the room invalid, and the ability and permission rules then answer 0.
    return !p.login_text_1.IsEmpty() && !p.login_text_2.IsEmpty() && !p.login_text_3.IsEmpty() &&
                   !p.login_text_5.IsEmpty()
               ? 1
               : 0;
}

void SetCallback(ConferenceEvent::CConferenceCallback* callback)
{
    detail::SetCentreCallback(callback);
}

void DoExit()
{
    detail::ClearDebug();
    detail::DestroyOverall();
    detail::DestroyTable();
    detail::DestroyCentre();
}

int GetOverallProperty(OverallProperty& out)
{
    out = detail::Overall();
    return 1;
}

void SetOverallProperty(const OverallProperty& property)
{
    bool speakerChanged = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // Read before the assignment, which would otherwise hide the old value. Going from speaker
        // 5 to 7 marks the list as well; 7 to 7 marks the overall property alone.
        const int64_t speaker = Holder().property.main_speaker_id;
        Holder().property = property;
        speakerChanged = property.main_speaker_id != speaker;
    }
    // Outside this function's own guard, though a call through ChangeProperty still holds the lock
    // here.
    detail::MarkOverall();
    if (speakerChanged)
        detail::MarkList();
}

unsigned int GetMaxEnableMicrophoneCount()
{
    return static_cast<unsigned int>(detail::Overall().max_enable_microphone_count);
}
unsigned int GetMaxEnableCameraCount()
{
    return static_cast<unsigned int>(detail::Overall().max_enable_camera_count);
}
unsigned int GetMaxEnableChairmanCount()
{
    // Fixed, unlike the two limits above, which come from the property.
    return 24;
}

} // namespace AuxConference

namespace MeetingCenterApi {

using AuxConference::OverallProperty;

// Each single-field setter passes through ChangeProperty and so marks the overall property even
// when the value stays the same.
void SetRoomCode(CString v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.room_code = v; }); }
CString GetRoomCode() { return AuxConference::detail::Overall().room_code; }
void SetRoomName(CString v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.room_name = v; }); }
CString GetRoomName() { return AuxConference::detail::Overall().room_name; }
void SetRoomURL(CString v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.room_url = v; }); }
CString GetRoomURL() { return AuxConference::detail::Overall().room_url; }
void SetMaterName(CString v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.mater_name = v; }); }
CString GetMaterName() { return AuxConference::detail::Overall().mater_name; }
void SetActivateTime(CString v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.activate_time = v; }); }
CString GetActivateTime() { return AuxConference::detail::Overall().activate_time; }
void SetRoomMuted(int v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.room_muted = v; }); }
int GetRoomMuted() { return AuxConference::detail::Overall().room_muted; }
void SetRoomLocked(int v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.room_locked = v; }); }
int GetRoomLocked() { return AuxConference::detail::Overall().room_locked; }
void SetCanPreviewMater(int v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.can_preview_mater = v; }); }
int GetCanPreviewMater() { return AuxConference::detail::Overall().can_preview_mater; }
void SetShareMode(AuxConference::ConferenceShareType v)
{
    AuxConference::ChangeProperty([&](OverallProperty& p) { p.share_mode = v; });
}
AuxConference::ConferenceShareType GetShareMode() { return AuxConference::detail::Overall().share_mode; }
void SetHostID(int64_t v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.host_id = v; }); }
int64_t GetHostID() { return AuxConference::detail::Overall().host_id; }
void SetWBID(int64_t v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.wb_id = v; }); }
int64_t GetWBID() { return AuxConference::detail::Overall().wb_id; }
void SetMaterID(int64_t v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.mater_id = v; }); }
int64_t GetMaterID() { return AuxConference::detail::Overall().mater_id; }
void SetOperatorID(int64_t v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.operator_id = v; }); }
int64_t GetOperatorID() { return AuxConference::detail::Overall().operator_id; }
void SetChatPeopleID(uint64_t v) { AuxConference::ChangeProperty([&](OverallProperty& p) { p.chat_people_id = v; }); }
uint64_t GetChatPeopleID() { return AuxConference::detail::Overall().chat_people_id; }

// This setter and the login one below replace the entire property, so start from a value just
// read, or the fields left out are lost.
void SetAudioVideoRole(const OverallProperty& p) { AuxConference::SetOverallProperty(p); }
OverallProperty GetAudioVideoRole() { return AuxConference::detail::Overall(); }
void SetTencentLoginInfo(const OverallProperty& p) { AuxConference::SetOverallProperty(p); }
OverallProperty GetTencentLoginInfo() { return AuxConference::detail::Overall(); }
void QuitRoom() { AuxConference::QuitRoom(); }
void DoExit() { AuxConference::DoExit(); }

namespace {
uint64_t Wide(unsigned int id)
{
    return static_cast<uint64_t>(id); // zero-extended: 0xFFFFFFFF reaches the local member
}

// Join order; the end is where the position stops moving.
template <typename Keep>
std::list<unsigned int> Members(Keep keep)
{
    std::list<unsigned int> ids;
    uint64_t position = 0;
    for (;;) {
        // EnumMemberID moves position on for each member it returns. An unchanged position is the
        // end signal, so it is tested before the id is used.
        const uint64_t before = position;
        const uint64_t id = AuxConference::MemberSummary::EnumMemberID(position);
        if (position == before)
            break;
        if (keep(id))
            ids.push_back(static_cast<unsigned int>(id));
    }
    return ids;
}
} // namespace

CString GetMemberName(unsigned int id) { return AuxConference::MemberAttr::GetName(Wide(id)); }
int RemoveMember(unsigned int id) { return AuxConference::MemberSummary::DeleteMember(Wide(id)); }
unsigned int GetMemCount() { return static_cast<unsigned int>(AuxConference::MemberSummary::GetMemCount()); }
void SetHandup(unsigned int id, int handup) { AuxConference::MemberAttr::EnableHandup(Wide(id), handup); }
int GetHandup(unsigned int id) { return AuxConference::MemberRole::IsHandup(Wide(id)); }
unsigned int GetHandupCount() { return static_cast<unsigned int>(AuxConference::MemberSummary::GetHandupCount()); }
void SetHeadURL(unsigned int id, CString url) { AuxConference::MemberAttr::SetAvatarUrl(Wide(id), url.GetString()); }
CString GetHeadURL(unsigned int id) { return AuxConference::MemberAttr::GetAvatarUrl(Wide(id)); }
void SetHeadText(unsigned int id, CString text) { AuxConference::MemberAttr::SetAvatarText(Wide(id), text.GetString()); }
CString GetHeadText(unsigned int id) { return AuxConference::MemberAttr::GetAvatarText(Wide(id)); }
void SetMemberStatus(unsigned int id, int online) { AuxConference::MemberAttr::EnableOnline(Wide(id), online); }
int GetMemberStatus(unsigned int id) { return AuxConference::MemberRole::IsOnline(Wide(id)); }
std::list<unsigned int> GetMemList()
{
    return Members([](uint64_t) { return true; });
}
std::list<unsigned int> GetHandupList()
{
    // A member that vanishes between the two calls simply isn't listed, since IsHandup gives 0 for
    // an unknown id.
    return Members([](uint64_t id) { return AuxConference::MemberRole::IsHandup(id) != 0; });
}

} // namespace MeetingCenterApi
