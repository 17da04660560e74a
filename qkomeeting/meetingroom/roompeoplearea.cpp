/*
 * Creates the parts of the room that deal with its members and connects them with the chat and
 * side panels. Building goes in order: the constructor makes the invite, rename, roles and roster
 * parts, CreateSidePanels the panels that need finished widgets, and CreatePanels the chat and the
 * attendee lists. CreatePanels uses m_attendees, so CreateSidePanels must have run before it.
 */
#include "roompeoplearea.h"

#include "attendeewidget.h"
#include "chatwidget.h"
#include "moremenuattendee.h"
#include "panelparticipants.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QWidget>

RoomPeopleArea::RoomPeopleArea(QWidget* room, Links links, int renameAnswerMs)
    : QObject(room), m_room(room), m_attendeesLink(std::move(links.attendees)),
      m_sidePanelsLink(std::move(links.sidePanels))
{
    m_invite = new RoomInvite(room, std::move(links.invite));
    m_rename = new RoomRename(room, links.rename, renameAnswerMs);
    m_roles = new RoomRoles(room, std::move(links.roles));
    m_roster = new RoomRoster(room, *this, std::move(links.roster));
}

RoomPeopleArea::~RoomPeopleArea() = default;

void RoomPeopleArea::CreateSidePanels(const RoomAttendeePanel::Widgets& pages, const RoomSidePanels::Widgets& panel)
{
    // The attendee link stays owned here and is lent by reference, while the side panels' link is
    // moved away, so this is a step to run once.
    m_attendees = new RoomAttendeePanel(m_room, *m_attendeesLink, pages);
    m_sidePanels = new RoomSidePanels(m_room, std::move(m_sidePanelsLink), panel);
}

void RoomPeopleArea::CreatePanels(QWidget* chatHolder)
{
    m_chatHolder = chatHolder;
    m_chat = new RoomChatPanel(m_room, chatHolder);
    m_attendees->CreateLists();
    for (AttendeeWidget* list : m_attendees->Lists())
        connect(list, &AttendeeWidget::sigShowMoreMenuAttendee, this, [this](QRect button, int height) {
            auto* menu = m_room->findChild<MoreMenuAttendee*>();
            // The menu is created at the first request and then found again among the room's
            // children, so the lists share one.
            if (!menu)
                menu = new MoreMenuAttendee(m_room);
            menu->setFixedHeight(height);
            menu->move(AttendeeWidget::MoreMenuPos(button, menu->size()));
            menu->show();
            menu->raise();
        });
}

ChatWidget* RoomPeopleArea::ChatView() const
{
    return m_chat ? m_chat->Widget() : nullptr;
}

void RoomPeopleArea::MessageTo(const std::string& userId)
{
    ChatWidget* chat = ChatView();
    // An open chat is only brought to the front. A hidden one, or one not created yet, leads to
    // tab 1 of the side panels instead.
    if (chat && chat->isVisible()) {
        m_chatHolder->raise();
        m_chatHolder->setFocus();
    } else {
        m_sidePanels->ShowTab(1, true);
    }
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    // The target is chosen last, after the chat was brought up; a user without a control leaves
    // the current target as it is.
    if (ctrl && chat)
        chat->SelectTargetUser(ctrl);
}

void RoomPeopleArea::RefreshChatTargets()
{
    if (m_chat)
        m_chat->RefreshTargets(panelparticipants::FromHub());
}

const std::vector<RoomPeopleArea::Row>& RoomPeopleArea::MessageRows()
{
    // The table is static and shared by all instances, so its handlers capture nothing and get the
    // area as an argument.
    static const std::vector<Row> rows = {
        {WM_RTC_RECEIVED_MESSAGE,
         [](RoomPeopleArea& area, const KoMsgPayload& p) {
             // A message that comes before CreatePanels has made the chat is dropped here.
             if (area.m_chat)
                 area.m_chat->OnReceivedRecord(reinterpret_cast<const RTCReceivedMessageRecord*>(p.wParam()));
         }},
    };
    return rows;
}
