/*
 * Turns one JSON text from the media room into a RoomMessage. The `type` string picks the kind,
 * and besides the user only the fields of that kind are read; the others keep the struct's
 * defaults. Small helpers bring sizes, rates, levels and losses into range on the way.
 */
#include "roommessage.h"

#include "wire/jsonread.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kortc {

namespace {
namespace read = localcloud::jsonread;

// Room messages are small; the media socket takes 64 KiB frames.
constexpr size_t kMaxRoomMessageBytes = 1u << 20;

constexpr std::array<std::pair<const char*, RoomMessage::Kind>, 9> kKinds = {{
    {"entered", RoomMessage::Kind::Entered},
    {"userEnter", RoomMessage::Kind::UserEnter},
    {"stream", RoomMessage::Kind::Stream},
    {"userExit", RoomMessage::Kind::UserExit},
    {"probed", RoomMessage::Kind::Probed},
    {"quality", RoomMessage::Kind::Quality},
    {"keyFrame", RoomMessage::Kind::KeyFrame},
    {"message", RoomMessage::Kind::Message},
    {"watched", RoomMessage::Kind::Watched},
}};

// Anything but a whole number, a bool included, gives 0. With `most` 100, 250 becomes 100 and -5
// becomes 0; clamping comes before the narrowing to int, so the cast loses nothing.
int Clamped(const Json::Value& m, const char* key, int most)
{
    const Json::Value& v = read::Member(m, key);
    if (!v.isIntegral() || v.isBool())
        return 0;
    return int(std::clamp<int64_t>(read::AsInt(v, 0), 0, most));
}

// Picture sizes are even (4:2:0 sampling).
int EvenSize(const Json::Value& m, const char* key, int most)
{
    // Clears the lowest bit: 641 becomes 640, and 1 becomes 0.
    return Clamped(m, key, most) & ~1;
}

double Percent(const Json::Value& m, const char* key)
{
    return std::clamp(read::Number(m, key, 0.0), 0.0, 100.0);
}
} // namespace

RoomMessage ReadRoomMessage(const std::string& text)
{
    RoomMessage r;
    Json::Value m;
    // Text that does not parse or is not an object leaves the kind at None and the other fields at
    // their defaults.
    if (!read::Parse(text, m, kMaxRoomMessageBytes) || !m.isObject())
        return r;
    const std::string type = read::Text(m, "type");
    for (const auto& [name, kind] : kKinds) {
        if (type == name)
            r.kind = kind;
    }
    // Read even for an unknown type, whose kind stays None.
    r.user = read::Text(m, "userId");
    switch (r.kind) {
    case RoomMessage::Kind::None:
    case RoomMessage::Kind::UserExit:
        break;
    case RoomMessage::Kind::Entered:
        r.code = read::Int32(m, "code", -1);
        r.seat = read::Object(m, "janus");
        break;
    case RoomMessage::Kind::UserEnter:
        r.userName = read::Text(m, "userName");
        break;
    case RoomMessage::Kind::Stream:
        r.audio = read::Bool(m, "audio");
        r.video = read::Bool(m, "video");
        r.sub = read::Bool(m, "sub");
        r.level = Clamped(m, "level", 100);
        // Without `sub` the size and rate stay 0, whatever the message says of them.
        if (r.sub) {
            r.subWidth = EvenSize(m, "subWidth", kRoomMaxShareWidth);
            r.subHeight = EvenSize(m, "subHeight", kRoomMaxShareHeight);
            r.subFps = Clamped(m, "subFps", kRoomMaxShareFps);
        }
        break;
    case RoomMessage::Kind::Probed: {
        const Json::Value& seq = read::Member(m, "seq");
        // `hasSeq` tells a real probe 0 from a missing number; -1 or 4294967296 does not fit 32
        // unsigned bits and gives false with `seq` 0.
        r.hasSeq = seq.isUInt() && !seq.isBool();
        r.seq = r.hasSeq ? seq.asUInt() : 0;
        r.upLoss = Percent(m, "upLoss");
        r.downLoss = Percent(m, "downLoss");
        break;
    }
    case RoomMessage::Kind::Quality:
        r.up = Clamped(m, "up", kRoomMaxQuality);
        r.down = Clamped(m, "down", kRoomMaxQuality);
        break;
    case RoomMessage::Kind::KeyFrame:
        r.stream = read::Text(m, "kind");
        break;
    case RoomMessage::Kind::Message:
        r.text = read::Text(m, "message");
        r.sender = read::Text(m, "sender");
        r.receiver = read::Text(m, "receiver");
        r.flag = read::Bool(m, "flag");
        break;
    case RoomMessage::Kind::Watched:
        // A message without `small` counts as watched, so the default here has to match the
        // struct's.
        r.smallWatched = read::Bool(m, "small", true);
        break;
    }
    return r;
}

} // namespace kortc
