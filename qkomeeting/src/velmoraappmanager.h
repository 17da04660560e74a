#pragma once
// The application manager. It owns the start-up window, the main window and
// the after-meeting rating windows, switches between them, takes the start
// links, raise requests and companion starts that the channel hands it,
// fills the microphone and speaker lists and handles the meeting's end.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

#include <komeetingdll/komsgpayload.h>

class AppMeetingControl;
class MainUIUpgradeDownloadingDlg;
class QDlgMessageBox;


class VelmoraAppManager : public QObject {
    Q_OBJECT
public:
    VelmoraAppManager();
    ~VelmoraAppManager() override;

    void velmoraInitialize();
    QWidget* startWindow() const { return m_startWindow; }
    QWidget* GetStartupWindow() const { return m_startWindow; }
    // The main window is made when first needed (at the latest just after
    // the start-up window's first paint), not before the start-up window.
    QWidget* GetMainWindow() const { return const_cast<VelmoraAppManager*>(this)->MainWindow(); }
    QWidget* MainWindow();
    // The main window if it was made already; null otherwise.
    QWidget* ExistingMainWindow() const { return m_mainWindow; }
    // The window most recently brought forward; parent of the manager's boxes.
    QWidget* GetCurrentWindow() const { return m_currentWindow; }
    // The after-meeting rating window and its detail form (children of the
    // main window).
    QWidget* GetExperienceDialog() const
    {
        GetMainWindow();
        return m_experience;
    }
    QWidget* GetExperienceInfo() const
    {
        GetMainWindow();
        return m_experienceInfo;
    }

    // The meeting controller registers itself while it exists (null: none).
    void SetMeetingControl(AppMeetingControl* control) { m_meetingControl = control; }
    AppMeetingControl* GetMeetingControl() const { return m_meetingControl; }

    // The camera, microphone and speaker lists of the start, once: after the
    // start-up window's first frame, or earlier when a window or a join
    // needs them.
    void LoadDeviceLists();
    // Rebuild the RTC helper's microphone and speaker lists from the engine.
    void RefreshMicDevicesInfo();
    void RefreshSpeakerDevicesInfo();
    // 2082: wParam is the device-change record, read only.
    void OnDeviceChange(quint64 wParam, quint64 lParam);

    // An invitation waits for a valid user and the upgrade answer.
    bool IsInviteWaiting() const { return m_inviteTimer.isActive(); }

    static QString s_qstrMeetingID;
    static QString s_qstrMeetingPwd;
    static bool s_bIgnoreInstallToday;
    // Folders of this meeting's saved whiteboard pages and local recording.
    static QString s_qstrWhiteboardDir;
    static QString s_qstrRecordDir;

    // Sent with every upgrade check and report.
    static const char* const kUpgradeAppId;

    // The installer's options, in the order it reads them.
    static QStringList InstallerArguments();
    // Starts the installer only when the account client finished its download
    // cleanly and vouches for the file's digest. False when refused or when
    // the process did not start.
    static bool StartVerifiedInstaller(const QString& installerPath);
    // Confirms (forced: at once), then starts the installer and ends the
    // client; a refused or failed start leaves the client running.
    void TestInstallUpdate(QString installerPath, QWidget* parent, bool forced);

    // Asks the account client for the newest version (answered by 2133).
    void CheckUpdate();
    // The answer to CheckUpdate; the arguments are not used.
    void onSysUpdateEvent(int msg, quint64 wParam, quint64 lParam);
    // The check timer's upgrade step: opens the install prompt once the
    // automatic download finished cleanly.
    void CheckAutoDownload();
    void popDlgDownloadFinished();

    // The meeting window registers itself here while it exists.
    void SetMeetingRoomWidget(QWidget* room) { m_meetingRoom = room; }
    QWidget* GetMeetingRoomWidget() const { return m_meetingRoom; }
    // "<user data>/upgrades/QKoMeeting_<version>.exe"; empty for a version
    // that is not a plain file-name part.
    static QString UpgradeFilePath(const QString& lastVersion);
    // Where the automatic download puts the installer ("" before one started).
    QString AutoDownloadPath() const { return m_autoDownloadPath; }

    bool IsInMeeting() const { return m_bInMeeting; }

    static bool s_bHandleUpgrade;
    static bool s_bUpgradeCheckByHand;

signals:
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void OnInvite(QString meetingId, QString pwd);
    // Window changes: 65537 ends the program, 65539 back to the start-up
    // window, 65550 the main window. Every call without an open meeting
    // room clears the in-meeting flag.
    void on_dialogManage(int message, uint param = 0);
    // The rating answer: 0 satisfied, 1 not satisfied.
    void feedbackBtnSlot(int value);
    void OnRaiseApp();
    void slotTimerInviteJoinMeeting();
    void slotLCStartApp();
    // The meeting controller's start and end of a meeting.
    void OnMeetingStarted();
    void OnMeetingEnded(int code, QString message);

private slots:
    void on_middleLayerToastSignal(QString textMessage, int timeout, int imageId);
    // Reads the record through the payload; the last holder frees it.
    void on_middleLayerPostMsg(KoMsgPayload payload);
    void slotEndMeeting(int endCode, QString endMessage);
    void onSetFeedBackConfig(QString key, QString value);
    void onGetFeedBackConfig();
    void onEndDlgMsg(int iEndType, int iMsgTag);

private:
    void InitSlotMap();
    void InitSDKSlotMap();
    void OnShowMainWidget(int code, QString message);
    // Each kind has its own shared box, so the three can be open at once.
    void ShowPermissionPrompt(QDlgMessageBox* box, const QString& title, const QString& message, int msgId);
    void OnUserInfoFailed();
    void OnAccountUserInfo();
    void OnSignalUserInfo();
    void OnRefreshTokenFailed();
    void OnJoinFailed(int msg);
    void OnThirdBindFailed();
    // The refusal of a second meeting while one runs.
    static void ShowInMeetingRefusal();
    // A modal notice over the current window (else the main window) with
    // the parent greyed; false when no box could be made.
    bool RunModalNotice(const QString& text);
    void BringForward(QWidget* window);
    void WriteReport(int code);
    QWidget* DialogParent() const;
    void LogUpdateInfo(std::string& lastVersion, std::string& desc, int& updateFlag);
    void StartAutoDownload(const QString& lastVersion);
    // Least forms of the upgrade windows: the prompt answers 1 for "update";
    // the download returns 1 when done, 2 after an error it told the user.
    int RunUpgradePrompt(QWidget* parent, int updateFlag, bool downloaded);
    int RunDownload(QWidget* parent, const QString& lastVersion, QString* path);

    QPointer<QWidget> m_mainWindow;
    bool m_initialized = false; // velmoraInitialize ran: the main window may be made
    bool m_devicesListed = false; // LoadDeviceLists ran
    QPointer<QWidget> m_startWindow;
    QPointer<QWidget> m_experience;
    QPointer<QWidget> m_experienceInfo;
    // The unseen window of background upgrade downloads (made on first use).
    std::unique_ptr<MainUIUpgradeDownloadingDlg> m_backgroundDownload;
    QPointer<QWidget> m_currentWindow;
    QPointer<QWidget> m_meetingRoom;
    AppMeetingControl* m_meetingControl = nullptr;
    // One retry chain for the waiting invitation; a newer one takes it over.
    QTimer m_inviteTimer;
    QString m_autoDownloadPath;
    bool m_autoDownloadConnected = false;
    bool m_upgradePromptOpen = false;
    bool m_installStarted = false;
    bool m_bInMeeting = false;
    QTimer m_checkTimer;
};
