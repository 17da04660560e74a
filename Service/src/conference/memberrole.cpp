/*
 * Answers what role a conference member holds, what the logged-in user is entitled to do and what
 * can be done at this moment. Role answers compare an id with the role ids in a copy of the
 * overall property; state answers read a copy of the member's record. The ability and permission
 * rules combine both and give 0 unless IsValidRoom holds. The remaining code converts device
 * states and media actions to text and back, and keeps debug lines per member in a store guarded
 * by detail::Lock().
 */
#include "conferencestate.h"

#include <platform/text.h>

#include <list>
#include <map>

namespace AuxConference {

namespace {

using detail::MemberRecord;
using detail::Normalise;

constexpr uint64_t kLocal = 0xFFFFFFFFFFFFFFFFULL;

// The id a role rule compares: the local member stands for the logged-in
// user, and an unknown user (0) holds no role.
bool SameUser(uint64_t rawId, int64_t stored)
{
    uint64_t id = Normalise(rawId);
    if (id == 0)
        id = detail::CurrentUser();
    // A stored id of 0 matches nobody, because id must be nonzero first. With host_id 42, an id of
    // 42 passes and 7 fails.
    return id != 0 && id == static_cast<uint64_t>(stored);
}

// Runs a role test against one copy of the overall property, so a test that reads two role ids
// sees them from the same moment. The member table is not consulted: an id can hold a role without
// having a record.
template <typename Pred>
int RoleRule(uint64_t id, Pred pred)
{
    if (!IsValidRoom())
        return 0;
    return pred(detail::Overall(), id) ? 1 : 0;
}

// Reads one field from a copy of the member's record, after the room check. An invalid room and an
// unknown member both give 0, so callers can't tell these from a field that is 0.
template <typename Field>
int MemberField(uint64_t id, Field field)
{
    if (!IsValidRoom())
        return 0;
    MemberRecord r;
    return detail::FindMember(id, r) ? field(r) : 0;
}

bool LocalSuper()
{
    return MemberRole::IsSuperUser(kLocal) != 0;
}
bool LocalSharer()
{
    return MemberRole::IsSharer(kLocal) != 0;
}
bool LocalOnline()
{
    MemberRecord local;
    return detail::FindMember(0, local) && local.is_online;
}

struct DebugEntry {
    CString quality;
    std::list<CString> lines;
};
// Created on first use. Every caller holds detail::Lock() while it touches the map, and a new one
// must too, since the reference gives no protection of its own.
std::map<uint64_t, DebugEntry>& Debug()
{
    static std::map<uint64_t, DebugEntry> store;
    return store;
}

} // namespace

namespace detail {

// Lines pile up in order of arrival until ClearDebug runs; the first line for a member creates its
// entry. An id that normalises to 0 is dropped, so no entry has the key 0.
void AppendDebugLine(uint64_t id, const CString& line)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const uint64_t key = Normalise(id);
    if (key != 0)
        Debug()[key].lines.push_back(line);
}

void ClearDebug()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Debug().clear();
}

} // namespace detail

