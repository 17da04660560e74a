// Screen dialog: layout modes, tile placement and the display order.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "displayorder.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qdlgplayinfo.h"
#include "qkoscreenconfig.h"
#include "screenlayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtDebug>

using namespace koscreen;

namespace {
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
constexpr int kVideoMuteDelayMs = 5000;
} // namespace

// Switches the mode and returns false, with the mode unchanged, when getCurSelPlayWidgetPtr gives
// no tile. Only mode 9 is laid out directly; the other modes emit notifyDisplayOrder and rely on
// its receiver to arrange the tiles.
bool QDlgScreen::setMeetingMode(int mode)
{
    QKOScreenConfig* c = cfg();
    qInfo() << "[ScreenMod]setMeetingMode:" << mode << c->m_iPreScreenMode;
    // The enlarged tile belongs to mode 9. Once it is forgotten, entering mode 9 again without
    // choosing a tile falls back to the equal grid in reposMeetingSignalFull.
    if (c->m_iCurScreenMode == 9 && mode != 9)
        m_pMaxPlayWnd = nullptr;
    if (!getCurSelPlayWidgetPtr())
        return false;
    c->m_iCurScreenMode = mode;
    if (mode == 9) {
        reposPlayWnd();
    } else {
        qInfo() << "notifyDisplayOrder";
        emit c->notifyDisplayOrder(false);
    }
    return true;
}

void QDlgScreen::onMeetingMode(int iMode)
{
    // Reset before the switch, since the layouts read the index and the new mode may have fewer
    // pages.
    m_iPageIdx = 0;
    setMeetingMode(iMode);
    if (iMode == 1 && m_pLookPerson && m_pLookPerson->pWidget)
        m_pLookPerson->pWidget.load()->updateInfo();
}

void QDlgScreen::onModSetScreenMode(int iMode)
{
    onMeetingMode(iMode);
}

void QDlgScreen::onModSwitchMode()
{
    if (m_vecPerson.size() <= 1) {
        qInfo() << "onModSwitchMode,vecPerson.size()<=1";
        return;
    }
    QKOScreenConfig* c = cfg();
    const int mode = c->m_iCurScreenMode;
    if (mode == 1) {
        onMeetingMode(5);
    } else if (mode == 5) {
        onMeetingMode(1);
    } else {
        // The stored mode can itself be 9, for instance when another tile was double-clicked while
        // one was enlarged. Going back to it would leave the view enlarged, so 5 takes its place.
        if (c->m_iPreScreenMode == 9)
            c->m_iPreScreenMode = 5;
        onMeetingMode(c->m_iPreScreenMode);
    }
}

// Clears the stage before a layout: the layout methods show again the tiles they use and mark
// their persons. Tiles they leave alone stay hidden.
void QDlgScreen::hideAllPlayWnd()
{
    for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it)
        it.key()->hide();
    m_pFocusPlayWnd->hide();
    // The focus person may still be on a tile other than m_pFocusPlayWnd, so that tile is hidden
    // too.
    if (m_pFocusPerson && m_pFocusPerson->pWidget)
        m_pFocusPerson->pWidget.load()->hide();
    for (tagPersonInfo* p : qAsConst(m_vecPerson))
        p->bInLayout = false;
}

// Binds person and tile in both directions and marks the person as placed. A tile that already
// holds the person just refreshes its text, unless alwaysRebind is set. The iterator comes by
// reference because the map value is rewritten through it; geometry and showing are left to the
// caller.
void QDlgScreen::placeOnTile(QMap<CPlayWidget*, tagPersonInfo*>::iterator& it, tagPersonInfo* person,
                             bool alwaysRebind)
{
    CPlayWidget* tile = it.key();
    if (alwaysRebind || it.value() != person) {
        person->pWidget = tile;
        it.value() = person;
        tile->setPersonData(person, !cfg()->m_bDisplayOrder);
    } else {
        tile->updateInfo();
    }
    person->bInLayout = true;
}

