#pragma once
// The main window's join page: a signed-in user joins a meeting by number
// with a name and the microphone and camera choices.

#include <komeetingdll/komsgpayload.h>

#include <QThreadPool>
#include <QWidget>
#include <cstdint>

class ComboBoxListForMainUi;
class LoadingWgt;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class MainUIMeetingJoinWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUIMeetingJoinWgt(QWidget* parent = nullptr);
    ~MainUIMeetingJoinWgt() override;

    void InitJoinPage();
    void InitHistroyList();
    void ShowLoading(bool show);
    bool IsWaitingForRoom() const { return m_bWaitingForRoom; }
    // Blocks until the queued settings writes reached the file.
    void FlushSettings() { m_settingsWriter.waitForDone(); }

signals:
    void MainuiMeetingJoinSignal(int message, uintptr_t wParam = 0);
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void on_cbxMeetingNumber_currentTextChanged(const QString& text);
    void onEndDlgMsg(int iEndType, int iMsgTag);

private slots:
    void slotTimeroutLoading();
    void slotJoinMeetingSuccess();
    void on_pbJoinMeeting_clicked();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void IniSlotMap();
    void Tip(const QString& text);
    void NameCheck(const QString& text);
    void DeferredJoin();
    void LockJoinButton();
    void Join();
    void SaveSwitch(const QString& key, bool on);
    void RefreshHistory();

    LoadingWgt* m_pLoading = nullptr;
    QTimer* m_pLoadingTimer = nullptr;
    QTimer* m_pButtonLockTimer = nullptr;
    bool m_bWaitingForRoom = false;
    QString m_lastAcceptedName;
    // The history's number the page offered as it showed, until the user
    // types: the first key typed replaces it rather than adding to it.
    QString m_offeredNumber;
    // One thread, so that the writes reach the file in the order of the changes.
    QThreadPool m_settingsWriter;

    QLabel* lblJoinMeeting;
    ComboBoxListForMainUi* cbxMeetingNumber;
    QLineEdit* leMeetingName;
    QCheckBox* ckxMicrophone;
    QCheckBox* ckxCamera;
    QPushButton* pbJoinMeeting;
};
