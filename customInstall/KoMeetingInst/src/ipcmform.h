#pragma once

// The front end's end of the link with the setup program: a bus window that
// receives the setup's messages and whose title carries the install path.

#include "platform/types.h"

#include <QTimer>
#include <QWidget>

class MainForm;

class IPCmForm : public QWidget {
    Q_OBJECT
public:
    explicit IPCmForm(QWidget* parent = nullptr);
    ~IPCmForm() override;

    void setMainForm(MainForm* form);
    void sendMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    void sendWindowHandle();
    void sendInstallPath(const QString& path);
    void sendStartInstall();
    void sendComplete();
    void sendCancel();
    QString getInitPath();

    // The bus window, registered on first use; null when the bus is missing.
    HWND nativeHandle();
    // Handles one message as the native-event hook would; true when handled.
    bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // "$HOME/KoMeeting": the fallback when no other source names a folder.
    static QString FallbackInstallPath();

public slots:
    void slTimer();

private:
    HWND hIPCWnd = nullptr;
    MainForm* m_mainForm = nullptr;
    QTimer m_timer;
    HWND m_ownWnd = nullptr;
};
