// The floating bars of the own share joined to the room (roomsharebars.cpp,
// the tool bar's device lists in roomdevices.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

DlgShareOtherTipBar* MeetingRoomDialog::GetShareOtherTipBar()
{
    return m_sharing->Bars().OtherTipBar();
}

// ---- what the share bars ask of the room ----

void MeetingRoomDialog::ShareBarsLink::OpenRequests()
{
    m_room.btnHandUpClicked();
}

ToolBarMoreWidget* MeetingRoomDialog::ShareBarsLink::MorePanel()
{
    RoomMoreMenus& menus = m_room.m_frame->MoreMenus();
    if (ToolBarMoreWidget* panel = menus.ExistingPanel())
        return panel;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    ToolBarMoreWidget* panel = menus.Panel(me != nullptr ? me->GetRole() : 0);
    panel->hide();
    return panel;
}

QWidget* MeetingRoomDialog::ShareBarsLink::TitleBar() const
{
    return m_room.GetTitleBar();
}

// What the share more menu asks the room: the group-discussion entry is
// offered, and the local user may ask for help in a discussion group.
bool MeetingRoomDialog::IsGroupDiscussEntryShown()
{
    return m_groups && m_groups->IsEntryShown();
}

bool MeetingRoomDialog::IsHelpEntryShown()
{
    return m_groups && m_groups->IsHelpEntryShown();
}
