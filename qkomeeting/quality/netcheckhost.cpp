#include "netcheckhost.h"


#include "dlgmenusetup.h"
#include "dlgnetcheck.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <QPoint>

NetCheckHost::NetCheckHost(QWidget* startWindow, VelmoraAppManager* manager)
    : QObject(startWindow)
    , m_pStartWindow(startWindow)
    , m_manager(manager)
{
    m_pCheck = new DlgNetCheck(false, startWindow);
    m_pRoomCheck = new DlgNetCheck(true, startWindow);
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigNetCheck, this, [this](QWidget* w, QPoint) { OnNetCheck(w); });
    connect(hub, &QGlobalData::sigHideNetCheck, this, &NetCheckHost::OnHideNetCheck);
    connect(hub, &QGlobalData::sigShowSetupMenu, this, &NetCheckHost::OnShowSetupMenu);
}

NetCheckHost::~NetCheckHost()
{
    // The dialogs say goodbye as they go; nothing is to be replaced then.
    disconnect(QGlobalData::Instance(), nullptr, this, nullptr);
}

void NetCheckHost::OnNetCheck(QWidget* requester)
{
    if (!m_pCheck)
        return;
    QWidget* room = m_manager ? m_manager->GetMeetingRoomWidget() : nullptr;
    QWidget* main = m_manager ? m_manager->GetMainWindow() : nullptr;
    DlgNetCheck* dialog = nullptr;
    QWidget* parent = nullptr;
    if (room && room->isVisible()) {
        dialog = m_pRoomCheck;
        parent = room;
    } else {
        dialog = m_pCheck;
        parent = main && main->isVisible() ? main : requester;
    }
    if (!dialog->isVisible()) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        dialog->setParent(parent, flags);
        dialog->showNormal();
    }
    dialog->raise();
}

void NetCheckHost::OnHideNetCheck(QWidget* dialog)
{
    const bool room = dialog == m_pRoomCheck;
    if (!dialog || (dialog != m_pCheck && !room))
        return; // an earlier dialog that already went
    dialog->hide();
    dialog->deleteLater();
    auto* fresh = new DlgNetCheck(room, m_pStartWindow);
    (room ? m_pRoomCheck : m_pCheck) = fresh;
}

void NetCheckHost::OnShowSetupMenu(QWidget*, QPoint point)
{
    delete m_pMenu.data();
    m_pMenu = new DlgMenuSetup(m_pStartWindow);
    m_pMenu->show();
    m_pMenu->move(point.x() - 58, point.y());
}
