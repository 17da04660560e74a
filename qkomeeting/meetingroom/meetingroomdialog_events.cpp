// The room's window events (restore rules while sharing, the painted frame),
// the notice while the RTC media connection is lost, the raise-hand tip and
// the minimised window's buttons.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "applylistwidget.h"
#include "captionrightwgt.h"
#include "chatwidget.h"
#include "contactwgt.h"
#include "dlgshareothertipbar.h"
#include "appmsgids.h"
#include "ckosignallistener.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "qdlgmessagebox.h"
#include "qglobalfunc.h"
#include "quality/recordfloatbar.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

void MeetingRoomDialog::InitRoomEvents()
{
    if (m_bRoomEventsReady)
        return;
    m_bRoomEventsReady = true;
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigToastDelete, this, &MeetingRoomDialog::slotToastDelete);
    connect(hub, &QGlobalData::sigTrayIconHideMeetingRoom, this, &MeetingRoomDialog::slotShowMeetingRoom);
    // While another participant's share shows with the watermark, its text
    // is renewed at every whole minute.
    m_timerWaterMarker.setSingleShot(true);
    connect(&m_timerWaterMarker, &QTimer::timeout, this, &MeetingRoomDialog::onChangeWaterMarker);
    connect(this, &MeetingRoomDialog::sigStartChangeWaterMarker, this, &MeetingRoomDialog::ArmWaterMarkerTimer);
    connect(m_pTimerDiscuss, &QTimer::timeout, this, &MeetingRoomDialog::slotTimeoutDiscussMeeting);
    // "申请" of the recording-permission question.
    connect(hub, &QGlobalData::sigEndDlgMessage, this, [this](int endType, int msgId) {
        if (msgId != MsgDlgBox_ApplyRecord || endType != QDlgMessageBox::MsgBoxEnd_Accept || !isVisible())
            return;
        CKoSignalHelper::GetInstance().RequestpermissionRecord();
        Toast::showTipMeetingRoom(Tr("已发送录制请求"), nullptr, nullptr, QString(), 3000, true);
    });
}

// ---- floating attendee and chat panels --------------------------------------------------

MeetingRoomDialog::FloatPanelOrder MeetingRoomDialog::DecideFloatPanels(const FloatPanelState& state, int orderMode,
                                                                         int switchMode, int requestWindows,
                                                                         bool isPopup)
{
    FloatPanelOrder o{state.attendeeStyle, state.chatStyle, FloatPanelAction::None};
    // The style a requested panel opens in.
    int style = 2;
    if (state.shareRunning) {
        // While anything is shared a panel opens only as a pop-up.
        if (orderMode != 2)
            return o;
        style = 4;
    } else if (orderMode == 1) {
        switch (switchMode) {
        case 1:
            o.attendeeStyle = 0;
            o.chatStyle = 0;
            o.action = FloatPanelAction::Layout;
            break;
        case 2: {
            bool changed = false;
            for (int* st : {&o.attendeeStyle, &o.chatStyle})
                if (*st == 4) {
                    *st = 2;
                    changed = true;
                }
            o.action = changed ? FloatPanelAction::WidenThenLayout : FloatPanelAction::Layout;
            break;
        }
        case 3:
            if (state.captionExists && state.captionVisible)
                o.action = FloatPanelAction::HideCaptionColumn;
            break;
        case 4:
            if (state.captionExists)
                o.action = FloatPanelAction::ShowCaptionColumn;
            break;
        default:
            break;
        }
        return o;
    } else if (orderMode == 2) {
        const bool popup = (state.captionExists && state.captionVisible) || state.fullScreen || state.maximized;
        style = popup || isPopup ? 4 : 2;
    } else {
        return o;
    }
    switch (requestWindows) {
    case 1:
        o.attendeeStyle = style;
        o.chatStyle = 0;
        o.action = FloatPanelAction::Layout;
        break;
    case 2:
        o.chatStyle = style;
        o.attendeeStyle = 0;
        o.action = FloatPanelAction::Layout;
        break;
    case 4:
        o.attendeeStyle = 0;
        o.action = FloatPanelAction::Layout;
        break;
    case 5:
        o.chatStyle = 0;
        o.action = FloatPanelAction::Layout;
        break;
    case 3:
        o.action = FloatPanelAction::ShowCaption;
        break;
    case 6:
        o.action = FloatPanelAction::HideCaption;
        break;
    default:
        break;
    }
    return o;
}

