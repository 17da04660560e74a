// The room's tool bar and title bar hook-up: the bar's buttons reach the
// room's slots and its device arrows the device pop-ups, and the title
// bar's window buttons change the room's window state.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomsharemanager.h"

#include <QDebug>

namespace {
// The tool bar's device numbering: 0 microphone, 1 speaker, 2 camera.
int DeviceIndex(PopMenuDeviceList::Kind kind)
{
    if (kind == PopMenuDeviceList::Mic)
        return 0;
    return kind == PopMenuDeviceList::Speaker ? 1 : 2;
}
} // namespace

// The tool bar's buttons to the room's slots, the device pop-ups with
// them; made once by the constructor.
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
            [this](int ixPos, bool show) { m_media->Devices().ShowFromToolBar(PopMenuDeviceList::Speaker, ixPos, show); });
    // The bar's microphone button always goes through the host's rules.
    connect(bar, &ToolBarWidget::sigToolbarMicClicked, this, [this](bool open) { slotToolbarClickMic(open, true); });
    connect(bar, &ToolBarWidget::sigToolMicMoreClicked, this,
            [this](int ixPos, bool show) { m_media->Devices().ShowFromToolBar(PopMenuDeviceList::Mic, ixPos, show); });
    connect(bar, &ToolBarWidget::cameraClicked, this, &MeetingRoomDialog::on_ClickCamera);
    connect(bar, &ToolBarWidget::sigToolCameraMoreClicked, this,
            [this](int ixPos, bool show) { m_media->Devices().ShowFromToolBar(PopMenuDeviceList::Camera, ixPos, show); });
    connect(bar, &ToolBarWidget::sigToolbarClickShareScreen, this,
            &MeetingRoomDialog::share_slotToolbarClickShareScreen);
    connect(bar, &ToolBarWidget::showToolTip, this, &MeetingRoomDialog::showToolTip);
    connect(bar, &ToolBarWidget::hideToolTip, this, &MeetingRoomDialog::hideToolTip);
    connect(bar, &ToolBarWidget::hideAllPopMenus, this, &MeetingRoomDialog::slotHideAllPopMenus);
    connect(bar, &ToolBarWidget::sigDoubleScreenModeClicked, this, &MeetingRoomDialog::slotDoubleScreenModeClicked);
}

// The title bar's window buttons and the share record's board request.
void MeetingRoomDialog::InitTitleBarSlotMap()
{
    WindowTitleWidget* title = ui->windowTitleWidget;
    connect(title, &WindowTitleWidget::sigMeetingClose, this, &MeetingRoomDialog::slotToolbarMeetingClose);
    connect(title, &WindowTitleWidget::sigMeetingRoomMaximize, this, &MeetingRoomDialog::slotShowMaximized);
    connect(title, &WindowTitleWidget::sigMeetingRoomMinimize, this, &MeetingRoomDialog::showMinimized);
    connect(title, &WindowTitleWidget::sigMeetingRoomMinimize, this, &MeetingRoomDialog::slotMinimizeClicked);
    // Received by the room, so its end stops them with its other title bar signals.
    connect(title, &WindowTitleWidget::sigMeetingRoomNormal, this, &MeetingRoomDialog::slotShowNormal);
    connect(title, &WindowTitleWidget::sigMeetingRoomFullScreen, this,
            &MeetingRoomDialog::on_pushButtonFullScreen_clicked);
    connect(title, &WindowTitleWidget::sigBtnQosMonitorClicked, this, &MeetingRoomDialog::onClickBtnQosMonitor);
    // The process-wide share record asks for the board; this room starts it.
    connect(MeetingRoomShareManager::Instance(), &MeetingRoomShareManager::sigShowWinWB, this,
            &MeetingRoomDialog::StartupWhiteBoard);
}

QRect MeetingRoomDialog::DevicesLink::ToolPopupRect(int ixPos, int width, int height) const
{
    return m_room.GetToolPopupRect(ixPos, width, height);
}

void MeetingRoomDialog::DevicesLink::ResetToolBarArrow(Kind kind)
{
    if (!m_room.ui)
        return;
    m_room.m_toolBar->Devices().ResetDeviceArrow(DeviceIndex(kind));
}

void MeetingRoomDialog::DevicesLink::SetDevicePresent(Kind kind, bool present)
{
    if (!m_room.ui)
        return;
    m_room.m_toolBar->Devices().SetDevicePresent(DeviceIndex(kind), present);
}

void MeetingRoomDialog::DevicesLink::Tip(const QString& text)
{
    m_room.m_announce->Tip(text);
}

void MeetingRoomDialog::DevicesLink::OpenSettings(Kind kind)
{
    if (kind == PopMenuDeviceList::Camera)
        m_room.onMoreVideoSetting();
    else
        m_room.onMoreAudioSetting();
}

bool MeetingRoomDialog::DevicesLink::SettingsChangedDevice(Kind kind) const
{
    return m_room.m_media->Settings().AudioPageChangedDevice(kind == PopMenuDeviceList::Mic);
}

void MeetingRoomDialog::DevicesLink::SpeakersChanged()
{
    m_room.m_media->Settings().RefreshMeetingConfig();
}

void MeetingRoomDialog::DevicesLink::SetLocalCamera(bool open)
{
    m_room.on_ClickCamera(open, false);
}

void MeetingRoomDialog::DevicesLink::EndOwnShare(const QString& tip)
{
    m_room.share_slotCloseShare(false);
    m_room.m_announce->Tip(tip);
}
