#pragma once

// What the render engine's two builds do differently by behaviour, one object
// per build: the functions read it instead of ending early in build blocks.
// Where the builds differ by a record's fields or by what the basis and the
// service export, the forms below stand between: both builds' forms are
// defined in enginebuild.cpp, the one place (with this header) that knows the
// build.

#include <Inkwell/meetinghub.h>
#include <Common/xdata/recordjson.h>

#include <cstdint>
#include <string>

class CTIMChannel;

namespace inkwell {

struct EngineBuild {
    // The window library the engine finds its toasts in, beside the program.
    const wchar_t* windowLibrary;
    // A peer's clear is told to the meeting room as a toast record ("清空批注"
    // or "清空白板"), or shown at the board's centre without a meeting window
    // (else the board's common toast, naming whose marks were cleared).
    bool clearNoticeToRoom;
    // A clear leaves the laser cursor on the page.
    bool clearKeepsLaser;
    // The text size chosen on the text tool bar is stored in the user settings.
    bool storesTextSize;
    // The engine's pop-ups over a share are reported to the meeting room, which
    // leaves them out of what it shares.
    bool reportsPopupsToRoom;
    // A shape takes a record older than its last while the role applies
    // real-time records again (else a shape never goes back in time).
    bool shapesTakeReplayedTicks;
    // A peer's nick name is kept by sender in the engine (the older basis
    // keeps one for the whole process).
    bool keepsPeerNicks;
    // A page switch's nick name is kept for its sender whatever id the
    // record names (else only when the record's id is the sender's).
    bool nickKeptBySender;
    // The websocket channel is always enabled.
    bool channelAlwaysEnabled;
    // Any waiting action counts as data being sent, the laser cursor and the
    // magnifier too, and so does what the websocket library still holds.
    bool anyWaitingActionCounts;
    // Recover and selection records travel to the peers.
    bool recoverAndSelTravel;
    // A page's meta is taken as it comes: no clip ratio reaches the drawing
    // context and the page's removed objects are kept.
    bool metaTakenAsItComes;
    // The window library has one toast export (toast(peer, text, x, y, ms));
    // without it a notice shows in the board's common toast window (else the
    // library's named toasts, and no notice without them).
    bool oneToastExport;
    // The toasts belong to the board window (else to the canvas host's).
    bool toastsOnBoardWindow;
    // An audience's first entry fetches once (or merges its cache after 60 s)
    // and shows what it has; no catch-up timer follows (else the catch-up
    // timer fetches until it caught up).
    bool firstEntryFetchesOnce;
    // The undo history holds only the local user's own creations and
    // removals, emptied by anybody's clear; undoing a removal re-creates the
    // object under a new id (else every own step, moves and clears too).
    bool olderHistory;
    // The hub's settings are kept per board thread (else one copy for the
    // process).
    bool settingsPerBoardThread;
    // The engine's layers report through a relay to the implementation's
    // notify interface, the hub and the handler given to the hub (else
    // straight to the class-wide handler).
    bool notifiesThroughHub;
};

// The settings record's fields only the newer record has (the older
// record's value in their place).
bool Is4KScreen(const _WhiteboardSettings_& s);
bool ThemeTint(const _WhiteboardSettings_& s);
bool ShowsNicknameTip(const _WhiteboardSettings_& s);
HWND CanvasHost(const _WhiteboardSettings_& s);
HWND UnderlayWindow(const _WhiteboardSettings_& s);
// The share rectangle, when the record has one.
bool ShareRectOf(const _WhiteboardSettings_& s, RECT& out);

// A new object id of the current user (the older engine makes its own).
IntermediateObjectID NewObjectId();

// The basis's peer nick names (the older basis keeps the last one only).
void SetBasisPeerNick(const std::string& utf8_name, uint32_t uid);
std::wstring BasisPeerNick(uint32_t uid);
// Whether a page switch's record names its sender's own object.
bool RecordIsSenders(const IntermediateJsonValue& record, uint32_t from_uid);

// The service's IM messages to and from the channel (the older service
// relays none).
void ListenToImService(CTIMChannel* channel);
void StopListeningToImService(CTIMChannel* channel);

// The private deployment's HTTP address when one is set (the older basis
// has none).
bool PrivateHttpAddress(std::wstring& address);
// What the websocket library still holds to send (the newer one holds nothing).
int ServiceHoldsPackages();

extern const EngineBuild kCurrentEngine;
extern const EngineBuild kOlderEngine;
// The build this library is.
const EngineBuild& ThisEngineBuild();

} // namespace inkwell
