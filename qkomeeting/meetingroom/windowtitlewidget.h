#pragma once
// The strip across the top of the frameless meeting room: logo, meeting
// number, elapsed time, network signal and the window buttons. Window
// actions are signals the room carries out; the room reports its state.

#include <QWidget>

#include <cstdint>

class LoadingWgt;
class PopNetInfoDlg;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

class WindowTitleWidget : public QWidget {
    Q_OBJECT
public:
    explicit WindowTitleWidget(QWidget* parent = nullptr);
    ~WindowTitleWidget() override;

    void SetMeetingTitle(QString text);
    void ToggleMaximized();
    void SetNormalStateIcons();
    void SetMaximizedStateIcons();
    void SetFullScreenState();
    bool IsMaximized() const { return m_bMaximized; }
    bool IsFullScreen() const { return m_bFullScreen; }
    void SetConnectionLost(bool lost);
    void RefreshNetInfoPopup();

    // Read-only views.
    QString MeetingNumberText() const;
    QString DurationText() const;
    bool IsDurationShown() const;
    int LastNetLevel() const { return m_iLastNetLevel; }
    QString SignalIconPath() const { return m_qstrSignalIcon; }
    PopNetInfoDlg* NetInfoPopup() const { return m_pPopNetInfo; }
    LoadingWgt* Spinner() const { return m_pLoading; }
    QPushButton* Button(const char* objectName) const;
    QFrame* Frame() const { return m_frame; }

    // The signal icon for a network level: 1 to 5, else the loading icon.
    static QString NetLevelIcon(int level);
    // "%02d:%02d:%02d", hours not capped.
    static QString FormatDuration(int64_t seconds);

signals:
    void sigMeetingRoomMinimize();
    void sigMeetingRoomFullScreen();
    void sigMeetingRoomMaximize();
    void sigMeetingRoomNormal();
    void sigMeetingClose();
    void sigBtnQosMonitorClicked();

public slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonMaximize_clicked();
    void on_pushButtonMinimize_clicked();
    void on_pushButtonSignal_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    void slotTimeout();
    void slotSignalTimeout();
    void UpdateNetStatus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();

    QFrame* m_frame = nullptr;
    QHBoxLayout* m_hboxButtons = nullptr;
    QPushButton* m_btnLogo = nullptr;
    QLabel* m_labelMeetingNum = nullptr;
    QLabel* m_labelDuration = nullptr;
    QPushButton* m_btnSignal = nullptr;
    QPushButton* m_btnMinimize = nullptr;
    QPushButton* m_btnMaximize = nullptr;
    QPushButton* m_btnClose = nullptr;
    bool m_bMaximized = false;
    bool m_bFullScreen = false;
    int64_t m_iElapsedSeconds = 0;
    QTimer* m_pTimer = nullptr;
    QTimer* m_pSignalTimer = nullptr;
    LoadingWgt* m_pLoading = nullptr;
    PopNetInfoDlg* m_pPopNetInfo = nullptr;
    int m_iLastNetLevel = 5;
    QString m_qstrSignalIcon;
};
