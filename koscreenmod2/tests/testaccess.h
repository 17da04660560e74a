/*
 * Static forwarders that let a test read the dialog's person list, tile pool, focus and page
 * state, and call its private paging and timer handlers directly instead of waiting for events.
 * persons and pool return references to the dialog's live containers, so they show later changes
 * and must not be iterated across a call that alters the dialog. reorderForTest writes a member
 * itself, where the others read or forward.
 */
#pragma once

// Reaches the screen dialog's private state for the tests; declared a friend
// by the dialog, defined only here.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "personinfo.h"

#include <initializer_list>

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
    // firstKey needs a map with an entry, so an empty map gives null here.
    static tagPersonInfo* extSharePerson(QDlgScreen* s)
    {
        return s->m_mapExtSharePerson.isEmpty() ? nullptr : s->m_mapExtSharePerson.firstKey();
    }
    static int extShareCount(QDlgScreen* s) { return s->m_mapExtSharePerson.size(); }
    // Puts the list into the given order of user ids.
    static void reorderForTest(QDlgScreen* s, std::initializer_list<const char*> ids)
    {
        // Built apart because the inner loop still reads the old list. From a, b, c the ids {c, a}
        // give c, a: a person not named drops out of the list without being deleted, and an
        // unknown id adds nothing.
        QVector<tagPersonInfo*> out;
        for (const char* id : ids) {
            for (tagPersonInfo* p : s->m_vecPerson) {
                if (p->userID == QLatin1String(id))
                    out.push_back(p);
            }
        }
        s->m_vecPerson = out;
    }
    static void setPersonStreamType(QDlgScreen* s, tagPersonInfo* p, int level) { s->setPersonStreamType(p, level); }
    // Visible tiles with their person, in pool order, plus the focus tile.
    static QVector<CPlayWidget*> visibleTiles(QDlgScreen* s)
    {
        QVector<CPlayWidget*> out;
        if (s->m_pFocusPlayWnd->isVisible())
            out.push_back(s->m_pFocusPlayWnd);
        // The map is keyed by widget pointer, so this order follows addresses and says nothing
        // about positions on screen.
        for (auto it = s->m_mapPlay.cbegin(); it != s->m_mapPlay.cend(); ++it) {
            if (it.key()->isVisible())
                out.push_back(it.key());
        }
        return out;
    }
};
