#pragma once
// The UI-wide hub: the objects every window reaches (channel, application
// manager) and the signals windows exchange.

#include <QObject>

class IPCThread;
class VelmoraAppManager;

class QGlobalData : public QObject {
    Q_OBJECT
public:
    static QGlobalData* Instance();
    ~QGlobalData() override;

    // Ends the process with code 0 after the stored settings reached their
    // files; pending log lines may be lost, as with any hard end.
    static void AppHandleExit();

    IPCThread* m_pIPCThread = nullptr;
    VelmoraAppManager* m_pAppManager = nullptr;

signals:
    void sigPressKeyEsc();
    void sigMeetingRoomComboxPopupHide();

private:
    QGlobalData();
};
