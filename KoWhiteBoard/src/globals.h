#pragma once

// Process-wide state of the library: the start record, the settings record
// (always mirrored into the render engine), the board type name, the canvas
// window, screen choice, the reports of the library's windows to the meeting
// room and the IM event channels.

#include <KoWhiteBoard/kowhiteboard.h>

#include <Common/event.h>

#include <QString>

#include <cstdint>
#include <string>

class QScreen;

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

// The start record's fields that the two builds name differently or that
// only the newer one has.
namespace kowb {
#if defined(KM_WB_V1)
inline const std::string& SaveFolder(const KoBoardStartParm& p) { return p.strSaveFolder; }
inline HWND RoomWindow(const KoBoardStartParm& p) { return p.hMeetingWnd; }
inline const std::string& ClientMutexName(const KoBoardStartParm& p) { return p.strAppName; }
inline HWND UnderlayWindow(const KoBoardStartParm&) { return nullptr; }
#else
inline const std::string& SaveFolder(const KoBoardStartParm& p) { return p.strSavePath; }
inline HWND RoomWindow(const KoBoardStartParm& p) { return p.hwndRoom; }
inline const std::string& ClientMutexName(const KoBoardStartParm& p) { return p.strClientMutex; }
inline HWND UnderlayWindow(const KoBoardStartParm& p) { return p.hwndUnderlay; }
#endif
} // namespace kowb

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
