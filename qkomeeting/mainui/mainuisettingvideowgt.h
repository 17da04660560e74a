#pragma once
// The video page of the settings window: the camera's live picture, the
// camera choice, mirroring and clarity first. The page starts the preview on
// every show; the settings window stops it when it hides.

#include <komeetingdll/komsgpayload.h>

#include <QWidget>

class ComboBoxListForMainUi;
class IKoCloudRTCVideoRenderCallback;
class QCheckBox;
class QLabel;
class mainui_setting_videodlg;

class MainUISettingVideoWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUISettingVideoWgt(QWidget* parent = nullptr);
    ~MainUISettingVideoWgt() override;

    IKoCloudRTCVideoRenderCallback* GetPreviewRenderCallback();
    // Whether starts and stops of the preview are reported to the meeting:
    // only with a local participant of a non-zero identity.
    static bool ReportFlag();

    ComboBoxListForMainUi* cbxAvailableVideo = nullptr;
    QCheckBox* ckxMappingEffect = nullptr;
    QCheckBox* checkBoxVideoClarityFirst = nullptr;
    mainui_setting_videodlg* lblVideoImage = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_ckxMappingEffect_clicked(bool checked);
    void on_cbxAvailableVideo_currentIndexChanged(int index);
    void on_middleLayerPostMsg(KoMsgPayload payload);

private:
    void RefreshCameras();
    // Puts the preview into the page, its window made able to show it.
    void AttachPreview();
    void RestartPreview();
    static void EngineMirror(bool on);

    QWidget* wgtVideo = nullptr;
    QLabel* lblVideo = nullptr;
    QLabel* lblVideoInput = nullptr;
    QLabel* lblVideoMapping = nullptr;
    QLabel* labelVideoClarityFirst = nullptr;
};
