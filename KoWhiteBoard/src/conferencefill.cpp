/*
 * Writes what a session learns about its room and people into the AuxConference model and re-emits
 * two of the model's callbacks as service events. Enter fills the room properties, registers the
 * callback, enters the room and returns a ticket that Leave checks. SetPresenter and SeeMember act
 * only while the model calls the room valid. User id strings go through MemberId, which makes the
 * numbers agree between calls; 0 stands for no member.
 */
#include "conferencefill.h"

#include "globals.h"
#include "logindelegate.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/xdatavalue.h>
#include <Service/conference.h>
#include <Service/meetingcenterapi.h>
#include <Service/serviceevent.h>
#include <platform/text.h>

namespace kowb::conference {

namespace {

constexpr const wchar_t* kTag = L"ConferenceFill";

// The model's coalesced member changes, handed on as the service's member
// signals the board's role handlers listen to.
class MemberSignals final : public AuxConference::ConferenceEvent::CConferenceCallback {
public:
    void OnRoomEntered() override {}
    void OnRoomLeft() override {}
    void OnRoomError(const int&) override {}
    void OnMemberJoined(const uint64_t&) override {}
    void OnMemberLeft(const uint64_t&) override {}
    void OnMemberIntEvent(const uint64_t&, const int&) override {}
    void OnLocalIntEvent(const int&) override {}
    void OnLocalStreamReady() override {}
    void OnMemberValueChange(const uint64_t&, const int&) override {}
    void OnMemberVolume(const uint64_t&, const int&) override {}
    void OnLocalVolume(const int&) override {}
    void OnMemberObject(const uint64_t&, std::shared_ptr<void>) override {}
    void OnSharedObject(std::shared_ptr<void>) override {}
    void OnMemberObjectEx(const uint64_t&, std::shared_ptr<void>) override {}
    void OnMemberText(const uint64_t&, const wchar_t*) override {}
    void OnMemberDebugLine(const uint64_t&, const wchar_t*) override {}
    void OnRoomMessage(const wchar_t*) override {}
    void OnOverallPropertyChange() override {}
    // This change and the next one are the only callbacks passed on; the rest end in empty bodies.
    void OnMemberListChange() override { ServiceEvent::ConferenceMemberListChangeEx().emit(); }
    void OnMemberAttrChange(const uint64_t& id) override { ServiceEvent::ConferenceMemberAttrChangeEx().emit(id); }
    void OnLocalMediaStatusReport() override {}
    void OnMemberCameraFlag(const uint64_t&, const int&) override {}
    void OnMemberMicrophoneFlag(const uint64_t&, const int&) override {}
    void OnMemberSubstreamFlag(const uint64_t&, const int&) override {}
    void OnMediaError(const int&) override {}
    void OnMediaWarning(const int&) override {}
    void OnStatistics(const wchar_t*) override {}
};

MemberSignals& Signals()
{
    // Lives with the process: the model may call it until its own exit.
    static MemberSignals* signals = new MemberSignals;
    return *signals;
}

// Counts entries; the first ticket is 1, which leaves 0 for no session. If session A enters with
// ticket 1 and B then with 2, Leave(1) returns at once and Leave(2) quits the room.
uint64_t g_ticket = 0;

CString Text(IXData* tree, const wchar_t* key)
{
    return Util::XData::Value(tree).GetCString(key, CString(), 1, nullptr);
}

CString OrElse(const CString& text, const CString& fallback)
{
    return text.IsEmpty() ? fallback : text;
}

// A member's board id, as the board's channels read their senders.
uint64_t MemberId(const CString& userId)
{
    if (userId.IsEmpty())
        return 0;
    // The own user gets the numeric uid, not a hash, so this id is the one Enter names and puts
    // online; a hash here could make the user appear twice.
    if (userId == Util::Path::GetCurrentUIDStr())
        return Util::Path::GetCurrentUID();
    return kowb::UserIdHash(userId);
}

} // namespace

uint64_t Enter(const CString& roomCode, IXData* joinResult)
{
    const CString self = Util::Path::GetCurrentUIDStr();
    const KoBoardStartParm& start = Globals::GetStartParam();
    AuxConference::OverallProperty p;
    // Reading the properties first keeps the fields that are not set below, as the whole record is
    // handed back to SetOverallProperty.
    AuxConference::GetOverallProperty(p);
    p.room_code = roomCode;
    // The room's login: who, in which group, through which service and for
    // what; a room without them is not valid and keeps no members.
    p.login_text_1 = OrElse(Text(joinResult, L"user_id"), self);
    p.login_text_2 = OrElse(Text(joinResult, L"group_id"), roomCode);
    p.login_text_3 = CString(platform::Utf8ToWide(start.strServiceId).c_str());
    // Unlike the user, group and business tag, the guid has no fallback and stays empty when the
    // join result yields none.
    p.login_text_4 = Text(joinResult, L"guid");
    p.login_text_5 = OrElse(Text(joinResult, L"business_tag"), CString(L"board"));
    // Registered before EnterRoom, so changes raised during the entry can already reach the
    // signals.
    AuxConference::SetCallback(&Signals());
    AuxConference::SetOverallProperty(p);
    AuxConference::EnterRoom();
    const uint64_t me = Util::Path::GetCurrentUID();
    if (me != 0) {
        AuxConference::MemberAttr::SetName(me, platform::Utf8ToWide(Util::Path::GetCurrentUserNameUtf8()).c_str());
        AuxConference::MemberAttr::EnableOnline(me, 1);
    }
    Util::Log::Info(kTag, L"Enter, room valid: %d, self: %llu", AuxConference::IsValidRoom(),
                    static_cast<unsigned long long>(me));
    return ++g_ticket;
}

void Leave(uint64_t ticket)
{
    if (ticket == 0 || ticket != g_ticket)
        return;
    Util::Log::Info(kTag, L"Leave");
    AuxConference::QuitRoom();
}

void SetPresenter(uint64_t presenterUid)
{
    if (!AuxConference::IsValidRoom())
        return;
    AuxConference::OverallProperty p;
    AuxConference::GetOverallProperty(p);
    // The property is written only when the holder changes, so a repeated report costs no write. A
    // presenter of 0 clears the host and puts nobody online.
    if (static_cast<uint64_t>(p.host_id) != presenterUid) {
        p.host_id = static_cast<int64_t>(presenterUid);
        AuxConference::SetOverallProperty(p);
        Util::Log::Info(kTag, L"SetPresenter, presenter: %llu", static_cast<unsigned long long>(presenterUid));
    }
    if (presenterUid != 0)
        AuxConference::MemberAttr::EnableOnline(presenterUid, 1);
}

void SeeMember(const CString& userId)
{
    const uint64_t id = MemberId(userId);
    // A member the model already holds is left untouched, so this can run for each message that
    // arrives; only a new id is put online.
    if (id == 0 || !AuxConference::IsValidRoom() || AuxConference::MemberSummary::ExistMember(id))
        return;
    AuxConference::MemberAttr::EnableOnline(id, 1);
}

void SetMemberName(const CString& userId, const CString& name)
{
    const uint64_t id = MemberId(userId);
    // Only the id is tested here, not the room, and EnableOnline is not called.
    if (id != 0)
        AuxConference::MemberAttr::SetName(id, name.GetString());
}

} // namespace kowb::conference
