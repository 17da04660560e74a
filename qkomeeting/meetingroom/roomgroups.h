#pragma once
// Discussion in groups as the room sees it: the creation window, the
// discussion window and its loading overlay, the rights the server gave
// this client, the discussion's broadcasts, one answer box per group
// that calls its host for help, and the room's clocks (the meeting tick
// and the seconds spent in a group's room).
#include "groupdiscussionrecords.h"
#include "roomclock.h"

#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DlgTORMsgBox;
class GroupDiscussLoading;
class MeetingRoomGroupDiscussion;
class MeetingRoomGroupDiscussionIn;
class QWidget;
struct stMsgContent;

// What the groups need of the room and the meeting around them.
class RoomGroupsHost {
public:
    virtual ~RoomGroupsHost() = default;
    // A discussion window is about to open: over the application, above a
    // running share.
    virtual void PrepareWindow(QWidget* window) = 0;
    // Where the loading overlay centres.
    virtual QPoint RoomCentre() const = 0;
    // The host answered a group's call for help: to that group's room.
    virtual void RequestGroupRoom(const std::string& groupId) = 0;
    virtual bool InGroupDiscussion() const = 0;
    // The discussion ended: its groups' chat goes with it.
    virtual void DiscussionEnded() = 0;
    // A group's room was found: its own chat is read.
    virtual void GroupRoomFound() = 0;
    // The room's meeting tick (every 500 ms).
    virtual void MeetingTick() = 0;
};

class RoomGroups : public QObject {
    Q_OBJECT
public:
    // The windows are children of `room`; the concern owns `host`.
    RoomGroups(QWidget* room, std::unique_ptr<RoomGroupsHost> host,
               groupdiscuss::ServerClock::LocalSeconds clock = {});
    ~RoomGroups() override;

    using Row = std::pair<int, void (*)(RoomGroups&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    MeetingRoomGroupDiscussionIn* Window() const { return m_pGroupDiscussionIn; }
    RoomClock& Clock() { return m_clock; }
    const RoomClock& Clock() const { return m_clock; }
    MeetingRoomGroupDiscussion* CreationDialog() const { return m_pGroupDiscussion; }
    GroupDiscussLoading* Loading() const { return m_pGroupDiscussLoading; }
    GroupDiscussAuth Auth() const { return m_auth; }
    QString AuthText() const { return m_auth.auth; }

    // The rights record (JSON text) the server sent.
    void OnAuth(const QString& text);
    // A confirmed re-creation of the groups opens the creation window again.
    void OnRecreate();
    // The groups were made: the discussion window comes up.
    void OnPrivilegeResponse();
    // The more panel's entry: the window the discussion's state asks for.
    void ShowFromMore();
    // After every entry into the main meeting or a group room.
    void Rejoined(const std::string& globalId);
    bool IsEntryShown() const;
    bool IsHelpEntryShown() const;

    // A group's call for help ("050101") and its withdrawal ("050100").
    void OnHelpBroadcast(const stMsgContent* record);
    void OnHelpBoxAnswer(const QString& groupId, int result);
    DlgTORMsgBox* HelpBox(const QString& groupId) const;

private:
    QWidget* m_room;
    std::unique_ptr<RoomGroupsHost> m_host;
    MeetingRoomGroupDiscussion* m_pGroupDiscussion = nullptr;
    MeetingRoomGroupDiscussionIn* m_pGroupDiscussionIn = nullptr;
    GroupDiscussLoading* m_pGroupDiscussLoading = nullptr;
    // "HOST", "VIEWER", ...; the status is 2 while a discussion runs.
    GroupDiscussAuth m_auth;
    std::map<QString, QPointer<DlgTORMsgBox>> m_helpBoxes;
    RoomClock m_clock;
};
