#pragma once
// The room's side panel with its two tabs, the attendee pages and the chat:
// each tab hidden, docked in the column right of the video (the room widens
// by the column) or floating as a window of its own; only one tab is open
// at a time. Also the meeting-lock marks beside the panel's titles.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class QFrame;
class RoomPanelDropMenu;
class QLabel;
class QMouseEvent;
class QPushButton;
class QStackedWidget;
class QWidget;

// What the side panel needs of the room around it.
class RoomSidePanelsHost {
public:
    virtual ~RoomSidePanelsHost() = default;
    // The room's state.
    virtual int MinRoomWidth() const = 0;
    virtual bool RoomMaximized() const = 0;
    virtual bool RoomFullScreen() const = 0;
    virtual bool ShareRunning() const = 0;
    virtual bool OtherShareBoard() const = 0;
    virtual QRect AvailableRect() const = 0;
    virtual QRect DesktopRect() const = 0;
    // 1 host, 2 administrator, 3 others.
    virtual int LocalRole() const = 0;
    // The chat application started the meeting (the page row shows).
    virtual bool ChatAppMeeting() const = 0;
    virtual int AttendeeCount() const = 0;
    virtual bool MeetingLocked() const = 0;
    // The caption column, while there is one.
    virtual QWidget* CaptionPanel() const = 0;
    virtual void ShowCaptionPanel(bool show) = 0;
    virtual bool SideWndShown() const = 0;
    // A tab is about to open or close; the room is about to widen.
    virtual void TabChanging(QWidget* panel, bool open) = 0;
    virtual void RoomWidening() = 0;
    // The tool bar's attendee and chat buttons, its tips and count.
    virtual void SetToolBarChecks(bool attendee, bool chat) = 0;
    virtual void ToolBarAttendeeUnchecked() = 0;
    virtual void HideInviteTip() = 0;
    virtual void UpdateToolBarAttendeeCount() = 0;
    virtual void HideToolTip() = 0;
    // The attendee pages: page `page` shown again with its search; the
    // request page refreshed; the counts refreshed once shortly after.
    virtual void AttendeePageShown(int page) = 0;
    virtual void RefreshRequests() = 0;
    virtual void RestartAttendeeRefresh() = 0;
    // The chat inside the panel: its floating or docked form, the panel it
    // raises, its target rows.
    virtual void ChatPlaced(bool floating) = 0;
    virtual void ChatFollowsPanel(QWidget* panel) = 0;
    virtual void RefreshChatTargets() = 0;
    virtual void RestorePopupAfterShare(QWidget* popup) = 0;
};

class RoomSidePanels : public QObject {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 319;
    // A tab's style.
    static constexpr int kHidden = 0;
    static constexpr int kDocked = 2;
    static constexpr int kFloating = 4;
    static constexpr QSize kAttendeeFloatSize{400, 460};
    static constexpr QSize kManagerAttendeeFloatSize{520, 500};
    static constexpr QSize kChatFloatSize{520, 580};

    // The form's side column and panel; `room` is the window they widen.
    struct Widgets {
        QWidget* room = nullptr;
        QFrame* videoFrame = nullptr;
        QFrame* column = nullptr;
        QWidget* tabRow = nullptr;
        QPushButton* attendeeTab = nullptr;
        QPushButton* chatTab = nullptr;
        QPushButton* dropButton = nullptr;
        QWidget* panel = nullptr;
        QWidget* floatingTitleBar = nullptr;
        QLabel* floatingTitle = nullptr;
        QPushButton* closeButton = nullptr;
        QStackedWidget* tabs = nullptr;
        QStackedWidget* attendeePages = nullptr;
        QPushButton* allButton = nullptr;
        QPushButton* secondButton = nullptr;
        QPushButton* requestButton = nullptr;
        QLabel* requestDot = nullptr;
        QWidget* pageRow = nullptr;
    };
    RoomSidePanels(QObject* parent, std::unique_ptr<RoomSidePanelsHost> host, Widgets widgets);
    ~RoomSidePanels() override;

    int AttendeeStyle() const { return m_emAttendeeStyle; }
    int ChatStyle() const { return m_iChatWidgetStyle; }
    bool IsWidened() const { return m_widened; }
    // Both tabs closed without a layout (the caller lays out).
    void ForgetTabs();
    // Full screen takes the room's whole screen: no widening is left.
    void ForgetWidening() { m_widened = false; }

    // What a panel request or a window-state change does to the styles.
    struct State {
        bool shareRunning = false;
        bool captionExists = false;
        bool captionVisible = false;
        bool fullScreen = false;
        bool maximized = false;
        int attendeeStyle = 0;
        int chatStyle = 0;
    };
    enum class Action { None, Layout, WidenThenLayout, ShowCaption, HideCaption, HideCaptionColumn,
                        ShowCaptionColumn };
    struct Decision {
        int attendeeStyle = 0;
        int chatStyle = 0;
        Action action = Action::None;
    };
    static Decision Decide(const State& state, int orderMode, int switchMode, int requestWindows, bool isPopup);
    // Where a room at `room` moves so that a panel layout of `size` stays on
    // the screen: its right edge meets the screen's; a room at x ≤ 0 stays.
    static QPoint RoomPosForPanels(const QRect& room, const QSize& size, const QRect& screen);

    // Requests and window-state changes (orderMode 2 a panel request,
    // 1 a window-state change) and the layout that follows.
    void Order(int orderMode, int switchMode, int requestWindows, bool isPopup);
    void LayOut(const QSize& roomSize);
    void ShowAttendeeFloating();
    void ShowAttendeeDocked();
    void ShowChatDocked();
    void ShowChatFloating();
    // Widens the room by the docked column (check) or narrows it back, then
    // runs fn; without resize the room keeps its size.
    void ResizeRoom(bool check, const std::function<void()>& fn, bool resize);

    // The tool bar's buttons (tab 0 attendees, 1 chat): a floating tab is
    // only raised.
    void ShowTab(int tab, bool open);
    // The docked strip's tab buttons.
    void OnTabButton(int tab);
    // The drop menu's "弹出" and "关闭" on the current tab.
    void PopOutCurrent();
    void CloseCurrent();
    // The docked strip's drop menu, a window of its own.
    RoomPanelDropMenu* DropMenu() const { return m_dropMenu; }
    void ToggleDropMenu(const QPoint& cursor);
    // The floating attendee frame's own buttons.
    void FloatAttendee();
    void HideAttendee();

    // The floating panel dragged by its body; false for any other press.
    bool DragFloating(QMouseEvent* event);

    // The lock marks beside the floating title and the attendee tab.
    void CreateLockIcons();
    void UpdateLockIcons();
    QLabel* TitleLockIcon() const { return m_pLabelLockTitle; }
    QLabel* TabLockIcon() const { return m_pLabelLockTab; }

private:
    class DropMenuEntries;
    int PinVideoWidth();
    void ReleaseVideoWidth(int width);
    void PreparePopup(int page, const QSize& size, const QString& title, const QPoint& close);
    void ShowPopup(const QSize& size);
    void MoveDropButtonTo(QPushButton* tab);

    std::unique_ptr<RoomSidePanelsHost> m_host;
    Widgets m_w;
    int m_emAttendeeStyle = kHidden;
    int m_iChatWidgetStyle = kHidden;
    bool m_widened = false;
    QPoint m_dragLast;
    QLabel* m_pLabelLockTitle = nullptr;
    QLabel* m_pLabelLockTab = nullptr;
    RoomPanelDropMenu* m_dropMenu = nullptr;
};
