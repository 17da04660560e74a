#pragma once
// The pointer over the frameless room: the edge resize and the title move,
// the drags of the room's frameless child windows, a click in the body
// showing or hiding the bars, and what a press elsewhere closes.
#include <QObject>
#include <QPoint>

#include <memory>

class AttendeeVideoLayout;
class QEvent;
class QLineEdit;
class QMouseEvent;
class QWidget;
class RoomFrame;
class ToolBarPanelButtons;
class ToolBarPlace;
class ToolBarTips;
class WindowTitleWidget;

// What the pointer needs of the room around it.
class RoomPointerHost {
public:
    virtual ~RoomPointerHost() = default;
    // The floating side panel's own drag; true when it took the event.
    virtual bool DragFloatingPanel(QMouseEvent* event) = 0;
    // The side panel's drop menu closes on a press outside it; true when it did.
    virtual bool ShutDropMenuOnPress(const QPoint& global) = 0;
    // Whether a combo list of the room's dialogs is open.
    virtual bool AnyListShown() const = 0;
    // The raise-hand bubble hides with the bars in full screen.
    virtual void HideHandTipWithBars() = 0;
    // The annotation layer follows a moved room.
    virtual void KeepNoteBoardPos() = 0;
    // The tool bar's more panel and the list frame's drop-down close.
    virtual void HideToolTip() = 0;
};

// The tool bar as the pointer reaches it.
struct RoomPointerBar {
    ToolBarPlace* place = nullptr;
    ToolBarTips* tips = nullptr;
    ToolBarPanelButtons* panels = nullptr;
};

// The form's parts the pointer reaches.
struct RoomPointerWidgets {
    WindowTitleWidget* title = nullptr;
    RoomPointerBar bar;
    QWidget* videoFrame = nullptr;  // its resize places the bottom bar again
    AttendeeVideoLayout* video = nullptr;
    QWidget* sidePanel = nullptr;   // dragged by the side panels while it floats
    QLineEdit* search = nullptr;
};

class RoomPointer : public QObject {
    Q_OBJECT
public:
    // `frame` owns the concern; the room's event filter (the room itself)
    // is what the room's child windows get at their first show.
    RoomPointer(QWidget* room, RoomFrame& frame, const RoomPointerWidgets& widgets,
                std::unique_ptr<RoomPointerHost> host);
    ~RoomPointer() override;

    // The room's event filter; true when the event is swallowed.
    bool Filter(QObject* watched, QEvent* event);
    // The edge or corner under the cursor sets the room's cursor.
    void UpdateResizeCursor(const QPoint& global);
    // One step of the running edge resize, to the cursor at `global`.
    void ResizeByCursor(const QPoint& global);
    // A press in the room: a title move may start; a click in the body
    // shows or hides the bars.
    void Press(QMouseEvent* event);
    // A move while the title is dragged; false when no move runs.
    bool Move(QMouseEvent* event);
    void Release();

private:
    QWidget* m_room;
    RoomFrame& m_frame;
    RoomPointerWidgets m_w;
    std::unique_ptr<RoomPointerHost> m_host;
};