QPoint MeetingRoomDialog::RoomPosForPanels(const QRect& room, const QSize& size, const QRect& screen)
{
    const QRect wanted(room.topLeft(), size);
    if (room.x() <= 0 || screen.contains(wanted))
        return room.topLeft();
    return QPoint(screen.right() + 1 - size.width(), room.y());
}

void MeetingRoomDialog::orderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup)
{
    qInfo() << "[APP]orderFloatWindow orderMode:" << orderMode << ",switchMode:" << switchMode
            << ",requestWindows:" << requestWindows << ",isPopup:" << isPopup;
    FloatPanelState state;
    state.shareRunning = !ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare);
    state.captionExists = CaptionPanel() != nullptr;
    state.captionVisible = CaptionPanel() && !CaptionPanel()->isHidden() && !ui->frameAttendeeAndChat->isHidden();
    state.fullScreen = m_window.IsFullScreen();
    state.maximized = IsMaximizedState();
    state.attendeeStyle = m_emAttendeeStyle;
    state.chatStyle = m_iChatWidgetStyle;
    const FloatPanelOrder o = DecideFloatPanels(state, orderMode, switchMode, requestWindows, isPopup);
    m_emAttendeeStyle = o.attendeeStyle;
    m_iChatWidgetStyle = o.chatStyle;
    switch (o.action) {
    case FloatPanelAction::None:
        break;
    case FloatPanelAction::Layout:
    case FloatPanelAction::WidenThenLayout:
        // The docked column is part of the room's width already (the
        // room's minimum counts the side frame when it shows).
        showAttendeeChat(size());
        break;
    case FloatPanelAction::ShowCaption:
        ShowCaptionPanel(true, false);
        break;
    case FloatPanelAction::HideCaption:
        ShowCaptionPanel(false, false);
        break;
    case FloatPanelAction::HideCaptionColumn:
        CaptionPanel()->hide();
        ui->frameAttendeeAndChat->hide();
        break;
    case FloatPanelAction::ShowCaptionColumn:
        CaptionPanel()->show();
        ui->frameAttendeeAndChat->show();
        ui->WidgetAttendeeAndChat->hide();
        break;
    }
}

void MeetingRoomDialog::hideChat()
{
    orderFloatWindow(2, 0, 5, false);
}

void MeetingRoomDialog::floatChat()
{
    orderFloatWindow(2, 0, 2, true);
}

void MeetingRoomDialog::showAttendeeChat(const QSize& size)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const int role = me ? me->GetRole() : 3;
    auto* select = ui->WidgetAttendeeAndChat->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget"));
    int selector = 0;
    if (role < 3 || CGlobal::m_startType != 0) {
        select->show();
        ui->pushButtonApply->setVisible(role < 3);
        selector = 50;
    } else {
        select->hide();
        ui->labelDot->hide();
        m_requests->Refresh();
        ui->stackedWidgetAllAttendee->setCurrentIndex(0);
    }
    qInfo() << "[APP]showAttendeeChat attendee:" << m_emAttendeeStyle << ",chat:" << m_iChatWidgetStyle
            << ",selector:" << selector;
    if (m_emAttendeeStyle == 2)
        ShowAttendeeDocked(selector);
    else if (m_emAttendeeStyle == 4)
        showAttendeeStylePopup(selector);
    if (m_iChatWidgetStyle == 4)
        ShowChatPopup(selector);
    else if (m_iChatWidgetStyle == 2)
        ShowChatDocked(selector);
    const int page = ui->stackedWidgetAttendeeAndChat->currentIndex();
    if ((m_iChatWidgetStyle == 0 && page == 1) || (m_emAttendeeStyle == 0 && page == 0))
        ui->WidgetAttendeeAndChat->hide();
    const bool captionShown = CaptionPanel() && !CaptionPanel()->isHidden();
    if (m_emAttendeeStyle != 2 && m_iChatWidgetStyle != 2 && !captionShown)
        ui->frameAttendeeAndChat->hide();
    const QPoint pos = RoomPosForPanels(geometry(), size, QGlobalData::Instance()->GetCurDesktopRect(this));
    if (pos != geometry().topLeft())
        move(pos);
    m_attendees->RestartRefresh(RoomAttendeePanel::kRefreshMs);
    UpdateMeetingLockIcon();
}

