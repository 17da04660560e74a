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
    // The library never ends the process: a gone client or a stop begins the
    // exit (at once or after a delay), and the controller's timer finishes it
    // with the exit notice (else the exit notice comes with the stop, and a
    // gone client ends the process).
    bool endsSessionFromTimer;
    // The exit notice lets go of the start object's signals, the service's
    // login results and a login still running.
    bool exitNoticeLetsGo;
    // Every session starts with the same tools; no choice is read from or
    // written to the user settings.
    bool fixedToolDefaults;
    // The tool bar shows the websocket's weak network.
    bool toolBarShowsNetwork;
    // A saved page is a PNG file of the canvas's page, announced only when
    // written, as a record to the meeting room naming the window that asked
    // (else a bitmap, of the shared screen for an annotation, and a toast).
    bool pageSaveToldToRoom;
};

extern const BoardBuild kCurrentBoard;
extern const BoardBuild kOlderBoard;
// The build this library is.
const BoardBuild& ThisBoardBuild();

} // namespace kowb
