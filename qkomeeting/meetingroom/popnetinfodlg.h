#pragma once
// The card under the title bar's network-signal button: connection state,
// delay and loss both ways, and the doors to the network check and the
// meeting quality window.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class PopNetInfoDlg : public QWidget {
    Q_OBJECT
public:
    explicit PopNetInfoDlg(QWidget* parent = nullptr);

    void ShowDlg();
    void UpdateNetInfo();

signals:
    void sigBtnQosMonitorCliked();

public slots:
    void on_btnQosMonitor_clicked();
    void on_btnNetDetect_clicked();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_widget = nullptr;
    QLabel* m_lbTitle = nullptr;
    QLabel* m_lbDelay = nullptr;
    QLabel* m_lbUp = nullptr;
    QLabel* m_lbDown = nullptr;
};

// Whether the room's media connection is lost and being re-established;
// false without a room.
bool IsRoomRtcConnectionLost();