namespace {

// The panel as a window of its own or back inside the side column.
void SetPanelWindow(QWidget* panel, bool popup)
{
    const Qt::WindowFlags flags = popup ? (Qt::FramelessWindowHint | Qt::Tool) : Qt::FramelessWindowHint;
    if (panel->windowFlags() != flags)
        panel->setWindowFlags(flags);
}

} // namespace

void MeetingRoomDialog::ShowAttendeeDocked(int)
{
    QWidget* panel = ui->WidgetAttendeeAndChat;
    SetPanelWindow(panel, false);
    ui->stackedWidgetAttendeeAndChat->setCurrentIndex(0);
    ui->showTitlewidget->setFixedHeight(0);
    ui->pushButtonAllAttendee->move(11, 10);
    ui->pushButtonNotMute->move(118, 10);
    ui->pushButtonApply->move(224, 10);
    QFrame* frame = ui->frameAttendeeAndChat;
    ui->titleWidget->setGeometry(0, 0, frame->width(), 40);
    ui->titleWidget->show();
    panel->setGeometry(1, ui->titleWidget->height(), frame->width() - 2, frame->height() - ui->titleWidget->height());
    ui->pushButtonAttendee->setChecked(true);
    frame->show();
    panel->showNormal();
    panel->raise();
}

void MeetingRoomDialog::PreparePanelPopup(int page, const QSize& size, const QString& title, const QPoint& close)
{
    QWidget* panel = ui->WidgetAttendeeAndChat;
    SetPanelWindow(panel, true);
    ui->stackedWidgetAttendeeAndChat->setCurrentIndex(page);
    ui->showTitlewidget->setFixedHeight(50);
    ui->showTitlewidget->show();
    // The layout still holds the minimum of the last form (a page row
    // shown then) until it is worked out again; a resize before that
    // would be clamped to the old minimum.
    if (QLayout* layout = panel->layout())
        layout->activate();
    panel->resize(size);
    ui->labelTitle->setText(title);
    ui->labelTitle->adjustSize();
    ui->labelTitle->move((panel->width() - ui->labelTitle->width()) / 2, 16);
    ui->pushButtonCloseAttendeeAndChat->move(close);
}

void MeetingRoomDialog::ShowPanelPopup(const QSize& size)
{
    QWidget* panel = ui->WidgetAttendeeAndChat;
    QGlobalFunc::MoveToAppCenter(panel);
    panel->showNormal();
    panel->raise();
    panel->setFocus();
    RestorePopupAfterShare(panel);
    // Once the window manager placed it, the size is set again.
    QTimer::singleShot(100, panel, [panel, size] { panel->resize(size); });
}

void MeetingRoomDialog::showAttendeeStylePopup(int)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const bool manager = me && me->GetRole() < 3;
    const QSize size = manager ? QSize(520, 500) : QSize(400, 460);
    PreparePanelPopup(0, size,
                      manager ? Tr("参会者") : Tr("参会者(%1人)").arg(QGlobalData::Instance()->GetAttendeeCount()),
                      QPoint(manager ? 484 : 364, 20));
    ui->pushButtonAllAttendee->move(20, 10);
    ui->pushButtonNotMute->move(220, 10);
    ui->pushButtonApply->move(414, 10);
    if (manager) {
        if (auto* select = ui->WidgetAttendeeAndChat->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget")))
            select->setFixedSize(520, 50);
    } else {
        ui->toolbarWidget->UpdateAttendeeCount();
    }
    ShowPanelPopup(size);
}

