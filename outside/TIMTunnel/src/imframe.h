#pragma once
// A frame of the cloud's IM socket, read typed: each field its value or its
// default, nothing thrown.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace timtunnel {

struct ImFrame {
    std::string type;
    int code = -1; // absent: 0; present but not a whole number: -1
    std::string id, groupId, sender, text;
    int64_t time = 0; // ms since the epoch
};

ImFrame ReadImFrame(const Json::Value& frame);
// The same from the socket's text; an empty type for what is no object.
ImFrame ReadImFrameText(const std::string& text);

} // namespace timtunnel
