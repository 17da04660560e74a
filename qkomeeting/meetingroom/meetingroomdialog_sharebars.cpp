// The floating bars of the own share joined to the room (roomsharebars.cpp,
// the tool bar's device lists in roomdevices.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

void MeetingRoomDialog::InitShareBars()
{
    m_shareBars->FollowOwnShare(m_pChatWidget);
    m_media->Devices().FollowShareToolBar();
}

// ---- what the share bars ask of the room ----

void MeetingRoomDialog::ShareBarsLink::OpenRequests()
{
    m_room.btnHandUpClicked();
}

ToolBarMoreWidget* MeetingRoomDialog::ShareBarsLink::MorePanel()
{
    ToolBarMoreWidget* panel = m_room.m_pToolBarMoreWidget;
    if (panel == nullptr) {
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        panel = new ToolBarMoreWidget(me != nullptr ? me->GetRole() : 0, &m_room);
        m_room.m_pToolBarMoreWidget = panel;
        m_room.ConnectMoreSettings(panel);
        panel->hide();
    }
    return panel;
}

QWidget* MeetingRoomDialog::ShareBarsLink::TitleBar() const
{
    return m_room.GetTitleBar();
}

bool MeetingRoomDialog::IsGroupDiscussEntryShown()
{
    return m_groups && m_groups->IsEntryShown();
}

bool MeetingRoomDialog::IsHelpEntryShown()
{
    return m_groups && m_groups->IsHelpEntryShown();
}
