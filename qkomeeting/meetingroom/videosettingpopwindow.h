#pragma once
// The in-meeting video settings window: camera choice, mirroring and
// clarity first, over a preview area of the local camera.

#include "mainui_setting_videodlg.h"

#include <QDialog>

#include <cstdint>

class MeetingRoomCombox;
class QCheckBox;
class QFrame;
class QLabel;
class QMouseEvent;
class QPushButton;

class VideoSettingPopWindow : public QDialog {
    Q_OBJECT
public:
    explicit VideoSettingPopWindow(QWidget* parent = nullptr);
    ~VideoSettingPopWindow() override;
    void setVisible(bool visible) override;

    void UpdateCheckBoxes();
    void RefreshCameraCombo();
    // Presses and moves forwarded by the room: the frameless window drags.
    void DragMove(QMouseEvent* event);

    QFrame* frmFrame = nullptr;
    QPushButton* pbClose = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblInputVideo = nullptr;
    // The local camera's picture while shown (the engine's preview test
    // while the meeting camera is closed).
    mainui_setting_videodlg* lblVideoImage = nullptr;
    QLabel* lblVideoMirroring = nullptr;
    QCheckBox* ckxVideoMirroring = nullptr;
    MeetingRoomCombox* cbxInputCamera = nullptr;
    QCheckBox* checkBoxVideoClarity = nullptr;
    QLabel* labelVideoClarity = nullptr;

public slots:
    void on_cbxInputCamera_currentIndexChanged(int index);
    void on_pbClose_clicked();
    void on_middleLayerPostMsg(int msg, uintptr_t wParam, uintptr_t lParam);
    void on_ckxVideoMirroring_clicked(bool checked);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnClarityClicked(bool checked);
    void LayOut();

    QWidget* m_pParent;

    // The first showing of the process registers the render callback with
    // the engine by a preview started and stopped at once (camera closed
    // only).
    static bool s_firstShow;
    friend struct VideoSettingPopWindowTestAccess;
};
