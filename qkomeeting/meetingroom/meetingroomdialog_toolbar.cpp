// The room's tool bar and title bar hook-up: the bar's buttons reach the
// room's slots, the device pop-ups open over their buttons and close a
// moment after they ask to, and the title bar's window buttons change the
// room's window state.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "devicemenus/popmenudevicelist.h"
#include "meetingroomsharemanager.h"

#include <QDebug>
#include <QTimer>

void MeetingRoomDialog::CreateDevicePopMenus()
{
    m_pPopMenuMicList = new PopMenuMicList(this);
    m_pPopMenuSpeakList = new PopMenuSpeakList(this);
    m_pPopMenuCameraList = new PopMenuCameraList(this);
    for (PopMenuDeviceList* menu : DevicePopMenus()) {
        menu->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        menu->hide();
    }
}

std::array<PopMenuDeviceList*, 3> MeetingRoomDialog::DevicePopMenus() const
{
    return {m_pPopMenuMicList, m_pPopMenuSpeakList, m_pPopMenuCameraList};
}

void MeetingRoomDialog::RefreshToolPopMenu(PopMenuDeviceList* menu)
{
    if (menu == m_pPopMenuMicList)
        m_pPopMenuMicList->RefreshDeviceList();
    else if (menu == m_pPopMenuSpeakList)
        m_pPopMenuSpeakList->RefreshDeviceList();
    else if (menu == m_pPopMenuCameraList)
        m_pPopMenuCameraList->RefreshDeviceList();
}

void MeetingRoomDialog::ShowToolPopMenu(PopMenuDeviceList* menu, int ixPos, bool show)
{
    if (!menu)
        return;
    if (!show) {
        menu->hide();
        return;
    }
    RefreshToolPopMenu(menu);
    menu->showNormal();
    menu->raise();
    menu->setFocus();
    menu->setGeometry(GetToolPopupRect(ixPos, menu->width(), menu->height()));
}

void MeetingRoomDialog::CloseToolPopMenuLater(PopMenuDeviceList* menu)
{
    QTimer::singleShot(m_iPopMenuCloseDelayMs, this, [this, menu] {
        if (!ui)
            return;
        menu->hide();
        if (menu == m_pPopMenuMicList)
            ui->toolbarWidget->ResetMicArrow();
        else if (menu == m_pPopMenuSpeakList)
            ui->toolbarWidget->ResetSpeakerArrow();
        else if (menu == m_pPopMenuCameraList)
            ui->toolbarWidget->ResetCameraArrow();
    });
}

void MeetingRoomDialog::InitToolBarSlotMap()
{
    ToolBarWidget* bar = ui->toolbarWidget;
    connect(bar, &ToolBarWidget::sigMoreMenuClicked, this, &MeetingRoomDialog::slotToolBarMoreClicked);
    connect(bar, &ToolBarWidget::sigInviteClicked, this, &MeetingRoomDialog::slotToolbarInviteClicked);
    connect(bar, &ToolBarWidget::sigAttendeeBtnClicked, this, &MeetingRoomDialog::slotToolbarAttendeeclicked);
    connect(bar, &ToolBarWidget::sigChatClicked, this, &MeetingRoomDialog::slotToolbarChatClicked);
    connect(bar, &ToolBarWidget::sigExitMeetingClicked, this, &MeetingRoomDialog::slotToolbarMeetingClose);
    connect(bar, &ToolBarWidget::sigSpeakerClicked, this, &MeetingRoomDialog::slotToolbarClickSpeakerBtn);
    connect(bar, &ToolBarWidget::sigGrouDiscussClicked, this, &MeetingRoomDialog::onMoreGroupDiscussion);
    connect(bar, &ToolBarWidget::sigToolSpeakerMoreClicked, this,
            [this](int ixPos, bool show) { ShowToolPopMenu(m_pPopMenuSpeakList, ixPos, show); });
    // The bar's microphone button always goes through the host's rules.
    connect(bar, &ToolBarWidget::sigToolbarMicClicked, this, [this](bool open) { slotToolbarClickMic(open, true); });
    connect(bar, &ToolBarWidget::sigToolMicMoreClicked, this,
            [this](int ixPos, bool show) { ShowToolPopMenu(m_pPopMenuMicList, ixPos, show); });
    connect(bar, &ToolBarWidget::cameraClicked, this, &MeetingRoomDialog::on_ClickCamera);
    connect(bar, &ToolBarWidget::sigToolCameraMoreClicked, this,
            [this](int ixPos, bool show) { ShowToolPopMenu(m_pPopMenuCameraList, ixPos, show); });
    for (PopMenuDeviceList* menu : DevicePopMenus())
        connect(menu, &PopMenuDeviceList::sigCloseDialog, this, [this, menu] { CloseToolPopMenuLater(menu); });
    connect(bar, &ToolBarWidget::sigToolbarClickShareScreen, this,
            &MeetingRoomDialog::share_slotToolbarClickShareScreen);
    connect(bar, &ToolBarWidget::showToolTip, this, &MeetingRoomDialog::showToolTip);
    connect(bar, &ToolBarWidget::hideToolTip, this, &MeetingRoomDialog::hideToolTip);
    connect(bar, &ToolBarWidget::hideAllPopMenus, this, &MeetingRoomDialog::slotHideAllPopMenus);
    connect(bar, &ToolBarWidget::sigDoubleScreenModeClicked, this, &MeetingRoomDialog::slotDoubleScreenModeClicked);
}

void MeetingRoomDialog::InitTitleBarSlotMap()
{
    WindowTitleWidget* title = ui->windowTitleWidget;
    connect(title, &WindowTitleWidget::sigMeetingClose, this, &MeetingRoomDialog::slotToolbarMeetingClose);
    connect(title, &WindowTitleWidget::sigMeetingRoomMaximize, this, &MeetingRoomDialog::slotShowMaximized);
    connect(title, &WindowTitleWidget::sigMeetingRoomMinimize, this, &MeetingRoomDialog::showMinimized);
    connect(title, &WindowTitleWidget::sigMeetingRoomMinimize, this, &MeetingRoomDialog::slotMinimizeClicked);
    connect(title, &WindowTitleWidget::sigMeetingRoomNormal, this, &MeetingRoomDialog::slotShowNormal);
    connect(title, &WindowTitleWidget::sigMeetingRoomFullScreen, this,
            &MeetingRoomDialog::on_pushButtonFullScreen_clicked);
    connect(title, &WindowTitleWidget::sigBtnQosMonitorClicked, this, &MeetingRoomDialog::onClickBtnQosMonitor);
    // The process-wide share record asks for the board; this room starts it.
    connect(MeetingRoomShareManager::Instance(), &MeetingRoomShareManager::sigShowWinWB, &m_board,
            &RoomBoardBridge::StartupWhiteBoard);
}