void MeetingRoomDialog::ShowChatDocked(int)
{
    QWidget* panel = ui->WidgetAttendeeAndChat;
    SetPanelWindow(panel, false);
    ui->stackedWidgetAttendeeAndChat->setCurrentIndex(1);
    ui->showTitlewidget->setFixedHeight(0);
    ui->showTitlewidget->hide();
    QFrame* frame = ui->frameAttendeeAndChat;
    panel->setGeometry(0, ui->titleWidget->height(), frame->width(), frame->height() - ui->titleWidget->height());
    ui->pushButtonChat->setChecked(true);
    if (m_pChatWidget)
        m_pChatWidget->SetPanelStyle(false);
    frame->show();
    panel->show();
}

void MeetingRoomDialog::ShowChatPopup(int)
{
    const QSize size(520, 580);
    PreparePanelPopup(1, size, Tr("聊天"), QPoint(484, 18));
    if (auto* select = ui->WidgetAttendeeAndChat->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget")))
        select->hide();
    RefreshChatTargets();
    if (m_pChatWidget)
        m_pChatWidget->SetPanelStyle(true);
    ShowPanelPopup(size);
}

void MeetingRoomDialog::AttachPopupToShare(QWidget* popup)
{
    if (!popup)
        return;
    const ShareManager& share = ShareManager::GetInstance();
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    if (share.IsShareSameToDesktop()) {
        if (popup->windowFlags() & Qt::WindowStaysOnTopHint)
            return;
        popup->setParent(nullptr, onTop);
    } else if (share.IsShareWhiteboard()) {
        popup->setParent(nullptr, onTop);
    } else {
        popup->setParent(this, Qt::FramelessWindowHint | Qt::Tool);
    }
}

void MeetingRoomDialog::RestorePopupAfterShare(QWidget* popup)
{
    if (!popup)
        return;
    const ShareManager& share = ShareManager::GetInstance();
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    if (share.IsShareSameToDesktop() || share.IsShareWhiteboard()) {
        if (popup->windowFlags() != onTop)
            popup->setWindowFlags(onTop);
        popup->hide();
        popup->showNormal();
        popup->raise();
        return;
    }
    if (popup->windowFlags() & Qt::WindowStaysOnTopHint)
        popup->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
}

// ---- RTC connection loss --------------------------------------------------------

bool MeetingRoomDialog::ToastsLink::ShowsConnectionLoss()
{
    // A room on its way out tells nothing.
    return m_room.m_exit.Handle(RoomExitMachine::Event::RtcLost) == RoomExitMachine::Step::ShowLoss;
}

int MeetingRoomDialog::ToastsLink::ReconnectTimeoutSeconds() const
{
    return CGlobal::Instance().GetSignalSysCfgReconnectTimeout();
}

void MeetingRoomDialog::ToastsLink::ReconnectTimedOut()
{
    m_room.slot_RtcReconnectTimeout();
}

void MeetingRoomDialog::slot_RtcReconnectTimeout()
{
    // A meeting without sound or pictures is left with a reason, not kept.
    if (m_exit.IsExiting())
        return;
    SetExitMessage(Tr("RTC信令断开！"));
    on_ExitMeeting(EXIT_CODE_NETWORK);
}

// ---- window events ---------------------------------------------------------------------

bool MeetingRoomDialog::RoomRestoreAllowed(int shareStatus, bool needShowMainUi, bool otherShareBoard,
                                           bool dualScreen, bool shareCodeJoin)
{
    if (dualScreen)
        return !shareCodeJoin;
    if (shareStatus != ShareManager::NoShare && !needShowMainUi)
        return false;
    return !otherShareBoard;
}

void MeetingRoomDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (m_displayMoves)
        m_displayMoves->FollowRoomScreen();
    changeRecordBarWindowState();
    // The annotation layer over another's share follows the room.
    if (NoteBoardFollowsRoom())
        KeepNoteBoardPos();
}

void MeetingRoomDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A room that fills its screen leaves no column for the side window.
    if (m_window.IsFullScreen() || IsMaximizedState())
        emit QGlobalData::Instance()->sigReiseMeetingRoom(false);
    // The share video has its new place only once the layout has run.
    if (NoteBoardFollowsRoom())
        QTimer::singleShot(300, this, [this] {
            if (NoteBoardFollowsRoom())
                KeepNoteBoardPos();
        });
}

void MeetingRoomDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && NoteBoardFollowsRoom())
        KeepNoteBoardPos();
    if (event->type() != QEvent::WindowStateChange || isHidden())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized && !wasMinimized) {
        qInfo() << "[APP]msg=[minimize], bDulScreen:" << m_bDualScreen;
        return;
    }
    if (!wasMinimized || minimized)
        return;
    // The window manager restored the room: the board comes forward first,
    // and a restore the share does not allow is taken back.
    m_board.OnWhiteboardQueryOpen();
    const ShareManager& share = ShareManager::GetInstance();
    const bool allowed = RoomRestoreAllowed(
        share.GetShareStatus(), share.IsStatusNeedShowMainUI(), share.IsOtherShareBoard(), m_bDualScreen,
        EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE));
    qInfo() << "[APP]msg=[restore], allowed:" << allowed << ",bFullScreen:" << m_window.IsFullScreen();
    if (!allowed) {
        QTimer::singleShot(0, this, [this] { showMinimized(); });
        return;
    }
    if (m_window.IsFullScreen()) {
        const QRect desk = QGlobalData::Instance()->GetCurDesktopRect(this);
        setGeometry(desk.adjusted(-1, -1, 1, 1));
        raise();
    }
}

void MeetingRoomDialog::paintEvent(QPaintEvent* event)
{
    if (CGlobal::Instance().IsWin7()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QGlobalFunc::PaintShadowBorder(this, &painter, 8, 8, false, QColor(61, 69, 64, 255));
}

void MeetingRoomDialog::slotShowMeetingRoom()
{
    showNormal();
    activateWindow();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

// ---- the minimised window and devices -------------------------------------------------

void MeetingRoomDialog::RestoreTaskbarEntry()
{
    // No tool-window style to take off on Linux: showing brings the room back.
    show();
    setWindowState(Qt::WindowActive);
}

void MeetingRoomDialog::RestartLocalPreview()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || !me->IsOpenCamera())
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const bool report = me->GetIdentity() != 0;
    rtc.StopLocalPreviewEx(report);
    rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), report, true);
    me->SetHasCamera(rtc.HasCamera());
    me->SetOpenCamera(true);
}

QWidget* MeetingRoomDialog::GetTitleBar() const
{
    return ui->windowTitleWidget;
}

// ---- share watermark ----------------------------------------------------------------------

void MeetingRoomDialog::onChangeWaterMarker()
{
    qInfo() << "[APP]onChangeWaterMarker";
    QtVideoHelper::UpdateShareWatermark(CGlobal::Instance().GetShareWatermark());
    ArmWaterMarkerTimer();
}

void MeetingRoomDialog::ArmWaterMarkerTimer()
{
    CGlobal& g = CGlobal::Instance();
    // The screen module draws the watermark only on network type 2: elsewhere
    // there is no text to renew.
    if (g.IsOtherShare() && g.GetShareWatermark() && g.m_iNetType == 2) {
        const int wait = MsToNextWholeMinute(QTime::currentTime());
        m_timerWaterMarker.start(wait);
        qInfo() << "[APP]startChangeWaterMarker, millisecondsToWait:" << wait;
    } else {
        m_timerWaterMarker.stop();
    }
}

void MeetingRoomDialog::slotTimeoutDiscussMeeting()
{
    ++CGlobal::Instance().m_iDiscussSeconds;
}
