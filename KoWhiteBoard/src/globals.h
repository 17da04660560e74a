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

// The start and settings records' fields that the two builds name
// differently or that only one of them has (the other's value in its place).
namespace kowb {
#if defined(KM_WB_V1)
inline const std::string& SaveFolder(const KoBoardStartParm& p) { return p.strSaveFolder; }
inline HWND RoomWindow(const KoBoardStartParm& p) { return p.hMeetingWnd; }
inline const std::string& ClientMutexName(const KoBoardStartParm& p) { return p.strAppName; }
inline HWND UnderlayWindow(const KoBoardStartParm&) { return nullptr; }
inline int32_t PrivateDeployment(const KoBoardStartParm&) { return 0; }
inline int32_t AppEnvironment(const KoBoardStartParm&) { return 0; }
// The older record is of the older board service only.
inline bool OlderBoardService(const KoBoardStartParm&) { return true; }
inline RECT ShareRect(const KoBoardStartParm&) { return RECT{0, 0, 0, 0}; }
inline bool TvFlag(const WbSettings& s) { return s.bIsTV; }
inline void SetTvAndChatFlags(WbSettings& s, const KoBoardStartParm& p)
{
    s.bIsTV = p.isTV != 0;
    s.bIsKochat = p.bIsKochat;
}
#else
inline const std::string& SaveFolder(const KoBoardStartParm& p) { return p.strSavePath; }
inline HWND RoomWindow(const KoBoardStartParm& p) { return p.hwndRoom; }
inline const std::string& ClientMutexName(const KoBoardStartParm& p) { return p.strClientMutex; }
inline HWND UnderlayWindow(const KoBoardStartParm& p) { return p.hwndUnderlay; }
inline int32_t PrivateDeployment(const KoBoardStartParm& p) { return p.isPrivate; }
inline int32_t AppEnvironment(const KoBoardStartParm& p) { return p.appenv; }
inline bool OlderBoardService(const KoBoardStartParm& p) { return p.isV1 != 0; }
inline RECT ShareRect(const KoBoardStartParm& p) { return p.rcShare; }
inline bool TvFlag(const WbSettings& s) { return s.bIs4KScreen; }
// The newer record keeps no chat-app flag.
inline void SetTvAndChatFlags(WbSettings& s, const KoBoardStartParm& p) { s.bIs4KScreen = p.isTV != 0; }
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
