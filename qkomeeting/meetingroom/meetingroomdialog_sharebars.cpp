// The floating bars of the own share joined to the room: the tip bar shows
// while this client shares, the tool bar's device arrows open the room's
// device lists next to it, and its more menu reaches the more panel.
#include "meetingroomdialog.h"

#include "chatwidget.h"
#include "devicemenus/popmenudevicelist.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "dlgsharetoolmoremenu.h"
#include "meetingroomgroupdiscussionin.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QTimer>

void MeetingRoomDialog::InitShareBars()
{
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    DlgShareToolBar* tool = DlgShareToolBar::GetInstance();
    tip->ResetCount();
    connect(MeetingRoomShareManager::Instance(), &MeetingRoomShareManager::sigShowShareTipBar, tip,
            &DlgShareTipBar::sigShowShareTipBar);
    // Own shares: the bar follows the local share flag, whichever path set it.
    connect(QGlobalData::Instance(), &QGlobalData::sigLocalShareStatusChange, this,
            [tip] { emit tip->sigShowShareTipBar(QGlobalData::Instance()->IsMySelfShare()); });
    connect(tip, &DlgShareTipBar::sigClickApplyTip, this, &MeetingRoomDialog::btnHandUpClicked);
    if (m_pChatWidget != nullptr) {
        connect(m_pChatWidget, &ChatWidget::sigHadRecvMessage, tip, &DlgShareTipBar::sigHadRecvMessage);
        connect(m_pChatWidget, &ChatWidget::sigShowChatWidget, tip, &DlgShareTipBar::sigShowChatWidget);
    }
    connect(tool, &DlgShareToolBar::sigToolMicMoreClicked, this,
            [this](int ixPos, bool show) { ShowShareToolDeviceList(m_pPopMenuMicList, ixPos, show); });
    connect(tool, &DlgShareToolBar::sigToolSpeakerMoreClicked, this,
            [this](int ixPos, bool show) { ShowShareToolDeviceList(m_pPopMenuSpeakList, ixPos, show); });
    connect(tool, &DlgShareToolBar::sigToolCameraMoreClicked, this,
            [this](int ixPos, bool show) { ShowShareToolDeviceList(m_pPopMenuCameraList, ixPos, show); });
    for (PopMenuDeviceList* menu : DevicePopMenus()) {
        if (menu == nullptr)
            continue;
        connect(menu, &PopMenuDeviceList::sigCloseDialog, this, [this, menu] {
            DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
            if (menu == m_pPopMenuMicList)
                bar->SetMicListShown(false);
            else if (menu == m_pPopMenuSpeakList)
                bar->SetSpeakerListShown(false);
            else
                bar->SetCameraListShown(false);
        });
    }
    // The more panel is made on its first use; the share menu's commands
    // reach whichever panel the room has when the menu opens.
    connect(DlgShareToolMoreMenu::GetInstance(), &DlgShareToolMoreMenu::sigShowShareToolMoreMenu, this,
            [this](bool show) {
                if (show)
                    ConnectShareMorePanel();
            });
    // A room that goes leaves no share bars behind.
    connect(this, &QObject::destroyed, tip, [tip] { emit tip->sigShowShareTipBar(false); });
}

void MeetingRoomDialog::ConnectShareMorePanel()
{
    ToolBarMoreWidget* panel = m_pToolBarMoreWidget;
    if (panel == nullptr) {
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        panel = new ToolBarMoreWidget(me != nullptr ? me->GetRole() : 0, this);
        m_pToolBarMoreWidget = panel;
        ConnectMoreSettings(panel);
        panel->hide();
    }
    if (m_pShareMorePanel == panel)
        return;
    m_pShareMorePanel = panel;
    const int connected = panel->ConnectShareToolMoreMenu(DlgShareToolMoreMenu::GetInstance());
    qInfo() << "[APP]share more menu entries carried by the more panel:" << connected;
}

void MeetingRoomDialog::ShowShareToolDeviceList(PopMenuDeviceList* menu, int ixPos, bool show)
{
    if (menu == nullptr)
        return;
    if (!show) {
        menu->hide();
        return;
    }
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    const auto refresh = [this, menu] { RefreshToolPopMenu(menu); };
    refresh();
    // The list reaches 10 px into the bar from the side away from the screen edge.
    const int x = ixPos - menu->width() / 2;
    const int y = DlgShareTipBar::GetInstance()->IsInUpperHalf() ? bar->geometry().bottom() - 10
                                                                  : bar->y() - menu->height() + 10;
    menu->showNormal();
    menu->raise();
    menu->setFocus();
    menu->setGeometry(x, y, menu->width(), menu->height());
    // Read again 300 ms later: a device change reported meanwhile shows in the open list.
    QTimer::singleShot(300, this, refresh);
}

bool MeetingRoomDialog::IsGroupDiscussEntryShown()
{
    return m_groups && m_groups->IsEntryShown();
}

bool MeetingRoomDialog::IsHelpEntryShown()
{
    return m_groups && m_groups->IsHelpEntryShown();
}
