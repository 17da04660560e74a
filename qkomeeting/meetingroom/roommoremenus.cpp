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
    if (!m_panel) {
        m_panel = new ToolBarMoreWidget(role, m_room);
        m_host->WirePanel(m_panel);
    }
    return m_panel;
}

ToolBarMoreWidget* RoomMoreMenus::ExistingPanel() const
{
    return m_panel;
}

bool RoomMoreMenus::HidePanel()
{
    if (!m_panel || !m_panel->isVisible())
        return false;
    m_panel->hide();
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
    if (m_menu)
        return;
    m_menu = new MoreMenuWidget(m_room);
    m_menu->hide();
    m_host->WireMenu(m_menu);
}

QPoint RoomMoreMenus::MenuPosition(const QPoint& cursor, const QSize& menu, const QRect& desk)
{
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
    m_menu->setVisible(true);
    m_menu->SetHasViewer(hasViewer);
    m_menu->SetContactInfo(info);
    const QPoint at = MenuPosition(cursor, m_menu->size(), desk);
    m_menu->move(m_menu->isWindow() ? at : m_room->mapFromGlobal(at));
    m_menu->show();
    m_menu->raise();
}
