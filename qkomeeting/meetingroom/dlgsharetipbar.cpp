/*
 * Runs the floating bar shown while the local user shares, with counters for applications and
 * messages, and keeps it docked to DlgShareToolBar. Changes arrive as signals; most lead to
 * OnShowShareTipBar, which measures the segments in ResetSize, works out a place and shows the
 * bar. Dragging either bar makes the other follow, and m_ptUserPos remembers where the user left
 * it, with (0, 0) meaning not moved. While visible, a timer polls the cursor to bring the tool bar
 * up or hide it when idle. Showing and hiding the bar also creates and removes the subtitle area.
 */
#include "dlgsharetipbar.h"
#include "keepoutofshare.h"

#include "captionfloatbar.h"
#include "common/utility.h"
#include "dlgsharetoolbar.h"
#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace {

const QColor kTipGreen(QStringLiteral("#37B93C"));
const QColor kCounterBlue(QStringLiteral("#3994FF"));

// Radius-4 corners, squared on the chosen sides.
QPainterPath Segment(const QRect& r, bool roundLeft, bool roundRight)
{
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    // For an odd width such as 101 the left part is 50 wide and the right one starts at 50 with
    // 51, so the two halves meet without a gap.
    const int half = r.width() / 2;
    if (!roundLeft) {
        QPainterPath sq;
        sq.addRect(QRect(r.x(), r.y(), half, r.height()));
        path = path.united(sq);
    }
    if (!roundRight) {
        QPainterPath sq;
        sq.addRect(QRect(r.x() + half, r.y(), r.width() - half, r.height()));
        path = path.united(sq);
    }
    return path;
}

