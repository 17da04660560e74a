#pragma once
// The home page's screen-share entry: the user types a terminal's six-
// character share code and the client joins that terminal's meeting to
// share the screen. A start asked for during a meeting waits for that
// meeting's room to be left, and only for that meeting.

#include <komeetingdll/komsgpayload.h>

#include <QWidget>

#include <cstdint>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class MainUIScreenShareWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUIScreenShareWgt(QWidget* parent = nullptr);

    void ClearCode();
    bool IsSharePending() const { return m_bSharePending; }

signals:
    void sigScreenShareJoin(int message, uintptr_t wParam = 0);

public slots:
    void on_pbStartScreenShare_clicked();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetInputsEnabled(bool enabled);
    void ArmReenable();
    void StartShare(const QString& code, bool shareAudio);
    void OnCanJoinMeeting();

    QFrame* frmFrameStartMeeting;
    QLabel* lblScreenShare;
    QLabel* lblScreenCode;
    QPushButton* pbStartScreenShare;
    QLineEdit* leScreenCode;
    QLabel* lblScreenShareDescription;
    QCheckBox* cbConnectVoice;
    bool m_bSharePending = false;
    // The meeting that was running when the share was asked for.
    std::string m_pendingMeetingId;
};
