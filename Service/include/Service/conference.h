/*
 * Exposes one conference room through free functions; none takes a room handle, so callers share a
 * single room state. Setters for the room and its members change that state, and getters and
 * yes/no checks read it back, mostly by 64-bit member id, where 0 is the local member. Changes
 * reach the receiver given to SetCallback. Several notifications say only that something changed,
 * so the receiver is expected to call the getters for the new values.
 */
#pragma once

// The conference model: room properties, the member table and the rules
// built on them. Changes are not reported at once: the event centre hands
// them, coalesced, to the one registered conference callback every 100 ms on
// the task-pool thread that made the first change of a burst.

#include <Service/serviceexport.h>
#include <platform/cstring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace AuxConference {

// Consecutive values, not bit flags: a room has one share mode at a time.
enum ConferenceShareType : int32_t { ShareNone = 0, ShareBoard = 1, ShareScreen = 2 };
// Do not test a status for truth: CameraClosed is 3 and CameraNoDevice is 1, both nonzero. Compare
// with CameraOpen or use Helper::IsEnableCamera.
enum MemberCameraStatus : int32_t { CameraNone = 0, CameraNoDevice = 1, CameraOpen = 2, CameraClosed = 3 };
enum MemberMicrophoneStatus : int32_t { MicNone = 0, MicNoDevice = 1, MicOpen = 2, MicClosed = 3 };
// There is no "no device" state here, so the numbers shift: SubstreamOpen is 1 while CameraOpen
// and MicOpen are 2. Casting between these enums changes the meaning.
enum MemberSubstreamStatus : int32_t { SubstreamNone = 0, SubstreamOpen = 1, SubstreamClosed = 2 };
// These are actions, not states, and their numbers do not match the status enums: OpenVideo is 1,
// CameraOpen is 2.
enum MediaActionType : int32_t { MediaActionNone = 0, OpenVideo = 1, CloseVideo = 2, Unmute = 3, Mute = 4 };

// Crosses the library boundary by layout. Adding, removing or reordering a field, reserved ones
// included, shifts those after it, so the library and its users must be rebuilt together.
struct SERVICE_API OverallProperty {
    CString room_code;
    CString room_name;
    CString room_url;
    int32_t reserved_int0 = 0;
    int32_t room_mode = 0;
    // Ids are signed here but the member functions take const uint64_t&. Passing one converts it
    // to a temporary, and a negative value turns into a huge id: -1 becomes 18446744073709551615.
    int64_t host_id = 0;
    int64_t assistant_id = 0;
    int64_t main_speaker_id = 0;
    CString reserved_text0;
    int32_t reserved_ints0[5] = {0, 0, 0, 0, 0};
    int64_t recorder_id = 0;
    int32_t room_muted = 0;
    int32_t room_locked = 0;
    ConferenceShareType share_mode = ShareNone;
    int64_t operator_id = 0;
    int64_t wb_id = 0;
    int64_t mater_id = 0;
    CString mater_name;
    uint64_t chat_people_id = 0;
    CString activate_time;
    CString reserved_text1;
    int32_t reserved_int1 = 0;
    int32_t can_preview_mater = 0;
    int32_t reserved_int2 = 0;
    int64_t reserved_int64 = 0;
    int32_t reserved_ints1[4] = {0, 0, 0, 0};
    uint8_t reserved_flag = 0;
    // The middle element starts at 1, so filling the numeric fields with zeros does not give the
    // same state as default construction.
    int32_t reserved_ints2[3] = {0, 1, 0};
    CString login_text_1;
    CString login_text_2;
    CString login_text_3;
    CString login_text_4;
    CString login_text_5;
    // A default-constructed struct carries limits of 9 microphones and 4 cameras. Handing one to
    // SetOverallProperty without reading the current property first passes these numbers in.
    int32_t max_enable_microphone_count = 9;
    int32_t max_enable_camera_count = 4;
    int32_t reserved_ints3[2] = {0, 0};
};

// A component that wants a member's camera pulled registers one of these;
// destroying it removes it from every member.
class SERVICE_API CMemberPullObserver {
public:
    CMemberPullObserver() = default;
    // The observer has no data and no methods to call, so its address is what tells one
    // component's interest from another's. A copy is a separate object with its own address.
    virtual ~CMemberPullObserver();
};

