#pragma once
// People in the room as one area: the members' streams remembered, the
// attendee pages, the chat panel, the side panel holding both tabs (docked
// or floating), the invitation and the rename. The room makes the area with
// its links and the form's widgets and reaches each part through it.
#include "roomattendeepanel.h"
#include "roomchatpanel.h"
#include "roominvite.h"
#include "roompeople.h"
#include "roomrename.h"
#include "roomsidepanels.h"

#include <komeetingdll/komsgpayload.h>

#include <QObject>

#include <memory>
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
        std::unique_ptr<RoomRenameHost> rename;
    };
    // The invitation and the rename come at once; the pages and the side
    // panel with the form's widgets (CreateSidePanels); the chat and the
    // lists last (CreatePanels). `room` owns the area.
    RoomPeopleArea(QWidget* room, Links links);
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
    // Null until CreatePanels.
    RoomChatPanel* Chat() const { return m_chat; }
    ChatWidget* ChatView() const;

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
    RoomChatPanel* m_chat = nullptr;
};
