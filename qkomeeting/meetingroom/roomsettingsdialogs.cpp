/*
 * Makes, shows, refreshes and deletes the room's settings windows and its quality monitor. Each
 * window is held by a QPointer, which turns null when the window is deleted by anyone, so a null
 * pointer means "make it" to the show methods and "nothing to do" to most refreshes. InitPages
 * makes the three settings pages together, while the video pop-up and the monitor are made on
 * their own first use. A window to be kept above a running share is attached through the host
 * before it is shown.
 */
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

// showNormal also brings back a minimised window, which raise alone would not do.
void ShowCentred(QWidget* dlg)
{
    dlg->showNormal();
    dlg->raise();
    QGlobalFunc::MoveToAppCenter(dlg);
}

// Looks the text up under the room dialog's translation context, so it has to match a source text
// listed there.
QString TrRoom(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

RoomSettingsDialogs::RoomSettingsDialogs(QWidget* room, std::unique_ptr<RoomSettingsDialogsHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

// Frees the host only. The QPointers own nothing, so the windows live until their parent goes or
// DeletePages or ReleaseVideoPop deletes them.
RoomSettingsDialogs::~RoomSettingsDialogs() = default;

// Null until the window is made and again once it is deleted, so callers of these getters have to
// test the result.
MeetingMoreSettingsAudioSettingDlg* RoomSettingsDialogs::AudioPage() const { return m_pAudioSettingDlg.data(); }
MeetingMoreSettingsSubtitleSettingDlg* RoomSettingsDialogs::CaptionPage() const { return m_pSubtitleSettingDlg.data(); }
MeetingMoreSettingsBasicSettingDlg* RoomSettingsDialogs::MeetingPage() const { return m_pBasicSettingDlg.data(); }
DlgQosMonitor* RoomSettingsDialogs::QosMonitor() const { return m_pDlgQosMonitor.data(); }
VideoSettingPopWindow* RoomSettingsDialogs::VideoPop() const { return m_pVideoSettingPop.data(); }

void RoomSettingsDialogs::InitPages()
{
    // Each page is tested by itself: after DeletePages a further call makes the audio and meeting
    // pages again but keeps a caption page that is still there.
    if (!m_pAudioSettingDlg) {
        m_pAudioSettingDlg = new MeetingMoreSettingsAudioSettingDlg(m_room);
        m_pAudioSettingDlg->hide();
    }
    if (!m_pSubtitleSettingDlg) {
        m_pSubtitleSettingDlg = new MeetingMoreSettingsSubtitleSettingDlg(m_room);
        m_pSubtitleSettingDlg->hide();
    }
    if (!m_pBasicSettingDlg) {
        // The role given here is the one at the time of making; later changes reach the page
        // through UpdateHostOnlyItems.
        m_pBasicSettingDlg = new MeetingMoreSettingsBasicSettingDlg(m_host->LocalRole(), m_room);
        m_pBasicSettingDlg->hide();
    }
}

void RoomSettingsDialogs::ShowAudio()
{
    InitPages();
    // Attaching can give the window another parent, and Qt hides a widget whose parent changes, so
    // it has to come before showing.
    m_host->AttachToShare(m_pAudioSettingDlg);
    ShowCentred(m_pAudioSettingDlg);
}

void RoomSettingsDialogs::ShowCaptions()
{
    // Tested before InitPages, so a refused call makes no pages.
    if (!m_host->IsUserLogon()) {
        qDebug() << "[APP]caption settings are for a logged-on user";
        return;
    }
    InitPages();
    ShowCentred(m_pSubtitleSettingDlg);
}

void RoomSettingsDialogs::ShowMeeting()
{
    InitPages();
    // The page may have been made under an earlier role, so its rows are brought up to date at
    // each opening.
    m_pBasicSettingDlg->UpdateHostOnlyItems(m_host->LocalRole());
    m_host->AttachToShare(m_pBasicSettingDlg);
    m_pBasicSettingDlg->showNormal();
    m_pBasicSettingDlg->setConfigInfo();
    m_pBasicSettingDlg->raise();
    QGlobalFunc::MoveToAppCenter(m_pBasicSettingDlg);
}

void RoomSettingsDialogs::ShowVideo()
{
    VideoSettingPopWindow* pop = GetVideoPop();
    m_host->AttachToShare(pop);
    ShowCentred(pop);
}

void RoomSettingsDialogs::ShowQosMonitor()
{
    if (!m_pDlgQosMonitor) {
        m_pDlgQosMonitor = new DlgQosMonitor(m_room);
        m_pDlgQosMonitor->hide();
    }
    m_host->AttachToShare(m_pDlgQosMonitor);
    m_pDlgQosMonitor->showNormal();
    m_pDlgQosMonitor->raise();
    m_pDlgQosMonitor->activateWindow();
    // Opening reads the figures anew, because RefreshQosView passes over a monitor that is hidden.
    m_pDlgQosMonitor->updateQosInfo();
}

VideoSettingPopWindow* RoomSettingsDialogs::GetVideoPop()
{
    if (!m_pVideoSettingPop) {
        m_pVideoSettingPop = new VideoSettingPopWindow(m_room);
        // These flags replace any the constructor set: a frameless tool window of its own,
        // although it has the room as parent.
        m_pVideoSettingPop->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_pVideoSettingPop->hide();
    }
    return m_pVideoSettingPop;
}

void RoomSettingsDialogs::ReleaseVideoPop()
{
    // Deleting null does nothing, so this may be called with no pop-up made. The QPointer clears
    // itself, and the next GetVideoPop builds a new one.
    delete m_pVideoSettingPop.data();
}

// The video pop-up is not among these; it has ReleaseVideoPop. The caption page, which this class
// does not attach to a share, is left to its parent.
void RoomSettingsDialogs::DeletePages()
{
    delete m_pDlgQosMonitor.data();
    delete m_pBasicSettingDlg.data();
    delete m_pAudioSettingDlg.data();
}

void RoomSettingsDialogs::RefreshMeetingPage(int msg)
{
    // An open settings page shows the new value besides the notice.
    MeetingMoreSettingsBasicSettingDlg* page = m_pBasicSettingDlg;
    if (!page)
        return;
    // The message only picks the row to refresh and no value is passed on, so the on and off
    // messages of an option can share a case.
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
    if (m_pBasicSettingDlg)
        m_pBasicSettingDlg->UpdateHostOnlyItems(role);
}

void RoomSettingsDialogs::RefreshMeetingConfig()
{
    if (m_pBasicSettingDlg)
        m_pBasicSettingDlg->setConfigInfo();
}

void RoomSettingsDialogs::RefreshWatermarkRows()
{
    // Only a page on screen is refreshed, whereas UpdateHostOnlyItems and RefreshMeetingConfig
    // reach a hidden one too.
    if (m_pBasicSettingDlg && m_pBasicSettingDlg->isVisible())
        m_pBasicSettingDlg->RefreshWatermarkForForbidScreenShot();
}

void RoomSettingsDialogs::RefreshQos()
{
    // A hidden monitor is updated as well; RefreshQosView is the one limited to a visible monitor.
    if (m_pDlgQosMonitor)
        m_pDlgQosMonitor->updateQosInfo();
}

void RoomSettingsDialogs::RefreshQosView()
{
    if (m_pDlgQosMonitor && m_pDlgQosMonitor->isVisible())
        m_pDlgQosMonitor->RefreshView();
}

void RoomSettingsDialogs::ResetCaptionSwitch()
{
    if (m_pSubtitleSettingDlg)
        m_pSubtitleSettingDlg->ResetSwitcher();
}

void RoomSettingsDialogs::InitSpeechRecognize(int language)
{
    // Recognition runs through the caption page even if the user never opened it, so the page is
    // made, hidden, before the pointer is used. StopSpeechRecognize does the same.
    InitPages();
    m_pSubtitleSettingDlg->InitSpeechRecognize(language);
}

void RoomSettingsDialogs::StopSpeechRecognize()
{
    InitPages();
    m_pSubtitleSettingDlg->StopSpeechRecognize();
}

bool RoomSettingsDialogs::AudioPageChangedDevice(bool mic) const
{
    // With no page made the user cannot have picked a device there, hence false.
    if (!m_pAudioSettingDlg)
        return false;
    return mic ? m_pAudioSettingDlg->IsMicChanged() : m_pAudioSettingDlg->IsSpeakerChanged();
}

bool RoomSettingsDialogs::IsOwnWindow(const QWidget* w) const
{
    // The test of `w` matters: a null `w` would otherwise equal the pointer of a window not made
    // yet and count as the room's own.
    return w && (w == m_pBasicSettingDlg.data() || w == m_pAudioSettingDlg.data() || w == m_pVideoSettingPop.data());
}

bool RoomSettingsDialogs::AnyListWindowShown() const
{
    // Takes in the caption page, which IsOwnWindow does not; the monitor counts in neither.
    const QWidget* windows[] = {m_pBasicSettingDlg.data(), m_pAudioSettingDlg.data(), m_pVideoSettingPop.data(), m_pSubtitleSettingDlg.data()};
    for (const QWidget* w : windows)
        if (w && w->isVisible())
            return true;
    return false;
}

void RoomSettingsDialogs::SwitchMeetingMinutesForHost()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Any value but 1 leads to the closing branch. With 1 and a subtitle right of 0 only the box
    // is shown and nothing is opened.
    if (CGlobal::Instance().IsCurrentEnableMeetingMinutes() == 1) {
        if (signal.GetRightSubtitle() == 0) {
            QDlgMessageBox::GetInstance(m_room, true)
                ->ShowMessage(TrRoom("您未开通此服务或此服务已到期"), TrRoom("确定"), QString(), MsgDlgBox_ServiceExpired,
                              TrRoom("提示"));
        } else if (signal.IsCreaterSameAccount() && signal.OpenMeetingMinutes() != 0) {
            // The request itself is made inside the condition, and only when IsCreaterSameAccount
            // holds, as && stops at the first false. A result other than 0 is logged and not
            // retried.
            qInfo() << "[APP]CKoSignalHelper::OpenMeetingMinutes() ！= 0";
        }
    } else if (signal.IsCreaterSameAccount() && signal.CloseMeetingMinutes() != 0) {
        qInfo() << "[APP]CKoSignalHelper::CloseMeetingMinutes() ！= 0";
    }
}