// The one entry point for arranging the dialog. It hides everything, settles the mode, lets the
// method for that mode place the tiles, and then updates what depends on the result: selection,
// menu, video timer and listeners. Change the mode, page index or person list first, then call
// this.
void QDlgScreen::reposPlayWnd()
{
    QKOScreenConfig* c = cfg();
    hideAllPlayWnd();
    // The corrected mode is written back, so code that reads the configuration later sees the mode
    // that is really laid out.
    c->m_iCurScreenMode = layout::normalisedMode(c->m_iCurScreenMode);
    const int mode = c->m_iCurScreenMode;
    if (mode != 4 && mode != 9)
        m_pPicInPic->hide();
    // These pointers name the large tile of a particular layout. They are cleared here and set
    // again by the layout that has one, so they do not outlive a change of mode.
    if (mode != 8)
        c->m_pSpeaker4BigWidget = nullptr;
    c->m_pCutBigWidget = nullptr;
    // Null hides the controls of the strip modes; reLayoutSpeaker and reLayoutSpeaker4 call this
    // again once they know the strip tile's size.
    testShowPageButton(nullptr);
    switch (mode) {
    case 9:
        reposMeetingSignalFull();
        c->m_pMaxWidget = m_pMaxPlayWnd;
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        if (mode == 8)
            reLayoutSpeaker4();
        else
            reLayoutSpeaker(mode);
        c->m_pFocusWidget = m_pFocusPlayWnd;
        if (m_pFocusPerson)
            m_pFocusPerson->bInLayout = true;
        break;
    case 2:
    case 3:
        // The grid modes have no separate focus tile, so the focus person first goes back among
        // the ordinary tiles.
        reAddFocusPersonToPlayMap();
        reLayoutSplit(mode);
        break;
    case 4:
        reLayoutPicinPic();
        if (m_pFocusPerson)
            m_pFocusPerson->bInLayout = true;
        break;
    default:
        reAddFocusPersonToPlayMap();
        reLayoutEqualCut();
        // Called a second time because the arrows keep clear of the tile buttons, whose places are
        // known only after the grid is laid out.
        testShowPageButton(nullptr);
        break;
    }
    // A selection must not point to a tile that this layout left hidden.
    if (m_pCurSelPlayWnd && !m_pCurSelPlayWnd->isVisible())
        m_pCurSelPlayWnd = nullptr;
    testHideMoreMenu();
    if (m_bJoinMeetingFinish) {
        changePersonVideoMute(false);
        // The old timer is killed so that just one is pending and its delay restarts: with layouts
        // at 0 s and 3 s, it fires at about 8 s.
        if (m_iVideoMuteTimerId)
            killTimer(m_iVideoMuteTimerId);
        m_iVideoMuteTimerId = startTimer(kVideoMuteDelayMs, Qt::CoarseTimer);
    }
    // Sent after the tiles are placed, so receivers that look at the dialog find the new
    // arrangement.
    emit c->notifyCurScreenMode(mode);
    NotifyShareWgtPos();
    CheckShareWgtPosChanged();
    update();
}

void QDlgScreen::reLayoutEqualCut()
{
    const int n = m_vecPerson.size();
    if (n == 0)
        return;
    // Cleared before the loop, because placeOnTile passes the negated flag to setPersonData.
    cfg()->m_bDisplayOrder = false;
    const int level = getCurPageStreamType();
    const std::vector<QRect> rects = layout::equalCutRects(width(), height(), n, m_iPageIdx);
    auto it = m_mapPlay.begin();
    for (size_t i = 0; i < rects.size() && it != m_mapPlay.end(); ++i, ++it) {
        // The index is not checked, so equalCutRects must return no more rectangles than there are
        // persons on this page.
        tagPersonInfo* p = m_vecPerson[m_iPageIdx * layout::kTilesPerPage + int(i)];
        placeOnTile(it, p, false);
        CPlayWidget* tile = it.key();
        if (i == 0) {
            tile->setGeometry(rect());
            tile->showTile();
        }
        tile->setGeometry(rects[i]);
        tile->showTile();
        tile->raise();
        qInfo() << "show playWidget:" << tile << ", rcTmp:" << rects[i] << ", iMeetCount:" << n;
        setPersonStreamType(p, level);
        releasePlayWidgetByPersonInfo(p);
    }
    resetLastNotUsePlayWidget();
}

