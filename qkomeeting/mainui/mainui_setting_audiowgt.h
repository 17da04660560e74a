#pragma once
// The audio page of the settings window: speaker and microphone choice,
// exclusive level tests of each, and the noise-suppression, enhancement and
// speak-mode rows (the first two follow the server's rules and the user).

#include <komeetingdll/komsgpayload.h>

#include <QWidget>

class ComboBoxListForMainUi;
class MainUISettingWgt;
class MessageTip;
class QLabel;
class QPushButton;

class MainUi_Setting_AudioWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUi_Setting_AudioWgt(MainUISettingWgt* parent = nullptr);
    ~MainUi_Setting_AudioWgt() override;

    // The server's rules applied to CGlobal; true when applied.
    bool ParseAINS();
    bool ParseAudioEnhance();
    void UpdateAINSItem();
    void UpdateAudioEnhanceItem();
    void RefreshMicDevicesInfo();
    void RefreshSpeakerDevicesInfo();
    void OnMicTestLevel(uintptr_t level);
    void OnSpeakerTestLevel(uintptr_t level);
    // Lit segments of a bar (0 output, 1 input), from the left.
    int LitSegments(int bar) const;

    ComboBoxListForMainUi* comboBox_speaker = nullptr;
    ComboBoxListForMainUi* comboBox_mic = nullptr;
    ComboBoxListForMainUi* comboBox_ai = nullptr;
    ComboBoxListForMainUi* comboBox_ae = nullptr;
    ComboBoxListForMainUi* comboBox_speakMode = nullptr;
    QPushButton* chkSpeakerPushButton = nullptr;
    QPushButton* chkMicrophonePushButton = nullptr;
    QLabel* label_ai = nullptr;
    QLabel* label_ae = nullptr;
    QLabel* label_speakMode = nullptr;
    QLabel* label_inputLevel = nullptr;
    QLabel* label_audioInput = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* event) override;

private slots:
    void on_comboBox_speaker_currentIndexChanged(int index);
    void on_comboBox_mic_currentIndexChanged(int index);
    void on_comboBox_ai_currentIndexChanged(int index);
    void on_comboBox_ae_currentIndexChanged(int index);
    void on_comboBox_speakMode_currentIndexChanged(int index);
    void on_chkSpeakerPushButton_clicked(bool checked);
    void on_chkMicrophonePushButton_clicked(bool checked);
    void OnMsg(KoMsgPayload payload);
    void slotHadRefreshMicDevices();
    void slotHadRefreshSpeakDevices();
    void slotUpdateSysAudioConfig();

private:
    void SelectMicDevice(int index);
    void SelectSpeakerDevice(int index);
    void StartMicTest();
    void ShowLevelGrade(int bar, int grade);
    void UpdateSpeakModeItem();
    void UpdateTipIcons();
    void ApplySpeakMode();
    void PlaceRows();
    void RefreshDevices(bool mic);

    bool m_bMicInputDetected = false;
    QLabel* m_pAINSTipIcon = nullptr;
    QLabel* m_pAETipIcon = nullptr;
    QLabel* m_pSpeakModeTipIcon = nullptr;
    MessageTip* m_pTipWidget = nullptr;
};