namespace MemberRole {

int IsPresenter(const uint64_t& id)
{
    return RoleRule(id, [](const OverallProperty& p, uint64_t i) { return SameUser(i, p.host_id); });
}
int IsAssistant(const uint64_t& id)
{
    return RoleRule(id, [](const OverallProperty& p, uint64_t i) { return SameUser(i, p.assistant_id); });
}
int IsSuperUser(const uint64_t& id)
{
    return RoleRule(id, [](const OverallProperty& p, uint64_t i) {
        return SameUser(i, p.host_id) || SameUser(i, p.assistant_id);
    });
}
int IsMainSpeaker(const uint64_t& id)
{
    return RoleRule(id, [](const OverallProperty& p, uint64_t i) { return SameUser(i, p.main_speaker_id); });
}
int IsRecorder(const uint64_t& id)
{
    return RoleRule(id, [](const OverallProperty& p, uint64_t i) { return SameUser(i, p.recorder_id); });
}
int IsSharer(const uint64_t& id)
{
    return RoleRule(id, [](const OverallProperty& p, uint64_t i) { return SameUser(i, p.operator_id); });
}
int IsHandup(const uint64_t& id)
{
    return MemberField(id, [](const MemberRecord& r) { return r.is_handup; });
}
int IsChairman(const uint64_t& id)
{
    return MemberField(id, [](const MemberRecord& r) { return r.is_chairman; });
}
// Gives the stored tick rather than a 1 or 0 flag. A result of 0 can also mean an invalid room or
// an unknown member.
unsigned long IsChairmanInvite(const uint64_t& id)
{
    if (!IsValidRoom())
        return 0;
    MemberRecord r;
    return detail::FindMember(id, r) ? r.chairman_invite_tick : 0;
}
int IsOnline(const uint64_t& id)
{
    return MemberField(id, [](const MemberRecord& r) { return r.is_online; });
}
int IsIMBlacked(const uint64_t& id)
{
    return MemberField(id, [](const MemberRecord& r) { return r.is_im_blacked; });
}
int IsAutoStopPullCameraByNetwork(const uint64_t& id)
{
    return MemberField(id, [](const MemberRecord& r) { return r.is_auto_stop_pull_camera_by_network; });
}
int IsEnableMedia(const uint64_t& id)
{
    // Either stream being pushed is enough: the || binds tighter than the conditional, so a pushed
    // camera with an unpushed microphone gives 1.
    return MemberField(id, [](const MemberRecord& r) {
        return r.microphone_control.is_push || r.camera_control.is_push ? 1 : 0;
    });
}
int IsEnabledCameraByPresenter(const uint64_t& id)
{
    return MemberField(id, [](const MemberRecord& r) { return r.camera_control.is_disabled_by_presenter ? 0 : 1; });
}
int IsEnabledMicrophoneByPresenter(const uint64_t& id)
{
    return MemberField(id,
                       [](const MemberRecord& r) { return r.microphone_control.is_disabled_by_presenter ? 0 : 1; });
}
int IsCurrentUser(const uint64_t& id)
{
    return Normalise(id) == detail::CurrentUser() ? 1 : 0;
}

} // namespace MemberRole

namespace MemberAbility {

int HasCameraAbility(const uint64_t& id)
{
    if (!IsValidRoom())
        return 0;
    return MemberAttr::GetCameraPullStatus(id) != CameraNoDevice && (LocalSuper() || MemberRole::IsCurrentUser(id))
               ? 1
               : 0;
}
int HasMicrophoneAbility(const uint64_t& id)
{
    if (!IsValidRoom())
        return 0;
    return MemberAttr::GetMicrophonePullStatus(id) != MicNoDevice && (LocalSuper() || MemberRole::IsCurrentUser(id))
               ? 1
               : 0;
}
int HasHandupAbility(const uint64_t& id)
{
    if (!IsValidRoom())
        return 0;
    MemberRecord local, target;
    if (!detail::FindMember(0, local) || !local.is_chairman)
        return 1;
    if (!detail::FindMember(id, target))
        return 1;
    return target.microphone_control.is_disabled_by_presenter ? 1 : 0;
}
int HasInviteAbility(const uint64_t& id)
{
    return IsValidRoom() && LocalSuper() && !MemberRole::IsCurrentUser(id) ? 1 : 0;
}
int HasKickoutAbility(const uint64_t& id)
{
    return HasInviteAbility(id);
}
int HasLockAbility()
{
    return IsValidRoom() && LocalSuper() ? 1 : 0;
}
int HasMuteAllAbility()
{
    return HasLockAbility();
}
// Besides the host and assistant, the member named by operator_id may share. The material and
// screen rules forward here and change with it.
int HasShareBoardAbility()
{
    return IsValidRoom() && (LocalSuper() || LocalSharer()) ? 1 : 0;
}
int HasShareMaterialAbility()
{
    return HasShareBoardAbility();
}
int HasShareScreenAbility()
{
    return HasShareBoardAbility();
}

} // namespace MemberAbility

