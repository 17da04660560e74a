#pragma once
// People in the room as one area: the members' streams remembered, the
// attendee pages, the chat panel, the side panel holding both tabs (docked
// or floating), the invitation, the rename, the roles and who is in the
// room. The room makes the area with its links and the form's widgets and
// reaches each part through it.
#include "roomattendeepanel.h"
#include "roomchatpanel.h"
#include "roominvite.h"
#include "roompeople.h"
#include "roomrename.h"
#include "roomroles.h"
#include "roomroster.h"
#include "roomsidepanels.h"

#include <komeetingdll/komsgpayload.h>

#include <QObject>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ChatWidget;
class QWidget;

class RoomPeopleArea : public QObject {
    Q_OBJECT
public:
    // What the parts ask of the room around them.
    struct Links {
        std::unique_ptr<RoomAttendeePanelHost> attendees;
        std::unique_ptr<RoomSidePanelsHost> sidePanels;
        std::unique_ptr<RoomInviteHost> invite;
        // The sharing area, which keeps the name dialog above a share.
        RoomRenameHost& rename;
        std::unique_ptr<RoomRolesHost> roles;
        std::unique_ptr<RoomRosterHost> roster;
    };
    // The invitation, the rename, the roles and the roster come at once; the
    // pages and the side panel with the form's widgets (CreateSidePanels);
    // the chat and the lists last (CreatePanels). `room` owns the area.
    RoomPeopleArea(QWidget* room, Links links, int renameAnswerMs = RoomRename::kAnswerMs);
    ~RoomPeopleArea() override;

    void CreateSidePanels(const RoomAttendeePanel::Widgets& pages, const RoomSidePanels::Widgets& panel);
    // The chat panel fills `chatHolder`; the two lists are made, and their
    // more buttons open the attendee menu over the room (one, reused).
    void CreatePanels(QWidget* chatHolder);

    RoomPeople& People() { return m_people; }
    const RoomPeople& People() const { return m_people; }
    RoomAttendeePanel& Attendees() const { return *m_attendees; }
    RoomSidePanels& SidePanels() const { return *m_sidePanels; }
    RoomInvite& Invite() const { return *m_invite; }
    RoomRename& Rename() const { return *m_rename; }
    RoomRoles& Roles() const { return *m_roles; }
    RoomRoster& Roster() const { return *m_roster; }
    // Null until CreatePanels.
    RoomChatPanel* Chat() const { return m_chat; }
    ChatWidget* ChatView() const;

    // The more menu's message entry: the chat shown (raised when it is up)
    // with `userId` chosen as the receiver when still known.
    void MessageTo(const std::string& userId);

    // The chat picker's rows from the hub's participants.
    void RefreshChatTargets();

    // 2190, the chat records; the invitation answers its own rows.
    using Row = std::pair<int, void (*)(RoomPeopleArea&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

private:
    QWidget* m_room;
    RoomPeople m_people;
    std::unique_ptr<RoomAttendeePanelHost> m_attendeesLink;
    std::unique_ptr<RoomSidePanelsHost> m_sidePanelsLink;
    RoomAttendeePanel* m_attendees = nullptr;
    RoomSidePanels* m_sidePanels = nullptr;
    RoomInvite* m_invite = nullptr;
    RoomRename* m_rename = nullptr;
    RoomRoles* m_roles = nullptr;
    RoomRoster* m_roster = nullptr;
    RoomChatPanel* m_chat = nullptr;
    QWidget* m_chatHolder = nullptr;
};
