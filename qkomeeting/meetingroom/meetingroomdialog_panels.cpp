// The side panel: the attendee pages (all, not muted; requests) and the
// chat tab, docked at the right of the video area (the room widens by the
// panel) or floating over the room; the counts and titles refreshed once
// after a burst of changes; the search; the tool tip.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "applylistwidget.h"
#include "attendeemywidget.h"
#include "attendeewidget.h"
#include "chatwidget.h"
#include "meetingroomsidewnd.h"
#include "moremenuattendee.h"
#include "panelparticipants.h"
#include "devicemenus/popmenudevicelist.h"
#include "qglobaldata.h"
#include "roomsmallbuttons.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 3;
}

} // namespace

void MeetingRoomDialog::CreateChatPanel()
{
    auto* layout = new QVBoxLayout(ui->chatWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pChatWidget = new ChatWidget(ui->chatWidget);
    m_pChatWidget->setWindowFlags(Qt::Widget);
    layout->addWidget(m_pChatWidget);
    connect(m_pChatWidget, &ChatWidget::sendMessage_clicked, this, &MeetingRoomDialog::chatSendMessageClicked);
    connect(m_pChatWidget, &ChatWidget::sigSaveChat, this, &MeetingRoomDialog::chatSaveMessageLogClicked);
}

void MeetingRoomDialog::chatSendMessageClicked(QString from, QString msg)
{
    // The text itself is the participants' business, not the log's.
    qInfo() << "[APP]chatSendMessageClicked to:" << from << "length:" << msg.size();
}

void MeetingRoomDialog::chatSaveMessageLogClicked()
{
    qInfo() << "[APP]chatSaveMessageLogClicked";
    update();
}

void MeetingRoomDialog::RefreshChatTargets()
{
    if (m_pChatWidget)
        m_pChatWidget->UpdateCustomersList(panelparticipants::FromHub());
}

void MeetingRoomDialog::OnReceivedChatRecord(const RTCReceivedMessageRecord* record)
{
    if (!record || !m_pChatWidget)
        return;
    // The panel reads the record during the call; its holder frees it.
    QString message = record->qstrMessage;
    QString sender = record->qstrSender;
    QString receiver = record->qstrReceiver;
    m_pChatWidget->SetReceivedMessage(message, sender, receiver, record->bFlag);
}

void MeetingRoomDialog::CreateAttendeePanels()
{
    m_attendees->CreateLists();
    for (AttendeeWidget* list : m_attendees->Lists()) {
        connect(list, &AttendeeWidget::sigMuteAll, this, &MeetingRoomDialog::attendeeMuteAll);
        connect(list, &AttendeeWidget::sigCancelMuteAll, this, &MeetingRoomDialog::attendeeCancelMuteAll);
        connect(list, &AttendeeWidget::sigApplySpeech, this, &MeetingRoomDialog::attendeeApplySpeech);
        connect(list, &AttendeeWidget::sigShowMoreMenuAttendee, this, [this](QRect button, int height) {
            auto* menu = findChild<MoreMenuAttendee*>();
            if (!menu)
                menu = new MoreMenuAttendee(this);
            menu->setFixedHeight(height);
            menu->move(AttendeeWidget::MoreMenuPos(button, menu->size()));
            menu->show();
            menu->raise();
        });
    }
    connect(ui->pushButtonDrop, &QPushButton::clicked, this, &MeetingRoomDialog::on_pushButtonDrop_clicked);
    connect(ui->pushButtonCloseAttendeeAndChat, &QPushButton::clicked, this,
            &MeetingRoomDialog::on_pushButtonCloseAttendeeAndChat_clicked);
    connect(ui->pushButtonCancelSearch, &QPushButton::clicked, this,
            &MeetingRoomDialog::on_pushButtonCancelSearch_clicked);
}

void MeetingRoomDialog::on_pushButtonCloseAttendeeAndChat_clicked()
{
    onPushButtonCloseAttendeeClicked(false);
}

// Empties the search field, which searches again with no text.
void MeetingRoomDialog::on_pushButtonCancelSearch_clicked()
{
    ui->searchLineEdit->clear();
}

QWidget* MeetingRoomDialog::SidePanel() const { return ui->WidgetAttendeeAndChat; }

void MeetingRoomDialog::TestResizeRoomForShowAttendeeAndChat(bool bCheck, const std::function<void()>& fn,
                                                             bool bResize)
{
    qInfo() << "[APP]TestResizeRoomForShowAttendeeAndChat bCheck:" << bCheck
            << ",m_bExtendWidgetForAttendeeOrChat:" << m_bExtendWidgetForAttendeeOrChat;
    ToolBarWidget* bar = ui->toolbarWidget;
    if (!bResize) {
        m_bExtendWidgetForAttendeeOrChat = bCheck;
        if (!bCheck && bar)
            emit bar->sigAttendeeButtonCheck(false);
        if (fn)
            fn();
        return;
    }
    QRect next = geometry();
    bool changed = false;
    if (m_bExtendWidgetForAttendeeOrChat && !bCheck && !m_window.IsMaximized()) {
        setMinimumWidth(m_iMinRoomWidth);
        m_bExtendWidgetForAttendeeOrChat = false;
        next.setWidth(next.width() - kSidePanelWidth);
        changed = true;
    }
    if (!bCheck && bar)
        emit bar->sigAttendeeButtonCheck(false);
    if (m_emAttendeeStyle != 4 && m_iChatWidgetStyle != 4) {
        const bool sharing = ShareManager::GetInstance().GetShareStatus() != ShareManager::NoShare;
        if (m_window.IsMaximized() || m_window.IsFullScreen() || sharing) {
            setMinimumWidth(m_iMinRoomWidth);
        } else if (bCheck && !m_bExtendWidgetForAttendeeOrChat) {
            const QRect available = QGlobalData::Instance()->GetCurAvailableRect(this);
            next.setWidth(width() > available.width() ? available.width() : next.width() + kSidePanelWidth);
            m_bExtendWidgetForAttendeeOrChat = true;
            setMinimumWidth(m_iMinRoomWidth + kSidePanelWidth);
            changed = true;
        } else if (!bCheck && m_bExtendWidgetForAttendeeOrChat) {
            next.setWidth(next.width() - kSidePanelWidth);
            setMinimumWidth(m_iMinRoomWidth);
            m_bExtendWidgetForAttendeeOrChat = false;
            changed = true;
        }
    }
    if (!changed) {
        if (fn)
            fn();
        return;
    }
    // The left edge stays; the room grows or shrinks on the right while the
    // video keeps its width, so only the panel's column appears or goes.
    const int videoWidth = PinVideoFrameWidth();
    setGeometry(next);
    if (fn)
        fn();
    ReleaseVideoFrameWidth(videoWidth);
}

int MeetingRoomDialog::PinVideoFrameWidth()
{
    QFrame* frame = ui->MeetingRoomDialogFrame;
    const int width = frame->width();
    frame->setFixedWidth(width);
    return width;
}

void MeetingRoomDialog::ReleaseVideoFrameWidth(int width)
{
    QFrame* frame = ui->MeetingRoomDialogFrame;
    frame->setMinimumWidth(m_iMinRoomWidth - 30);
    frame->setMaximumWidth(65536);
    frame->resize(width, frame->height());
}

void MeetingRoomDialog::ShowSidePanelTab(int tab, bool open)
{
    ToolBarWidget* bar = ui->toolbarWidget;
    QWidget* panel = ui->WidgetAttendeeAndChat;
    const bool chat = tab == 1;
    const int style = chat ? m_iChatWidgetStyle : m_emAttendeeStyle;
    const int other = chat ? m_emAttendeeStyle : m_iChatWidgetStyle;
    emit QGlobalData::Instance()->sigWBDialogShow(panel, open);
    // A floating tab is only brought to the front; its own buttons close it.
    if (style == 4 && panel->isVisible()) {
        RestorePopupAfterShare(panel);
        if (m_pChatWidget)
            m_pChatWidget->SetAttendeePanel(panel);
        panel->showNormal();
        panel->raise();
        return;
    }
    // Closing a tab that is not open must not narrow the room under the
    // other tab, which is still docked.
    if (!open && style == 0 && other != 0)
        return;
    const int request = chat ? (open ? 2 : 5) : (open ? 1 : 4);
    // The tab buttons are exclusive, which refuses unchecking the last one.
    for (QPushButton* b : {ui->pushButtonAttendee, ui->pushButtonChat}) {
        b->setAutoExclusive(false);
        b->setChecked(open && (b == ui->pushButtonChat) == chat);
        b->setAutoExclusive(true);
    }
    if (bar) {
        bar->SetAttendeeChecked(open && !chat);
        bar->SetChatChecked(open && chat);
    }
    hideToolTip();
    // Where the panel goes is the window order's decision.
    auto place = [this, chat, request](bool popup) {
        orderFloatWindow(2, 0, request, popup);
        if (!chat) {
            MoveAttendeeTabLine(ui->stackedWidgetAllAttendee->currentIndex());
            on_searchLineEdit_returnPressed();
        }
        if (ui->toolbarWidget)
            ui->toolbarWidget->showInvateTip(false);
        QPushButton* tabButton = chat ? ui->pushButtonChat : ui->pushButtonAttendee;
        ui->pushButtonDrop->move(tabButton->geometry().right() + 1 - ui->pushButtonDrop->width(),
                                 ui->pushButtonDrop->y());
    };
    // Over another participant's whiteboard the panel floats.
    if (CGlobal::Instance().IsOtherShareBoard()) {
        if (!chat)
            qInfo() << "[APP]iReqWindow1:" << request << ",bPopup:" << true;
        place(true);
        return;
    }
    const int videoWidth = PinVideoFrameWidth();
    // The caption side window takes the panel's room; the room keeps its width.
    const bool sideShown = SideWnd() && SideWnd()->isVisible();
    emit QGlobalData::Instance()->sigReiseMeetingRoom(true);
    TestResizeRoomForShowAttendeeAndChat(
        open,
        [chat, request, place] {
            if (!chat)
                qInfo() << "[APP]iReqWindow0:" << request;
            place(false);
        },
        !sideShown);
    ReleaseVideoFrameWidth(videoWidth);
    if (!open)
        ui->frameAttendeeAndChat->hide();
}

// The docked strip's tab buttons open their tab as the tool bar does, so
// the styles, the bar's checks and the room's width stay in step.
void MeetingRoomDialog::slotAttendeeAndChatTabBtnClick(int tab)
{
    if (tab != 0 && tab != 1)
        return;
    const int style = tab == 1 ? m_iChatWidgetStyle : m_emAttendeeStyle;
    if (style != 0 && ui->stackedWidgetAttendeeAndChat->currentIndex() == tab)
        return;
    if (tab == 1)
        slotToolbarChatClicked(true);
    else
        slotToolbarAttendeeclicked(true);
    QPushButton* button = tab == 1 ? ui->pushButtonChat : ui->pushButtonAttendee;
    ui->pushButtonDrop->move(button->geometry().right() + 1 - ui->pushButtonDrop->width(), ui->pushButtonDrop->y());
}

void MeetingRoomDialog::slotToolbarAttendeeclicked(bool checked)
{
    ShowSidePanelTab(0, checked);
}

void MeetingRoomDialog::slotToolbarChatClicked(bool checked)
{
    ShowSidePanelTab(1, checked);
}

void MeetingRoomDialog::on_pushButtonDrop_clicked()
{
    m_dropMenu->Toggle(QCursor::pos());
}

void MeetingRoomDialog::onPushButtonPopupClicked(bool)
{
    qInfo() << "[APP]onPushButtonPopupClicked";
    m_dropMenu->Hide();
    hideToolTip();
    if (ui->stackedWidgetAttendeeAndChat->currentIndex() == 1) {
        orderFloatWindow(2, 0, 2, true);
    } else {
        orderFloatWindow(2, 0, 1, true);
        MoveAttendeeTabLine(ui->stackedWidgetAllAttendee->currentIndex());
        on_searchLineEdit_returnPressed();
    }
    // The docked column is gone: a widened room narrows back.
    TestResizeRoomForShowAttendeeAndChat(false, {}, true);
}

void MeetingRoomDialog::onPushButtonCloseAttendeeClicked(bool)
{
    qInfo() << "onPushButtonCloseAttendeeClicked";
    m_dropMenu->Hide();
    hideToolTip();
    // The style is dropped first, so a floating tab closes too (the tool
    // bar only raises it).
    if (ui->stackedWidgetAttendeeAndChat->currentIndex() == 1) {
        m_iChatWidgetStyle = 0;
        slotToolbarChatClicked(false);
    } else {
        m_emAttendeeStyle = 0;
        slotToolbarAttendeeclicked(false);
    }
}

void MeetingRoomDialog::hideToolTip()
{
    // Closes the tool bar's more panel and the list frame's drop-down; the
    // blue tip stays as it is.
    ToolBarMoreWidget* more = m_pToolBarMoreWidget;
    if (more && more->isVisible()) {
        more->hide();
        if (ui->toolbarWidget)
            ui->toolbarWidget->UncheckMore();
    }
    if (ui->widgetAttendee)
        ui->widgetAttendee->HidePopup();
}

void MeetingRoomDialog::slotHideAllPopMenus()
{
    hideToolTip();
    m_devices->HideAll();
}

void MeetingRoomDialog::floatAttendee()
{
    orderFloatWindow(2, 0, 1, true);
    // A docked list that floats leaves no empty column behind.
    TestResizeRoomForShowAttendeeAndChat(false, {}, true);
}

void MeetingRoomDialog::hideAttendee()
{
    orderFloatWindow(2, 0, 4, false);
    TestResizeRoomForShowAttendeeAndChat(false, {}, true);
}

void MeetingRoomDialog::slotToolBarMoreClicked()
{
    qInfo() << "slotToolBarMoreClicked";
    ToolBarWidget* bar = ui->toolbarWidget;
    if (!bar)
        return;
    ToolBarMoreWidget* more = m_pToolBarMoreWidget;
    if (!more) {
        more = new ToolBarMoreWidget(LocalRole(), this);
        m_pToolBarMoreWidget = more;
        ConnectMoreSettings(more);
    }
    more->showNormal();
    more->raise();
    more->move(ToolBarMoreWidget::PositionOverToolBar(bar->mapToGlobal(QPoint(0, 0)), bar->GetMoreMenuPos(),
                                                      more->size(), CGlobal::Instance().IsWin7()));
}

void MeetingRoomDialog::slotMinimizeClicked()
{
    // The title bar minimised the room already.
    qInfo() << "[APP]slotMinimizeClicked isMinimized:" << isMinimized();
}

// ---- what the attendee panel asks of the room --------------------------------------------

int MeetingRoomDialog::AttendeePanelLink::LocalRole() const
{
    return ::LocalRole();
}

bool MeetingRoomDialog::AttendeePanelLink::PanelFloating() const
{
    return m_room.m_emAttendeeStyle == 4;
}

void MeetingRoomDialog::AttendeePanelLink::SearchRequests(const QString& text)
{
    m_room.m_requests->Search(text);
}

void MeetingRoomDialog::AttendeePanelLink::RefreshRequests()
{
    m_room.m_requests->Refresh();
}

void MeetingRoomDialog::AttendeePanelLink::ListsRefreshed()
{
    m_room.RefreshChatTargets();
    if (m_room.ui->toolbarWidget)
        m_room.ui->toolbarWidget->UpdateAttendeeCount();
    m_room.UpdateMeetingLockIcon();
}

void MeetingRoomDialog::AttendeePanelLink::UpdateLockIcons()
{
    m_room.UpdateMeetingLockIcon();
}

// ---- what the drop menu asks of the room ----

void MeetingRoomDialog::PanelDropMenuLink::PopOutPanel()
{
    m_room.onPushButtonPopupClicked(true);
}

void MeetingRoomDialog::PanelDropMenuLink::ClosePanel()
{
    m_room.onPushButtonCloseAttendeeClicked(true);
}
