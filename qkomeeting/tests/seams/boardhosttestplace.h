#pragma once
// Points every room's whiteboard host start at a test's program folder and
// shortens the wait before the continue signal.
#include "koboardhelper.h"

#include <QString>

class BoardHostTestPlace {
public:
    // An empty folder restores the application's own.
    static void SetProgramFolder(const QString& folder) { CKoBoardHelper::GetInstance().m_strProgramFolder = folder; }
    static void SetSettleDelayMs(int ms) { CKoBoardHelper::GetInstance().m_nHostSettleDelayMs = ms; }
};
