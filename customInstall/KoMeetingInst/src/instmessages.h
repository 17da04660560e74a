#pragma once

// Window messages between the setup program and the installer front end.

#include "platform/msgbus.h"

constexpr UINT WM_MYPROGRESS = WM_USER + 100;       // 1124 setup -> front end: wParam percent
constexpr UINT WM_INSTALL_ACTION = WM_USER + 101;   // 1125 front end -> setup: wParam 0 new path, 1 install
constexpr UINT WM_COMPLETE_INSTALL = WM_USER + 102; // 1126 both ways: finished / start pressed
constexpr UINT WM_CANCEL_INSTALL = WM_USER + 103;   // 1127 front end -> setup
constexpr UINT WM_DISK_SPACE = WM_USER + 104;       // 1128 setup -> front end: MB needed, MB free (-1 missing)
constexpr UINT WM_PATH_INFO = WM_USER + 105;        // 1129 setup -> front end: re-read path, writable
constexpr UINT WM_IPC_HWND = WM_USER + 200;         // 1224 front end -> setup: wParam its window
