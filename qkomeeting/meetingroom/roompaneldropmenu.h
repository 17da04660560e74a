#pragma once
// The docked side panel's drop menu: a small window of its own under the
// cursor with "pop out" and "close", shut by a press anywhere outside it.
#include <QObject>

#include <memory>

class QPoint;
class QWidget;

// What the drop menu's two entries do in the room.
class RoomPanelDropMenuHost {
public:
    virtual ~RoomPanelDropMenuHost() = default;
    virtual void PopOutPanel() = 0;
    virtual void ClosePanel() = 0;
};

class RoomPanelDropMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 80;

    // The menu is a tool window owned by `room`; the host goes with the menu.
    RoomPanelDropMenu(QWidget* room, std::unique_ptr<RoomPanelDropMenuHost> host);

    QWidget* Window() const { return m_pDropWindow; }
    // The drop button: shut an open menu, else open it with its top right at `cursor`.
    void Toggle(const QPoint& cursor);
    void Hide();
    // A press at `global` (screen coordinates) outside the open menu shuts it;
    // true when it did.
    bool ShutOnPressOutside(const QPoint& global);

private:
    std::unique_ptr<RoomPanelDropMenuHost> m_host;
    QWidget* m_pDropWindow = nullptr;
};