namespace MemberPermission {

namespace {

// Shared gates of the open/close rules; `presenter` is the extra test of
// the open rules.
int MediaRule(uint64_t id, bool open, detail::MediaControl MemberRecord::*control, int (*presenter)(const uint64_t&))
{
    if (!IsValidRoom())
        return 0;
    MemberRecord target;
    if (!detail::FindMember(id, target) || !LocalOnline())
        return 0;
    // The host and assistant skip this block, so they can act on an offline member or one whose
    // device the presenter disabled. Anyone else must be online and act on their own id.
    if (!LocalSuper()) {
        if (!target.is_online || !MemberRole::IsCurrentUser(id))
            return 0;
        // Close rules pass a null pointer here, so a presenter's ban blocks opening but never
        // closing.
        if (open && presenter && !presenter(id))
            return 0;
    }
    const detail::MediaControl& c = target.*control;
    // Opening needs a stream that is not pushed, closing one that is. With a device and is_push 0,
    // open gives 1 and close 0; with is_push 1 they swap; without a device both give 0.
    return (open ? !c.is_push : c.is_push) && c.is_has_device ? 1 : 0;
}

bool ShareGate()
{
    return IsValidRoom() && (LocalSuper() || LocalSharer());
}

} // namespace

int CanOpenCamera(const uint64_t& id)
{
    return MediaRule(id, true, &MemberRecord::camera_control, MemberRole::IsEnabledCameraByPresenter);
}
int CanCloseCamera(const uint64_t& id)
{
    return MediaRule(id, false, &MemberRecord::camera_control, nullptr);
}
int CanOpenMicrophone(const uint64_t& id)
{
    return MediaRule(id, true, &MemberRecord::microphone_control, MemberRole::IsEnabledMicrophoneByPresenter);
}
int CanCloseMicrophone(const uint64_t& id)
{
    return MediaRule(id, false, &MemberRecord::microphone_control, nullptr);
}

int CanDoHandup(const uint64_t& id)
{
    if (!IsValidRoom())
        return 0;
    const OverallProperty p = detail::Overall();
    MemberRecord target;
    if (!detail::FindMember(id, target))
        return 0;
    if (p.room_mode == 2) {
        // Raising a hand asks to become a chairman.
        if (MemberRole::IsSuperUser(id) || !target.is_online || target.is_chairman || target.is_handup)
            return 0;
        return MemberSummary::GetChairmanCount() <= GetMaxEnableChairmanCount() ? 1 : 0;
    }
    // Raising a hand asks to speak.
    if (LocalSuper() || !LocalOnline() || target.is_handup || !target.microphone_control.is_has_device ||
        target.microphone_control.is_push)
        return 0;
    // A presenter's ban is reason enough to ask, whatever the number of open microphones.
    if (target.microphone_control.is_disabled_by_presenter)
        return 1;
    // Without a ban, a raised hand is accepted only once the count has reached the limit: with a
    // limit of 6, a count of 5 gives 0 and 6 gives 1.
    return MemberSummary::GeMicrophonePushEnabledCount() >= static_cast<uint64_t>(p.max_enable_microphone_count) ? 1
                                                                                                                : 0;
}
int CanCancelHandup(const uint64_t& id)
{
    if (!IsValidRoom())
        return 0;
    MemberRecord target;
    return detail::FindMember(id, target) && !LocalSuper() && LocalOnline() && MemberRole::IsCurrentUser(id) &&
                   target.is_handup
               ? 1
               : 0;
}
int CanAgreeHandup(const uint64_t& id)
{
    if (!IsValidRoom() || MemberRole::IsCurrentUser(id) || !LocalSuper() || !LocalOnline())
        return 0;
    MemberRecord target;
    return detail::FindMember(id, target) && target.is_handup ? 1 : 0;
}
int CanRefuseHandup(const uint64_t& id)
{
    // Refusing needs a raised hand, as agreeing does.
    return CanAgreeHandup(id);
}
int CanDoLock()
{
    return IsValidRoom() && LocalSuper() && detail::Overall().room_locked == 0 ? 1 : 0;
}
// Passes on the stored room_locked value itself, so test the result for nonzero. With room_locked
// 1 this gives 1 and CanDoLock 0.
int CanCancelLock()
{
    return IsValidRoom() && LocalSuper() ? detail::Overall().room_locked : 0;
}
int CanDoMuteAll()
{
    return IsValidRoom() && LocalSuper() && detail::Overall().room_muted == 0 ? 1 : 0;
}
int CanCancelMuteAll()
{
    return IsValidRoom() && LocalSuper() ? detail::Overall().room_muted : 0;
}
// One share at a time: any share_mode other than ShareNone blocks starting board, material and
// screen alike.
int CanDoShareBoard()
{
    return ShareGate() && detail::Overall().share_mode == ShareNone ? 1 : 0;
}
int CanDoShareMaterial()
{
    return CanDoShareBoard();
}
int CanDoShareScreen()
{
    return CanDoShareBoard();
}
int CanCancelShareBoard()
{
    if (!ShareGate())
        return 0;
    const OverallProperty p = detail::Overall();
    // Board and material share the ShareBoard mode, and mater_id tells them apart. With mater_id 0
    // the board can be cancelled; with 42 only CanCancelShareMaterial gives 1.
    return p.share_mode == ShareBoard && p.mater_id == 0 ? 1 : 0;
}
int CanCancelShareMaterial()
{
    if (!ShareGate())
        return 0;
    const OverallProperty p = detail::Overall();
    return p.share_mode == ShareBoard && p.mater_id != 0 ? 1 : 0;
}
int CanCancelShareScreen()
{
    return ShareGate() && detail::Overall().share_mode == ShareScreen ? 1 : 0;
}

} // namespace MemberPermission

