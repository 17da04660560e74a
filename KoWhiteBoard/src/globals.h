#pragma once

// Process-wide state of the library: the start record, the settings record
// (always mirrored into the render engine), the board type name, the canvas
// window, screen choice, the reports of the library's windows to the meeting
// room and the IM event channels.

// boardbuild.h: the build's settings record and the records' fields that
// differ by build.
#include "boardbuild.h"

#include <KoWhiteBoard/kowhiteboard.h>

#include <Common/event.h>

#include <QString>

#include <cstdint>
#include <string>

class QScreen;

namespace Globals {

void SetStartParam(const KoBoardStartParm& parm);
KoBoardStartParm& GetStartParam();
void SetSettings(const WbSettings& settings);
WbSettings* GetSettings(WbSettings* out);
void SetBoardTypeName(const QString& name);
QString GetBoardTypeName();
void SetCanvasWnd(uint64_t window);
uint64_t GetCanvasWnd();

bool IsTVVersion();
bool HasUnderlayWindow();
bool HasUnderlayDesktop();

// 0: the primary screen; otherwise the first screen that is not the primary
// (the primary when there is none).
QScreen* GetScreenByNo(int screenNo);
// The screen whose available area holds the centre of the window (a Qt
// window id of this process); the primary screen otherwise.
QScreen* GetScreenByWindow(uint64_t window);

// Reports one of the library's windows (a Qt window id) to the meeting room
// with the board report `code`; pop-ups (code 5) only during an annotation.
void UnShareWindow(uint64_t window, const wchar_t* name, int code);
// From now on every top-level window of this process is reported as it is
// shown (as a pop-up, code 5): during an annotation the room leaves all of
// them out of its share, not only those their makers name.
void ReportShownWindows();

using ImDisconnectChannel = event::common_signal1<unsigned>;
using ImMessageChannel = event::common_signal7<const char*, const char*, const char*, const char*, const char*,
                                               int64_t, const char*>;
using ImSendChannel =
    event::common_signal7<const char*, const char*, const char*, const char*, int, const char*, const char*>;
using ImCodeChannel = event::common_signal1<int>;

ImDisconnectChannel& ImDisconnectEvent();
ImMessageChannel& ImMessageEvent();
ImSendChannel& ImSendEvent();
ImCodeChannel& ImRejoinEvent();
ImCodeChannel& ImJoinEvent();

} // namespace Globals