QRect DesktopBounds()
{
    // Screens left of or above the primary one have negative coordinates: 1920x1080 at (0, 0) with
    // 1280x1024 at (-1280, 0) gives a rectangle from x = -1280, 3200 wide and 1080 high.
    QRect all;
    for (QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    return all;
}

void PostHover(QWidget* target, const QPoint& global)
{
    // Allocated on the heap because postEvent takes ownership and deletes the event after
    // delivery. The receiver runs its normal mouseMoveEvent, which for this bar shows the tool bar
    // when no press is active.
    auto* ev = new QMouseEvent(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::postEvent(target, ev);
}

} // namespace

std::function<qint64()> DlgShareTipBar::s_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
// -1 means no hover tick has run yet. The first tick replaces it with the current time, so the
// idle period does not count from the epoch.
qint64 DlgShareTipBar::s_lastActivityMs = -1;

QRect DlgShareTipBar::RoomRect()
{
    const QRect rc = ExtendScreenManager::GetInstance()->GetMeetingRoomRect();
    if (!rc.isEmpty())
        return rc;
    // Without a room rectangle the primary screen's available area stands in; with no screen at
    // all the result is the empty rectangle.
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->availableGeometry() : rc;
}

DlgShareTipBar* DlgShareTipBar::GetInstance(QWidget* parent)
{
    // The first call creates the bar, so a parent passed in later calls has no effect.
    static DlgShareTipBar* s_bar = new DlgShareTipBar(parent);
    return s_bar;
}

DlgShareTipBar::DlgShareTipBar(QWidget* parent) : QWidget(parent)
{
    KeepOutOfShare(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Needed to receive move events with no button held; mouseMoveEvent uses those to bring up the
    // tool bar.
    setMouseTracking(true);
    // Qt::Tool makes this a window of its own even with a parent, so its geometry is in desktop
    // coordinates.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pHoverTimer = new QTimer(this);
    m_pHoverTimer->setTimerType(Qt::PreciseTimer);
    m_font = GetYaHeiFont(14);
    qInfo() << QStringLiteral("setGeometry(%1, %2, %3, %4)").arg(0).arg(0).arg(130).arg(kShareTipBarHeight);
    setGeometry(0, 0, 130, kShareTipBarHeight);
    hide();
    InitSlogMap();
    if (m_imgApply.isNull())
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/sharetip_applyBtn_16.svg"), 32, 32, m_imgApply,
                                 false);
    if (m_imgMsg.isNull())
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/sharetip_msgBtn_16.svg"), 32, 32, m_imgMsg, false);
}

void DlgShareTipBar::InitSlogMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    SDKSignal* sdk = SDKSignal::GetInstance();
    connect(this, &DlgShareTipBar::sigShowShareTipBar, this, &DlgShareTipBar::OnShowShareTipBar);
    connect(m_pHoverTimer, &QTimer::timeout, this, &DlgShareTipBar::OnHoverTick);
    connect(this, &DlgShareTipBar::sigShowChatWidget, this, [this] {
        qInfo() << "sigShowChatWidget";
        // Reset before the signal is emitted, because the slot measures the bar from the counters;
        // the message segment then disappears and the bar shrinks.
        m_iMsgNum = 0;
        if (isVisible()) {
            emit sigShowShareTipBar(true);
            RepaintToolBar();
        }
        update();
    });
    connect(this, &DlgShareTipBar::sigHadRecvMessage, this, [this] {
        qInfo() << "sigHadRecvMessage, m_iMsgNum:" << m_iMsgNum;
        // Counted while hidden as well, so the next showing presents the full number.
        ++m_iMsgNum;
        if (isVisible())
            emit sigShowShareTipBar(true);
        update();
    });
    connect(this, &DlgShareTipBar::sigShowApplyWidget, this, [this] {
        qInfo() << "sigShowApplyWidget";
        m_iApplyNum = 0;
        if (isVisible())
            emit sigShowShareTipBar(true);
        update();
    });
    connect(this, &DlgShareTipBar::sigPrivilegeApply, this, [this](int n) {
        qInfo() << "sigPrivilegeApply, m_iMsgNum:" << n;
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        // Applications count just for a local user whose role is below 3; for others, or when
        // there is no own video control, the counter goes back to zero.
        if (me != nullptr && me->GetRole() < 3) {
            m_iApplyNum = n;
            if (isVisible()) {
                emit sigShowShareTipBar(true);
                RepaintToolBar();
            }
            update();
        } else {
            m_iApplyNum = 0;
        }
    });
    connect(sdk, &SDKSignal::sigShareWndPause, this, [this] {
        qInfo() << "[APP]sigShareWndPause";
        if (ShareManager::GetInstance().IsOtherShare())
            return;
        // ResetSize fills in the default text just when m_strTip is empty, so this text survives
        // repositioning until the share resumes or the bar is hidden.
        m_strTip = tr("您的共享已暂停");
        update();
    });
    connect(sdk, &SDKSignal::sigShareWndResume, this, [this] {
        qInfo() << "[APP]sigShareWndResume";
        if (ShareManager::GetInstance().IsOtherShare())
            return;
        m_strTip = tr("您当前正在共享");
        update();
    });
    connect(hub, &QGlobalData::sigSwitchDualMode, this, [this](bool) {
        // Forgets the dragged place, since it belonged to the previous screen layout. The bar is
        // placed at once and again 300 ms later, with the geometry that applies by then.
        m_ptUserPos = QPoint(0, 0);
        if (!isVisible())
            return;
        emit sigShowShareTipBar(true);
        QTimer::singleShot(300, this, [this] { emit sigShowShareTipBar(true); });
    });
    connect(DlgShareToolBar::GetInstance(), &DlgShareToolBar::sigShareToolMove, this,
            &DlgShareTipBar::OnShareToolMove);
    connect(hub, &QGlobalData::sigOpenV2Subtitle, this, &DlgShareTipBar::OnOpenV2Subtitle);
}

void DlgShareTipBar::ResetCount()
{
    m_iMsgNum = 0;
    m_iApplyNum = 0;
}

bool DlgShareTipBar::HasPendingApply() const
{
    // No own video control means no pending application.
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me != nullptr && me->GetRole() < 3 && m_iApplyNum >= 1;
}

