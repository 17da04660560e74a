#pragma once
// The board room's shared state on the board socket: whether a board runs,
// its boards, who holds it, the preview and edit switches. Answers the room
// commands ("room.join", "room.leave", "room.status.get" and "room.board.start"
// to "room.share.stop") and names the notification each one sends to the
// room's other sockets.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace localcloud {

class RoomService final {
public:
    // Whether the command is one of the room's own.
    static bool Handles(const std::string& cmd);

    // Answers a room command of `user` in `room` (the reply's "CMDNO" and
    // "Result" are set by the caller's defaults and may be replaced here).
    // When the room's other sockets must learn of it, `notifyCmd` names the
    // notification and `notify` holds its members ("RoomCode" included).
    void Answer(const std::string& room, const std::string& user, const std::string& cmd, const Json::Value& data,
                Json::Value& reply, std::string& notifyCmd, Json::Value& notify);

    // The room's owner: who first led it with the right to (the live
    // meeting's host or sharer, or where no meeting runs the first signed-in
    // board start that succeeded). Never a join, a page write or a refused
    // command. Kept for the room's life, board stops included; where no
    // meeting runs, the owner leads the room's board.
    std::string OwnerOf(const std::string& room);
    // Makes `user` the owner of `room` when it has none: called only after a
    // permitted lead command succeeded.
    void TakeOwnership(const std::string& room, const std::string& user);

    // What `user` may do with the pages of `room`: the board's holder (who
    // started it: the presenter; without a started board, who leads the
    // room: `leads`, the live meeting's answer, or the room's owner where no
    // meeting runs) switches pages and uploads snapshots; strokes come from
    // the holder, and from the others while editing is open or they annotate
    // (`annotates`), never while another holds the lock.
    struct Rights {
        bool presenter = false;
        bool mayDraw = false;
    };
    // Who leads a room as its live meeting says; NoMeeting where none runs.
    enum class Lead { NoMeeting, Allowed, Refused };
    Rights RightsOf(const std::string& room, const std::string& user, bool annotates, Lead lead);
    // A page switch the room took: the board's current page in its list
    // ("cur_page_no"), for the boards that start later.
    void PageSwitched(const std::string& room, int64_t board, int64_t page);

private:
    struct Board {
        int64_t id = 0;
        int64_t curPage = 1;
    };
    struct State {
        bool started = false;
        bool locked = false;
        bool openPreview = false;
        bool openEdit = false;
        std::string holder;
        int64_t currentBoard = 0;
        std::map<int64_t, Board> boards;
    };

    static std::string BoardList(const State& s);
    void Describe(const std::string& room, const State& s, Json::Value& reply) const;

    std::mutex m_mutex;

    std::map<std::string, State> m_rooms;
    std::map<std::string, std::string> m_owners; // room → who first led it
    int64_t m_nextBoard = 1001;
};

} // namespace localcloud
