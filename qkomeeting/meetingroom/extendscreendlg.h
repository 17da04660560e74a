#pragma once
// The window that fills the second display in dual-screen layout: it hosts
// the screen module's second-screen video window, which shows one
// participant, and the second screen's caption strip over it. Which
// participant, and when the window shows, belongs to the display manager.

#include <QDialog>

#include <atomic>
#include <string>

class CVideoCtrl;
class DlgV2SubtitleArea;

class CExtendScreenDlg : public QDialog {
    Q_OBJECT
public:
    explicit CExtendScreenDlg(QWidget* parent = nullptr);
    ~CExtendScreenDlg() override;

    // Makes the screen module's video window inside this one.
    void InitScreenExt();
    void HideExtendWnd();
    // Shows that participant; a control that is no longer the one registered
    // for the user id (it left, its address may be reused) is ignored.
    void SetPersonInfo(CVideoCtrl* ctrl, const char* userId, bool bSelf, int iRoleType, const char* name,
                       int iFaceColor);
    // On the engine's render thread.
    virtual void PlayFrame(std::string userId, int streamType, void* frame);
    // Whether the window shows, readable on any thread.
    bool IsShownForFrames() const { return m_bShown.load(); }
    DlgV2SubtitleArea* SubtitleArea() const { return m_pSubtitleArea; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    DlgV2SubtitleArea* m_pSubtitleArea = nullptr;
    // The screen module's window of this one; published in the global, but
    // owned and released here.
    void* m_hScreenExt = nullptr;
    void ReleaseScreenExt();
    std::atomic<bool> m_bShown{false};
};
