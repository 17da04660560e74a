// The side panel: the attendee pages (all, not muted; requests) and the
// chat tab, docked at the right of the video area (the room widens by the
// panel) or floating over the room; the counts and titles refreshed once
// after a burst of changes; the search; the tool tip.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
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

void MeetingRoomDialog::chatSendMessageClicked(QString from, QString msg)
{
    m_peopleArea->Chat()->OnSendClicked(from, msg);
}

void MeetingRoomDialog::chatSaveMessageLogClicked()
{
    m_peopleArea->Chat()->OnSaveClicked();
}

void MeetingRoomDialog::AddChatMessage(const QString& message, const QString& senderName, const QString& receiver,
                                       int kind, bool own)
{
    if (RoomChatPanel* chat = m_peopleArea->Chat())
        chat->AddMessage(message, senderName, receiver, kind, own);
}

// Empties the search field, which searches again with no text.
void MeetingRoomDialog::on_pushButtonCancelSearch_clicked()
{
    ui->searchLineEdit->clear();
}

void MeetingRoomDialog::on_pushButtonDrop_clicked()
{
    m_peopleArea->SidePanels().ToggleDropMenu(QCursor::pos());
}

AttendeeWidget* MeetingRoomDialog::GetAttendeeWidget() const { return m_peopleArea->Attendees().AllList(); }
void MeetingRoomDialog::TestResizeRoomForShowAttendeeAndChat(bool bCheck, const std::function<void()>& fn,
                                                             bool bResize)
{
    m_peopleArea->SidePanels().ResizeRoom(bCheck, fn, bResize);
}
void MeetingRoomDialog::RestartFreshAttendeeTimer(int ms) { m_peopleArea->Attendees().RestartRefresh(ms); }
void MeetingRoomDialog::slotToolbarAttendeeclicked(bool checked) { m_peopleArea->SidePanels().ShowTab(0, checked); }
void MeetingRoomDialog::slotToolbarChatClicked(bool checked) { m_peopleArea->SidePanels().ShowTab(1, checked); }
void MeetingRoomDialog::onPushButtonPopupClicked(bool) { m_peopleArea->SidePanels().PopOutCurrent(); }
void MeetingRoomDialog::onPushButtonCloseAttendeeClicked(bool) { m_peopleArea->SidePanels().CloseCurrent(); }
void MeetingRoomDialog::on_pushButtonCloseAttendeeAndChat_clicked() { m_peopleArea->SidePanels().CloseCurrent(); }
void MeetingRoomDialog::on_searchLineEdit_textChanged(const QString& text)
{
    m_peopleArea->Attendees().OnSearchTextChanged(text);
}
void MeetingRoomDialog::on_searchLineEdit_returnPressed() { m_peopleArea->Attendees().SearchAgain(); }
void MeetingRoomDialog::slot_FreshAttendeeTimer() { m_peopleArea->Attendees().Refresh(); }
void MeetingRoomDialog::hideAttendee() { m_peopleArea->SidePanels().HideAttendee(); }
void MeetingRoomDialog::floatAttendee() { m_peopleArea->SidePanels().FloatAttendee(); }
void MeetingRoomDialog::slotAttendeeAndChatTabBtnClick(int index) { m_peopleArea->SidePanels().OnTabButton(index); }
void MeetingRoomDialog::slotAttendeeListPageBtnClick(int page) { m_peopleArea->Attendees().ShowPage(page); }
void MeetingRoomDialog::orderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup)
{
    m_peopleArea->SidePanels().Order(orderMode, switchMode, requestWindows, isPopup);
}
void MeetingRoomDialog::showAttendeeChat(const QSize& size) { m_peopleArea->SidePanels().LayOut(size); }
void MeetingRoomDialog::showAttendeeStylePopup(int) { m_peopleArea->SidePanels().ShowAttendeeFloating(); }
void MeetingRoomDialog::ShowAttendeeDocked(int) { m_peopleArea->SidePanels().ShowAttendeeDocked(); }
void MeetingRoomDialog::ShowChatDocked(int) { m_peopleArea->SidePanels().ShowChatDocked(); }
void MeetingRoomDialog::ShowChatPopup(int) { m_peopleArea->SidePanels().ShowChatFloating(); }
void MeetingRoomDialog::UpdateAttendeeTabCounts() { m_peopleArea->Attendees().UpdateTabCounts(); }
void MeetingRoomDialog::hideChat() { m_peopleArea->SidePanels().Order(2, 0, 5, false); }
void MeetingRoomDialog::floatChat() { m_peopleArea->SidePanels().Order(2, 0, 2, true); }
void MeetingRoomDialog::UpdateMeetingLockIcon() { m_peopleArea->SidePanels().UpdateLockIcons(); }
void MeetingRoomDialog::MoveAttendeeTabLine(int page) { m_peopleArea->Attendees().MoveTabLine(page); }
// Builds the long link and asks for its short form (2152) (roominvite.cpp).
void MeetingRoomDialog::GetShortInviteUrl() { m_peopleArea->Invite().BuildLinks(); }

void MeetingRoomDialog::hideToolTip()
{
    // Closes the tool bar's more panel and the list frame's drop-down; the
    // blue tip stays as it is.
    m_frame->MoreMenus().HidePanelOf(ui->toolbarWidget);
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
    m_frame->MoreMenus().ShowPanelOverToolBar(ui->toolbarWidget, LocalRole());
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
    return m_room.m_peopleArea->SidePanels().AttendeeStyle() == RoomSidePanels::kFloating;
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
    m_room.m_peopleArea->RefreshChatTargets();
    m_room.m_toolBar->Panels().UpdateAttendeeCount();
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
    return m_room.m_captions->Panel();
}

bool MeetingRoomDialog::SidePanelsLink::SideWndShown() const
{
    return m_room.m_captions->SideWnd() && m_room.m_captions->SideWnd()->isVisible();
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
    m_room.m_toolBar->Panels().SetPanelChecks(attendee, chat);
}

void MeetingRoomDialog::SidePanelsLink::ToolBarAttendeeUnchecked()
{
    m_room.m_toolBar->Panels().AttendeeUnchecked();
}

void MeetingRoomDialog::SidePanelsLink::HideInviteTip()
{
    m_room.m_toolBar->Tips().PlaceInviteTip();
}

void MeetingRoomDialog::SidePanelsLink::UpdateToolBarAttendeeCount()
{
    m_room.m_toolBar->Panels().UpdateAttendeeCount();
}

void MeetingRoomDialog::SidePanelsLink::AttendeePageShown(int page)
{
    m_room.m_peopleArea->Attendees().MoveTabLine(page);
    m_room.m_peopleArea->Attendees().SearchAgain();
}

void MeetingRoomDialog::SidePanelsLink::ChatPlaced(bool floating)
{
    if (ChatWidget* chat = m_room.m_peopleArea->ChatView())
        chat->SetPanelStyle(floating);
}

void MeetingRoomDialog::SidePanelsLink::ChatFollowsPanel(QWidget* panel)
{
    if (ChatWidget* chat = m_room.m_peopleArea->ChatView())
        chat->SetAttendeePanel(panel);
}
