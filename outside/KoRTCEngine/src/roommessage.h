#pragma once
// What a message of the media room (from the cloud, often relayed from a
// roommate as it came) says, read typed: every value in range or at its
// default, nothing thrown, whatever the text.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace kortc {

struct RoomMessage {
    enum class Kind { None, Entered, UserEnter, Stream, UserExit, Probed, Quality, KeyFrame, Message, Watched };
    Kind kind = Kind::None;
    std::string user; // userId
    // entered: the answer to this end's entry and its SFU seat
    int code = -1;
    Json::Value seat;
    // userEnter
    std::string userName;
    // stream: what the member publishes; sizes even, in pixels
    bool audio = false, video = false, sub = false;
    int level = 0; // 0..100
    int subWidth = 0, subHeight = 0, subFps = 0;
    // probed: the answer to probe `seq`, losses in percent
    bool hasSeq = false;
    uint32_t seq = 0;
    double upLoss = 0, downLoss = 0;
    // quality: the member's link, 0 (unknown) .. 6 (down)
    int up = 0, down = 0;
    // keyFrame: "big", "small" or "share"
    std::string stream;
    // watched: whether any member takes this end's small stream (unsure: yes)
    bool smallWatched = true;
    // message
    std::string text, sender, receiver;
    bool flag = false;
};

// The largest share the engine takes, and its fastest rate.
constexpr int kRoomMaxShareWidth = 7680;
constexpr int kRoomMaxShareHeight = 4320;
constexpr int kRoomMaxShareFps = 60;
constexpr int kRoomMaxQuality = 6;

// Kind::None for what is not a room message of ours.
RoomMessage ReadRoomMessage(const std::string& text);

} // namespace kortc
