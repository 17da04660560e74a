#include "netcheckhost.h"


#include "dlgmenusetup.h"
#include "dlgnetcheck.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <QPoint>

NetCheckHost::NetCheckHost(QWidget* startWindow, VelmoraAppManager* manager, MeetingController* controller)
    : QObject(startWindow)
    , m_pStartWindow(startWindow)
    , m_manager(manager)
{
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigNetCheck, this, [this](QWidget* w, QPoint) { OnNetCheck(w); });
    connect(hub, &QGlobalData::sigHideNetCheck, this, &NetCheckHost::OnHideNetCheck);
    connect(hub, &QGlobalData::sigShowSetupMenu, this, &NetCheckHost::OnShowSetupMenu);
    // The room's check does not outlive its meeting on screen.
    if (controller)
        connect(controller, &MeetingController::sigEndMeeting, this, [this](int, QString) {
            if (m_pRoomCheck)
                m_pRoomCheck->hide();
        });
}

NetCheckHost::~NetCheckHost()
{
    // The dialogs say goodbye as they go; nothing is to be replaced then.
    disconnect(QGlobalData::Instance(), nullptr, this, nullptr);
}

DlgNetCheck* NetCheckHost::Dialog(bool room)
{
    // Made when first asked for: the start-up window shows sooner without
    // two dialogs nobody may open.
    DlgNetCheck*& dialog = room ? m_pRoomCheck : m_pCheck;
    if (!dialog)
        dialog = new DlgNetCheck(room, m_pStartWindow);
    return dialog;
}

void NetCheckHost::OnNetCheck(QWidget* requester)
{
    QWidget* room = m_manager ? m_manager->GetMeetingRoomWidget() : nullptr;
    QWidget* main = m_manager ? m_manager->GetMainWindow() : nullptr;
    DlgNetCheck* dialog = nullptr;
    QWidget* parent = nullptr;
    if (room && room->isVisible()) {
        dialog = Dialog(true);
        parent = room;
    } else {
        dialog = Dialog(false);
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
    // No dialog named (a share starting or ending) means the room's one.
    const bool room = !dialog || dialog == m_pRoomCheck;
    if (!room && dialog != m_pCheck)
        return; // an earlier dialog that already went
    DlgNetCheck*& current = room ? m_pRoomCheck : m_pCheck;
    if (current) {
        current->hide();
        current->deleteLater();
    }
    // A fresh hidden one is made when next asked for.
    current = nullptr;
}

void NetCheckHost::OnShowSetupMenu(QWidget*, QPoint point)
{
    delete m_pMenu.data();
    m_pMenu = new DlgMenuSetup(m_pStartWindow);
    m_pMenu->show();
    m_pMenu->move(point.x() - 58, point.y());
}
