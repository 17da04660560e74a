#pragma once
// A frame of the speech service, read typed: nothing thrown, whatever came.

#include <string>

namespace speechsdk {

struct ServiceMessage {
    enum class Kind { None, Recognizing, Recognized, NoMatch, Listening, Canceled };
    Kind kind = Kind::None;
    std::string text;   // recognizing, recognized
    int rate = 0;       // listening: samples a second the service takes
    int code = 0;       // canceled: 0 the end of the stream, else the error
    std::string detail; // canceled
};

ServiceMessage ReadServiceMessage(const std::string& text);

} // namespace speechsdk
