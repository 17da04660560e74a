#pragma once

// Shared state of the conference model: one lock for the room properties,
// the member table, the debug store and the event centre's marks. The
// conference callback is always called without it.

#include <Service/conference.h>

#include <cstdint>
#include <mutex>

namespace AuxConference::detail {

std::recursive_mutex& Lock();

// -1 as a 64-bit and as a 32-bit number both name the local member (0).
inline uint64_t Normalise(uint64_t id)
{
    return (id == 0xFFFFFFFFFFFFFFFFULL || id == 0xFFFFFFFFULL) ? 0 : id;
}
// The logged-in user's id, 0 without a cached login user.
uint64_t CurrentUser();

// Room properties (created with their defaults on first use).
OverallProperty Overall();
void DestroyOverall();

// Event centre marks.
void MarkOverall();
void MarkList();
void MarkAttr(uint64_t id);
void MarkLocalMedia(uint64_t id);
void SetCentreCallback(ConferenceEvent::CConferenceCallback* callback);
// Clears the registration only when `callback` is the registered one.
void ClearCentreCallback(ConferenceEvent::CConferenceCallback* callback);
void ResetCentre();   // drops marks and stops the timer, keeps the callback
void DestroyCentre(); // drops everything

// Member table.
struct MediaControl {
    int32_t is_disabled_by_presenter = 0;
    int32_t is_push = 0;
    int32_t is_has_device = 0;
};
struct MemberRecord {
    uint64_t washout_mark = 0;
    CString name;
    CString avatar_url;
    CString avatar_text;
    int32_t is_handup = 0;
    int32_t is_chairman = 0;
    int32_t is_im_blacked = 0;
    int32_t is_auto_stop_pull_camera_by_network = 0;
    uint32_t chairman_invite_tick = 0;
    int32_t is_online = 0;
    MediaControl camera_control;
    size_t camera_pull_observers = 0;
    MediaControl microphone_control;
    MediaControl substream_control;
    uint64_t id = 0;
    uint64_t cursor_index = 0;
};
// A copy of the member's record (never creates one); false when absent or
// the room is not valid.
bool FindMember(uint64_t id, MemberRecord& out);
void DestroyTable();

// Debug store.
void AppendDebugLine(uint64_t id, const CString& line);
void ClearDebug();

} // namespace AuxConference::detail
