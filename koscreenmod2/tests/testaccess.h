#pragma once

// Reaches the screen dialog's private state for the tests; declared a friend
// by the dialog, defined only here.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "personinfo.h"

struct QDlgScreenTestAccess {
    static const QVector<tagPersonInfo*>& persons(QDlgScreen* s) { return s->m_vecPerson; }
    static const QMap<CPlayWidget*, tagPersonInfo*>& pool(QDlgScreen* s) { return s->m_mapPlay; }
    static CPlayWidget* focusTile(QDlgScreen* s) { return s->m_pFocusPlayWnd; }
    static tagPersonInfo* focusPerson(QDlgScreen* s) { return s->m_pFocusPerson; }
    static int pageIdx(QDlgScreen* s) { return s->m_iPageIdx; }
    static bool nextPage(QDlgScreen* s) { return s->nextPage(); }
    static bool prevPage(QDlgScreen* s) { return s->prevPage(); }
    static void checkTimer(QDlgScreen* s) { s->onCheckTimer(); }
    static void videoMuteTimer(QDlgScreen* s) { s->onVideoMuteTimer(); }
    static bool checkTimerRunning(QDlgScreen* s) { return s->m_iCheckTimerId != 0; }
    static tagPersonInfo* extSharePerson(QDlgScreen* s)
    {
        return s->m_mapExtSharePerson.isEmpty() ? nullptr : s->m_mapExtSharePerson.firstKey();
    }
    static int extShareCount(QDlgScreen* s) { return s->m_mapExtSharePerson.size(); }
    static void setPersonStreamType(QDlgScreen* s, tagPersonInfo* p, int level) { s->setPersonStreamType(p, level); }
    // Visible tiles with their person, in pool order, plus the focus tile.
    static QVector<CPlayWidget*> visibleTiles(QDlgScreen* s)
    {
        QVector<CPlayWidget*> out;
        if (s->m_pFocusPlayWnd->isVisible())
            out.push_back(s->m_pFocusPlayWnd);
        for (auto it = s->m_mapPlay.cbegin(); it != s->m_mapPlay.cend(); ++it) {
            if (it.key()->isVisible())
                out.push_back(it.key());
        }
        return out;
    }
};
