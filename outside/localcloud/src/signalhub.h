#pragma once
// Signalling of the local cloud: WebSocket connections, meetings of live
// attendees, answers and broadcasts.

#include "signalmessages.h"

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;
struct SignalConnection;

class SignalHub final {
public:
    explicit SignalHub(CloudServer& cloud);
    ~SignalHub();

    // Runs one WebSocket connection until it closes, on the calling thread.
    void serveSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                     bool messageChannel);

    // Scripting: send a raw message to the meeting's connections (all
    // connections when the meeting id is empty); returns how many got it.
    int broadcast(const std::string& globalMeetingId, int64_t customerId, const Json::Value& message);
    // Closes matching connections ("signal", "message" or "all"); requested
    // sends a close frame, else the socket is dropped. Returns the count.
    int disconnect(const std::string& globalMeetingId, int64_t customerId, const std::string& channel,
                   bool requested);
    Json::Value members(const std::string& globalMeetingId);
    // Whether `roomNumber` is a discussion group room of that main meeting.
    bool isGroupRoomOf(const std::string& roomNumber, const std::string& mainGlobalId);
    // Whether `customer` may lead the board of `boardRoom` ("wb-<meeting>",
    // "cm-<meeting>-<n>"): start, stop, lock it, change its switches, end its
    // share. Hosts and administrators of that meeting may, and the sharer of
    // the share the board belongs to (the whiteboard share; the screen share
    // an annotation board covers). NoMeeting: the room is no board of a
    // meeting with attendees here.
    enum class BoardLead { NoMeeting, Allowed, Refused };
    BoardLead boardLead(const std::string& boardRoom, int64_t customer);
    // Whether `customer` attends, here and now, the meeting whose board room
    // this is.
    bool attends(const std::string& boardRoom, int64_t customer);
    // Whether `customer` attends that meeting here and now (joined, not
    // removed), and every meeting it so attends.
    bool attendsMeeting(const std::string& globalMeetingId, int64_t customer);
    std::vector<std::string> meetingsOf(int64_t customer);
    // The meeting number whose board (or whose group's board) a board room
    // is; empty for a room of no meeting held here.
    std::string boardRoomMeeting(const std::string& boardRoom);
    void closeAll();
    // The roles attendees had in a meeting an earlier instance left running
    // ("customer/device" -> role): each one's role when it comes back.
    void adoptRoles(const std::string& globalMeetingId, const Json::Value& roles);

