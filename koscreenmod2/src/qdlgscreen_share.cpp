// Screen dialog: remote, whiteboard and local shares and the share position.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "dlgextscreen.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qdlgplayinfo.h"
#include "qkoscreenconfig.h"

#include <QtDebug>

namespace {
// Tracks who is sharing, where the share is shown, and which screen mode a share starts or ends.
// Lookups walk m_vecPerson for a person with a share user ID and a tile; the position methods
// build on them and report by signal or through the config's notifyAll. Starting a share saves the
// current mode in m_iPreScreenMode before switching to mode 4, and stopping one goes back to the
// saved mode. The share flags live in the config object, so they must be set before the methods
// that read them run.
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
// Share tile geometry and its picture's place last reported with code 25;
// one for the process.
QRect g_rcLastShareWgt(0, 0, 0, 0);
// Both start as zero rectangles, the same values used when there is no share tile, so nothing is
// reported until a tile with some geometry appears.
QRect g_rcLastShareVideo(0, 0, 0, 0);
} // namespace

bool QDlgScreen::isShareScreen(const tagPersonInfo* person) const
{
    return person && koscreen::isShareUserID(person->userID);
}

bool QDlgScreen::isDualScreenShare() const
{
    return cfg()->isExtPrimary();
}

// An empty ID means no whiteboard share and returns null before the search, so a person with an
// empty userID cannot match. Null also comes back when the sharer is not in the list.
tagPersonInfo* QDlgScreen::getWBSharePersonInfoPtr() const
{
    const QString& id = cfg()->m_qstrWBShareUserID;
    if (id.isEmpty())
        return nullptr;
    for (tagPersonInfo* p : m_vecPerson) {
        if (p->userID == id)
            return p;
    }
    return nullptr;
}

// The loop does not stop at the first hit: with several share tiles the last one in m_vecPerson
// wins, and bSmall describes that same tile. Without one the result is null and bSmall is false.
CPlayWidget* QDlgScreen::GetShareWgt(bool& bSmall) const
{
    CPlayWidget* tile = nullptr;
    bSmall = false;
    for (tagPersonInfo* p : m_vecPerson) {
        if (isShareScreen(p) && p->pWidget) {
            tile = p->pWidget;
            bSmall = tile->isSmallTile();
        }
    }
    return tile;
}

QWidget* QDlgScreen::shareWidget() const
{
    bool small = false;
    return GetShareWgt(small);
}

// With no share tile the null widget yields a rectangle of zeros.
KORect QDlgScreen::GetShareWgtPos() const
{
    return cfg()->getWidgetGlobalRect(shareWidget());
}

QVector<QRect> QDlgScreen::ShownTileRects() const
{
    QVector<QRect> rects;
    for (auto it = m_mapPlay.cbegin(); it != m_mapPlay.cend(); ++it) {
        const QWidget* tile = it.key();
        if (tile && tile->isVisible() && !tile->size().isEmpty())
            rects << QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
    }
    return rects;
}

QWidget* QDlgScreen::GetPicInPicWidgetPtr() const
{
    return m_pPicInPic;
}

void QDlgScreen::openSubtitle(bool bOpen)
{
    qInfo() << "xxx openSubtitle bOpen:" << bOpen;
    cfg()->openSubtitle(bOpen);
}

void QDlgScreen::addOnSubitleContent(int key, int colour, const QString& name, const QString& text)
{
    cfg()->addSubtitle(key, colour, name, text);
    emit cfg()->modSignalAddSubtitle();
}

// Reports the first share person who has a tile, then stops. A tile that is neither the focus
// person's nor the maximized window is reported as an empty rectangle. The second screen's window
// is tried when no one in the list has a share tile.
void QDlgScreen::NotifyShareWgtPos()
{
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        CPlayWidget* tile = p->pWidget;
        if (!tile || !isShareScreen(p))
            continue;
        QRect rc(0, 0, 0, 0);
        if (p == m_pFocusPerson || tile == m_pMaxPlayWnd) {
            // mapTo needs an ancestor of the tile, which is why the dialog itself stands in when
            // it has no parent.
            QWidget* host = parentWidget() ? parentWidget() : this;
            rc = QRect(tile->mapTo(host, QPoint(0, 0)), tile->size());
            qInfo() << "[ScreenMod]rcShareWgt1:" << rc;
        } else {
            qInfo() << "[ScreenMod]rcShareWgt0:" << rc;
        }
        emit sigShareWgtGeometry(rc);
        return;
    }
    QDlgExtScreen* ext = cfg()->m_pDlgExtScreen;
    if (ext && ext->isVisible() && ext->personInfo() && isShareScreen(ext->personInfo())) {
        QRect rc = ext->geometry();
        emit sigShareWgtGeometry(rc);
    }
}

