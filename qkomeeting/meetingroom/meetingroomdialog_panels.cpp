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
#include "captionrightwgt.h"
#include "contactwgt.h"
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

// Empties the search field, which searches again with no text.
void MeetingRoomDialog::on_pushButtonCancelSearch_clicked()
{
    ui->searchLineEdit->clear();
}

QWidget* MeetingRoomDialog::SidePanel() const { return ui->WidgetAttendeeAndChat; }

void MeetingRoomDialog::on_pushButtonDrop_clicked()
{
    m_sidePanels->ToggleDropMenu(QCursor::pos());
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
    m_media->Devices().HideAll();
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
    return m_room.m_sidePanels->AttendeeStyle() == RoomSidePanels::kFloating;
}

void MeetingRoomDialog::AttendeePanelLink::SearchRequests(const QString& text)
{
    m_room.m_asks->Requests().Search(text);
}

void MeetingRoomDialog::AttendeePanelLink::RefreshRequests()
{
    m_room.m_asks->Requests().Refresh();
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

// ---- what the side panel asks of the room ----

bool MeetingRoomDialog::SidePanelsLink::ShareRunning() const
{
    return !ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare);
}

bool MeetingRoomDialog::SidePanelsLink::OtherShareBoard() const
{
    return CGlobal::Instance().IsOtherShareBoard();
}

QRect MeetingRoomDialog::SidePanelsLink::AvailableRect() const
{
    return QGlobalData::Instance()->GetCurAvailableRect(&m_room);
}

QRect MeetingRoomDialog::SidePanelsLink::DesktopRect() const
{
    return QGlobalData::Instance()->GetCurDesktopRect(&m_room);
}

int MeetingRoomDialog::SidePanelsLink::LocalRole() const
{
    return ::LocalRole();
}

bool MeetingRoomDialog::SidePanelsLink::ChatAppMeeting() const
{
    return CGlobal::m_startType != 0;
}

int MeetingRoomDialog::SidePanelsLink::AttendeeCount() const
{
    return QGlobalData::Instance()->GetAttendeeCount();
}

bool MeetingRoomDialog::SidePanelsLink::MeetingLocked() const
{
    return QGlobalData::Instance()->m_bMeetingLock;
}

QWidget* MeetingRoomDialog::SidePanelsLink::CaptionPanel() const
{
    return m_room.CaptionPanel();
}

bool MeetingRoomDialog::SidePanelsLink::SideWndShown() const
{
    return m_room.SideWnd() && m_room.SideWnd()->isVisible();
}

void MeetingRoomDialog::SidePanelsLink::TabChanging(QWidget* panel, bool open)
{
    emit QGlobalData::Instance()->sigWBDialogShow(panel, open);
}

void MeetingRoomDialog::SidePanelsLink::RoomWidening()
{
    emit QGlobalData::Instance()->sigReiseMeetingRoom(true);
}

void MeetingRoomDialog::SidePanelsLink::SetToolBarChecks(bool attendee, bool chat)
{
    if (ToolBarWidget* bar = m_room.ui->toolbarWidget) {
        bar->SetAttendeeChecked(attendee);
        bar->SetChatChecked(chat);
    }
}

void MeetingRoomDialog::SidePanelsLink::ToolBarAttendeeUnchecked()
{
    if (ToolBarWidget* bar = m_room.ui->toolbarWidget)
        emit bar->sigAttendeeButtonCheck(false);
}

void MeetingRoomDialog::SidePanelsLink::HideInviteTip()
{
    if (ToolBarWidget* bar = m_room.ui->toolbarWidget)
        bar->showInvateTip(false);
}

void MeetingRoomDialog::SidePanelsLink::UpdateToolBarAttendeeCount()
{
    if (ToolBarWidget* bar = m_room.ui->toolbarWidget)
        bar->UpdateAttendeeCount();
}

void MeetingRoomDialog::SidePanelsLink::AttendeePageShown(int page)
{
    m_room.m_attendees->MoveTabLine(page);
    m_room.m_attendees->SearchAgain();
}

void MeetingRoomDialog::SidePanelsLink::ChatPlaced(bool floating)
{
    if (m_room.m_pChatWidget)
        m_room.m_pChatWidget->SetPanelStyle(floating);
}

void MeetingRoomDialog::SidePanelsLink::ChatFollowsPanel(QWidget* panel)
{
    if (m_room.m_pChatWidget)
        m_room.m_pChatWidget->SetAttendeePanel(panel);
}