namespace ConferenceEvent {

// The receiver of the coalesced changes. Destroying a callback unregisters
// it when it is the registered one.
class SERVICE_API CConferenceCallback {
public:
    CConferenceCallback() = default;
    // The derived part is already destroyed when this runs. Deliveries come on a task-pool thread,
    // so the owner must make sure none is under way before destroying a receiver.
    virtual ~CConferenceCallback();
    // Registration is by pointer, so a copy would be a receiver that nobody registered.
    CConferenceCallback(const CConferenceCallback&) = delete;
    CConferenceCallback& operator=(const CConferenceCallback&) = delete;

    // Every method is pure, so a receiver implements the full set, with empty bodies for what it
    // ignores. Arguments passed by reference or as text pointers give no ownership: copy them if
    // they are needed after the call.
    virtual void OnRoomEntered() = 0;
    virtual void OnRoomLeft() = 0;
    virtual void OnRoomError(const int& code) = 0;
    virtual void OnMemberJoined(const uint64_t& id) = 0;
    virtual void OnMemberLeft(const uint64_t& id) = 0;
    virtual void OnMemberIntEvent(const uint64_t& id, const int& value) = 0;
    virtual void OnLocalIntEvent(const int& value) = 0;
    virtual void OnLocalStreamReady() = 0;
    virtual void OnMemberValueChange(const uint64_t& id, const int& value) = 0;
    virtual void OnMemberVolume(const uint64_t& id, const int& volume) = 0;
    virtual void OnLocalVolume(const int& volume) = 0;
    // The type is erased, so the receiver must know the real one before using static_pointer_cast.
    // The pointer shares ownership and may be kept; the original deleter still runs when the last
    // holder lets go.
    virtual void OnMemberObject(const uint64_t& id, std::shared_ptr<void> object) = 0;
    virtual void OnSharedObject(std::shared_ptr<void> object) = 0;
    virtual void OnMemberObjectEx(const uint64_t& id, std::shared_ptr<void> object) = 0;
    virtual void OnMemberText(const uint64_t& id, const wchar_t* text) = 0;
    virtual void OnMemberDebugLine(const uint64_t& id, const wchar_t* line) = 0;
    virtual void OnRoomMessage(const wchar_t* text) = 0;
    // Carries no values; read them with GetOverallProperty.
    virtual void OnOverallPropertyChange() = 0;
    // Does not say who came or went. Walk the list with MemberSummary::EnumMemberID and compare it
    // with what was known before.
    virtual void OnMemberListChange() = 0;
    // Names the member but not the attribute, so each attribute the receiver shows has to be read
    // again.
    virtual void OnMemberAttrChange(const uint64_t& id) = 0;
    virtual void OnLocalMediaStatusReport() = 0;
    virtual void OnMemberCameraFlag(const uint64_t& id, const int& value) = 0;
    virtual void OnMemberMicrophoneFlag(const uint64_t& id, const int& value) = 0;
    virtual void OnMemberSubstreamFlag(const uint64_t& id, const int& value) = 0;
    virtual void OnMediaError(const int& code) = 0;
    virtual void OnMediaWarning(const int& code) = 0;
    virtual void OnStatistics(const wchar_t* text) = 0;
};

} // namespace ConferenceEvent

SERVICE_API void EnterRoom();
SERVICE_API void QuitRoom();
SERVICE_API int IsInRoom();
SERVICE_API int IsValidRoom();
// There is one slot, so a second receiver takes the place of the first. The pointer is not owned:
// the caller keeps the object alive while it is registered.
SERVICE_API void SetCallback(ConferenceEvent::CConferenceCallback* callback);
SERVICE_API void DoExit();
SERVICE_API int GetOverallProperty(OverallProperty& out);
// Takes the whole struct, with no mark of which fields were meant to change. To alter one field,
// call GetOverallProperty, change the copy and pass it back.
SERVICE_API void SetOverallProperty(const OverallProperty& property);
SERVICE_API unsigned int GetMaxEnableMicrophoneCount();
SERVICE_API unsigned int GetMaxEnableCameraCount();
SERVICE_API unsigned int GetMaxEnableChairmanCount();

