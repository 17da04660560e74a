#pragma once

namespace kortc::webrtc {

// The streams a member sends: the camera's big and small pictures, the
// share, and the sound.
enum class StreamKind { CameraBig = 0, CameraSmall = 1, Share = 2, Audio = 3 };

inline bool IsVideo(StreamKind kind) { return kind != StreamKind::Audio; }
inline const char* KindName(StreamKind kind)
{
    switch (kind) {
    case StreamKind::CameraBig: return "camera-big";
    case StreamKind::CameraSmall: return "camera-small";
    case StreamKind::Share: return "share";
    case StreamKind::Audio: return "audio";
    }
    return "?";
}

} // namespace kortc::webrtc
