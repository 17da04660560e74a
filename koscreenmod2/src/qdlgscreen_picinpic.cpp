// Screen dialog: the picture-in-picture window's states, pages and clicks.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qkoscreenconfig.h"
#include "screenlayout.h"

#include <QtDebug>

using namespace koscreen;

namespace {
// Fills the picture-in-picture window with people's tiles, turns its pages and swaps a clicked
// tile's person with the one in focus. A page turn changes m_iPageIdx and calls reposPlayWnd;
// onSetPicInPicMutil reads that index to find the first person to place. A person and a tile point
// at each other through pWidget and the tile's person data, and both filling and swapping must
// keep the two sides in step. The screen mode, the share state and the registry of removed people
// come from the shared config object.
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
constexpr int64_t kPageTurnDebounceMs = 80;
constexpr int kVideoMuteDelayMs = 5000;
} // namespace

// Killing the pending timer first leaves one timer however often this is called, with its 5 s
// counted from the latest call.
void QDlgScreen::onSetPicInPicOne()
{
    if (!m_bJoinMeetingFinish)
        return;
    changePersonVideoMute(false);
    if (m_iVideoMuteTimerId)
        killTimer(m_iVideoMuteTimerId);
    m_iVideoMuteTimerId = startTimer(kVideoMuteDelayMs, Qt::CoarseTimer);
}

void QDlgScreen::onSetPicInPicMutil(bool bForceSet)
{
    QKOScreenConfig* c = cfg();
    const int n = m_vecPerson.size();
    // Just range.start steers the loop below; range.end is logged. The loop ends when addOnePerson
    // refuses a person or the list runs out.
    const layout::StripRange range =
        layout::picInPicStartPos(m_iPageIdx, m_pPicInPic->getMaxPlayNum(), getPersonIdx(m_pFocusPerson), n);
    qInfo() << "iDspPos:" << range.start << ",iUpper:" << range.end;
    m_pPicInPic->resetDspPos();
    const tagPersonInfo* big = m_pPicInPic->getOnePlayWidget()->getPersonData();
    bool reached = false;
    int idx = range.start;
    for (; idx < n; ++idx) {
        tagPersonInfo* p = m_vecPerson[idx];
        if (p == m_pFocusPerson && c->m_qstrWBShareUserID.isEmpty())
            continue;
        if (c->isExtPrimary() && p->userID == c->m_qstrExtUserID)
            continue;
        if (p == big)
            continue;
        reached = true;
        RemovePersonFromPlayMap(p);
        if (!m_pPicInPic->addOnePerson(p, bForceSet))
            break;
        setPersonStreamType(p, 2);
        qInfo() << "userName:" << p->userName << ",pWidget:" << p->pWidget.load();
    }
    m_pPicInPic->hideUnusedWidget(!reached);
    // Filling may have given a tile to someone else. Anyone whose tile now holds another person's
    // data loses the pointer, so two people never claim one tile.
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        CPlayWidget* tile = p->pWidget;
        if (tile && tile->getPersonData() != p)
            p->pWidget = nullptr;
    }
    if (bForceSet)
        m_pPicInPic->adjustMutilHeight(n - 1, height());
    m_pPicInPic->updatePageButton(m_iPageIdx, n - 1);
    changePersonVideoMute(false);
    qInfo() << "iDspPos iIdx:" << idx;
}

void QDlgScreen::onPicInPicChangePage(bool bNext)
{
    QKOScreenConfig* c = cfg();
    const int N = m_pPicInPic->getMaxPlayNum();
    const int persons = m_vecPerson.size() - (layout::IsFocusMode(c->m_iCurScreenMode) ? 1 : 0);
    int pages = persons / N;
    qInfo() << "bNextPage:" << bNext << ", m_iPageIdx:" << m_iPageIdx << ", iPageMax:" << pages
            << ", iPersonNum:" << persons << ", iMaxPalyNum:" << N;
    const int64_t now = c->nowMs();
    // A turn within 80 ms of the last accepted one is dropped. Dropped turns leave m_tmPageTurn
    // alone, so a burst of clicks cannot extend the wait.
    if (now - m_tmPageTurn < kPageTurnDebounceMs)
        return;
    m_tmPageTurn = now;
    if (bNext) {
        // A part-filled last page counts too: 7 persons at 3 a page give 7 / 3 = 2, then 3 pages.
        // Index 1 may go on to 2, but at 2 the test 3 < 3 fails and the page stays.
        if (persons % N)
            ++pages;
        if (m_iPageIdx + 1 < pages) {
            resetStreamTick();
            qInfo() << "bNextPage=true";
            ++m_iPageIdx;
            reposPlayWnd();
        }
    } else if (m_iPageIdx > 0) {
        resetStreamTick();
        qInfo() << "bNextPage=false";
        --m_iPageIdx;
        reposPlayWnd();
    }
}

void QDlgScreen::onClickPicInPicPlayWidget(void* pWidget)
{
    auto* tile = static_cast<CPlayWidget*>(pWidget);
    if (!tile)
        return;
    QKOScreenConfig* c = cfg();
    tagPersonInfo* t = tile->getPersonData();
    if (!t) {
        qInfo() << "pPersonTmp == nullptr";
        return;
    }
    // The registry compares addresses without reading the record, so this must come before the
    // first use of t's fields.
    if (c->testDelPerson(t, false)) {
        qInfo() << "[ScreenMod] testDelPerson=true";
        return;
    }
    if (isShareScreen(t))
        m_pShareFixWnd = nullptr;
    if (m_pFocusPerson && c->testDelPerson(m_pFocusPerson, false)) {
        qInfo() << "[ScreenMod] m_pFocusPerson testDelPerson=true";
        return;
    }
    if (!c->m_qstrWBShareUserID.isEmpty() || !m_pFocusPerson)
        return;
    if (tile == m_pFocusPerson->pWidget && isShareScreen(m_pFocusPerson))
        return;
    if (layout::IsFocusMode(c->m_iCurScreenMode) && m_pLookPerson && !c->m_bUserShare
        && tile != m_pLookPerson->pWidget) {
        onLookToast(m_pLookPerson->bAllLook);
        return;
    }
    // The former focus person is kept aside because m_pFocusPerson is overwritten below. Each side
    // of the swap sets both the person's pWidget and the tile's person data.
    tagPersonInfo* former = m_pFocusPerson;
    t->pWidget = m_pFocusPlayWnd;
    m_pFocusPlayWnd->setPersonData(t);
    m_pFocusPlayWnd->showTile();
    former->pWidget = tile;
    tile->setPersonData(former);
    tile->showTileNormal();
    setPersonStreamType(t, 4);
    setPersonStreamType(former, 2);
    qInfo() << "xxxxxx clickPicWidget focus name:" << former->userName;
    qInfo() << "xxxxxx clickPicWidget minWin name:" << t->userName;
    m_pFocusPerson = t;
    m_pClickFocusPerson = t;
    onModCancelVoiceActivate();
    emit dlgScreenSwitFocus(t->pUserData);
    // Runs after the swap, so the share tile is looked up in its new place.
    CheckShareWgtPosChanged();
}
