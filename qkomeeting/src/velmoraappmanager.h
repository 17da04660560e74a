#pragma once
// The application manager. Until the windows of the login, home and meeting
// subsystems exist it shows a least start-up window and takes the start
// links, raise requests and companion starts that the channel hands it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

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

public slots:
    void OnInvite(QString meetingId, QString pwd);
    void OnRaiseApp();
    void slotLCStartApp();

private:
    QPointer<QWidget> m_startWindow;
};
