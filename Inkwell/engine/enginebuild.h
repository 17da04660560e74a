#pragma once

// What the render engine's two builds do differently by behaviour, one object
// per build: the functions read it instead of ending early in build blocks.
// Where the builds differ by type or by an export (the settings record, the
// hub's operations, the window library's toast exports), the code keeps its
// build blocks.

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
};

extern const EngineBuild kCurrentEngine;
extern const EngineBuild kOlderEngine;
// The build this library is.
const EngineBuild& ThisEngineBuild();

} // namespace inkwell
