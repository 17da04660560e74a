#pragma once

// What the library's two builds do differently by behaviour, one object per
// build, chosen when the session controller is made. Where the builds differ
// by a record's fields or by what the engine, the service and the basis
// export, the forms below stand between: both builds' forms are defined in
// boardbuild.cpp, the one place (with this header) that knows the build.

#include <KoWhiteBoard/kowhiteboard.h>

#include <cstdint>
#include <string>

#if defined(KM_WB_V1)
// The older engine takes a smaller record with each presenter change; the
// library keeps the rest of the fields its windows are laid out by.
struct WbSettings : _WhiteboardSettings_ {
    HWND hWndCanvasHost = nullptr;
    bool bThemeTint = false;
    HWND hWndUnderlay = nullptr;
    RECT shareRect{0, 0, 0, 0};
    bool bShowNickname = true;
    int nToolbarPos = 0;
    HWND hWndMenubar = nullptr;
};
#else
using WbSettings = _WhiteboardSettings_;
#endif

class MenuBar;

namespace kowb {

// The start and settings records' fields that the two builds name
// differently or that only one of them has (the other's value in its place).
const std::string& SaveFolder(const KoBoardStartParm& p);
HWND RoomWindow(const KoBoardStartParm& p);
const std::string& ClientMutexName(const KoBoardStartParm& p);
HWND UnderlayWindow(const KoBoardStartParm& p);
int32_t PrivateDeployment(const KoBoardStartParm& p);
int32_t AppEnvironment(const KoBoardStartParm& p);
// The older record is of the older board service only.
bool OlderBoardService(const KoBoardStartParm& p);
// The record's board-version value as given (the older record: 0).
int32_t BoardVersionValue(const KoBoardStartParm& p);
int32_t DeviceType(const KoBoardStartParm& p);
const std::string& DeviceId(const KoBoardStartParm& p);
const std::string& CustomerId(const KoBoardStartParm& p);
bool StartsInSteps(const KoBoardStartParm& p);
void SetStartsInSteps(KoBoardStartParm& p, bool steps);
RECT ShareRect(const KoBoardStartParm& p);
bool TvFlag(const WbSettings& s);
// The newer record keeps no chat-app flag.
void SetTvAndChatFlags(WbSettings& s, const KoBoardStartParm& p);

// The basis's values of the newer service: the device, the customer and the
// IM channel's choice (the older basis keeps none).
void TellBasisTheService(const KoBoardStartParm& p);
// Switches the IM channel off (the older stack has none to switch).
void UseNoImChannel();
// The engine's board size in the basis (the older engine keeps its own).
void SetEngineBoardSize(uint32_t width, uint32_t height);

// The engine's calls that differ by build. The older engine takes its
// handler with each hub, its settings with each presenter change, clears the
// whole page and has no page requests from outside and no underlay.
void SetEngineHandler(CMeetingHandler* handler);
void HandEngineSettings(const WbSettings& s);
int SetEnginePresenter(CMeetingHub& hub, unsigned long long presenter, const WbSettings& s);
void AddEngineStartPage(CMeetingHub& hub, const wid_t& sid, uint64_t materialId, uint32_t total, const wchar_t* url,
                        const wchar_t* thumb, MaterialFileType type, uint32_t width, uint32_t height, int boardId,
                        int pageNo);
long ClearEngine(CMeetingHub& hub, int clearType);
void AskEnginePage(CMeetingHub& hub);
void StartEngineVectorTimer(CMeetingHub& hub, int periodMs, int runNow);
void SetEngineStartPage(CMeetingHub& hub, int boardId, int pageNo);
bool OperateEngineUnderlayDesktop(CMeetingHub& hub, bool show);
bool OperateEngineUnderlayWindow(CMeetingHub& hub, bool show);

// The tool bar's calls only the newer bar has: its redo button and its own
// placement (the older bar has no redo and is placed by its controller).
void SetBarRedoEnabled(MenuBar& bar, bool enabled);
void PlaceBarOnItsScreen(MenuBar& bar);

// The IM channel's messages handed on to the service (the older stack
// relays none: its controller never listens for them).
void RelayImSend(const char* mid, const char* api, const char* gid, const char* guid, int code, const char* desc,
                 const char* msg);
void RelayImMessage(const char* gid, const char* guid, const char* msg);

// The service's guest login (the older one takes no annotation kind and
// holds no reply).
unsigned GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding, int annotate, int isPrivate,
                    bool hold);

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
    // The engine keeps its own board size (else the start sets it from the
    // screen for a presenter).
    bool engineKeepsBoardSize;
    // The engine takes page requests from outside.
    bool enginePageRequests;
    // The start's log line names the key's presence and the newer service's values.
    bool startLineNamesService;
};

extern const BoardBuild kCurrentBoard;
extern const BoardBuild kOlderBoard;
// The build this library is.
const BoardBuild& ThisBoardBuild();

} // namespace kowb
