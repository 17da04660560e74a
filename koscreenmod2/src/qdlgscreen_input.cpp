// Screen dialog: paging, the tool bar click, double clicks and window events.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "qdlgplayinfo.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qkoscreenconfig.h"
#include "qmypagectrl.h"
#include "screenlayout.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>
#include <QtDebug>

#include <algorithm>
#include <cmath>

using namespace koscreen;

namespace {
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
// Shared by nextPage and prevPage through m_tmPageTurn, so buttons, wheel, keys and drags draw on
// one limit. After a turn accepted at 1000 ms, a call at 1079 is refused and one at 1080 is
// accepted.
constexpr int64_t kPageTurnDebounceMs = 80;
constexpr int kDragTurnPx = 40;
constexpr int kCtrlMargin = 24;
// Between a page arrow and a tile button it keeps clear of.
constexpr int kClearOfButtonPx = 4;

// A side's page arrow stands at the middle of its side, where two rows of
// tiles meet and the upper tile keeps its ••• button in its corner: an
// arrow that would cover one goes down clear of it.
void KeepClearOfTileButtons(QWidget* screen, QWidget* arrow, int middleY)
{
    // The arrow goes back to the middle on each call, even while hidden, so an offset from an
    // earlier layout does not add up.
    arrow->move(arrow->x(), middleY);
    if (!arrow->isVisible())
        return;
    // Moving clear of one button can bring the arrow onto another, so the check repeats. It stops
    // as soon as no button is hit, and after four rounds at the latest.
    for (int round = 0; round < 4; ++round) {
        const QRect at(arrow->mapToGlobal(QPoint(0, 0)), arrow->size());
        int below = -1;
        for (QDlgPlayInfo* info : screen->findChildren<QDlgPlayInfo*>()) {
            if (!info->isVisible())
                continue;
            const QRect more = info->moreRect();
            // Button and arrow may have different parents, so both are compared in global
            // coordinates.
            const QRect button(info->mapToGlobal(more.topLeft()), more.size());
            if (!more.isEmpty() && button.intersects(at))
                below = std::max(below, button.bottom() + 1 + kClearOfButtonPx);
        }
        if (below < 0)
            return;
        // The distance is measured globally but applied to the arrow's local y, which works
        // because a difference is the same in both. An arrow at global 310 that must start at 324
        // moves down by 14.
        arrow->move(arrow->x(), arrow->y() + (below - at.top()));
    }
}
} // namespace

int QDlgScreen::pageCount() const
{
    return layout::pageCount(cfg()->m_iCurScreenMode, m_vecPerson.size());
}

// The result tells whether the turn was accepted, not whether the page changed: on the last page
// the call still returns true. False means that the mode does not page or that the call came
// within the debounce time.
bool QDlgScreen::nextPage()
{
    QKOScreenConfig* c = cfg();
    const int64_t now = c->nowMs();
    if (layout::Is6CurOr8CurMode(c->m_iCurScreenMode) || now - m_tmPageTurn < kPageTurnDebounceMs)
        return false;
    // Stamped even when there is no further page, so an attempt at the end also blocks the next 80
    // ms.
    m_tmPageTurn = now;
    if (m_iPageIdx + 1 < pageCount()) {
        resetStreamTick();
        // reposPlayWnd picks the persons from m_iPageIdx, so the index has to change before it
        // runs.
        ++m_iPageIdx;
        reposPlayWnd();
    }
    return true;
}

// Counterpart of nextPage with the same time stamp: a step back right after a step forward is
// refused as well. On page 0 it returns true without laying out again.
bool QDlgScreen::prevPage()
{
    QKOScreenConfig* c = cfg();
    const int64_t now = c->nowMs();
    if (layout::Is6CurOr8CurMode(c->m_iCurScreenMode) || now - m_tmPageTurn < kPageTurnDebounceMs)
        return false;
    m_tmPageTurn = now;
    if (m_iPageIdx > 0) {
        resetStreamTick();
        --m_iPageIdx;
        reposPlayWnd();
    }
    return true;
}