// Mode 2 takes the six-part grid, any other value the eight-part one. The first person on the page
// gets the first rectangle and the higher stream level, 4 against 2 for the rest.
void QDlgScreen::reLayoutSplit(int mode)
{
    const int n = m_vecPerson.size();
    const std::vector<QRect> rects =
        mode == 2 ? layout::sixCutRects(width(), height(), n) : layout::eightCutRects(width(), height(), n);
    auto it = m_mapPlay.begin();
    for (size_t i = 0; i < rects.size() && it != m_mapPlay.end(); ++i, ++it) {
        const int idx = m_iPageIdx * layout::kTilesPerPage + int(i);
        if (idx >= n)
            break;
        tagPersonInfo* p = m_vecPerson[idx];
        placeOnTile(it, p, false);
        CPlayWidget* tile = it.key();
        tile->setGeometry(rects[i]);
        tile->showTile();
        const int level = i == 0 ? 4 : 2;
        // With a single person there is no large tile beside smaller ones, so m_pCutBigWidget
        // stays null.
        if (i == 0 && n >= 2)
            cfg()->m_pCutBigWidget = tile;
        setPersonStreamType(p, level);
        releasePlayWidgetByPersonInfo(p);
        qInfo() << "[ScreenMod]userName:" << p->userName << ",iStreamType:" << level;
    }
    resetLastNotUsePlayWidget();
}

// Makes sure that the right person sits on m_pFocusPlayWnd before a focus layout. First it gives
// up a focus person who no longer fits, then it installs a new one if there is none. After true,
// m_pFocusPerson is not null and callers use it unchecked; after false there was nobody to show
// and they stop.
bool QDlgScreen::settleFocusPerson(int mode)
{
    tagPersonInfo* chosen = getFoucsPerson();
    if (m_pFocusPerson && m_pFocusPerson != chosen) {
        // In modes 5 to 7 a shared screen keeps the focus even when getFoucsPerson now picks
        // someone else.
        const bool keepShare = mode >= 5 && mode <= 7 && isShareScreen(m_pFocusPerson);
        if (!keepShare)
            reAddFocusPersonToPlayMap();
    }
    // Mode 4 needs its large picture on the dialog's own focus tile, so a focus person bound
    // elsewhere is returned and settled afresh.
    if (mode == 4 && m_pFocusPerson && m_pFocusPerson->pWidget != m_pFocusPlayWnd)
        reAddFocusPersonToPlayMap();
    if (m_pFocusPerson && !m_pFocusPerson->pWidget)
        reAddFocusPersonToPlayMap();
    // A new person is installed only here, so replacing the focus depends on
    // reAddFocusPersonToPlayMap having cleared m_pFocusPerson.
    if (!m_pFocusPerson) {
        tagPersonInfo* p = getFoucsPerson();
        if (!p)
            return false;
        qInfo() << "focusPerson userName:" << p->userName;
        m_pCurSelPlayWnd = m_pFocusPlayWnd;
        m_pFocusPlayWnd->setPersonData(p);
        // The old tile is released before pWidget is overwritten, because after that nothing here
        // would lead to it. The person then leaves the tile map, since the focus tile is handled
        // apart from it.
        CPlayWidget* old = p->pWidget;
        resetPlayWidgetPtr(old);
        p->pWidget = m_pFocusPlayWnd;
        RemovePersonFromPlayMap(p);
        m_pFocusPerson = p;
    } else if (mode == 8) {
        // A focus person carried over into mode 8 may be bound to another tile, so the link is
        // renewed, and the data too if the focus tile is empty.
        m_pFocusPerson->pWidget = m_pFocusPlayWnd;
        if (!m_pFocusPlayWnd->getPersonData())
            m_pFocusPlayWnd->setPersonData(m_pFocusPerson);
    }
    setPersonStreamType(m_pFocusPerson, 4);
    releasePlayWidgetByPersonInfo(m_pFocusPerson);
    if (mode == 8)
        m_pFocusPerson->bInLayout = true;
    return true;
}

