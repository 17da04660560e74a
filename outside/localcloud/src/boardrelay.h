#pragma once
// The board socket's page commands: "room.board.page.get",
// "room.board.vector.get" and "room.board.operation" (vector, switchpage,
// snapshot). Each room keeps its current page, per page its description, its
// last snapshot and the vector batches uploaded for it, in the cloud's store.

#include <json/json.h>

#include <string>

namespace localcloud {

class CloudServer;

bool IsBoardPageCommand(const std::string& cmd);

// The reply data of one page command sent in `room` by `user`.
Json::Value AnswerBoardPageCommand(CloudServer& cloud, const std::string& room, const std::string& user,
                                   const std::string& cmd, const Json::Value& data);

} // namespace localcloud