void QDlgScreen::onClickPageCtl(QWidget* pWidget)
{
    if (pWidget == m_pCtrlPre || pWidget == m_pCtrlPre2 || pWidget == m_pCtrlUp) {
        prevPage();
    } else if (pWidget == m_pCtrlNext || pWidget == m_pCtrlNext2 || pWidget == m_pCtrlDown) {
        nextPage();
    } else if (pWidget == m_pCtrlLShow) {
        m_bRightHide = false;
        reposPlayWnd();
    } else if (pWidget == m_pCtrlRHide) {
        m_bRightHide = true;
        reposPlayWnd();
    }
}

// Hides every control, then shows those that fit the mode, page and person count. rc is the
// rectangle of a small strip tile and is needed for modes 5 to 8; with null those modes just end
// up with the controls hidden. Mode 1 ignores it.
void QDlgScreen::testShowPageButton(const QRect* rc)
{
    for (QMyPageCtrl* ctrl : {m_pCtrlNext, m_pCtrlNext2, m_pCtrlPre, m_pCtrlPre2, m_pCtrlDown, m_pCtrlUp,
                              m_pCtrlLShow, m_pCtrlRHide})
        ctrl->hide();
    const int mode = cfg()->m_iCurScreenMode;
    const int n = m_vecPerson.size();
    const int W = width();
    const int H = height();
    if (mode == 1) {
        if (n > layout::kTilesPerPage) {
            if (m_iPageIdx > 0)
                m_pCtrlPre->showAndRaise();
            // The page index starts at 0, so this asks whether persons remain after the current
            // page. If a page held 9 tiles and n were 20, pages 0 and 1 would show the arrow and
            // page 2 would not.
            if ((m_iPageIdx + 1) * layout::kTilesPerPage < n)
                m_pCtrlNext->showAndRaise();
        }
        // Has to follow the showAndRaise calls, because a hidden arrow is only put back to the
        // middle and not checked against the tile buttons.
        for (QMyPageCtrl* ctrl : {m_pCtrlPre, m_pCtrlNext})
            KeepClearOfTileButtons(this, ctrl, (H - m_pCtrlPre->height()) / 2);
        return;
    }
    if (!rc || mode < 5 || mode > 8)
        return;
    const int sh = rc->height();
    if (mode == 5) {
        // The arrows are centred on the first and last strip tile. With H 900, tile height 150 and
        // arrow height 30, the upper one gets y 60 and the lower one y 810, so its centre is at
        // 825, the middle of a tile from 750 to 900.
        m_pCtrlUp->move(W - m_pCtrlUp->width(), (sh - m_pCtrlUp->height()) / 2);
        m_pCtrlDown->move(W - m_pCtrlUp->width(), H - sh / 2 - m_pCtrlDown->height() / 2);
        if (n > 1) {
            if (m_bRightHide) {
                m_pCtrlLShow->showAndRaise();
            } else {
                m_pCtrlRHide->showAndRaise();
                // Sits on the right edge of the focus tile, so that tile must have its new
                // geometry before this method is called.
                m_pCtrlRHide->move(m_pFocusPlayWnd->x() + m_pFocusPlayWnd->width() - m_pCtrlRHide->width(),
                                   (H - m_pCtrlRHide->height()) / 2);
            }
        }
        // The focus person is not in the strip, hence n - 1.
        if (n - 1 > layout::kTilesPerPage) {
            if (m_iPageIdx > 0)
                m_pCtrlUp->showAndRaise();
            if ((m_iPageIdx + 1) * layout::kTilesPerPage < n - 1 && !m_bRightHide)
                m_pCtrlDown->showAndRaise();
        }
        return;
    }
    int y;
    if (mode == 6)
        y = (H - sh) + (sh - m_pCtrlPre2->height()) / 2;
    else if (mode == 7)
        y = (sh - m_pCtrlPre2->height()) / 2;
    else
        y = rc->top() + (sh - m_pCtrlPre2->height()) / 2;
    m_pCtrlPre2->move(0, y);
    m_pCtrlNext2->move(W - m_pCtrlNext2->width(), y);
    // Mode 8 shows two persons large, the other strip modes one, and those do not count towards
    // the strip's pages.
    const int listed = mode == 8 ? n - 2 : n - 1;
    if (listed > layout::kTilesPerPage) {
        if (m_iPageIdx > 0)
            m_pCtrlPre2->showAndRaise();
        if ((m_iPageIdx + 1) * layout::kTilesPerPage < listed)
            m_pCtrlNext2->showAndRaise();
    }
}