namespace MemberSummary {
SERVICE_API void PreWashoutMemList();
SERVICE_API void PostWashoutMemList();
SERVICE_API int WashoutMember(const uint64_t& id);
// Id 0 is a legitimate argument, the local member, and must not be used as a "no member" mark.
SERVICE_API int ExistMember(const uint64_t& id);
SERVICE_API int DeleteMember(const uint64_t& id);
SERVICE_API uint64_t GetChairmanCount();
SERVICE_API uint64_t GeMicrophonePushEnabledCount();
SERVICE_API uint64_t GetCameraPushEnabledCount();
SERVICE_API uint64_t GetMediaPushEnabledCount();
SERVICE_API uint64_t GetHandupCount();
SERVICE_API uint64_t GetMemCount();
// Join order from position 0; returns the next member's id and moves
// position to it. The end is reached when position no longer moves (the
// local member's id is 0, so a result of 0 alone does not end it).
SERVICE_API uint64_t EnumMemberID(uint64_t& position);
} // namespace MemberSummary

namespace MemberAttr {
// The setters return nothing, so a caller cannot learn from them whether the id was known;
// ExistMember answers that.
SERVICE_API void SetName(const uint64_t& id, const wchar_t* name);
SERVICE_API void SetAvatarUrl(const uint64_t& id, const wchar_t* url);
SERVICE_API void SetAvatarText(const uint64_t& id, const wchar_t* text);
// Takes no id, unlike EnableMicrophone: it concerns the local camera only.
SERVICE_API void EnableLocalCameraPush(const int& enable);
SERVICE_API void EnableMicrophone(const uint64_t& id, const int& enable);
// A full status can say that the device is missing, which an on/off int cannot.
SERVICE_API void SetCameraPush(const uint64_t& id, const MemberCameraStatus& status);
SERVICE_API void SetMicrophone(const uint64_t& id, const MemberMicrophoneStatus& status);
SERVICE_API void EnableSubstream(const uint64_t& id, const int& enable);
SERVICE_API void EnableChairman(const uint64_t& id, const int& enable);
SERVICE_API void EnableChairmanInvite(const uint64_t& id, const int& enable);
SERVICE_API void EnableHandup(const uint64_t& id, const int& enable);
SERVICE_API void EnableOnline(const uint64_t& id, const int& enable);
// Kept apart from the member's own camera status; read it back with
// MemberRole::IsEnabledCameraByPresenter.
SERVICE_API void EnableCameraByPresenter(const uint64_t& id, const int& enable);
SERVICE_API void EnableMicrophoneByPresenter(const uint64_t& id, const int& enable);
SERVICE_API void EnableIMBlacked(const uint64_t& id, const int& enable);
SERVICE_API void EnableIsAutoStopPullCameraByNetwork(const uint64_t& id, const int& enable);
// Switches one observer's interest in one member, whereas destroying the observer ends its
// interest in all members.
SERVICE_API void EnableCameraPullObserver(const uint64_t& id, CMemberPullObserver* observer, const int& enable);
SERVICE_API void CloseCameraByNetPrompt(const int& flag);
SERVICE_API void OpenCameraByNetPrompt(const int& flag);
SERVICE_API void ResetNetPromptTiming();
SERVICE_API void ForceReportMediaStatus();
SERVICE_API CString GetName(const uint64_t& id);
SERVICE_API CString GetAvatarUrl(const uint64_t& id);
SERVICE_API CString GetAvatarText(const uint64_t& id);
// Pull and push getters return the same types, so the compiler will not notice if one is called in
// place of the other.
SERVICE_API MemberCameraStatus GetCameraPullStatus(const uint64_t& id);
SERVICE_API MemberMicrophoneStatus GetMicrophonePullStatus(const uint64_t& id);
SERVICE_API MemberSubstreamStatus GetSubstreamPullStatus(const uint64_t& id);
SERVICE_API MemberCameraStatus GetCameraPushStatus(const uint64_t& id);
SERVICE_API MemberMicrophoneStatus GetMicrophonePushStatus(const uint64_t& id);
SERVICE_API MemberSubstreamStatus GetSubstreamPushStatus(const uint64_t& id);
SERVICE_API uint64_t GetCursorIndex(const uint64_t& id);
} // namespace MemberAttr

namespace MemberRole {
SERVICE_API int IsPresenter(const uint64_t& id);
SERVICE_API int IsAssistant(const uint64_t& id);
SERVICE_API int IsSuperUser(const uint64_t& id);
SERVICE_API int IsMainSpeaker(const uint64_t& id);
SERVICE_API int IsRecorder(const uint64_t& id);
SERVICE_API int IsSharer(const uint64_t& id);
SERVICE_API int IsHandup(const uint64_t& id);
SERVICE_API int IsChairman(const uint64_t& id);
// Returns unsigned long, unlike the other checks here, so its width varies by platform: 32 bits on
// Windows, 64 on 64-bit Linux.
SERVICE_API unsigned long IsChairmanInvite(const uint64_t& id);
SERVICE_API int IsOnline(const uint64_t& id);
SERVICE_API int IsIMBlacked(const uint64_t& id);
SERVICE_API int IsAutoStopPullCameraByNetwork(const uint64_t& id);
SERVICE_API int IsEnableMedia(const uint64_t& id);
SERVICE_API int IsEnabledCameraByPresenter(const uint64_t& id);
SERVICE_API int IsEnabledMicrophoneByPresenter(const uint64_t& id);
SERVICE_API int IsCurrentUser(const uint64_t& id);
} // namespace MemberRole

