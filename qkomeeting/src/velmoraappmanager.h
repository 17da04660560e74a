#pragma once
// The application manager. Until the windows of the login, home and meeting
// subsystems exist it shows a least start-up window and takes the start
// links, raise requests and companion starts that the channel hands it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <komeetingdll/komsgpayload.h>

class VelmoraAppManager : public QObject {
    Q_OBJECT
public:
    VelmoraAppManager();
    ~VelmoraAppManager() override;

    void velmoraInitialize();
    QWidget* startWindow() const { return m_startWindow; }

    static QString s_qstrMeetingID;
    static QString s_qstrMeetingPwd;
    static bool s_bIgnoreInstallToday;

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
    void OnRaiseApp();
    void slotLCStartApp();

private slots:
    void on_middleLayerToastSignal(QString textMessage, int timeout, int imageId);
    // Reads the record through the payload; the last holder frees it.
    void on_middleLayerPostMsg(KoMsgPayload payload);

private:
    QWidget* DialogParent() const;
    void LogUpdateInfo(std::string& lastVersion, std::string& desc, int& updateFlag);
    void StartAutoDownload(const QString& lastVersion);
    // Least forms of the upgrade windows: the prompt answers 1 for "update";
    // the download returns 1 when done, 2 after an error it told the user.
    int RunUpgradePrompt(QWidget* parent, int updateFlag, bool downloaded);
    int RunDownload(QWidget* parent, const QString& lastVersion, QString* path);

    QPointer<QWidget> m_startWindow;
    QPointer<QWidget> m_meetingRoom;
    QString m_autoDownloadPath;
    bool m_autoDownloadConnected = false;
    bool m_upgradePromptOpen = false;
    bool m_bInMeeting = false;
    QTimer m_checkTimer;
};