// Steps back when the current page would start past the end of the list. It expects the person to
// be gone from m_vecPerson already, and goes back one page at most. An empty list leaves the index
// at 0.
void QDlgScreen::testPrevPageForDelPerson()
{
    if (m_iPageIdx * layout::kTilesPerPage >= m_vecPerson.size())
        m_iPageIdx = std::max(0, m_iPageIdx - 1);
}

void QDlgScreen::onLeftBtnDBClick(CPlayWidget* pPlayWidget)
{
    QKOScreenConfig* c = cfg();
    if (m_pFocusPerson) {
        const bool bIsShare = isShareScreen(m_pFocusPerson);
        qInfo() << "bIsShare:" << bIsShare;
        // While there is a focus person, a double click on another tile never enlarges it: it
        // gives a tip during a screen share and otherwise counts as a plain click on that tile.
        if (pPlayWidget != m_pFocusPerson->pWidget) {
            if (bIsShare)
                notifyShareScreenTip();
            else
                onPlayWidgetLBtnClick(pPlayWidget);
            return;
        }
        qInfo() << "pFocusPerson->pWidget:" << m_pFocusPerson->pWidget.load() << ",pPlayWnd:" << pPlayWidget;
        // Here the clicked tile is the focus person's. In mode 5 it is not enlarged while
        // m_pLookPerson is on a different tile; a toast is shown instead.
        if (!bIsShare && c->m_iCurScreenMode == 5 && m_pLookPerson && pPlayWidget != m_pLookPerson->pWidget) {
            onLookToast(m_pLookPerson->bAllLook);
            return;
        }
    }
    if (c->m_iPersonCount <= 1)
        return;
    // Mode 9 shows one tile alone, and m_iPreScreenMode keeps the way back: from mode 5 the first
    // double click stores 5 and sets 9, the second on the same tile restores 5.
    if (pPlayWidget == m_pMaxPlayWnd) {
        c->m_iCurScreenMode = c->m_iPreScreenMode;
        m_pMaxPlayWnd = nullptr;
        c->m_pMaxWidget = nullptr;
    } else {
        c->m_iPreScreenMode = c->m_iCurScreenMode;
        c->m_iCurScreenMode = 9;
        m_pMaxPlayWnd = pPlayWidget;
        c->m_pMaxWidget = pPlayWidget;
    }
    if (getPersonInfoByPlayWidgetPtr(pPlayWidget)) {
        notifyDBClickPlayWnd(c->m_iCurScreenMode);
        reposPlayWnd();
    }
}

void QDlgScreen::notifyDBClickPlayWnd(int mode)
{
    cfg()->notifyAll(SCREEN_NOTIFY_MODE_CHANGED, static_cast<uint64_t>(layout::modeChangedParam(mode)), 0);
}

void QDlgScreen::changeToolbarShow()
{
    cfg()->notifyAll(SCREEN_NOTIFY_TOOLBAR, 0, 0);
}

void QDlgScreen::onModScreenToolbar(QRect rc, bool bShow)
{
    cfg()->setToolbarStatus(rc, bShow);
}

void QDlgScreen::onModMove(QRect rc)
{
    qInfo() << "onModMove thread:" << QThread::currentThread();
    // Acts on the top-level window, which is the dialog itself only when it has no parent window.
    window()->setGeometry(rc);
    window()->show();
    window()->raise();
}

void QDlgScreen::onKey(int iKey)
{
    if (iKey == Qt::Key_Up)
        nextPage();
    else if (iKey == Qt::Key_Down)
        prevPage();
}

void QDlgScreen::onWheel(int iStep)
{
    if (iStep > 0)
        prevPage();
    else if (iStep < 0)
        nextPage();
}

void QDlgScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bLBtnDown = true;
        m_ptLBtnDown = event->pos();
        bool onTile = false;
        if (cfg()->m_iCurScreenMode == 5) {
            for (auto it = m_mapPlay.cbegin(); it != m_mapPlay.cend(); ++it) {
                // Only a visible tile bound to a person keeps the press from toggling the tool
                // bar; a tile with a null value in the map does not count.
                if (it.value() && it.key()->isVisible() && it.key()->geometry().contains(event->pos()))
                    onTile = true;
            }
        }
        if (!onTile)
            changeToolbarShow();
    } else if (event->button() == Qt::RightButton) {
        cfg()->getLoadingParam();
    }
    QDialog::mousePressEvent(event);
}

void QDlgScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bLBtnDown) {
        // Mode 5 pages along a vertical strip, so the drag is measured in y there and in x
        // elsewhere. The press point stays fixed during the drag, so each further move beyond 40
        // px asks for another page and the debounce spaces the turns.
        const int d = cfg()->m_iCurScreenMode == 5 ? event->pos().y() - m_ptLBtnDown.y()
                                                   : event->pos().x() - m_ptLBtnDown.x();
        if (d > kDragTurnPx)
            prevPage();
        else if (d < -kDragTurnPx)
            nextPage();
    }
    QDialog::mouseMoveEvent(event);
}

void QDlgScreen::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bLBtnDown = false;
    QDialog::mouseReleaseEvent(event);
}

void QDlgScreen::leaveEvent(QEvent* event)
{
    // Drops the drag, so coming back with the pointer turns no page until the next left press.
    m_bLBtnDown = false;
    QDialog::leaveEvent(event);
}

void QDlgScreen::wheelEvent(QWheelEvent* event)
{
    // angleDelta is in eighths of a degree and a usual wheel notch is 15 degrees: 120 / 8 = 15
    // gives one step. A delta of 60 rounds to 8 degrees, which is no step, and is not carried over
    // to the next event. Several steps in one event still turn one page.
    const int y = static_cast<int>(std::lround(event->angleDelta().y() / 8.0));
    if (y == 0)
        return;
    const int steps = y / 15;
    if (y <= 0 && steps <= -1)
        nextPage();
    else if (y > 0 && steps > 0)
        prevPage();
}

void QDlgScreen::keyPressEvent(QKeyEvent* event)
{
    // The event is not passed on to QDialog, whose own handler would reject the dialog on Escape.
    onKey(event->key());
}

void QDlgScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(cfg()->m_bNewSkin ? "#F7F7F7" : "#0C1017"));
}

void QDlgScreen::resizeEvent(QResizeEvent* event)
{
    const int W = width();
    const int H = height();
    // The x set here is the one the mode 1 arrows keep, since the layout changes just their y.
    m_pCtrlPre->move(kCtrlMargin, (H - m_pCtrlPre->height()) / 2);
    m_pCtrlNext->move(W - m_pCtrlNext->width() - kCtrlMargin, (H - m_pCtrlPre->height()) / 2);
    m_pCtrlLShow->move(W - m_pCtrlLShow->width(), (H - m_pCtrlLShow->height()) / 2);
    m_pCtrlRHide->move(W - m_pCtrlRHide->width() - W / 6 + 2, (H - m_pCtrlRHide->height()) / 2);
    // Runs after the moves above because it may place some of these controls anew, such as the
    // hide button in mode 5.
    reposPlayWnd();
    cfg()->m_rcScreen = rect();
    QDialog::resizeEvent(event);
}

void QDlgScreen::closeEvent(QCloseEvent* event)
{
    qInfo() << "[ScreenMod]closeEvent ignore";
    // An ignored close event leaves the dialog open, so closing the window by the user has no
    // effect.
    event->ignore();
}

void QDlgScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    testShowPicInPicDialog();
}

void QDlgScreen::hideEvent(QHideEvent* event)
{
    // The floating window goes away together with the dialog in mode 4, but stays up during a
    // local share.
    if (cfg()->m_iCurScreenMode == 4 && !cfg()->m_bLocalShare)
        m_pPicInPic->hide();
    QDialog::hideEvent(event);
}

bool QDlgScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pPicInPic) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseMove)
            m_pPicInPic->handleDragEvent(event);
    }
    // The drag handler just looks on: the event goes to the base filter and is not consumed here.
    return QDialog::eventFilter(watched, event);
}
