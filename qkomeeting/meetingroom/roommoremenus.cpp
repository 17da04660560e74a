/*
 * Makes the tool bar's more panel and the participant menu on first use, has the host wire each
 * one once, and places them on the screen. Later calls reuse the same widget. Hiding the panel
 * reports whether it was visible, so the tool bar's button is unchecked only when something really
 * closed.
 */
#include "roommoremenus.h"

#include "moremenuwidget.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QWidget>

RoomMoreMenus::RoomMoreMenus(QWidget* room, std::unique_ptr<RoomMoreMenusHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomMoreMenus::~RoomMoreMenus() = default;

ToolBarMoreWidget* RoomMoreMenus::Panel(int role)
{
    // The guarded pointer turns null if the panel is destroyed, and the next call then makes and
    // wires a new one. The role counts only at creation; an existing panel is returned whatever
    // role is passed.
    if (!m_pToolBarMoreWidget) {
        m_pToolBarMoreWidget = new ToolBarMoreWidget(role, m_room);
        m_host->WirePanel(m_pToolBarMoreWidget);
    }
    return m_pToolBarMoreWidget;
}

ToolBarMoreWidget* RoomMoreMenus::ExistingPanel() const
{
    return m_pToolBarMoreWidget;
}

bool RoomMoreMenus::HidePanel()
{
    if (!m_pToolBarMoreWidget || !m_pToolBarMoreWidget->isVisible())
        return false;
    m_pToolBarMoreWidget->hide();
    return true;
}

void RoomMoreMenus::ShowPanelOverToolBar(ToolBarWidget* bar, int role)
{
    qInfo() << "slotToolBarMoreClicked";
    if (!bar)
        return;
    ToolBarMoreWidget* more = Panel(role);
    more->showNormal();
    more->raise();
    more->move(ToolBarMoreWidget::PositionOverToolBar(bar->mapToGlobal(QPoint(0, 0)), bar->GetMoreMenuPos(),
                                                      more->size(), CGlobal::Instance().IsWin7()));
}

void RoomMoreMenus::HidePanelOf(ToolBarWidget* bar)
{
    if (HidePanel() && bar)
        bar->UncheckMore();
}

void RoomMoreMenus::EnsureMenu()
{
    if (m_pMoreMenuWidget)
        return;
    m_pMoreMenuWidget = new MoreMenuWidget(m_room);
    m_pMoreMenuWidget->hide();
    m_host->WireMenu(m_pMoreMenuWidget);
}

QPoint RoomMoreMenus::MenuPosition(const QPoint& cursor, const QSize& menu, const QRect& desk)
{
    // With the cursor at x 1900, a menu 200 wide and a desk whose right edge is 1919, 1884 + 200
    // passes the edge, so x becomes 1900 - 200 + 15 = 1715.
    int x = cursor.x() - 16;
    int y = cursor.y();
    if (x + menu.width() > desk.right())
        x = cursor.x() - menu.width() + 15;
    if (y + menu.height() > desk.bottom())
        y = cursor.y() - menu.height();
    return QPoint(x, y);
}

void RoomMoreMenus::ShowMenu(MORE_MENU_CONTACT_INFO& info, bool hasViewer, const QPoint& cursor, const QRect& desk)
{
    EnsureMenu();
    m_pMoreMenuWidget->setVisible(true);
    m_pMoreMenuWidget->SetHasViewer(hasViewer);
    m_pMoreMenuWidget->SetContactInfo(info);
    const QPoint at = MenuPosition(cursor, m_pMoreMenuWidget->size(), desk);
    // move() takes screen coordinates for a window but the parent's coordinates for a child
    // widget, so a child's position is converted first.
    m_pMoreMenuWidget->move(m_pMoreMenuWidget->isWindow() ? at : m_room->mapFromGlobal(at));
    m_pMoreMenuWidget->show();
    m_pMoreMenuWidget->raise();
}
