#include "roomservice.h"

#include "cloudstore.h"

#include "wire/jsonread.h"

#include <set>

namespace localcloud {

namespace {
constexpr int kNotInRoom = 1010;  // a room command without a room
constexpr int kNoBoard = 1011;    // stop, resource or lock without a running board
constexpr int kHeldByOther = 1012; // lock or unlock of a board another user holds

const std::set<std::string>& Commands()
{
    static const std::set<std::string> commands = {
        "room.join",
        "room.leave",
        "room.status.get",
        "room.board.start",
        "room.board.stop",
        "room.board.status",
        "room.board.whiteboard.list.get",
        "room.board.resource.get",
        "room.board.lock",
        "room.board.unlock",
        "room.board.preview.change",
        "room.board.edit.change",
        "room.share.stop",
    };
    return commands;
}

} // namespace

bool RoomService::Handles(const std::string& cmd)
{
    return Commands().count(cmd) != 0;
}

std::string RoomService::BoardList(const State& s)
{
    Json::Value list(Json::arrayValue);
    for (const auto& [id, b] : s.boards) {
        Json::Value e;
        e["wb_id"] = static_cast<Json::Int64>(id);
        e["wb_type"] = 0;
        e["cur_page_no"] = static_cast<Json::Int64>(b.curPage);
        e["total_page"] = 10;
        list.append(e);
    }
    return ToJsonText(list);
}

void RoomService::Describe(const std::string& room, const State& s, Json::Value& reply) const
{
    reply["RoomCode"] = room;
    reply["RoomID"] = room;
    reply["BoardStarted"] = s.started ? 1 : 0;
    reply["use_wb_id"] = static_cast<Json::Int64>(s.currentBoard);
    reply["board_list"] = BoardList(s);
    reply["OpenPreview"] = s.openPreview;
    reply["OpenEdit"] = s.openEdit;
    reply["Locked"] = s.locked ? 1 : 0;
    reply["HolderID"] = s.holder;
}

std::string RoomService::OwnerOf(const std::string& room)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_owners.find(room);
    return it == m_owners.end() ? std::string() : it->second;
}

void RoomService::TakeOwnership(const std::string& room, const std::string& user)
{
    if (user.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owners.emplace(room, user);
}

RoomService::Rights RoomService::RightsOf(const std::string& room, const std::string& user, bool annotates, Lead lead)
{
    Rights r;
    if (user.empty())
        return r;
    std::lock_guard<std::mutex> lock(m_mutex);
    State& s = m_rooms[room];
    if (!s.started) {
        // Pages of a room whose board was never started are its leader's:
        // the live meeting's host or sharer, else the room's owner. Asking
        // makes nobody the owner.
        const auto owner = m_owners.find(room);
        r.presenter = lead == Lead::NoMeeting ? owner != m_owners.end() && owner->second == user
                                              : lead == Lead::Allowed;
        r.mayDraw = r.presenter || s.openEdit || annotates;
        return r;
    }
    r.presenter = s.holder == user;
    const bool lockedByOther = s.locked && s.holder != user;
    r.mayDraw = r.presenter || (!lockedByOther && (s.openEdit || annotates));
    return r;
}

void RoomService::PageSwitched(const std::string& room, int64_t board, int64_t page)
{
    if (page <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto r = m_rooms.find(room);
    if (r == m_rooms.end())
        return;
    auto b = r->second.boards.find(board);
    if (b != r->second.boards.end())
        b->second.curPage = page;
}

void RoomService::Answer(const std::string& room, const std::string& user, const std::string& cmd,
                         const Json::Value& data, Json::Value& reply, std::string& notifyCmd, Json::Value& notify)
{
    notifyCmd.clear();
    if (room.empty()) {
        if (cmd != "room.leave")
            reply["Result"] = kNotInRoom;
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    State& s = m_rooms[room];
    notify["RoomCode"] = room;
    if (cmd == "room.join" || cmd == "room.status.get" || cmd == "room.board.status") {
        Describe(room, s, reply);
    } else if (cmd == "room.leave") {
        // The socket leaves; the room's board stays for the others.
    } else if (cmd == "room.board.start") {
        if (s.boards.empty()) {
            const int64_t id = m_nextBoard++;
            s.boards[id].id = id;
            s.currentBoard = id;
        }
        s.started = true;
        s.holder = user;
        reply["WBID"] = static_cast<Json::Int64>(s.currentBoard);
        reply["board_list"] = BoardList(s);
        notifyCmd = "room.board.started";
        notify["UserID"] = user;
        notify["WBID"] = static_cast<Json::Int64>(s.currentBoard);
        notify["board_list"] = BoardList(s);
    } else if (cmd == "room.board.stop") {
        if (!s.started) {
            reply["Result"] = kNoBoard;
            return;
        }
        const int64_t id = s.currentBoard;
        s = State();
        notifyCmd = "room.board.stoped";
        notify["UserID"] = user;
        notify["WBID"] = static_cast<Json::Int64>(id);
    } else if (cmd == "room.board.whiteboard.list.get") {
        Json::Value list(Json::arrayValue);
        for (const auto& [id, b] : s.boards) {
            Json::Value e;
            e["id"] = static_cast<Json::Int64>(id);
            e["material_id"] = 0;
            e["title"] = "";
            list.append(e);
        }
        reply["WhiteBoards"] = list;
    } else if (cmd == "room.board.resource.get") {
        const int64_t id = jsonread::Id(data, "WBID");
        if (!s.boards.count(id)) {
            reply["Result"] = kNoBoard;
            return;
        }
        // Boards here are blank: no material, every page available.
        reply["WBID"] = static_cast<Json::Int64>(id);
        reply["MaterID"] = 0;
        reply["MaterName"] = "";
        reply["ConvertFlag"] = 3;
        reply["Element"] = Json::Value(Json::arrayValue);
    } else if (cmd == "room.board.lock" || cmd == "room.board.unlock") {
        if (!s.started) {
            reply["Result"] = kNoBoard;
            return;
        }
        if (s.locked && s.holder != user) {
            reply["Result"] = kHeldByOther;
            return;
        }
        s.locked = cmd == "room.board.lock";
        if (s.locked) {
            s.holder = user;
            notify["UserId"] = user;
        }
        notifyCmd = cmd;
    } else if (cmd == "room.board.preview.change") {
        s.openPreview = jsonread::Bool(data, "OpenPreview");
        notifyCmd = cmd;
        notify["OpenPreview"] = s.openPreview;
    } else if (cmd == "room.board.edit.change") {
        s.openEdit = jsonread::Bool(data, "OpenEdit");
        notifyCmd = cmd;
        notify["OpenEdit"] = s.openEdit;
    } else if (cmd == "room.share.stop") {
        s = State();
        notifyCmd = cmd;
    }
}

} // namespace localcloud