// Modes 5 to 7: one large focus tile and a strip with the other persons on the page. With
// m_bRightHide set, the geometry comes from speakerLayout, which is given the flag.
void QDlgScreen::reLayoutSpeaker(int mode)
{
    if (!settleFocusPerson(mode))
        return;
    const int n = m_vecPerson.size();
    const int focusIdx = getPersonIdx(m_pFocusPerson);
    const layout::StripRange range = layout::focusStartPos(m_iPageIdx, focusIdx, n);
    // focusStartPos may correct the page index, and the corrected value is kept so that the arrows
    // and later page turns agree with the strip.
    m_iPageIdx = range.pageIdx;
    const int count = range.end - m_iPageIdx * layout::kTilesPerPage;
    const layout::SpeakerGeometry g = layout::speakerLayout(mode, width(), height(), n, m_bRightHide, count);
    m_pFocusPlayWnd->setGeometry(g.focus);
    m_pFocusPlayWnd->showTile();
    qInfo() << "userID:" << m_pFocusPerson->userID << ",userName:" << m_pFocusPerson->userName;
    if (n < 2)
        return;
    const QRect smallRect(QPoint(0, 0), g.small);
    // Follows the focus tile's setGeometry because the hide button in mode 5 is placed against
    // that tile. These modes read just the height of the rectangle, so its origin can be zero.
    testShowPageButton(&smallRect);
    auto it = m_mapPlay.begin();
    int k = 0;
    int placed = 0;
    // idx walks through the persons and k through the strip cells; they drift apart at the focus
    // person, who is skipped. With focus at index 2 and start 0, persons 0, 1 and 3 get cells 0, 1
    // and 2. The strip must hold at least count rectangles.
    for (int idx = range.start; k < count && it != m_mapPlay.end() && idx < n; ++idx) {
        tagPersonInfo* p = m_vecPerson[idx];
        if (p == m_pFocusPerson)
            continue;
        if (++placed > layout::kTilesPerPage)
            break;
        placeOnTile(it, p, false);
        CPlayWidget* tile = it.key();
        qInfo() << "[ScreenMod]userName:" << p->userName << ",pPlayWidget:" << tile;
        setPersonStreamType(p, 2);
        releasePlayWidgetByPersonInfo(p);
        tile->setGeometry(g.strip[size_t(k)]);
        tile->showTile();
        tile->raise();
        ++k;
        ++it;
    }
    resetLastNotUsePlayWidget();
}

// Mode 8: the focus tile and a second large tile side by side with a row of small ones. Tiles are
// always rebound here, even when they already hold the right person.
void QDlgScreen::reLayoutSpeaker4()
{
    if (!settleFocusPerson(8))
        return;
    const int n = m_vecPerson.size();
    if (n < 2) {
        m_pFocusPlayWnd->setGeometry(layout::centredFitRect(width(), height()));
        m_pFocusPlayWnd->showTile();
        return;
    }
    // The second large tile goes to the first person in display order who is not the focus. For A,
    // B, C, D with focus C, that is A, and the strip holds B and D.
    tagPersonInfo* q = m_vecPerson[0] == m_pFocusPerson ? m_vecPerson[1] : m_vecPerson[0];
    QVector<tagPersonInfo*> strip;
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        if (p != q && p != m_pFocusPerson)
            strip.push_back(p);
    }
    const layout::Speaker4Geometry g = layout::speaker4Layout(width(), height(), n, strip.size(), m_iPageIdx);
    auto it = m_mapPlay.begin();
    placeOnTile(it, q, true);
    CPlayWidget* second = it.key();
    setPersonStreamType(q, 4);
    cfg()->m_pSpeaker4BigWidget = second;
    m_pFocusPlayWnd->setGeometry(g.focus);
    second->setGeometry(g.second);
    m_pFocusPlayWnd->showTile();
    second->showTile();
    ++it;
    for (size_t i = 0; i < g.strip.size() && it != m_mapPlay.end(); ++i, ++it) {
        // The strip list lacks the two large persons, so the page offset applies to it and not to
        // m_vecPerson. speaker4Layout gets its size and the page index, and must not return more
        // cells than remain.
        tagPersonInfo* p = strip[m_iPageIdx * layout::kTilesPerPage + int(i)];
        placeOnTile(it, p, true);
        setPersonStreamType(p, 2);
        it.key()->setGeometry(g.strip[i]);
        it.key()->showTile();
        it.key()->raise();
        qInfo() << "xxx userName:" << p->userName << ",rcSmall:" << g.strip[i];
    }
    if (n > 2) {
        // Mode 8 places its arrows from the rectangle's top, so the row's real position is passed
        // along with the size.
        const QRect smallRect(QPoint(0, g.rowTop), g.small);
        testShowPageButton(&smallRect);
    }
    resetLastNotUsePlayWidget();
}

