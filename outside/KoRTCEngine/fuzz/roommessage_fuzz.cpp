// libFuzzer entry for the media room's messages as a roommate (through the
// cloud) may send them: any text read as the engine reads one. Nothing
// throws, and every value the engine acts on is in its range.
#include "../src/roommessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kortc::RoomMessage m = kortc::ReadRoomMessage(std::string(reinterpret_cast<const char*>(data), size));
    const bool inRange = m.level >= 0 && m.level <= 100 && m.subWidth >= 0 && m.subWidth <= kortc::kRoomMaxShareWidth &&
                         m.subHeight >= 0 && m.subHeight <= kortc::kRoomMaxShareHeight && m.subFps >= 0 &&
                         m.subFps <= kortc::kRoomMaxShareFps && (m.subWidth % 2) == 0 && (m.subHeight % 2) == 0 &&
                         m.up >= 0 && m.up <= kortc::kRoomMaxQuality && m.down >= 0 && m.down <= kortc::kRoomMaxQuality &&
                         m.upLoss >= 0 && m.upLoss <= 100 && m.downLoss >= 0 && m.downLoss <= 100;
    if (!inRange || (!m.sub && (m.subWidth || m.subHeight || m.subFps)) || !(m.seat.isNull() || m.seat.isObject()))
        std::abort();
    return 0;
}
