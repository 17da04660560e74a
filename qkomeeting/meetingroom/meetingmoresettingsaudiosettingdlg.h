#pragma once
// The meeting room's audio settings: speaker and microphone choice, a level
// test of each on a nine-segment meter, the speak mode and AI noise
// suppression. It stays connected while hidden, so every device-list change
// of the meeting re-applies the stored choice to the RTC engine.

#include <komeetingdll/komsgpayload.h>

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class MeetingRoomCombox;
class QEvent;
class QFrame;
class QLabel;
class QPushButton;
struct RTCDeviceRecord;

// The list entry the stored choice names: the first entry with the stored
// id, unless an entry with both the id and the name matches (the last such
// one wins); 0 when nothing matches.
int StoredDeviceIndex(const std::vector<RTCDeviceRecord>& devices, const QString& storedId,
                      const QString& storedName);

class MeetingMoreSettingsAudioSettingDlg : public QDialog {
    Q_OBJECT
public:
    explicit MeetingMoreSettingsAudioSettingDlg(QWidget* parent = nullptr);
    ~MeetingMoreSettingsAudioSettingDlg() override;

    void RefreshMicDevicesInfo();
    void RefreshSpeakerDevicesInfo();
    // Switches the engine to a list entry and stores it; -1 is the box's
    // current entry.
    void ReStartMicIfNeeded(int index);
    void ReStartSpeakerIfNeeded(int index);
    // Row 0 speaker, row 1 microphone; -1 clears the row, k lights k + 1.
    void UpdateLevelGrades(int row, int level);
    void RefreshSpeakMode();
    void RefreshAINSOption();
    // The stored speak mode to the engine (option 4); no dialog state.
    static void ApplyPersonalAudioOption();
    bool IsMicChanged() const { return m_bMicChanged; }
    bool IsSpeakerChanged() const { return m_bSpeakerChanged; }
    bool IsMicTesting() const { return m_bMicTesting; }
    bool IsSpeakerTesting() const { return m_bSpeakerTesting; }
    // Presses and moves the room's filter forwards: the window drags.
    void DragMove(QEvent* event);
    // Lit segments of a meter row.
    int LitSegments(int row) const;

    QFrame* frmFrame = nullptr;
    QLabel* lblAudioSetting = nullptr;
    QPushButton* pbClose = nullptr;
    MeetingRoomCombox* cbxAudioOutput = nullptr;
    MeetingRoomCombox* cbxAudioInput = nullptr;
    QPushButton* pbCheckSpeaker = nullptr;
    QPushButton* pbCheckMicrophone = nullptr;
    QLabel* label_ai = nullptr;
    MeetingRoomCombox* comboBox_ai = nullptr;
    QLabel* label_speakMode = nullptr;
    MeetingRoomCombox* combox_speakMode = nullptr;

signals:
    void mouseButtonMove(QPoint pos);
    void signalMainWindowMove();

public slots:
    void on_pbClose_clicked();
    void on_pbCheckSpeaker_clicked(bool checked);
    void on_pbCheckMicrophone_clicked(bool checked);
    void on_cbxAudioOutput_currentIndexChanged(int index);
    void on_cbxAudioInput_currentIndexChanged(int index);
    void on_combox_speakMode_currentIndexChanged(int index);
    void on_comboBox_ai_currentIndexChanged(int index);
    void OnMsg(int msg, uintptr_t wParam = 0, uintptr_t lParam = 0);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    void slotHadRefreshMicDevices();
    void slotHadRefreshSpeakDevices();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildForm();
    void StartMicTest();
    void StopMicTestOnDeviceError();
    // The part both refreshes share; `mic` picks the box, list and flags.
    void RefreshDevices(bool mic);
    void RestartDevice(bool mic, int index);

    bool m_bSpeakerTesting = false;
    bool m_bMicTesting = false;
    bool m_bSoundDetected = false;
    int m_iMicVolume = 0;
    int m_iSpeakerVolume = 0;
    bool m_bMicChanged = false;
    bool m_bSpeakerChanged = false;
};