void QDlgScreen::reposMeetingSignalFull()
{
    // Without an enlarged tile the dialog shows the equal grid, while the configured mode remains
    // 9.
    if (!m_pMaxPlayWnd) {
        reAddFocusPersonToPlayMap();
        reLayoutEqualCut();
        return;
    }
    m_pMaxPlayWnd->setGeometry(layout::singleFullRect(width(), height()));
    m_pMaxPlayWnd->showTile();
    if (tagPersonInfo* p = getPersonInfoByPlayWidgetPtr(m_pMaxPlayWnd)) {
        setPersonStreamType(p, 4);
        p->bInLayout = true;
    }
}

// Mode 4 works in two parts: it first decides whether the dialog itself shows the focus person,
// then chooses who appears in the floating window and puts that window in place.
void QDlgScreen::reLayoutPicinPic()
{
    QKOScreenConfig* c = cfg();
    const bool wb = !c->m_qstrWBShareUserID.isEmpty();
    const bool local = c->m_bLocalShare;
    const bool dual = c->isExtPrimary();
    qInfo() << "[ModScreen]QDlgScreen::reLayoutPicinPic m_bLocalShare:" << local
            << ",bIsMinimized:" << c->m_bRoomMinimized << ", bExtMode:" << dual;
    // During a whiteboard or local share the dialog has no large picture, unless isExtPrimary says
    // otherwise; then the focus person returns to the ordinary tiles and may be chosen for the
    // floating window.
    if ((!wb && !local) || dual) {
        if (!settleFocusPerson(4))
            return;
        // Keeps the focus person from appearing both large and in the floating window.
        m_pPicInPic->removeOnePerson(m_pFocusPerson);
        m_pFocusPlayWnd->setGeometry(layout::centredFitRect(width(), height()));
        m_pFocusPlayWnd->showTile();
        if (m_vecPerson.size() < 2 && !local) {
            m_pPicInPic->hide();
            return;
        }
    } else {
        reAddFocusPersonToPlayMap();
    }
    bool look = false;
    tagPersonInfo* shareCand = nullptr;
    tagPersonInfo* speakerCand = nullptr;
    tagPersonInfo* plainCand = nullptr;
    int start = 0;
    if (m_pPicInPic->isMutilMode())
        start = layout::picInPicStartPos(m_iPageIdx, m_pPicInPic->getMaxPlayNum(), getPersonIdx(m_pFocusPerson),
                                         m_vecPerson.size()).start;
    // One pass collects the candidates: the last shared screen found, the active user, and the
    // first other person. The focus person can end up as shareCand, which is why that case is
    // tested again below.
    for (tagPersonInfo* p : m_vecPerson.mid(start)) {
        if (p->bAllLook || p->bLockLook)
            look = true;
        if (isShareScreen(p)) {
            shareCand = p;
        } else if (p != m_pFocusPerson) {
            if (p->userID == c->m_qstrAciveUserID)
                speakerCand = p;
            else if (!plainCand)
                plainCand = p;
        }
    }
    if (!c->m_bPrimaryScreen && (local || wb))
        look = true;
    // Later rules override earlier ones. An ordinary person is the default; the active user wins
    // when a shared screen has the focus or look is set; a shared screen outside the focus beats
    // both; and a whiteboard share with no active user takes the sharer. With active user X and
    // ordinary person Y, a shared screen in focus gives X, otherwise Y.
    tagPersonInfo* chosen = plainCand;
    if (((m_pFocusPerson && isShareScreen(m_pFocusPerson)) || look) && speakerCand)
        chosen = speakerCand;
    if (shareCand && shareCand != m_pFocusPerson)
        chosen = shareCand;
    if (wb && c->m_qstrAciveUserID.isEmpty())
        chosen = getWBSharePersonInfoPtr();
    if (!chosen) {
        qInfo() << "xxxxx pInfo==nullptr";
        return;
    }
    CPlayWidget* big = m_pPicInPic->getOnePlayWidget();
    // pWidget is read with load(), so the check works on a plain local pointer, and a changed
    // value is stored back afterwards.
    CPlayWidget* cur = chosen->pWidget;
    const bool rebind = testResetPlayWidgetPtr(cur, big) || !chosen->pWidget;
    if (cur != chosen->pWidget.load())
        chosen->pWidget = cur;
    if (rebind) {
        qInfo() << "xxxxxxxxxxxx PicInPic, userName:" << chosen->userName;
        // The person leaves the tile map before getting the floating tile, so that no ordinary
        // tile still claims them.
        RemovePersonFromPlayMap(chosen);
        chosen->pWidget = big;
        m_pPicInPic->setOnePerson(chosen);
        setPersonStreamType(chosen, 2);
    }
    if (isVisible()) {
        testShowPicInPicDialog();
        // A window that counts as moved keeps its place; otherwise each layout would pull it back
        // to the corner.
        if (!m_pPicInPic->isMoved()) {
            placePicInPic();
            // The window system applies a tool window's geometry late; set it
            // again, and ask for the small stream of the person shown.
            QTimer::singleShot(100, this, [this] {
                // The window may have been hidden during the 100 ms, and the person it shows may
                // have gone, hence the visibility and isLive checks. Passing this as context drops
                // the call if the dialog is destroyed first.
                if (!m_pPicInPic->isVisible())
                    return;
                m_pPicInPic->setGeometry(m_pPicInPic->geometry());
                m_pPicInPic->raise();
                m_pPicInPic->show();
                tagPersonInfo* shown = m_pPicInPic->getOnePlayWidget()->getPersonData();
                if (shown && isLive(shown))
                    setPersonStreamType(shown, 2);
            });
        }
    }
    if (m_pPicInPic->isMutilMode())
        onSetPicInPicMutil(true);
    resetLastNotUsePlayWidget();
    // The steps above can take the focus person's tile away, so the link to the focus tile is
    // restored at the end.
    if (m_pFocusPerson && !m_pFocusPerson->pWidget)
        m_pFocusPerson->pWidget = m_pFocusPlayWnd;
}

