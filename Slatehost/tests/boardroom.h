#pragma once
// The board meeting the host tests run: its number and key (the cloud holds
// the meeting with that key), and the values a meeting room starts a host
// with.

#include <string>
#include <vector>

namespace hosttest {

constexpr char kMeeting[] = "725001";
constexpr char kBoardKey[] = "5e1f0c2d3b4a69788796a5b4c3d2e1f0";

inline std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Value 2 is the room's window ("ROOM": the room program's own), value 6
// "1" for the initiator; value 24 names an attendee's room window.
inline std::vector<std::string> RoomLine(const std::string& roomWindow, const std::string& roomCode = kMeeting)
{
    return {"record/whiteboard", "0", roomWindow, roomCode, std::string("board-") + kMeeting, "-", "1", "1", "1",
            "1", "706331", "0", "0", "no", "guid", "5.2.1", "5021", "KoMeeting", "0", "0", "2", "dev-9", "cust-3",
            "2", "0"};
}

} // namespace hosttest
