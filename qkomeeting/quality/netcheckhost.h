#pragma once
// The start-up window's keeper of the network check: one hidden dialog of
// each variant (made when first asked for), shown on request over the
// meeting room (variant 1) or the main window or the asking widget (variant
// 0), and replaced by a fresh hidden one when it ends; the meeting's end
// hides the room's one. Also
// opens the setup menu below a setup button.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include "dlgmenusetup.h"
class DlgNetCheck;
class MeetingController;
class QWidget;
class VelmoraAppManager;

class NetCheckHost : public QObject {
    Q_OBJECT
public:
    // `controller` (may be null) tells the end of each meeting.
    NetCheckHost(QWidget* startWindow, VelmoraAppManager* manager, MeetingController* controller);
    ~NetCheckHost() override;

    // The variant's dialog, made hidden if there is none.
    DlgNetCheck* Dialog(bool room);
    DlgMenuSetup* Menu() const { return m_pMenu; }

private:
    void OnNetCheck(QWidget* requester);
    void OnHideNetCheck(QWidget* dialog);
    void OnShowSetupMenu(QWidget* page, QPoint point);

    QWidget* m_pStartWindow;
    QPointer<VelmoraAppManager> m_manager;
    DlgNetCheck* m_pCheck = nullptr;
    DlgNetCheck* m_pRoomCheck = nullptr;
    QPointer<DlgMenuSetup> m_pMenu;
};