void QDlgScreen::placePicInPic()
{
    QKOScreenConfig* c = cfg();
    const bool wb = !c->m_qstrWBShareUserID.isEmpty();
    const QSize size = m_pPicInPic->size();
    if (!c->m_bLocalShare && !wb) {
        // Keeps 40 px from the dialog's top and right edges: with a dialog width of 1280 and a
        // window width of 320, x is 920. The point is mapped because the floating window is moved
        // in screen coordinates.
        m_pPicInPic->move(mapToGlobal(QPoint(width() - 40 - size.width(), 40)));
        return;
    }
    // During a share the window sits in the top-right corner of the screen.
    QScreen* screen = wb ? QGuiApplication::screens().value(0) : this->screen();
    // right() is the last pixel column, so a screen 1920 wide starting at 0 gives 1919 - 320 - 50
    // = 1549 for a window 320 wide. The pointer is null when the screen list is empty, and the
    // window then stays where it is.
    if (screen)
        m_pPicInPic->move(screen->geometry().right() - size.width() - 50, 50);
}

void QDlgScreen::onMeetingRoomHadMove()
{
    if (m_pPicInPic->isMoved())
        return;
    placePicInPic();
    // Repeats the geometry a little later for the same reason as in reLayoutPicinPic.
    QTimer::singleShot(100, this, [this] { m_pPicInPic->setGeometry(m_pPicInPic->geometry()); });
}

