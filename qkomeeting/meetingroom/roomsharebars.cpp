#include "roomsharebars.h"

#include "chatwidget.h"
#include "dlgshareothertipbar.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolmoremenu.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "toolbarmorewidget.h"

#include <QDebug>
#include <QWidget>

RoomShareBars::RoomShareBars(QWidget* room, std::unique_ptr<RoomShareBarsHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

void RoomShareBars::FollowOwnShare(ChatWidget* chat)
{
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    tip->ResetCount();
    connect(MeetingRoomShareManager::Instance(), &MeetingRoomShareManager::sigShowShareTipBar, tip,
            &DlgShareTipBar::sigShowShareTipBar);
    // Own shares: the bar follows the local share flag, whichever path set it.
    connect(QGlobalData::Instance(), &QGlobalData::sigLocalShareStatusChange, this,
            [tip] { emit tip->sigShowShareTipBar(QGlobalData::Instance()->IsMySelfShare()); });
    connect(tip, &DlgShareTipBar::sigClickApplyTip, this, [this] { m_host->OpenRequests(); });
    if (chat != nullptr) {
        connect(chat, &ChatWidget::sigHadRecvMessage, tip, &DlgShareTipBar::sigHadRecvMessage);
        connect(chat, &ChatWidget::sigShowChatWidget, tip, &DlgShareTipBar::sigShowChatWidget);
    }
    // The more panel is made on its first use; the share menu's commands
    // reach whichever panel the room has when the menu opens.
    connect(DlgShareToolMoreMenu::GetInstance(), &DlgShareToolMoreMenu::sigShowShareToolMoreMenu, this,
            [this](bool show) {
                if (show)
                    ConnectMorePanel();
            });
    // A room that goes leaves no share bars behind.
    connect(m_room, &QObject::destroyed, tip, [tip] { emit tip->sigShowShareTipBar(false); });
}

void RoomShareBars::ConnectMorePanel()
{
    ToolBarMoreWidget* panel = m_host->MorePanel();
    if (panel == nullptr || m_morePanel == panel)
        return;
    m_morePanel = panel;
    const int connected = panel->ConnectShareToolMoreMenu(DlgShareToolMoreMenu::GetInstance());
    qInfo() << "[APP]share more menu entries carried by the more panel:" << connected;
}

DlgShareOtherTipBar* RoomShareBars::OtherTipBar()
{
    if (!m_pDlgShareOtherTipBar) {
        m_pDlgShareOtherTipBar = new DlgShareOtherTipBar(m_room);
        m_pDlgShareOtherTipBar->SetTitleWidget(m_host->TitleBar());
    }
    return m_pDlgShareOtherTipBar;
}

void RoomShareBars::PlaceOtherTipBar()
{
    if (m_pDlgShareOtherTipBar)
        m_pDlgShareOtherTipBar->ResetPos();
}
