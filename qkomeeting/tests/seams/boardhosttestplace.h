#pragma once
// Points every room's whiteboard host start at a test's program folder,
// shortens the wait before the continue signal and names a board window of
// the test's own.
#include "koboardhelper.h"
#include "roomboardbridge.h"
#include "whiteboardhostlink.h"

#include <QString>

class BoardHostTestPlace {
public:
    // An empty folder restores the application's own.
    static void SetProgramFolder(const QString& folder) { CKoBoardHelper::GetInstance().m_strProgramFolder = folder; }
    static void SetSettleDelayMs(int ms) { CKoBoardHelper::GetInstance().m_nHostSettleDelayMs = ms; }
    // A window of the test's own in place of a host's (no link then).
    static void SetWhiteboardWnd(HWND hwnd)
    {
        CKoBoardHelper& board = CKoBoardHelper::GetInstance();
        board.m_pHostLink = nullptr;
        board.m_pBridge = nullptr;
        board.m_hwndUnlinked = hwnd;
    }
};
