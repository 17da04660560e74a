#pragma once
// The capture source settings ("HDMI共享源设置"), opened from the share
// source dialog: the video devices the engine knows, one picked (the saved
// one, else a capture-like one, else one that is not the meeting's camera,
// else the meeting's camera), previewed, and saved as the device to share.

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/komsgpayload.h>

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QDialog>
#include <QPoint>

#include <atomic>
#include <vector>

class MeetingRoomCombox;
class QFrame;
class QLabel;
class QPushButton;
class mainui_setting_videodlg;

class DlgSelectVCDSource final : public QDialog {
    Q_OBJECT
public:
    explicit DlgSelectVCDSource(QWidget* parent);
    ~DlgSelectVCDSource() override;
    void setVisible(bool visible) override;

    void RefreshDevices();
    // The record of the current list at `index`; -1 clears the selection.
    void SelectDevice(int index);
    void StartPreview();
    // Engine thread: draws the frame while the dialog is shown.
    void OnPreviewFrame(KoCloudRTCVideoFrame* frame);

    // The selected record, or null.
    const RTCDeviceRecord* SelectedDevice() const;
    MeetingRoomCombox* DeviceCombo() const { return cbxInputCamera; }
    mainui_setting_videodlg* PreviewWidget() const { return lblVideoImage; }

public slots:
    void on_cbxInputCamera_currentIndexChanged(int index);
    void on_pbClose_clicked();
    void on_pushButtonVCDCancel_clicked();
    void on_pushButtonVCDOk_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    // Only device changes (2082) of video devices; the payload's holder keeps
    // the record alive while it is read, whoever else handles the message.
    void on_middleLayerPostMsg(KoMsgPayload payload);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void BuildForm();
    void HandleDragEvent(QEvent* event);

    QFrame* frmFrame = nullptr;
    QPushButton* pbClose = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblInputVideo = nullptr;
    MeetingRoomCombox* cbxInputCamera = nullptr;
    QLabel* lblVideoPreview = nullptr;
    mainui_setting_videodlg* lblVideoImage = nullptr;
    QPushButton* pushButtonVCDCancel = nullptr;
    QPushButton* pushButtonVCDOk = nullptr;

    std::vector<RTCDeviceRecord> m_vecDevices; // the list the combo box shows
    int m_iSelected = -1;
    QPoint m_ptDrag;
    std::atomic<bool> m_bShown{false};
};
