#pragma once
// What the media road measured, as the statistics read it.

#include <map>
#include <string>
#include <vector>

#include "KoRTCWebRtc/linkstats.h"

namespace kortc {

struct RoadFigures {
    webrtc::LinkStats publish, subscribe;
    std::map<std::string, std::vector<webrtc::ReceiveStreamStats>> members;
};

} // namespace kortc
