// Room methods of the settings windows: the audio settings, the caption
// settings and the settings page, made once per room and hidden; the more
// panel's entries open them, and the meeting option broadcasts refresh the
// page's rows.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QDebug>

namespace {

int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

void ShowCentred(QWidget* dlg)
{
    dlg->showNormal();
    dlg->raise();
    QGlobalFunc::MoveToAppCenter(dlg);
}

} // namespace

void MeetingRoomDialog::InitSettingsDialogs()
{
    if (m_pAudioSettingDlg)
        return;
    m_pAudioSettingDlg = new MeetingMoreSettingsAudioSettingDlg(this);
    m_pAudioSettingDlg->hide();
    m_pSubtitleSettingDlg = new MeetingMoreSettingsSubtitleSettingDlg(this);
    m_pSubtitleSettingDlg->hide();
    m_pBasicSettingDlg = new MeetingMoreSettingsBasicSettingDlg(LocalRole(), this);
    m_pBasicSettingDlg->hide();
}

// Both windows are opened above a shared desktop or board, so they do not
// vanish with the room behind the share.
void MeetingRoomDialog::onMoreAudioSetting()
{
    InitSettingsDialogs();
    AttachPopupToShare(m_pAudioSettingDlg);
    ShowCentred(m_pAudioSettingDlg);
}

void MeetingRoomDialog::onMoreSubtitleSettings()
{
    if (!CKoAccountHelper::GetInstance().IsUserLogon()) {
        qDebug() << "[APP]caption settings are for a logged-on user";
        return;
    }
    InitSettingsDialogs();
    ShowCentred(m_pSubtitleSettingDlg);
}

void MeetingRoomDialog::onMoreBasicMeetingSetting()
{
    InitSettingsDialogs();
    m_pBasicSettingDlg->UpdateHostOnlyItems(LocalRole());
    AttachPopupToShare(m_pBasicSettingDlg);
    m_pBasicSettingDlg->showNormal();
    m_pBasicSettingDlg->setConfigInfo();
    m_pBasicSettingDlg->raise();
    QGlobalFunc::MoveToAppCenter(m_pBasicSettingDlg);
}


void MeetingRoomDialog::ConnectMoreSettings(ToolBarMoreWidget* panel)
{
    connect(panel, &ToolBarMoreWidget::sigMoreAudioSetting, this, &MeetingRoomDialog::onMoreAudioSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreGroupDiscussion, this, &MeetingRoomDialog::onMoreGroupDiscussion);
    connect(panel, &ToolBarMoreWidget::sigMoreCheckIn, this, [this](bool started) {
        qInfo() << "[APP]sigMoreCheckIn bStartCheckIn:" << started;
        ShowCheckInDialog();
    });
    connect(panel, &ToolBarMoreWidget::sigMoreSubtitleSettings, this, &MeetingRoomDialog::onMoreSubtitleSettings);
    connect(panel, &ToolBarMoreWidget::sigMoreBasicMeetingSetting, this, &MeetingRoomDialog::onMoreBasicMeetingSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreVideoSetting, this, &MeetingRoomDialog::onMoreVideoSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreRecordClicked, this, &MeetingRoomDialog::onMoreRecordInMeeting);
    connect(panel, &ToolBarMoreWidget::sigHideToolbarMoreMenu, ui->toolbarWidget, &ToolBarWidget::UncheckMore);
}
