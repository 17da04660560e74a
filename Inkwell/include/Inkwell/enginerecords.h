#pragma once

// The board settings record, one per build: the engine's build policy gives
// each build its own record (the older engine's is the smaller one, handed
// in with every presenter change). Every other declaration of the engine's
// interface is the same in both builds.

#include <platform/types.h>

#include <cstddef>

#if defined(KM_WB_V1)
// The older build's settings, handed in with every presenter change and kept
// per board thread. Its layout is fixed (24 bytes on 64-bit builds).
struct _WhiteboardSettings_ {
    bool bIsLayer = false;
    bool bStartOption = false; // filled by the window library, read by nobody
    bool bIsTV = false;
    bool bIsInitiator = false;
    HWND hWndMeeting = nullptr;
    bool bIsKochat = false;
};
static_assert(sizeof(_WhiteboardSettings_) == 24, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, bIsInitiator) == 3, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, hWndMeeting) == 8, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, bIsKochat) == 16, "settings record layout");
#else
// The board settings shared by the window library, the host program and the
// engine. Its layout is fixed (72 bytes on 64-bit builds).
struct _WhiteboardSettings_ {
    bool bIsLayer = false;
    bool bStartOption = false;
    bool bIs4KScreen = false;
    bool bIsInitiator = false;
    HWND hWndMeeting = nullptr;
    HWND hWndCanvasHost = nullptr;
    bool bThemeTint = false;
    HWND hWndUnderlay = nullptr;
    RECT shareRect{0, 0, 0, 0};
    bool bShowNickname = true;
    int nToolbarPos = 0;
    HWND hWndMenubar = nullptr;
};
static_assert(sizeof(_WhiteboardSettings_) == 72, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, bIsInitiator) == 3, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, hWndMeeting) == 8, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, hWndCanvasHost) == 16, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, bThemeTint) == 24, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, hWndUnderlay) == 32, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, shareRect) == 40, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, bShowNickname) == 56, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, nToolbarPos) == 60, "settings record layout");
static_assert(offsetof(_WhiteboardSettings_, hWndMenubar) == 64, "settings record layout");
#endif
