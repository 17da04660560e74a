// The more panel's entries, and what the settings windows ask of the room.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "qglobaldata.h"
#include "toolbarmorewidget.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>

#include <QDebug>

namespace {

// Wires the more panel's signals to the room's handlers and answers the settings windows'
// questions about the local user. Role and logon state are read from process-wide singletons at
// each call, so no copy here can go stale. Without a local video control the role reads as 0.
int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

} // namespace

void MeetingRoomDialog::SettingsLink::AttachToShare(QWidget* window)
{
    m_room.AttachPopupToShare(window);
}

int MeetingRoomDialog::SettingsLink::LocalRole() const
{
    // The leading :: picks the free function above; a plain LocalRole() would call this member
    // again without end.
    return ::LocalRole();
}

bool MeetingRoomDialog::SettingsLink::IsUserLogon() const
{
    return CKoAccountHelper::GetInstance().IsUserLogon();
}

// Call once per panel: a second call would connect everything again, and one click would then run
// its handler twice.
void MeetingRoomDialog::MoreMenusLink::WirePanel(ToolBarMoreWidget* panel)
{
    MeetingRoomDialog* room = &m_room;
    connect(panel, &ToolBarMoreWidget::sigMoreAudioSetting, room, &MeetingRoomDialog::onMoreAudioSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreGroupDiscussion, room, &MeetingRoomDialog::onMoreGroupDiscussion);
    connect(panel, &ToolBarMoreWidget::sigMoreCheckIn, room, [room](bool started) {
        qInfo() << "[APP]sigMoreCheckIn bStartCheckIn:" << started;
        // The flag is only logged; true and false both open the window.
        room->m_checkIn->ShowCheckInWindow();
    });
    connect(panel, &ToolBarMoreWidget::sigMoreSubtitleSettings, room, &MeetingRoomDialog::onMoreSubtitleSettings);
    connect(panel, &ToolBarMoreWidget::sigMoreBasicMeetingSetting, room, &MeetingRoomDialog::onMoreBasicMeetingSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreVideoSetting, room, &MeetingRoomDialog::onMoreVideoSetting);
    connect(panel, &ToolBarMoreWidget::sigMoreRecordClicked, room, &MeetingRoomDialog::onMoreRecordInMeeting);
    ToolBarPanelButtons* bar = &room->m_toolBar->Panels();
    connect(panel, &ToolBarMoreWidget::sigHideToolbarMoreMenu, room, [bar] { bar->UncheckMore(); });
}
