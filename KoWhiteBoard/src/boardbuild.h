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
    // The start is logged with the one line " start" (else the banner and
    // the library's version).
    bool shortStartLog;
    // The library's windows are reported to the meeting room (else only the
    // canvas's place, which the canvas posts itself).
    bool reportsWindowsToRoom;
    // The websocket login: 1004 logs in again by force, 0 and 30000001 join,
    // every other code ends the attempt as it came (else the newer table:
    // 1003 logs in again, 1002 waits, a forced login only when allowed).
    bool plainLoginResults;
    // The page navigator without a parent is transparent until shown and goes
    // to the meeting window's display (else to its own).
    bool navigatorOnMeetingDisplay;
    // The engine draws in the display's rectangle for an annotation, else the
    // canvas widget's; an empty one becomes 960 x 540 (else the corrected
    // board rectangle).
    bool engineRectFromDisplay;
    // A start may use the IM channel (an annotation, or the newer board
    // service).
    bool hasImChannel;
};

extern const BoardBuild kCurrentBoard;
extern const BoardBuild kOlderBoard;
// The build this library is.
const BoardBuild& ThisBoardBuild();

} // namespace kowb
