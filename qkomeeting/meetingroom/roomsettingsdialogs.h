#pragma once
// The room's settings and monitor windows: the audio, caption and meeting
// settings pages (made hidden once per room), the video settings pop-up and
// the quality monitor (made on first use); the more panel's entries open
// them, the meeting option broadcasts refresh the page's rows, and the room
// deletes them before its form goes.
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class DlgQosMonitor;
class VideoSettingPopWindow;
class MeetingMoreSettingsAudioSettingDlg;
class MeetingMoreSettingsBasicSettingDlg;
class MeetingMoreSettingsSubtitleSettingDlg;

// What the windows need of the room around them.
class RoomSettingsDialogsHost {
public:
    virtual ~RoomSettingsDialogsHost() = default;
    // Kept above a running share, so the window does not vanish with the
    // room behind it.
    virtual void AttachToShare(QWidget* window) = 0;
    virtual int LocalRole() const = 0;
    // The caption settings are for a logged-on user only.
    virtual bool IsUserLogon() const = 0;
};

class RoomSettingsDialogs : public QObject {
    Q_OBJECT
public:
    // The windows are children of `room`, which owns the concern.
    RoomSettingsDialogs(QWidget* room, std::unique_ptr<RoomSettingsDialogsHost> host);
    ~RoomSettingsDialogs() override;

    // The three settings pages, made hidden on the first call.
    void InitPages();
    void ShowAudio();
    void ShowCaptions();
    void ShowMeeting();
    void ShowVideo();
    void ShowQosMonitor();
    // Made hidden on the first call; released so that the next meeting makes a new one.
    VideoSettingPopWindow* GetVideoPop();
    void ReleaseVideoPop();
    // The monitor and the audio and meeting pages go before the room's form
    // (attached above a share they are no children of the room any more).
    void DeletePages();

    // A broadcast of a meeting option (2089-2102, 2173) refreshes its row of
    // the settings page.
    void RefreshMeetingPage(int msg);
    // The role changed: the page's host-only rows follow.
    void UpdateHostOnlyItems(int role);
    // The speakers changed: the page reads its configuration again.
    void RefreshMeetingConfig();
    // After a re-join the open page's watermark and screenshot rows.
    void RefreshWatermarkRows();
    // The monitor's figures, when it was made.
    void RefreshQos();
    // The local devices changed: an open monitor shows them.
    void RefreshQosView();
    // The meeting's end: the caption switch goes back off.
    void ResetCaptionSwitch();
    // Once the host's RTC room is entered the minutes follow the meeting's
    // setting (told when the service is not open to this account).
    void SwitchMeetingMinutesForHost();
    void InitSpeechRecognize(int language);
    void StopSpeechRecognize();
    // The audio page has a device pick of its own (mic true: the microphone).
    bool AudioPageChangedDevice(bool mic) const;
    // A window of the concern whose combo lists count as the room's.
    bool IsOwnWindow(const QWidget* w) const;
    // Any of the pages or the video pop-up shows.
    bool AnyListWindowShown() const;

    MeetingMoreSettingsAudioSettingDlg* AudioPage() const;
    MeetingMoreSettingsSubtitleSettingDlg* CaptionPage() const;
    MeetingMoreSettingsBasicSettingDlg* MeetingPage() const;
    DlgQosMonitor* QosMonitor() const;
    VideoSettingPopWindow* VideoPop() const;

private:
    QWidget* m_room;
    std::unique_ptr<RoomSettingsDialogsHost> m_host;
    QPointer<MeetingMoreSettingsAudioSettingDlg> m_pAudioSettingDlg;
    QPointer<MeetingMoreSettingsSubtitleSettingDlg> m_pSubtitleSettingDlg;
    QPointer<MeetingMoreSettingsBasicSettingDlg> m_pBasicSettingDlg;
    QPointer<DlgQosMonitor> m_pDlgQosMonitor;
    QPointer<VideoSettingPopWindow> m_pVideoSettingPop;
};
