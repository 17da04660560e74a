#pragma once
// The application manager. Until the windows of the login, home and meeting
// subsystems exist it shows a least start-up window and takes the start
// links, raise requests and companion starts that the channel hands it.

#include <QObject>
#include <QPointer>
#include <QString>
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

public slots:
    void OnInvite(QString meetingId, QString pwd);
    void OnRaiseApp();
    void slotLCStartApp();

private:
    QPointer<QWidget> m_startWindow;
};