void QDlgScreen::CheckShareWgtPosChanged()
{
    bool small = false;
    CPlayWidget* tile = GetShareWgt(small);
    const QRect rc = tile ? tile->geometry() : QRect(0, 0, 0, 0);
    // The picture's place within the tile counts too: the room places the
    // annotation layer over the picture, not over the tile.
    const QRect video = tile ? tile->videoRect() : QRect(0, 0, 0, 0);
    if (rc == g_rcLastShareWgt && video == g_rcLastShareVideo)
        return;
    // Stored before notifying, so a callback that leads back here finds equal rectangles and
    // returns instead of notifying again. Losing the tile counts as a change to zeros and is
    // reported once.
    g_rcLastShareWgt = rc;
    g_rcLastShareVideo = video;
    cfg()->notifyAll(SCREEN_NOTIFY_SHARE_SMALL_WND, small ? 1 : 0, 0);
}

void QDlgScreen::updateShareWnd()
{
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        if (!isShareScreen(p))
            continue;
        if (CPlayWidget* tile = p->pWidget) {
            qInfo() << "[ScreenMod]updateShareWnd";
            tile->updateInfo();
        }
        // Stops at the first share person even without a tile, unlike NotifyShareWgtPos, which
        // goes on to the next.
        return;
    }
}

void QDlgScreen::notifyShareScreenTip()
{
    if (!m_pFocusPerson)
        return;
    cfg()->notifyAll(SCREEN_NOTIFY_SHARE_TIP, reinterpret_cast<uintptr_t>(m_pFocusPerson),
                     reinterpret_cast<uintptr_t>(m_pFocusPerson->pUserData));
}

void QDlgScreen::onModShareWhiteBoard(const QString& qstrUserID, bool bShare, bool bDulMode)
{
    QKOScreenConfig* c = cfg();
    if (bShare) {
        c->m_qstrWBShareUserID = qstrUserID;
        if (!bDulMode && c->m_iCurScreenMode != 4) {
            // Mode 9 is not saved, so the mode stored earlier survives. From mode 1, a share saves
            // 1 and switches to 4, and ending it returns to 1. When already in mode 4 nothing is
            // saved or switched.
            if (c->m_iCurScreenMode != 9)
                c->m_iPreScreenMode = c->m_iCurScreenMode;
            setMeetingMode(4);
        }
    } else {
        const int pre = c->m_iPreScreenMode;
        c->m_qstrWBShareUserID.clear();
        // While m_bUserShare is set, the end of the whiteboard leaves the mode as it is.
        if (!c->m_bUserShare)
            setMeetingMode(pre);
    }
    qInfo() << "modSignalShareWhiteBoard m_iPreScreenMode:" << c->m_iPreScreenMode;
}

void QDlgScreen::onModStartLocalShare(int, bool bDulMode)
{
    QKOScreenConfig* c = cfg();
    // Set before testShowPicInPicDialog, which then accepts a list of one person or none.
    c->m_bLocalShare = true;
    testShowPicInPicDialog();
    // Unlike the whiteboard path, this also saves mode 4, so a local share begun in mode 4 stays
    // there when it stops.
    if (c->m_iCurScreenMode != 9)
        c->m_iPreScreenMode = c->m_iCurScreenMode;
    if (c->m_iCurScreenMode != 4 && !bDulMode)
        setMeetingMode(4);
}

void QDlgScreen::onModStopLocalShare()
{
    QKOScreenConfig* c = cfg();
    qInfo() << "[ScreenMod]onModStopLocalShare iMode:" << c->m_iPreScreenMode;
    c->m_bLocalShare = false;
    setMeetingMode(c->m_iPreScreenMode);
}

void QDlgScreen::onModPrimaryScreenChanged()
{
    qInfo() << "onModPrimaryScreenChanged";
    m_pPicInPic->clearMoved();
    onModFocusByUserID(cfg()->m_qstrExtUserID);
}

// Shows the window in mode 4 if it is enabled and there are at least two people or a local share.
// Showing notifies the callbacks; hiding does not.
void QDlgScreen::testShowPicInPicDialog()
{
    QKOScreenConfig* c = cfg();
    if (c->m_bShowPicInPic && c->m_iCurScreenMode == 4 && (m_vecPerson.size() > 1 || c->m_bLocalShare)) {
        m_pPicInPic->show();
        m_pPicInPic->raise();
        c->notifyAll(SCREEN_NOTIFY_PICINPIC_SHOWN, 0, 0);
    } else {
        m_pPicInPic->hide();
    }
}
