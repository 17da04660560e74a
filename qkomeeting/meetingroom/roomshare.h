#pragma once
// This client's own share: the source dialog, the frame round the shared
// display or window, the permit's start of the capture (display, window,
// capture device, HDMI input), the share-code join's share, and every end
// of the own share that brings the room back.
#include <QObject>
#include <QRect>
#include <QString>

#include <komeetingdll/kortchelper.h>

#include <memory>

class DlgSelectShareSource;
class QWidget;
class ShareDesktopScreenFrame;

// Own share: the display a share of `type` and `index` lies on (the second
// display for a desktop share of index 1 when there is one), the frame one
// pixel outside it, and the end texts by who ended it (0 self, 1 host,
// 2 admin; the window form keeps its trailing blank).
QRect ShareScreenRect(int type, int index, const QRect& primary, const QRect& second);
QRect ShareFrameRect(const QRect& display);
QString OwnShareEndText(int nRole, bool window);
// How long after entering the RTC room a share-code join starts its share:
// longer on the private network.
int ShareCodeStartDelayMs(int netType);

// What the share needs of the room around it.
class RoomShareHost {
public:
    virtual ~RoomShareHost() = default;
    virtual void Tip(const QString& text) = 0;
    // The text the main window gets with the exit code.
    virtual void SetExitMessage(const QString& text) = 0;
    virtual void ExitMeeting(int reason) = 0;
    // The tool bar's share button and the share apply mark.
    virtual void ToolBarSharing(bool sharing) = 0;
    virtual void ResetShareButton() = 0;
    virtual void SetShareApplyFlag(bool granted) = 0;
    // The bar floats over the display area while sharing, hidden; back at
    // the bottom, shown, without.
    virtual void LayoutForShare(bool sharing) = 0;
    virtual void HideToolBar() = 0;
    // The room out of the way of a share, and back where it was.
    virtual void MinimizeRoom() = 0;
    virtual void BringRoomBack() = 0;
    virtual void LeaveFullScreen() = 0;
    // The side panels docked again for a full-screen share.
    virtual void DockPanels() = 0;
    // Another participant's share, ended locally.
    virtual void CloseOtherShare() = 0;
    // The whiteboard host program of the own share.
    virtual void EndBoard() = 0;
    virtual void CancelDelayedBoardShow() = 0;
    // A capture started: the board's windows stay out of it.
    virtual void CaptureStarted() = 0;
    // The local camera, closed when the capture device takes it.
    virtual void CloseCamera() = 0;
    // The tool bar's share click: its tip goes, its button is not left checked.
    virtual void HideToolTip() = 0;
    virtual void UncheckShare() = 0;
};

class RoomShare : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int captureFailMs = 1000; // a failed capture ends its share this much later
        int previewMs = 800;      // the capture device's preview after its start
    };

    // The windows are children of `room`; the host goes with the share.
    RoomShare(QWidget* room, std::unique_ptr<RoomShareHost> host, Timing timing);
    RoomShare(QWidget* room, std::unique_ptr<RoomShareHost> host) : RoomShare(room, std::move(host), Timing{}) {}

    // The frame and the source dialog, made hidden once; the dialog's
    // confirmed choice becomes the share.
    void MakeWindows();
    ShareDesktopScreenFrame* Frame() const { return m_frame; }
    DlgSelectShareSource* SourceDialog() const { return m_source; }
    // The tool bar's share button: the source dialog centred over the
    // room, or the own share ended (asked first unless `directEnd`).
    void ToolbarClick(bool share, bool directEnd);
    void SetDualScreen(bool dual) { m_dualScreen = dual; }
    bool IsDualScreen() const { return m_dualScreen; }

    // ---- start ----
    // The source the server permitted becomes this client's share.
    void Confirm(int type, int index);
    void ShowShareFrame(int type);
    // The permit's capture start; a capture that does not start is taken back.
    void StartWindowShare();
    bool StartScreenShare();
    void ConfirmChoice();
    bool StartCaptureDevice();
    void FullScreenShare();
    void ShareForShareCode();
    void OnEndOtherShareAnswer(bool accepted);
    // The answer to this client's share request, by the answerer's role.
    void ApplyAnswered(int answererRole, bool granted);
    void Refused(bool board);
    // The engine paused or resumed the shared window: the own share's
    // frame with it, another's view paused.
    void OnSharedWindowPaused(bool paused);

    // ---- stop ----
    void Close(bool closeOtherShare);
    void CloseOwnScreen(int role, int noTip);
    void CloseOwnWindow(int role, int noTip);
    void UpdateRoom(bool sharing);
    void EndedRelayout();
    void Reset();
    void StopCaptureDevice();

    // ---- the engine's and the capture inputs' reports ----
    void InitCaptureDevices();
    void OnWindowCaptureEvent(KoCloudWindowCaptureEvent event);
    void OnHdmiValid(bool valid);
    void OnVcdStartError();

private:
    void FinishOwnEnd(const QString& text, int noTip);
    void EndRefusedStart(bool window);
    void RequestShareCodeScreen();
    void ShowFrameForShare();
    bool ExtendedDual() const;

    QWidget* m_room;
    std::unique_ptr<RoomShareHost> m_host;
    DlgSelectShareSource* m_source = nullptr;
    ShareDesktopScreenFrame* m_frame = nullptr;
    Timing m_timing;
    bool m_dualScreen = false;
};
