#include "roomsettingsdialogs.h"

#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "qdlgmessagebox.h"
#include "qglobalfunc.h"
#include "quality/dlgqosmonitor.h"
#include "videosettingpopwindow.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

void ShowCentred(QWidget* dlg)
{
    dlg->showNormal();
    dlg->raise();
    QGlobalFunc::MoveToAppCenter(dlg);
}

QString TrRoom(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

RoomSettingsDialogs::RoomSettingsDialogs(QWidget* room, std::unique_ptr<RoomSettingsDialogsHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomSettingsDialogs::~RoomSettingsDialogs() = default;

MeetingMoreSettingsAudioSettingDlg* RoomSettingsDialogs::AudioPage() const { return m_audio.data(); }
MeetingMoreSettingsSubtitleSettingDlg* RoomSettingsDialogs::CaptionPage() const { return m_captions.data(); }
MeetingMoreSettingsBasicSettingDlg* RoomSettingsDialogs::MeetingPage() const { return m_meeting.data(); }
DlgQosMonitor* RoomSettingsDialogs::QosMonitor() const { return m_qos.data(); }
VideoSettingPopWindow* RoomSettingsDialogs::VideoPop() const { return m_video.data(); }

void RoomSettingsDialogs::InitPages()
{
    if (!m_audio) {
        m_audio = new MeetingMoreSettingsAudioSettingDlg(m_room);
        m_audio->hide();
    }
    if (!m_captions) {
        m_captions = new MeetingMoreSettingsSubtitleSettingDlg(m_room);
        m_captions->hide();
    }
    if (!m_meeting) {
        m_meeting = new MeetingMoreSettingsBasicSettingDlg(m_host->LocalRole(), m_room);
        m_meeting->hide();
    }
}

void RoomSettingsDialogs::ShowAudio()
{
    InitPages();
    m_host->AttachToShare(m_audio);
    ShowCentred(m_audio);
}

void RoomSettingsDialogs::ShowCaptions()
{
    if (!m_host->IsUserLogon()) {
        qDebug() << "[APP]caption settings are for a logged-on user";
        return;
    }
    InitPages();
    ShowCentred(m_captions);
}

void RoomSettingsDialogs::ShowMeeting()
{
    InitPages();
    m_meeting->UpdateHostOnlyItems(m_host->LocalRole());
    m_host->AttachToShare(m_meeting);
    m_meeting->showNormal();
    m_meeting->setConfigInfo();
    m_meeting->raise();
    QGlobalFunc::MoveToAppCenter(m_meeting);
}

void RoomSettingsDialogs::ShowVideo()
{
    VideoSettingPopWindow* pop = GetVideoPop();
    m_host->AttachToShare(pop);
    ShowCentred(pop);
}

void RoomSettingsDialogs::ShowQosMonitor()
{
    if (!m_qos) {
        m_qos = new DlgQosMonitor(m_room);
        m_qos->hide();
    }
    m_host->AttachToShare(m_qos);
    m_qos->showNormal();
    m_qos->raise();
    m_qos->activateWindow();
    m_qos->updateQosInfo();
}

VideoSettingPopWindow* RoomSettingsDialogs::GetVideoPop()
{
    if (!m_video) {
        m_video = new VideoSettingPopWindow(m_room);
        m_video->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_video->hide();
    }
    return m_video;
}

void RoomSettingsDialogs::ReleaseVideoPop()
{
    delete m_video.data();
}

void RoomSettingsDialogs::DeletePages()
{
    delete m_qos.data();
    delete m_meeting.data();
    delete m_audio.data();
}

void RoomSettingsDialogs::RefreshMeetingPage(int msg)
{
    // An open settings page shows the new value besides the notice.
    MeetingMoreSettingsBasicSettingDlg* page = m_meeting;
    if (!page)
        return;
    switch (msg) {
    case WM_SINGAL_MODIFY_MEETING_PWD:
    case WM_SINGAL_CANCEL_MEETING_PWD:
        page->RefreshMeetingPassword();
        break;
    case WM_SINGAL_MEETING_SCOPE_CHANGED:
    case WM_SINGAL_MEETING_SCOPE_ORGANIZATION:
        page->refreshJoinMeetRange();
        break;
    case WM_SINGAL_CLOSE_JOIN_MUTE:
    case WM_SINGAL_OPEN_JOIN_MUTE:
    case WM_SINGAL_OPEN_AUTO_MUTE:
        page->refreshQuietMode();
        break;
    case WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE:
    case WM_SINGAL_OPEN_MEETING_AUDIO_MUTE:
        page->refreshRemoveAudioMute();
        break;
    case WM_SINGAL_CLOSE_MEETING_TIPS:
        page->refreshMeetTips();
        break;
    case WM_SINGAL_FORBID_SHARE:
    case WM_SINGAL_ALLOW_SHARE:
        page->refreshAllowShareMode();
        break;
    default:
        break;
    }
}

void RoomSettingsDialogs::UpdateHostOnlyItems(int role)
{
    if (m_meeting)
        m_meeting->UpdateHostOnlyItems(role);
}

void RoomSettingsDialogs::RefreshMeetingConfig()
{
    if (m_meeting)
        m_meeting->setConfigInfo();
}

void RoomSettingsDialogs::RefreshWatermarkRows()
{
    if (m_meeting && m_meeting->isVisible())
        m_meeting->RefreshWatermarkForForbidScreenShot();
}

void RoomSettingsDialogs::RefreshQos()
{
    if (m_qos)
        m_qos->updateQosInfo();
}

void RoomSettingsDialogs::RefreshQosView()
{
    if (m_qos && m_qos->isVisible())
        m_qos->RefreshView();
}

void RoomSettingsDialogs::ResetCaptionSwitch()
{
    if (m_captions)
        m_captions->ResetSwitcher();
}

void RoomSettingsDialogs::InitSpeechRecognize(int language)
{
    InitPages();
    m_captions->InitSpeechRecognize(language);
}

void RoomSettingsDialogs::StopSpeechRecognize()
{
    InitPages();
    m_captions->StopSpeechRecognize();
}

bool RoomSettingsDialogs::AudioPageChangedDevice(bool mic) const
{
    if (!m_audio)
        return false;
    return mic ? m_audio->IsMicChanged() : m_audio->IsSpeakerChanged();
}

bool RoomSettingsDialogs::IsOwnWindow(const QWidget* w) const
{
    return w && (w == m_meeting.data() || w == m_audio.data() || w == m_video.data());
}

bool RoomSettingsDialogs::AnyListWindowShown() const
{
    const QWidget* windows[] = {m_meeting.data(), m_audio.data(), m_video.data(), m_captions.data()};
    for (const QWidget* w : windows)
        if (w && w->isVisible())
            return true;
    return false;
}

void RoomSettingsDialogs::SwitchMeetingMinutesForHost()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (CGlobal::Instance().IsCurrentEnableMeetingMinutes() == 1) {
        if (signal.GetRightSubtitle() == 0) {
            QDlgMessageBox::GetInstance(m_room, true)
                ->ShowMessage(TrRoom("您未开通此服务或此服务已到期"), TrRoom("确定"), QString(), MsgDlgBox_ServiceExpired,
                              TrRoom("提示"));
        } else if (signal.IsCreaterSameAccount() && signal.OpenMeetingMinutes() != 0) {
            qInfo() << "[APP]CKoSignalHelper::OpenMeetingMinutes() ！= 0";
        }
    } else if (signal.IsCreaterSameAccount() && signal.CloseMeetingMinutes() != 0) {
        qInfo() << "[APP]CKoSignalHelper::CloseMeetingMinutes() ！= 0";
    }
}
