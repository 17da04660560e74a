#pragma once
// The command line as the meeting room writes it, for both hosts' parser
// tests: a live room handle and the 25 values after the program.

#include "commandline.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace cltest {

// Owner pid in the high half, as a bus handle carries it.
constexpr uint64_t kLiveRoom = (uint64_t(4242) << 32) | 7;

inline bool FakeAlive(uint64_t h)
{
    return h == kLiveRoom;
}

// The program and the room's 25 values; `changes` sets values by their
// 1-based place.
inline std::vector<std::string> RoomLineOf(const std::string& program,
                                           std::initializer_list<std::pair<size_t, const char*>> changes = {})
{
    std::vector<std::string> line = {program, "record/whiteboard", "0", std::to_string(kLiveRoom), "123456789",
                                     "svc-1", "-", "1", "1", "0", "1", "706331", "0", "0", "kochat", "guid", "5.2.1",
                                     "5021", "KoMeeting", "0", "0", "2", "dev-9", "cust-3", "2", "0"};
    for (const auto& [place, value] : changes)
        line.at(place) = value;
    return line;
}

inline slatehost::CommandLine Parse(const std::vector<std::string>& args)
{
    return slatehost::ParseCommandLine(args, FakeAlive);
}

} // namespace cltest
