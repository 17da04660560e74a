#pragma once

// What the library's two builds do differently by behaviour, one object per
// build, chosen when the session controller is made. Where the builds differ
// by type, signal or export, the code keeps its build blocks.

namespace kowb {

struct BoardBuild {
    // The controller's common timer (window order, client watch, exit), ms.
    int commonTimerMs;
    // A failed "room.board.stop" is said in a box before the process ends
    // (else only logged).
    bool boxOnBoardStopFailure;
    // A websocket relogin asks the room's status again on 0 and 30000001 and
    // shows "[%d] Websocket重连失败" on any other code (else the newer
    // reconnect: logged, the board's status or the room's).
    bool reconnectAsksStatusOrBox;
    // The fold state is reported to the meeting room.
    bool reportsFold;
};

extern const BoardBuild kCurrentBoard;
extern const BoardBuild kOlderBoard;
// The build this library is.
const BoardBuild& ThisBoardBuild();

} // namespace kowb
