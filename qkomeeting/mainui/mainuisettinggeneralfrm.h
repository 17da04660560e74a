#pragma once
// The General page of the settings window: eight switches over the client's
// SysGeneral settings, the log-on start entry kept in step with the stored
// auto-start setting, and the network-check entry.

#include <komeetingdll/komsgpayload.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class MessageTip;

class MainUISettingGeneralFrm : public QFrame {
    Q_OBJECT
public:
    explicit MainUISettingGeneralFrm(QWidget* parent = nullptr);
    ~MainUISettingGeneralFrm() override;

    // Fills every switch from the settings and re-writes the log-on entry.
    void updateUI();

    // The log-on entry's arguments after the program path.
    static QStringList AutoStartArguments();

    QCheckBox* checkBoxVoiceActive = nullptr;
    QCheckBox* checkBoxAutoStart = nullptr;
    QCheckBox* checkBoxHDMeeting = nullptr;
    QCheckBox* checkBoxPicInPicHide = nullptr;
    QCheckBox* checkBoxDoubleScreen = nullptr;
    QCheckBox* checkBoxFeedBack = nullptr;
    QCheckBox* checkBoxMiniOrExit = nullptr;
    QCheckBox* chkAutoDownload = nullptr;
    QPushButton* pushButtonNetCheck = nullptr;
    QLabel* labelNetCheck = nullptr;
    QLabel* lbActivateTip = nullptr;
    QLabel* lbHPMeetingTip = nullptr;
    QLabel* lbDualModeTip = nullptr;
    MessageTip* Tip() const { return m_tip; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* event) override;

private slots:
    void on_checkBoxVoiceActive_clicked(bool checked);
    void on_checkBoxAutoStart_clicked(bool checked);
    void on_checkBoxHDMeeting_clicked(bool checked);
    void on_checkBoxPicInPicHide_clicked(bool checked);
    void on_checkBoxDoubleScreen_clicked(bool checked);
    void on_checkBoxFeedBack_clicked(bool checked);
    void on_checkBoxMiniOrExit_clicked(bool checked);
    void on_chkAutoDownload_clicked(bool checked);
    void on_checkBoxAudioNoiseCancel_clicked(bool checked);
    void on_checkBoxAudioInc_clicked(bool checked);
    void on_checkBoxAudioNoiseDetection_clicked(bool checked);
    void onSwitchDualMode();
    void on_middleLayerPostMsg(KoMsgPayload payload);

private:
    void setAutoStart(bool on);
    void LayoutRows();
    QString TipTextOf(QObject* obj) const;

    QFrame* frameGeneral = nullptr;
    MessageTip* m_tip = nullptr;
    struct Row {
        QLabel* label;
        QCheckBox* box;
        QLabel* tip;
        QFrame* line;
    };
    QList<Row> m_rows;
};