void DlgShareTipBar::ResetSize()
{
    if (m_strTip.isEmpty())
        m_strTip = tr("您当前正在共享");
    const QFontMetrics fm(m_font);
    // Stays -1 for the user's own share; a measured width is passed on just when another
    // participant's name is in the text.
    int watchedWidth = -1;
    if (ShareManager::GetInstance().IsOtherShare()) {
        const CCustomerInfo source = CKoSignalHelper::GetInstance().GetCurrentShareSource();
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(source);
        CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
        // Without a record of the sharer the name stays empty.
        const QString name = ctrl != nullptr ? ctrl->m_qstrName : QString();
        m_strTip = QStringLiteral("正在观看%1的共享").arg(name);
        watchedWidth = fm.boundingRect(m_strTip).width();
    }
    m_segments = ComputeShareTipSegments(watchedWidth, m_iApplyNum, m_iMsgNum,
                                         [&fm](const QString& t) { return fm.boundingRect(t).width(); });
    m_iTipWidth = m_segments.tipWidth;
    m_strApply = ShareTipCounterText(QStringLiteral("申请"), m_iApplyNum);
    m_strMsg = ShareTipCounterText(QStringLiteral("消息"), m_iMsgNum);
    // A segment that is not shown has width 0 and leaves the last positive width in place;
    // paintEvent uses these widths just for counters that are not zero.
    if (m_segments.applyWidth > 0)
        m_iApplyWidth = m_segments.applyWidth;
    if (m_segments.msgWidth > 0)
        m_iMsgWidth = m_segments.msgWidth;
    qInfo() << QStringLiteral("resize(%1, %2)").arg(m_segments.barWidth).arg(kShareTipBarHeight);
    resize(m_segments.barWidth, kShareTipBarHeight);
    // Read back after resize so that it holds the size the widget really got; later moves set the
    // geometry from this value.
    m_iBarWidth = width();
}

bool DlgShareTipBar::IsInUpperHalf()
{
    const QRect rc = RoomRect();
    // Judges by the remembered user position, not by the current one. For a room from y = 0 with
    // height 1080, the bar counts as upper while that y plus half its height is at most 540.
    return m_ptUserPos.y() + kShareTipBarHeight / 2 <= rc.y() + rc.height() / 2;
}

bool DlgShareTipBar::IsOnRoomScreen()
{
    const QRect rc = RoomRect();
    return DlgShareToolBar::GetInstance()->geometry().intersects(rc) || geometry().intersects(rc);
}

void DlgShareTipBar::SavePosAndRaise()
{
    // The anchor has two uses: here it keeps a place to return to when the bars are off the room's
    // screen, and a mouse press overwrites it with the cursor position.
    m_ptAnchorPos = pos();
    raise();
}

void DlgShareTipBar::ReShow()
{
    // hide() and show() deliver their events before returning. The flag makes both handlers skip
    // their work, so the hover timer, the text, the user position and the subtitle area survive.
    m_bReShowing = true;
    hide();
    show();
    m_bReShowing = false;
}

void DlgShareTipBar::SetBarGeometry(int x, int y)
{
    qInfo() << QStringLiteral("setGeometry(%1, %2, %3, %4)").arg(x).arg(y).arg(m_iBarWidth).arg(kShareTipBarHeight);
    setGeometry(x, y, m_iBarWidth, kShareTipBarHeight);
}

void DlgShareTipBar::RepaintToolBar()
{
    DlgShareToolBar* tool = DlgShareToolBar::GetInstance();
    if (tool->isVisible())
        tool->update();
}

