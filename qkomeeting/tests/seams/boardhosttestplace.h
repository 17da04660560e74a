#pragma once
// Names a board window of the test's own.
#include "koboardhelper.h"
#include "roomboardbridge.h"
#include "whiteboardhostlink.h"

#include <QString>

class BoardHostTestPlace {
public:
    // A window of the test's own in place of a host's (no link then).
    static void SetWhiteboardWnd(HWND hwnd)
    {
        CKoBoardHelper& board = CKoBoardHelper::GetInstance();
        board.m_pHostLink = nullptr;
        board.m_pBridge = nullptr;
        board.m_hwndUnlinked = hwnd;
    }
};