namespace Helper {

CString StringByMemberCameraStatus(const MemberCameraStatus& status)
{
    return status == CameraOpen ? L"opened" : status == CameraClosed ? L"closed" : L"disable";
}
CString StringByMemberMicrophoneStatus(const MemberMicrophoneStatus& status)
{
    // The microphone helpers reuse the camera ones through casts, so open, closed and no-device
    // must have the same numeric values in both enums.
    return StringByMemberCameraStatus(static_cast<MemberCameraStatus>(status));
}
MemberCameraStatus MemberCameraStatusByString(const CString& text)
{
    if (_wcsicmp(text.GetString(), L"opened") == 0)
        return CameraOpen;
    return _wcsicmp(text.GetString(), L"closed") == 0 ? CameraClosed : CameraNoDevice;
}
MemberMicrophoneStatus MemberMicrophoneStatusByString(const CString& text)
{
    return static_cast<MemberMicrophoneStatus>(MemberCameraStatusByString(text));
}

namespace {
// One table drives both directions, so a new action needs a single row here to convert either way.
// A missing type yields empty text, unknown text yields MediaActionNone.
constexpr struct {
    MediaActionType type;
    const wchar_t* text;
} kActions[] = {{OpenVideo, L"openvideo"}, {CloseVideo, L"closevideo"}, {Unmute, L"unmute"}, {Mute, L"mute"}};
} // namespace

CString StringByMediaActionType(const MediaActionType& type)
{
    for (const auto& a : kActions)
        if (a.type == type)
            return a.text;
    return CString();
}
MediaActionType MediaActionTypeByString(const CString& text)
{
    for (const auto& a : kActions)
        if (_wcsicmp(text.GetString(), a.text) == 0)
            return a.type;
    return MediaActionNone;
}
int IsHaveCameraDevice(const MemberCameraStatus& status)
{
    return status == CameraOpen || status == CameraClosed ? 1 : 0;
}
int IsHaveMicrophoneDevice(const MemberMicrophoneStatus& status)
{
    return status == MicOpen || status == MicClosed ? 1 : 0;
}
int IsEnableCamera(const MemberCameraStatus& status)
{
    return status == CameraOpen ? 1 : 0;
}
int IsEnableMicrophone(const MemberMicrophoneStatus& status)
{
    return status == MicOpen ? 1 : 0;
}
MemberCameraStatus MakeCameraStatus(const int& hasDevice, const int& isOpen)
{
    // A missing device outranks the open flag: hasDevice 0 with isOpen 1 gives CameraNoDevice.
    return !hasDevice ? CameraNoDevice : isOpen ? CameraOpen : CameraClosed;
}
MemberMicrophoneStatus MakeMicrophoneStatus(const int& hasDevice, const int& isOpen)
{
    return static_cast<MemberMicrophoneStatus>(MakeCameraStatus(hasDevice, isOpen));
}

} // namespace Helper

namespace DebugText {

int GetDebugQualityText(const uint64_t& id, CString& text)
{
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    auto it = Debug().find(Normalise(id));
    if (it == Debug().end())
        return 0;
    text = it->second.quality;
    return 1;
}
int GetDebugLineList(const uint64_t& id, std::vector<CString>& lines)
{
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    auto it = Debug().find(Normalise(id));
    if (it == Debug().end())
        return 0;
    // Copies the lines out under the lock, replacing what the caller's vector held; on a 0 result
    // the vector is left as it was.
    lines.assign(it->second.lines.begin(), it->second.lines.end());
    return 1;
}

} // namespace DebugText

} // namespace AuxConference
