#pragma once
// The main window's start page: join name, optional password, microphone
// and camera at the start, the advanced range panel, and the start button
// with its locks. A start asked for while the last meeting is still being
// left waits for the room to be left.

#include <QWidget>

#include <cstdint>

class DlgMeetingRange;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class MainUIMeetingStartWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUIMeetingStartWgt(QWidget* parent = nullptr);

    // The signalling user information arrived: number and range again.
    void OnUserInfoUpdated();
    void RefreshMeetingInfo(bool hideRange);
    DlgMeetingRange* RangePanel() const { return m_pRange; }
    QTimer* ButtonTimer() const { return m_pTimer; }
    bool IsStartPending() const { return m_bPendingStart; }

signals:
    void MainuiMeetingStartSignal(int message, uintptr_t wParam = 0);

public slots:
    void on_pbStartMeeting_clicked();
    void OnTimer();
    void slotShowMeetingRangeWgt(bool bShow);
    void on_pushButtonAdvance_clicked();
    void slotSaveMeetingRange();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void Tip(const QString& text);
    bool FourToSixDigits() const;
    QString NumberText() const;
    void StartNow(bool storePassword);
    void OnNameChanged(const QString& text);
    void OnCanJoinMeeting();
    void OnCanNotJoinMeeting();
    void OnReturnMeetingExist(int answer);

    QFrame* frmFrameStartMeeting;
    QLabel* lblStartMeeting;
    QLabel* lblMeetingNo;
    QLabel* lblMeetingPassword;
    QLineEdit* leMeetingPassword;
    QLabel* lblMeetingName;
    QLineEdit* leMeetingName;
    QCheckBox* ckxMicrophone;
    QCheckBox* ckxCamera;
    QPushButton* pushButtonAdvance;
    QPushButton* pbStartMeeting;
    QRadioButton* radioButtonZuzurEziring;
    QRadioButton* radioButtoVoiceMeeting;

    QTimer* m_pTimer = nullptr;
    DlgMeetingRange* m_pRange = nullptr;
    bool m_bPendingStart = false;
    QString m_lastAcceptedName;
};
