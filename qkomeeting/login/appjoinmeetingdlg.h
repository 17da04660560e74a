#pragma once
// The start-up window's join page for users who have not logged in: meeting
// number (typed or from the history), name, microphone and camera, join.

#include <komeetingdll/komsgpayload.h>

#include <QDialog>
#include <cstdint>

class ComboBoxListForMainUi;
class LoadingWgt;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class AppJoinMeetingDlg : public QDialog {
    Q_OBJECT
public:
    explicit AppJoinMeetingDlg(QWidget* parent = nullptr);

    void initJoinOptions();
    void ClearMeetingNumber();
    // Back to a fresh page: no number, no spinner, the stored choices.
    void ResetInput();
    bool IsLoading() const;
    // A meeting number into the history list (once).
    void AddToHistory(const QString& meetingId);

signals:
    void appJoinMeetingDlgManageSignal(int message, uintptr_t wParam = 0);

public slots:
    void OnJoinedMeeting();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    void slotTimeroutLoading();
    void slotJoinMeetingSuccess();
    void on_comboBox_currentTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void joinMeeting();
    void showLoading(bool on);
    void backToStartup();
    void initMeetingHistory();
    void NameFilter(const QString& text);
    void Tip(const QString& text);

    LoadingWgt* m_pLoading;
    QTimer* m_pLoadingTimer;
    QString m_lastAcceptedName;

    QPushButton* pushButtonTopClose;
    QPushButton* pushButtonTopMin;
    QLabel* labelTitle;
    QPushButton* pushButtonBack;
    QLabel* labelBack;
    ComboBoxListForMainUi* comboBox;
    QLineEdit* lineEditMeetingName;
    QCheckBox* checkBoxMicrophone;
    QCheckBox* checkBoxCamera;
    QPushButton* pushButtonJoinMeeting;
};
