// The more panel's entries, and what the settings windows ask of the room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "qglobaldata.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>

#include <QDebug>

namespace {

int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

} // namespace

void MeetingRoomDialog::SettingsLink::AttachToShare(QWidget* window)
{
    m_room.AttachPopupToShare(window);
}

int MeetingRoomDialog::SettingsLink::LocalRole() const
{
    return ::LocalRole();
}

bool MeetingRoomDialog::SettingsLink::IsUserLogon() const
{
    return CKoAccountHelper::GetInstance().IsUserLogon();
}

void MeetingRoomDialog::ConnectMoreSettings(ToolBarMoreWidget* panel)
{
    connect(panel, &ToolBarMoreWidget::sigMoreAudioSetting, this, &MeetingRoomDialog::onMoreAudioSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreGroupDiscussion, this, &MeetingRoomDialog::onMoreGroupDiscussion);
    connect(panel, &ToolBarMoreWidget::sigMoreCheckIn, this, [this](bool started) {
        qInfo() << "[APP]sigMoreCheckIn bStartCheckIn:" << started;
        m_checkIn->ShowCheckInWindow();
    });
    connect(panel, &ToolBarMoreWidget::sigMoreSubtitleSettings, this, &MeetingRoomDialog::onMoreSubtitleSettings);
    connect(panel, &ToolBarMoreWidget::sigMoreBasicMeetingSetting, this, &MeetingRoomDialog::onMoreBasicMeetingSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreVideoSetting, this, &MeetingRoomDialog::onMoreVideoSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreRecordClicked, this, &MeetingRoomDialog::onMoreRecordInMeeting);
    connect(panel, &ToolBarMoreWidget::sigHideToolbarMoreMenu, ui->toolbarWidget, &ToolBarWidget::UncheckMore);
}