void DlgShareTipBar::OnShowShareTipBar(bool bShow)
{
    QGlobalData* hub = QGlobalData::Instance();
    ShareManager& share = ShareManager::GetInstance();
    emit hub->sigHideNetCheck(nullptr);
    qInfo() << "[APP]sigShowShareTipBar, bShow:" << bShow << ",bSelfShare:" << hub->IsMySelfShare()
            << ", bShareBoard:" << share.IsShareWhiteboard();
    DlgShareToolBar* tool = DlgShareToolBar::GetInstance();
    if (!bShow) {
        hide();
        tool->hide();
        return;
    }
    // With no local share and no whiteboard this bar hides, while the tool bar is left alone.
    if (!hub->IsMySelfShare() && !share.IsShareWhiteboard()) {
        hide();
        return;
    }
    // Has to precede reading width(), which depends on the text and the counters.
    ResetSize();
    const QRect rc = RoomRect();
    const int w = width();
    const int h = height();
    const QRect tg = tool->geometry();
    int y = 0;
    int x = rc.x() + (rc.width() - w) / 2;
    if (tool->isVisible()) {
        qInfo() << "ToolBar's geometry:" << tg;
        // The bar hangs centred under the tool bar, or sits on top of it in the lower half. A tool
        // bar at (600, 0) of 700 by 60 and a bar 200 wide give x = 600 + 250 = 850 and y = 60.
        y = tg.top() + tg.height();
        x = tg.left() + (tg.width() - w) / 2;
        if (!IsInUpperHalf())
            y = tg.top() - h;
    } else if (m_ptUserPos.x() != 0 && m_ptUserPos.y() != 0) {
        if (IsOnRoomScreen()) {
            // With the tool bar hidden, the bar goes to the room's bottom edge if it was left in
            // the lower half; otherwise y stays 0.
            if (m_ptUserPos.y() + h / 2 > rc.y() + rc.height() / 2)
                y = rc.y() + rc.height() - h;
            x = tg.x() + (tg.width() - w) / 2;
            // Centres the bar where the tool bar would be if pushed back into the room. With a
            // room from 0 to 1920, a 700 wide tool bar at 1500 and a 200 wide bar, x is 1920 - 700
            // + 250 = 1470.
            if (tg.x() < rc.x())
                x = rc.x() + (tg.width() - w) / 2;
            else if (tg.x() + tg.width() > rc.x() + rc.width())
                x = rc.x() + rc.width() - tg.width() + (tg.width() - w) / 2;
        } else {
            // Neither bar touches the room's screen, so the stored anchor becomes the position. It
            // is assigned first because IsInUpperHalf reads it, and ReShow does not clear it.
            m_ptUserPos = m_ptAnchorPos;
            ReShow();
            x = m_ptAnchorPos.x();
            y = IsInUpperHalf() ? 0 : rc.y() + rc.height() - h;
        }
    }
    qInfo() << "[APP]sigShowShareTipBar rcShareInScreen:" << rc << ",iyPos:" << y << ",pShareTool->pos:" << tool->pos();
    // A bar the user has not moved is centred in the room, whatever x was worked out above.
    if (m_ptUserPos == QPoint(0, 0))
        x = rc.x() + (rc.width() - w) / 2;
    SetBarGeometry(x, y);
    show();
    move(x, y);
    // Applies the same place once more after the window has appeared, overriding a position
    // changed during showing.
    QTimer::singleShot(200, this, [this, x, y] { SetBarGeometry(x, y); });
}

void DlgShareTipBar::OnShareToolMove()
{
    const QRect tg = DlgShareToolBar::GetInstance()->geometry();
    const int x = tg.x() + (tg.width() - width()) / 2;
    // Keeps the bar on the side of the tool bar where it already is, above or below.
    const int y = this->y() < tg.y() ? tg.y() - height() : tg.y() + tg.height();
    SetBarGeometry(x, y);
    m_ptUserPos = pos();
}

void DlgShareTipBar::OnHoverTick()
{
    const QPoint cursor = QCursor::pos();
    DlgShareToolBar* tool = DlgShareToolBar::GetInstance();
    const QRect toolRect(tool->pos(), tool->size());
    const qint64 now = s_clock();
    if (s_lastActivityMs < 0)
        s_lastActivityMs = now;
    // Resting on either bar restarts the idle period. The posted move also lets a hover over this
    // bar bring back a hidden tool bar.
    if (isVisible() && geometry().contains(cursor)) {
        PostHover(this, cursor);
        s_lastActivityMs = now;
    } else if (tool->isVisible() && toolRect.contains(cursor)) {
        PostHover(tool, cursor);
        s_lastActivityMs = now;
    } else if (now - s_lastActivityMs > kIdleHideMs && tool->isVisible() && tool->IsNoPopupShown()) {
        emit tool->sigShowToolBar(false);
        s_lastActivityMs = now;
        QTimer::singleShot(100, tool, [tool] { emit tool->sigShowToolBar(false); });
    }
}

