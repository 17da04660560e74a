#pragma once
// The full-screen preview of a capture-device or HDMI share, over the whole
// primary display; never in the task bar, never takes the keyboard focus.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QDialog>

#include <atomic>

class mainui_setting_videodlg;

class DlgVCDView final : public QDialog {
    Q_OBJECT
public:
    explicit DlgVCDView(QWidget* parent = nullptr);
    void setVisible(bool visible) override;

    // Engine thread: passes the frame on while the window is shown.
    void OnVideoFrame(KoCloudRTCVideoFrame* frame);
    mainui_setting_videodlg* PreviewWidget() const { return m_pVideo; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    mainui_setting_videodlg* m_pVideo = nullptr;
    // Read on the engine's thread, which must not ask the widget itself.
    std::atomic<bool> m_bShown{false};
};
