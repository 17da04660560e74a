#pragma once
// The room's geometry as its frame changes it: the steps into and out of
// maximised and full screen, the minimum size for the room's screen, the
// widening for the side window, the title bar's and tool bar's places in
// each state, and what the room's window events change of them.
#include <QObject>
#include <QPoint>
#include <QSize>

#include <memory>

class QBoxLayout;
class QEvent;
class QWidget;
class RoomFrame;
class ToolBarWidget;
class WindowTitleWidget;

// What the geometry needs of the room around it.
class RoomGeometryHost {
public:
    virtual ~RoomGeometryHost() = default;
    // The side panels stacked in the window order (`orderFloatWindow`).
    virtual void OrderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup) = 0;
    // The hand-up notice's place follows the room; the bubble follows the tool bar's attendee button.
    virtual void PlaceHandUpNotice() = 0;
    virtual void FollowToolBar(const QPoint& attendeeButton) = 0;
    // A full-screen room no longer counts as widened for the docked panel.
    virtual void ForgetSideWidening() = 0;
    // The caption column (null before it is made) and the captions' side window.
    virtual QWidget* CaptionPanel() const = 0;
    virtual QWidget* CaptionSideWindow() const = 0;
    virtual void UpdateCaptionPanel() = 0;
    // The annotation layer over a share follows the room (`delayMs` later).
    virtual void KeepNoteBoardPos() = 0;
    virtual void AnnotationFollowRoom(int delayMs) = 0;
    // The recording bar's place beside the room.
    virtual void PlaceRecordBar() = 0;
    // What a restore by the window manager asks: the board first, and
    // whether this client's share runs on two displays.
    virtual void BoardQueryOpen() = 0;
    virtual bool IsDualScreenShare() const = 0;
    virtual void ShowMinimized() = 0;
    // Messages held while the room was hidden are played once it shows.
    virtual void ReplayHeldMessages() = 0;
};

// The form's parts the geometry lays out.
struct RoomGeometryWidgets {
    WindowTitleWidget* title = nullptr;
    ToolBarWidget* bar = nullptr;
    QBoxLayout* mainColumn = nullptr;  // the title bar's row above the video
    QWidget* meetingRoom = nullptr;    // the title bar's parent in that row
    QWidget* videoFrame = nullptr;     // the video column, tool bar row included
    QWidget* sideFrame = nullptr;      // the docked column beside it
    QWidget* sidePanel = nullptr;      // the attendee and chat panel in it
    QWidget* videoArea = nullptr;
};

class RoomGeometry : public QObject {
    Q_OBJECT
public:
    // `frame` owns the concern and keeps the state it changes.
    RoomGeometry(QWidget* room, RoomFrame& frame, const RoomGeometryWidgets& widgets,
                 std::unique_ptr<RoomGeometryHost> host);
    ~RoomGeometry() override;

    static constexpr int kSideColumnWidth = 319;
    static constexpr int kNoteBoardFollowMs = 300;

    // The minimum size for the room's screen; a normal room takes it as its
    // size, a full-screen or maximised one fills its screen again.
    void FitToScreen();
    // Maximised fills the screen's available area; the normal state returns
    // to the saved normal geometry (kept on the screen) with its margins.
    void ShowMaximizedState();
    void ShowNormalState();
    // The window's own normal and maximised shows, with the margins of the state.
    void ShowNormalWindow();
    void ShowMaximizedWindow();
    // Full screen covers the screen with the title bar over the video;
    // leaving it always ends in the normal state, centred.
    void SetFullScreen(bool full);
    // The full-screen button and the title bar's button: the other state,
    // and the annotation layer follows 300 ms later.
    void ToggleFullScreen();
    // The screen covered without the full-screen state: no flag, no title bar change.
    void CoverDesktop();
    // The room widens by the side window's column (not past the available
    // width) and narrows again; a room filling its screen keeps its size.
    void ResizeForSideWindow(bool show, bool resize);
    // A click on the second display's window in dual mode brings the room
    // forward, and without a share that window and the tool bar too.
    void OnSecondScreenClicked();

    // ---- the title bar and the tool bar ----
    // The bar floats over the room's display area (or the room's own
    // bottom while the room is smaller), or goes back along the bottom.
    void PlaceToolBarForShare(bool share);
    // The bottom bar under the video frame, outside full screen.
    void PlaceToolBar();
    // The title bar, video, caption column and tool bar for the room's size.
    void LayOut(const QSize& size);

    // ---- the room's window events ----
    void OnShown();
    void OnMoved();
    void OnResized();
    // A window-state change; restores the share forbids are taken back.
    void OnStateChange(QEvent* event);
    // The shadowed frame around the room; false where the system draws none (Windows 7).
    bool PaintFrame();

private:
    QWidget* m_room;
    RoomFrame& m_frame;
    RoomGeometryWidgets m_w;
    std::unique_ptr<RoomGeometryHost> m_host;
};
