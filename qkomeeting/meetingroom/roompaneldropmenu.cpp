/*
 * Builds a small frameless two-button menu once, hidden, and then only shows, moves and hides it.
 * Toggle serves the drop button, ShutOnPressOutside serves presses elsewhere, and a click on an
 * entry hides the menu and then calls the host.
 */
#include "roompaneldropmenu.h"
#include "roomwords.h"

#include "common/utility.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QWidget>

RoomPanelDropMenu::RoomPanelDropMenu(QWidget* room, std::unique_ptr<RoomPanelDropMenuHost> host)
    : QObject(room), m_host(std::move(host))
{
    // As a tool window it is placed in screen coordinates although `room` is its parent; Toggle
    // and ShutOnPressOutside rely on that.
    m_pDropWindow = new QWidget(room, Qt::Tool | Qt::FramelessWindowHint);
    m_pDropWindow->setAttribute(Qt::WA_TranslucentBackground);
    m_pDropWindow->resize(kWidth, kHeight);
    auto* frame = new QFrame(m_pDropWindow);
    frame->setObjectName(QStringLiteral("WidgetDropFrame"));
    frame->setGeometry(0, 0, kWidth, kHeight);
    auto* popOut = new QPushButton(Tr("弹出"), frame);
    auto* close = new QPushButton(Tr("关闭"), frame);
    // The entries are 98 wide at x 1, leaving the frame's 1-pixel border free on both sides of the
    // 100. Vertically 8 + 32 + 32 leaves another 8 of the 80 below.
    popOut->setGeometry(1, 8, 98, 32);
    close->setGeometry(1, 40, 98, 32);
    // The window is translucent: the frame paints the menu.
    frame->setStyleSheet(QStringLiteral("#WidgetDropFrame{background-color:%1; border-radius: 4px; border: 1px solid %2;}")
                             .arg(GetPopDlgBkColor(), GetDlgBkColor()));
    // Qt reads this form as #AARRGGBB: white at alpha 0x19, about a tenth opaque.
    const QString hover = IsNewSkin() ? GetWidgetBkColor() : QStringLiteral("#19FFFFFF");
    const QString buttons =
        QStringLiteral("QPushButton{border-radius:0px;border:none;background-color:%1;color:%2;  %3}"
                       "QPushButton:hover{border-radius:0px;border:none;background-color:%4;}"
                       "QPushButton:pressed{border-radius:0px;border:none;background-color:%5;}")
            .arg(GetPopDlgBkColor(), GetFontColor(false),
                 QStringLiteral("font-family: 'Microsoft YaHei';font-size:14px;"), hover, hover);
    for (QPushButton* b : {popOut, close}) {
        b->setFixedSize(98, 32);
        b->setStyleSheet(buttons);
    }
    m_pDropWindow->hide();
    // Each entry shuts the menu before it acts.
    connect(popOut, &QPushButton::clicked, this, [this] {
        Hide();
        m_host->PopOutPanel();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        Hide();
        m_host->ClosePanel();
    });
}

void RoomPanelDropMenu::Toggle(const QPoint& cursor)
{
    if (m_pDropWindow->isVisible()) {
        m_pDropWindow->hide();
        return;
    }
    // The menu opens to the left of the cursor: at x 500 with width 100 its left edge is at 400.
    m_pDropWindow->move(cursor.x() - m_pDropWindow->width(), cursor.y());
    m_pDropWindow->showNormal();
    m_pDropWindow->raise();
}

void RoomPanelDropMenu::Hide()
{
    m_pDropWindow->hide();
}

bool RoomPanelDropMenu::ShutOnPressOutside(const QPoint& global)
{
    // A hidden menu also gives false, so the caller can tell that this press closed nothing.
    if (!m_pDropWindow->isVisible() || QRect(m_pDropWindow->pos(), m_pDropWindow->size()).contains(global))
        return false;
    m_pDropWindow->hide();
    return true;
}