void DlgShareTipBar::OnOpenV2Subtitle(bool bOpen, bool bTip)
{
    // A hidden bar has no subtitle area to change; showEvent sets it up from the global state
    // later.
    if (!isVisible())
        return;
    CGlobalSubtitleData::bShowSubtitleTip = bTip;
    if (!bOpen)
        DlgV2SubtitleArea::ClearCachedItems();
    else if (bTip)
        CGlobalSubtitleData::i64ShowTipMS = DlgV2Subtitle::NowMs();
    UpdateSubtitleArea(bOpen);
}

void DlgShareTipBar::UpdateSubtitleArea(bool bShow)
{
    QGlobalData* hub = QGlobalData::Instance();
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    if (bShow && screens && screens->IsDualLayoutActive()) {
        // The captions show on the second screen then.
        if (m_pSubtitleArea)
            m_pSubtitleArea->hide();
    } else {
        // Showing the bar is not enough: subtitles must also be switched on, otherwise an existing
        // area is removed below.
        const bool wanted = bShow && CGlobalSubtitleData::bOpenV2Subtitle;
        if (!m_pSubtitleArea && wanted)
            m_pSubtitleArea = new DlgV2SubtitleArea(nullptr, true);
        if (m_pSubtitleArea && wanted) {
            const QRect area = hub->GetCurAvailableRect(this);
            // The area starts 200 pixels above the bottom of the available rectangle and is 250
            // high. For one from 0 to 1040 it spans 840 to 1090, so 50 pixels reach below it.
            m_pSubtitleArea->setGeometry(area.x(), area.y() + area.height() - 200, area.width(), 250);
            m_pSubtitleArea->show();
        } else if (m_pSubtitleArea) {
            m_pSubtitleArea->hide();
            // Later: this can run while the hub still delivers a signal to it.
            m_pSubtitleArea->deleteLater();
            // Cleared right away, so the next call builds a new area instead of using one that
            // awaits deletion. The area has no parent, which makes this bar responsible for
            // deleting it.
            m_pSubtitleArea = nullptr;
        }
    }
    emit hub->sigLocalShare(bShow);
}

void DlgShareTipBar::mousePressEvent(QMouseEvent* event)
{
    m_bPressed = true;
    // The cursor and the window position are kept separately, so a drag is computed from its start
    // and rounding or clamping does not add up.
    m_ptAnchorPos = event->globalPos();
    m_ptPressPos = pos();
}

void DlgShareTipBar::mouseMoveEvent(QMouseEvent* event)
{
    DlgShareToolBar* tool = DlgShareToolBar::GetInstance();
    if (!m_bPressed) {
        if (!tool->isVisible()) {
            emit tool->sigShowToolBar(true);
            QTimer::singleShot(200, tool, [tool] { emit tool->sigShowToolBar(true); });
        }
        return;
    }
    // A window pressed at (100, 50) with the cursor going from (300, 60) to (340, 80) is headed
    // for (140, 70), before clamping to the desktop with room for the tool bar.
    const QPoint target = m_ptPressPos + (event->globalPos() - m_ptAnchorPos);
    const QRect desktop = DesktopBounds();
    const QPoint at = ClampShareTipDrag(target, desktop, m_iBarWidth, tool->width(), tool->height());
    qInfo() << "nScreenTop:" << std::min(0, desktop.top());
    SetBarGeometry(at.x(), at.y());
    // Emitted after the geometry is set, so that the tool bar can follow the bar's new place.
    emit tool->sigShareTipMove();
    // Stores the cursor rather than the window's corner, and does so last, so it replaces a value
    // OnShareToolMove may have written meanwhile.
    m_ptUserPos = event->globalPos();
}

void DlgShareTipBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    DlgShareToolBar* tool = DlgShareToolBar::GetInstance();
    // The choice rests on the press and release points and on the same segments and counters that
    // sized the bar, so a counter can be hit just where one is shown.
    switch (ShareTipReleaseAction(m_ptAnchorPos, event->globalPos(), event->pos(), m_segments, m_iApplyNum,
                                  m_iMsgNum)) {
    case ShareTipRelease::ApplyTip:
        qInfo() << "applyTip";
        emit sigClickApplyTip();
        break;
    case ShareTipRelease::MsgTip:
        qInfo() << "msgTip";
        emit sigClickMsgTip();
        break;
    case ShareTipRelease::ShowToolBar:
        if (!tool->isVisible())
            emit tool->sigShowToolBar(true);
        break;
    case ShareTipRelease::EndDrag:
        ReShow();
        break;
    }
}