namespace MemberAbility {
SERVICE_API int HasCameraAbility(const uint64_t& id);
SERVICE_API int HasMicrophoneAbility(const uint64_t& id);
SERVICE_API int HasHandupAbility(const uint64_t& id);
SERVICE_API int HasInviteAbility(const uint64_t& id);
SERVICE_API int HasKickoutAbility(const uint64_t& id);
// The lock, mute-all and share checks take no id, so they cannot be asked on behalf of a chosen
// member.
SERVICE_API int HasLockAbility();
SERVICE_API int HasMuteAllAbility();
SERVICE_API int HasShareBoardAbility();
SERVICE_API int HasShareMaterialAbility();
SERVICE_API int HasShareScreenAbility();
} // namespace MemberAbility

namespace MemberPermission {
// Opening and closing are separate questions. Ask each one; do not take "cannot open" to mean "can
// close".
SERVICE_API int CanOpenCamera(const uint64_t& id);
SERVICE_API int CanCloseCamera(const uint64_t& id);
SERVICE_API int CanOpenMicrophone(const uint64_t& id);
SERVICE_API int CanCloseMicrophone(const uint64_t& id);
SERVICE_API int CanDoHandup(const uint64_t& id);
SERVICE_API int CanCancelHandup(const uint64_t& id);
SERVICE_API int CanAgreeHandup(const uint64_t& id);
SERVICE_API int CanRefuseHandup(const uint64_t& id);
SERVICE_API int CanDoLock();
SERVICE_API int CanCancelLock();
SERVICE_API int CanDoMuteAll();
SERVICE_API int CanCancelMuteAll();
SERVICE_API int CanDoShareBoard();
// Material has its own checks but no value in ConferenceShareType, which names only board and
// screen, so share_mode alone cannot identify a shared material.
SERVICE_API int CanDoShareMaterial();
SERVICE_API int CanDoShareScreen();
SERVICE_API int CanCancelShareBoard();
SERVICE_API int CanCancelShareMaterial();
SERVICE_API int CanCancelShareScreen();
} // namespace MemberPermission

namespace Helper {
SERVICE_API CString StringByMemberCameraStatus(const MemberCameraStatus& status);
SERVICE_API CString StringByMemberMicrophoneStatus(const MemberMicrophoneStatus& status);
// Must accept the texts that StringByMemberCameraStatus produces, so a new status value means
// changing both directions.
SERVICE_API MemberCameraStatus MemberCameraStatusByString(const CString& text);
SERVICE_API MemberMicrophoneStatus MemberMicrophoneStatusByString(const CString& text);
SERVICE_API CString StringByMediaActionType(const MediaActionType& type);
SERVICE_API MediaActionType MediaActionTypeByString(const CString& text);
SERVICE_API int IsHaveCameraDevice(const MemberCameraStatus& status);
SERVICE_API int IsHaveMicrophoneDevice(const MemberMicrophoneStatus& status);
SERVICE_API int IsEnableCamera(const MemberCameraStatus& status);
SERVICE_API int IsEnableMicrophone(const MemberMicrophoneStatus& status);
// The enum has a single no-device value, so isOpen cannot make a difference to the result once the
// device is reported missing.
SERVICE_API MemberCameraStatus MakeCameraStatus(const int& hasDevice, const int& isOpen);
SERVICE_API MemberMicrophoneStatus MakeMicrophoneStatus(const int& hasDevice, const int& isOpen);
} // namespace Helper

namespace DebugText {
SERVICE_API int GetDebugQualityText(const uint64_t& id, CString& text);
// A std::vector and its strings cross the library boundary, so caller and library must be built
// with the same runtime and allocator: one side may free what the other allocated.
SERVICE_API int GetDebugLineList(const uint64_t& id, std::vector<CString>& lines);
} // namespace DebugText

} // namespace AuxConference
