#pragma once
// The assistant service's messages (its IM socket and its audio socket),
// read typed: each field its value or its default, nothing thrown.

#include <cstdint>
#include <string>

namespace assist {

struct ImEvent {
    enum class Kind { None, Token, Join, Leave, Send, Message, PingError };
    Kind kind = Kind::None;
    int code = -1; // absent or not a number: -1
    // token answers
    int seq = 0;
    std::string token;
    int expiresInS = 0;
    // the others
    std::string desc, message, id, api, msgType, groupId, userId;
    int64_t time = 0;
};

// Kind::None for a text that is no message of the service.
ImEvent ReadImEvent(const std::string& text);

struct AudioError {
    bool isError = false;
    int64_t code = 0;
    std::string desc;
};

AudioError ReadAudioEvent(const std::string& text);

} // namespace assist
