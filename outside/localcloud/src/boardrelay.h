#pragma once
// The board socket's page commands: "room.board.page.get",
// "room.board.vector.get" and "room.board.operation" (vector, switchpage,
// snapshot). Each room keeps its current page, per page its description, its
// last snapshot and the vector batches uploaded for it, in the cloud's store.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace localcloud {

class CloudServer;

bool IsBoardPageCommand(const std::string& cmd);

// What the sender of a page command may change.
struct PageRights {
    bool presenter = false; // page switches and snapshots
    bool mayDraw = false;   // vector batches
};

// Whose the page files an answer hands out are: the meeting whose board the
// room is ("" for a room of no meeting) and the member their links are
// handed to, so a member removed from the meeting opens them no more.
struct PageFiles {
    std::string meeting;
    int64_t holder = 0;
};

// The reply data of one page command sent in `room` by `user` (the socket's
// authenticated board user). Every stored batch, snapshot and page keeps its
// sender, and replies name them ("VecSenders" beside "VecList",
// "vector_cache_senders" beside "vector_cache_list", "SnapShotSender",
// "CurPageSender", and each record, snapshot object and page description
// handed out carries its sender as "sender"); a time stamp ahead of the
// cloud's clock is taken as now. A vector batch is refused whole when one of
// its records names another user as its operator, makes a removal, recover
// or clear under another's id, or is one the board's rights table does not
// give the sender (the same table every board checks received records by).
// Page switches and snapshots are checked by that table when they are made;
// a stored page stays the room's whoever holds the board later.
Json::Value AnswerBoardPageCommand(CloudServer& cloud, const std::string& room, const std::string& user,
                                   const PageRights& rights, const std::string& cmd, const Json::Value& data,
                                   const PageFiles& files = {});

} // namespace localcloud