private:
    using ConnPtr = std::shared_ptr<SignalConnection>;
    // A request kept until its addressee answers it.
    struct Pending {
        std::weak_ptr<SignalConnection> requester;
        std::string kind; // "manage", "apply", "discuss"
        std::string event;
        std::string param;
        std::string reqUuid;
        int64_t applyCustomer = 0;
        std::string applyDevice;
        int applyDeviceType = 0;
        // A host's request is answered by its target alone; an application
        // by a host or co-host ("apply") or the host ("discuss").
        int64_t targetCustomer = 0;
        std::string targetDevice;
    };
    // Who sent a message the table admitted: its socket's meeting and its
    // role there, never what the body names.
    struct Sender {
        std::string gid;
        std::string role;
        Pending answered; // a reply's request, taken from the pending ones
        std::string requestId;
    };

    void handle(const ConnPtr& conn, const std::string& text);
    // The table's check of one message: false (and the row's refusal sent)
    // when the sender may not send it.
    bool admit(const ConnPtr& conn, const SignalRow& row, const Json::Value& body, Sender& sender);
    void refuse(const ConnPtr& conn, const char* answer, const Json::Value& body);
    // The customer who owns the meeting (or the group room's main meeting), 0 for none.
    int64_t ownerOf(const std::string& gid);
    // The one check of a signalling or channel socket: the token names the
    // caller, and the customer a message names must be that one. On success
    // the socket speaks for that customer from then on. Returns 0, or the
    // result code for an invalid (20000) or expired (20001) token.
    int authenticate(const ConnPtr& conn, const std::string& token, int64_t namedCustomer);
    // extra: members a script adds to the answer (objects merged one level deep).
    void onJoin(const ConnPtr& conn, const Json::Value& body, const Json::Value* extra = nullptr);
    void onLeave(const ConnPtr& conn, const Json::Value& body);
    void onMeetingEvent(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onCustomerEvent(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onInfoUpdate(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onApply(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onDiscussApply(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onReply(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onMessage(const ConnPtr& conn, const Json::Value& body, const Sender& sender);
    void onHello(const ConnPtr& conn, const Json::Value& body);
    void removeMember(const ConnPtr& conn, int leaveType, bool announce, bool moving = false);
    // A host's removal of an attendee holds for the meeting's run: the
    // account is kept out of it and the meeting key it held is replaced.
    // False when that could not be stored.
    bool banFromRun(const std::string& mainGid, int64_t customer);
    // Whether the account may enter this group room: an attendee of its main
    // meeting's run who was not removed from it.
    bool mayEnterGroupRoom(const std::string& gid, int64_t customer);
    // Writes what a host command changes into the meeting's document.
    // False when the change could not be stored.
    bool applyMeetingEvent(const std::string& gid, const std::string& event, const std::string& paramText);
    // Writes the roles of the meeting's attendees, present and lost, into
    // its document, so that a restarted cloud gives them back.
    void persistRoles(const std::string& gid);
    void persistRolesOnce(const std::string& gid);
    // Writes a meeting's staged document (MeetingLocks::stage).
    std::function<bool(const Json::Value&)> storeWriter(const std::string& number);
    // Under m_mutex: the roles of a meeting's attendees, present and lost;
    // the role an attendee joining it now takes.
    Json::Value rolesLocked(const std::string& gid) const;
    std::string joinRoleLocked(const std::string& gid, int64_t customer, const std::string& device,
                               const Json::Value& meeting) const;
    // Under m_mutex: whether anybody of the meeting, present or lost, holds the role.
    bool roleHeldLocked(const std::string& gid, const std::string& role) const;
    // Under m_mutex: hands the role to one attendee; whoever held it,
    // present or lost, takes the viewer's.
    void moveRoleLocked(const std::string& gid, const ConnPtr& to, const std::string& role);
    static std::string roleKey(int64_t customer, const std::string& device)
    {
        return std::to_string(customer) + "/" + device;
    }
    // Under m_mutex: the requests a meeting keeps waiting, at most kMaxPending.
    static constexpr size_t kMaxPending = 256;
    size_t pendingOfLocked(const std::string& gid) const;
    void dropPendingLocked(const std::string& gid);
    static std::string pendingKey(const std::string& gid, const std::string& requestId)
    {
        return gid + "\n" + requestId;
    }

    bool send(const ConnPtr& conn, const std::string& type, const Json::Value& body);
    void sendToOthers(const ConnPtr& conn, const std::string& gid, const std::string& type, const Json::Value& body);
    std::vector<ConnPtr> membersOf(const std::string& gid);
    ConnPtr channelOf(const std::string& gid, int64_t customerId, const std::string& deviceId);
    static Json::Value response(const Json::Value& body, const std::string& code);

    // Discussion groups and check-ins (signalhub_discuss.cpp). A group room
    // is a meeting of its own whose attendees still belong to the main
    // meeting's discussion; both are kept in the store as they change.
    struct DiscussGroup {
        std::string id;       // the group room's meeting number
        std::string name;
        std::string globalId; // the group room's global meeting id
    };
    struct DiscussMember {
        std::string groupId = "default";
        std::string name; // as the client sent it (enciphered) or as it joined
        int state = 0;
    };
    struct Discussion {
        int status = 0; // 1 groups made, 2 running
        int createGroups = 0;
        int allocateType = 0;
        int nextGroup = 1;
        Json::Value options{Json::objectValue};
        long long startTime = 0;     // seconds
        long long countStartTime = 0; // seconds, 0 while no end countdown runs
        std::vector<DiscussGroup> groups;
        std::map<std::string, DiscussMember> members;                                 // by meeting user id
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> helps; // group → (uuid, apply id)
    };
    struct CheckIn {
        std::string creator;
        std::string code;
        std::string shortUrl;
        long long startTime = 0;
        Json::Value list{Json::arrayValue};
    };
    struct Outgoing {
        ConnPtr to;
        std::string type;
        Json::Value body;
    };
    // Handles discussion, help and check-in events; false when the event is none of them.
    bool onDiscussEvent(const ConnPtr& conn, const Json::Value& body, const std::string& event);
    bool onCheckInEvent(const ConnPtr& conn, const Json::Value& body, const std::string& event);
    bool onDiscussInfoUpdate(const ConnPtr& conn, const Json::Value& body, const std::string& event);
    bool onCheckInUpdate(const ConnPtr& conn, const Json::Value& body, const std::string& event);
    bool onHelpApply(const ConnPtr& conn, const Json::Value& body);
    // What a joiner is told of a running discussion or check-in (after its answer).
    void greetJoiner(const ConnPtr& conn);
    // Writes what the meeting holds beside its attendees (shares, its
    // annotation board, a check-in, a discussion) into the store, or drops
    // the record when nothing runs; takes it back after a restart.
    void persistLive(const std::string& gid);
    void persistLiveOf(const ConnPtr& conn);
    void adoptLive(const std::string& gid);
    // Keeps the running shares from a share's start and end.
    void recordShare(const ConnPtr& conn, const std::string& gid, const std::string& event);
    void onAnnotate(const ConnPtr& conn, const Json::Value& body, const std::string& gid);
    void closeAnnotation(const std::string& gid);
    static std::string boardRoomCode(const std::string& gid);
    // Under m_mutex: the main meeting of a meeting or group room, everyone in
    // it and its group rooms, the role an attendee has in the main meeting.
    std::string mainOfLocked(const std::string& gid) const;
    std::vector<ConnPtr> audienceLocked(const std::string& mainGid);
    std::string mainRoleLocked(const std::string& mainGid, const ConnPtr& conn);
    void discussRecordsLocked(const std::string& mainGid, const ConnPtr& to, std::vector<Outgoing>& out,
                              const char* infoEvent, bool members);
    Json::Value eventBody(const ConnPtr& actor, const ConnPtr& to, const std::string& event, const Json::Value& param);
    void sendAll(const std::vector<Outgoing>& out);
    static std::string meetingUserId(const SignalConnection& c);

    CloudServer& m_cloud;
    // Locks, in the order they are taken:
    //  1. one meeting's lock (m_cloud.meetingLock().hold(number)), over the
    //     read, change and write of that meeting's stored documents only;
    //  2. m_mutex, the short lock of the maps below: held for lookups and
    //     changes in memory and for queueing messages (which never waits on
    //     a peer), never across a store write, an SFU call or a socket write.
    // So a join or leave waits only for others of its own meeting, and for
    // the store's single writer for the length of one commit.
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
    std::map<std::string, std::vector<ConnPtr>> m_meetings; // joined signalling sockets by meeting
    std::map<std::string, Pending> m_pending;               // deferred answers by meeting and request id
    // Roles of attendees whose socket was lost, by meeting and attendee,
    // until they re-join or the meeting ends.
    std::map<std::string, std::map<std::string, std::string>> m_lostRoles;
    // Meetings whose roles are being written: true when asked again meanwhile.
    std::map<std::string, bool> m_rolesAgain;
    int m_nextSession = 1;
    std::map<std::string, Discussion> m_discussions; // by main global meeting id
    std::map<std::string, std::string> m_groupRooms; // group room global id → main global id
    std::map<std::string, CheckIn> m_checkIns;       // running check-ins by main global id
    // Running shares by meeting and kind ("screen_share", "window_share",
    // "board_share"): the sharer as a joiner's settings carry it.
    std::map<std::string, std::map<std::string, Json::Value>> m_shares;
    // The annotation board of each meeting's screen share, once asked for.
    std::map<std::string, std::string> m_annotations;
    int m_annotationSerial = 0;
};

} // namespace localcloud