bool QDlgScreen::isShareScreenUser(const tagPersonInfo* person) const
{
    // An empty ID must be refused here, because contains() is true for an empty string and would
    // match anyone.
    if (!person || person->userID.isEmpty() || !m_pFocusPerson || !isShareScreen(m_pFocusPerson))
        return false;
    const QString& shareID = m_pFocusPerson->userID;
    // A shared screen is a person entry of its own whose ID contains that of the user sharing. A
    // share ID "s42" matches user "42", while the share entry itself is ruled out by the first
    // test.
    return shareID != person->userID && shareID.contains(person->userID);
}

void QDlgScreen::onDisplayOrder(bool bReposForMute)
{
    if (!m_bJoinMeetingFinish)
        return;
    QKOScreenConfig* c = cfg();
    // Stored before the layout because placeOnTile reads it. The equal grid sets it back to false,
    // so there the argument does not reach setPersonData.
    c->m_bDisplayOrder = bReposForMute;
    qInfo() << "onDisplayOrder0 m_vecPerson.size():" << m_vecPerson.size();
    DisplayOrderContext ctx;
    ctx.focusMode = layout::IsFocusMode(c->m_iCurScreenMode);
    ctx.isShareScreenUser = [this](const tagPersonInfo* p) { return isShareScreenUser(p); };
    ctx.isUnjoined = [](const tagPersonInfo* p) { return isUnjoinedPerson(const_cast<tagPersonInfo*>(p)); };
    const std::vector<tagPersonInfo*> ordered =
        computeDisplayOrder(std::vector<tagPersonInfo*>(m_vecPerson.begin(), m_vecPerson.end()), ctx);
    // Sorting works on a copy and the result replaces the list as a whole. The layout must come
    // after this, since tiles are filled by index.
    m_vecPerson = QVector<tagPersonInfo*>(ordered.begin(), ordered.end());
    qInfo() << "onDisplayOrder1 m_vecPerson.size():" << m_vecPerson.size();
    reposPlayWnd();
}

bool QDlgScreen::testNeedOrder(tagPersonInfo* person, int index)
{
    return needOrder(std::vector<tagPersonInfo*>(m_vecPerson.begin(), m_vecPerson.end()), person, index,
                     [this](const tagPersonInfo* p) { return isShareScreenUser(p); });
}

// Moves the person towards the front and returns true if the list was handled, false if it was
// left alone. It lays out nothing itself. Only the own user or role type 1 qualifies, and someone
// already in front stays there.
bool QDlgScreen::testChangePersonToHead(tagPersonInfo* person, bool bSelf, int iRoleType)
{
    if (!bSelf && iRoleType != 1)
        return false;
    if (!m_vecPerson.isEmpty() && m_vecPerson.front() == person)
        return false;
    // Removal comes first, so the positions below refer to the list without this person. Someone
    // not yet listed is simply added.
    const int idx = m_vecPerson.indexOf(person);
    if (idx >= 0)
        m_vecPerson.remove(idx);
    if (bSelf) {
        // The own user goes second, behind whoever leads: A, B, S becomes A, S, B. In an empty
        // list the place is 0.
        m_vecPerson.insert(m_vecPerson.isEmpty() ? 0 : 1, person);
    } else if (!cfg()->m_bUserShare) {
        m_vecPerson.insert(0, person);
    } else {
        // During a user share the front is kept: the sharing user goes to index 1, others to index
        // 3. Moving D in A, B, C, E, D gives A, B, C, D, E. A list too short for the index gets
        // the person at its end, which keeps insert within range.
        const int at = isShareScreenUser(person) ? 1 : 3;
        if (m_vecPerson.size() < at)
            m_vecPerson.push_back(person);
        else
            m_vecPerson.insert(at, person);
    }
    return true;
}
