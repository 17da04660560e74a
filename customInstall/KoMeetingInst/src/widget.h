#pragma once

// The launcher: a splash that supervises the setup program and the watchdog,
// checks the versions and hands over to the installer window.

#include "platform/types.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class IPCmForm;
class MainForm;
class QFrame;
class QLabel;

enum class VersionOrder { Newer, Same, Older, NotComparable };
// Both texts must be four decimal parts; the first differing part decides.
VersionOrder CompareVersions(const QString& newVersion, const QString& oldVersion);

class Widget : public QWidget {
    Q_OBJECT
public:
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    void startWatchdog(int installerProcId);
    void start();
    void checkVersion();

    MainForm* mainForm() const { return m_mainForm; }
    IPCmForm* ipcForm() const { return m_ipcForm; }
    HANDLE watchdogHandle() const { return m_watchdog; }
    int splashProgress() const { return m_progress; }
    // Absolute path of the watchdog program beside this one.
    static QString WatchdogPath();

public slots:
    void slCheckProcess();

protected:
    void timerEvent(QTimerEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool m_dragging = false;
    QPoint m_dragPos;
    QFrame* m_frame = nullptr;
    QLabel* m_lblLogo = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_lblProgress = nullptr;
    int m_timerId = 0;
    int m_progress = 0;
    MainForm* m_mainForm = nullptr;
    IPCmForm* m_ipcForm = nullptr;
    QTimer m_checkTimer;
    HANDLE m_watchdog = nullptr;
};
