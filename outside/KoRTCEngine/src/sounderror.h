#pragma once
// How the sound's steps tell of a device or codec fault.

#include <functional>
#include <string>

namespace kortc {

// An error of a device or codec: its code and text (reported, and the meeting goes on).
using SoundError = std::function<void(int code, const std::string& text)>;

// The error codes the steps report (the engine's, see engine.h).
struct SoundErrorCodes {
    int speaker, microphone, microphoneLost, shareAudio, decoder, encoder;
};

} // namespace kortc