void DlgShareTipBar::enterEvent(QEvent*) {}

void DlgShareTipBar::leaveEvent(QEvent*)
{
    // Leaving the bar ends the drag; later moves count as hovering until the next press.
    m_bPressed = false;
}

void DlgShareTipBar::showEvent(QShowEvent*)
{
    // Skipped for the quick hide and show of ReShow, where timer and subtitles are still running.
    if (!m_bReShowing) {
        qInfo() << "DlgShareTipBar::showEvent";
        m_pHoverTimer->stop();
        m_pHoverTimer->start(kHoverTickMs);
        UpdateSubtitleArea(true);
    }
}

void DlgShareTipBar::hideEvent(QHideEvent*)
{
    if (!m_bReShowing) {
        m_pHoverTimer->stop();
        // The next showing starts afresh: ResetSize fills in the default text, and the zero
        // position centres the bar in the room again.
        m_strTip.clear();
        m_ptUserPos = QPoint(0, 0);
        UpdateSubtitleArea(false);
    }
}

void DlgShareTipBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setFont(m_font);
    const int h = kShareTipBarHeight;
    const bool apply = m_iApplyNum != 0;
    const bool msg = m_iMsgNum != 0;
    const QColor white(QStringLiteral("#FFFFFF"));
    auto drawCounter = [&](const QRect& seg, const QImage& icon, const QString& text) {
        const QRect iconRect(seg.x() + 16, seg.y() + (seg.height() - 16) / 2, 16, 16);
        p.drawImage(iconRect, icon);
        p.setPen(white);
        p.drawText(QRect(iconRect.right() + 8, seg.y(), seg.width() - 16 - 8, seg.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        p.setPen(Qt::NoPen);
    };
    // With both counters at zero the text fills the whole bar, and the stored counter rectangles
    // are emptied.
    if (!apply && !msg) {
        p.fillPath(Segment(rect(), true, true), kTipGreen);
        p.setPen(white);
        p.drawText(rect(), Qt::AlignCenter, m_strTip);
        m_rcApplyTip = QRect();
        m_rcMsgTip = QRect();
        return;
    }
    const QRect tip(0, 0, m_iTipWidth, h);
    p.fillPath(Segment(tip, true, false), kTipGreen);
    p.setPen(white);
    p.drawText(tip, Qt::AlignCenter, m_strTip);
    p.setPen(Qt::NoPen);
    if (apply && msg) {
        const QRect a(m_iTipWidth, 0, m_iApplyWidth, h);
        // QRect::right() is the last column inside the rectangle, so the segments share one pixel.
        // With a tip of 130 and an application width of 80, the first covers 130 to 209 and the
        // second starts at 209, where the divider is drawn.
        const QRect m(a.right(), 0, m_iMsgWidth, h);
        // Both counters are filled as one shape, which leaves rounded corners just at the bar's
        // outer right end.
        p.fillPath(Segment(a.united(m), false, true), kCounterBlue);
        // The first two hex digits are the alpha value: 0x4C is 76 of 255, about 30 percent white.
        p.setPen(QColor(QStringLiteral("#4CFFFFFF")));
        p.drawLine(a.right(), a.top() + 6, a.right(), a.bottom() - 6);
        p.setPen(Qt::NoPen);
        drawCounter(a, m_imgApply, m_strApply);
        drawCounter(m, m_imgMsg, m_strMsg);
        m_rcApplyTip = a;
        m_rcMsgTip = m;
    } else if (apply) {
        const QRect a(m_iTipWidth, 0, m_iApplyWidth, h);
        p.fillPath(Segment(a, false, true), kCounterBlue);
        drawCounter(a, m_imgApply, m_strApply);
        m_rcApplyTip = a;
        m_rcMsgTip = QRect();
    } else {
        const QRect m(m_iTipWidth, 0, m_iMsgWidth, h);
        p.fillPath(Segment(m, false, true), kCounterBlue);
        drawCounter(m, m_imgMsg, m_strMsg);
        m_rcMsgTip = m;
        m_rcApplyTip = QRect();
    }
}
