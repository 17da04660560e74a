#pragma once
// The room's two more menus: the tool bar's more panel (settings, groups,
// check-in, recording) and the menu of actions on one participant.
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class MoreMenuWidget;
class ToolBarMoreWidget;
class ToolBarWidget;
class QWidget;
struct MORE_MENU_CONTACT_INFO;

// What the menus need of the room around them.
class RoomMoreMenusHost {
public:
    virtual ~RoomMoreMenusHost() = default;
    // The panel's entries reach the room's settings, groups, check-in and
    // recording, and its hiding unchecks the tool bar's button.
    virtual void WirePanel(ToolBarMoreWidget* panel) = 0;
    // The participant menu's entries reach the room's actions on that participant.
    virtual void WireMenu(MoreMenuWidget* menu) = 0;
};

class RoomMoreMenus : public QObject {
    Q_OBJECT
public:
    // Both menus are children of `room`, made on first use.
    RoomMoreMenus(QWidget* room, std::unique_ptr<RoomMoreMenusHost> host);
    ~RoomMoreMenus() override;

    // The more panel, made (and wired) on first use for the local `role`.
    ToolBarMoreWidget* Panel(int role);
    ToolBarMoreWidget* ExistingPanel() const;
    // Hides a shown panel; true when it was shown.
    bool HidePanel();
    // The panel over the tool bar's more button (made on first use for
    // `role`), shown in front; nothing without a tool bar.
    void ShowPanelOverToolBar(ToolBarWidget* bar, int role);
    // A shown panel hides and the tool bar's more button is unchecked.
    void HidePanelOf(ToolBarWidget* bar);

    // The participant menu for `info` near the cursor, kept on the room's
    // screen `desk`: it opens 16 px left of the cursor, and flips to the
    // cursor's left (15 px overlap) or above it at the screen's edges.
    void ShowMenu(MORE_MENU_CONTACT_INFO& info, bool hasViewer, const QPoint& cursor, const QRect& desk);
    MoreMenuWidget* Menu() const { return m_pMoreMenuWidget; }
    static QPoint MenuPosition(const QPoint& cursor, const QSize& menu, const QRect& desk);

private:
    void EnsureMenu();

    QWidget* m_room;
    std::unique_ptr<RoomMoreMenusHost> m_host;
    QPointer<ToolBarMoreWidget> m_pToolBarMoreWidget;
    MoreMenuWidget* m_pMoreMenuWidget = nullptr;
};
