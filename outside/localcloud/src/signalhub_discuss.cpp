// Discussion groups (0135xx/0136xx, 013700, the 0328xx room look-ups and the
// 0500xx/0501xx help requests) and check-ins (0119xx, 0320xx) of the
// signalling hub. Only the main meeting's host manages groups; hosts and
// administrators launch and end check-ins.
#include "signalhub.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "signalconnection.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>
#include <iostream>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

// Reply codes a handler puts into its response. Each handler starts from kOk and a failing branch
// replaces it, so a code still equal to kOk after the branches means the request was carried out.
constexpr const char* kOk = "0";
constexpr const char* kBadRequest = "100001";
constexpr const char* kNoRight = "100051";
constexpr const char* kSignedInAlready = "100056";
constexpr const char* kSignInOver = "100057";
// Bounds both ways of adding groups: 013500 cuts a larger count down to it, 013501 is refused once
// it is reached. Clients are told it as `max_grs`.
constexpr int kMaxGroups = 50;
// The group id of an unassigned member. It has no entry in a discussion's `groups`, so findGroup
// does not find it and each place that accepts it has to test for it by name.
constexpr const char* kDefaultGroup = "default";

// Discussion times are kept in seconds. Check-in times stay in milliseconds, so the two must not
// be compared or mixed.
long long nowSeconds() { return CloudServer::nowMs() / 1000; }

// The parameter text of a request as an object; an absent or broken text is {}.
Json::Value paramObject(const Json::Value& body, const char* key)
{
    Json::Value param;
    const Json::Value& text = jr::Member(body, key);
    // The parameter arrives as JSON text inside a string; one sent as a plain object also ends up
    // as {}. The object test comes last because text such as `[1]` or `5` parses well and would
    // still break callers that look up keys.
    if (!text.isString() || !ParseJsonText(text.asString(), param) || !param.isObject())
        return Json::Value(Json::objectValue);
    return param;
}

// The settings copied from a 013522 request into the discussion's options, as whole numbers. A key
// not listed here is dropped, so a new setting has to be added here before any rule can read it
// from the options.
const char* const kOptionKeys[] = {"allow_choose",     "auto_join_discuss", "free_return",
                                   "timed_end_discuss", "timed_end_remind", "countdown"};

} // namespace

// This id keys the discussion's members and marks entries in a check-in list. It depends on the
// device as well as the customer, so one customer on two devices counts as two attendees.
std::string SignalHub::meetingUserId(const SignalConnection& c)
{
    // As the client derives its own: MD5 of device id, device type and customer id.
    Poco::MD5Engine md5;
    // The parts are joined in this order with nothing between them: device "ab", type 1 and
    // customer 23 hash the text "ab123". Another order or a separator would give ids that no
    // longer match the client's.
    md5.update(c.deviceId + std::to_string(c.deviceType) + std::to_string(c.customerId));
    return Poco::DigestEngine::digestToHex(md5.digest());
}

// Maps the id of a group room to its main meeting and returns every other id unchanged, so callers
// need not know where a connection sits. As with the other methods ending in Locked, the caller
// holds m_mutex, which is not recursive.
std::string SignalHub::mainOfLocked(const std::string& gid) const
{
    auto it = m_groupRooms.find(gid);
    return it == m_groupRooms.end() ? gid : it->second;
}

// Collects the connections of the main meeting, then those of each group room in the order of the
// groups. The result is a list of its own: it does not follow later changes, so whoever needs the
// people of a room about to be dissolved must take it before the group is erased.
std::vector<SignalHub::ConnPtr> SignalHub::audienceLocked(const std::string& mainGid)
{
    std::vector<ConnPtr> all;
    auto add = [&](const std::string& gid) {
        auto it = m_meetings.find(gid);
        if (it != m_meetings.end())
            all.insert(all.end(), it->second.begin(), it->second.end());
    };
    add(mainGid);
    auto d = m_discussions.find(mainGid);
    if (d != m_discussions.end())
        for (const auto& g : d->second.groups)
            add(g.globalId);
    return all;
}

// Gives the role a connection has in the main meeting, wherever it sits now. The role it holds
// inside a group room is ignored, since that says nothing about the main meeting. With no kept
// role the answer is VIEWER, so an unknown attendee gains no host rights.
std::string SignalHub::mainRoleLocked(const std::string& mainGid, const ConnPtr& conn)
{
    if (conn->gid == mainGid)
        return conn->role;
    // Sitting in a group room: the role kept for its return to the main meeting.
    auto kept = m_lostRoles.find(mainGid);
    if (kept != m_lostRoles.end()) {
        auto it = kept->second.find(roleKey(conn->customerId, conn->deviceId));
        if (it != kept->second.end())
            return it->second;
    }
    return "VIEWER";
}

// Builds one event for one receiver. The meeting id is the receiver's own room, not the actor's,
// so the body has to be built anew for each receiver. A null actor marks an event from the server
// itself and gives customer 0, an empty device id and device type 0.
Json::Value SignalHub::eventBody(const ConnPtr& actor, const ConnPtr& to, const std::string& event,
                                 const Json::Value& param)
{
    Json::Value b;
    b["request_id"] = "";
    b["global_meeting_id"] = to->gid;
    b["customer_id"] = static_cast<Json::Int64>(actor ? actor->customerId : 0);
    b["device_id"] = actor ? actor->deviceId : std::string();
    b["device_type"] = actor ? actor->deviceType : 0;
    b["meeting_event"] = event;
    // The parameter leaves as text in each case: a string as it is, null as the empty string, and
    // anything else as JSON text. Serialising a string too would wrap it in quotes, so that
    // Json::Value("") would arrive as two quote characters instead of nothing.
    b["meeting_event_param"] = param.isString() ? param.asString() : (param.isNull() ? "" : ToJsonText(param));
    return b;
}

// Sends the collected messages in the order they were pushed. The handlers fill the list under
// m_mutex and call this after releasing it, so no message is sent while the hub's state is locked.
void SignalHub::sendAll(const std::vector<Outgoing>& out)
{
    for (const auto& o : out)
        send(o.to, o.type, o.body);
}

// The rights record (013600), the discussion record (013610 or 013522) and,
// with `members`, each group's member list (013620) for one attendee.
void SignalHub::discussRecordsLocked(const std::string& mainGid, const ConnPtr& to, std::vector<Outgoing>& out,
                                     const char* infoEvent, bool members)
{
    // The index operator would insert an empty discussion for an unknown meeting. Callers here
    // already hold an entry, so this only reads it.
    const Discussion& d = m_discussions[mainGid];
    const std::string uuid = meetingUserId(*to);
    Json::Value auth;
    auth["auth"] = mainRoleLocked(mainGid, to);
    auth["discuss_status"] = d.status;
    auth["max_grs"] = kMaxGroups;
    out.push_back({to, "meeting_event_bc", eventBody(nullptr, to, "013600", auth)});
    // A null `infoEvent` asks for the rights record alone, which is enough when only the status
    // has changed.
    if (!infoEvent)
        return;
    // Starts from a copy of the options, so the fields set below win over an option of the same
    // name and the stored options stay untouched.
    Json::Value info = d.options;
    info["discuss_status"] = d.status;
    info["max_grs"] = kMaxGroups;
    info["create_grs"] = d.createGroups;
    info["allocate_type"] = d.allocateType;
    info["discuss_start_time"] = static_cast<Json::Int64>(d.startTime);
    info["count_start_time"] = static_cast<Json::Int64>(d.countStartTime);
    // The server's present time goes along with the start times, so elapsed time can be worked out
    // without trusting the receiver's own clock: a countdown start of 1000 with a current time of
    // 1030 means 30 seconds have passed.
    info["cur_time"] = static_cast<Json::Int64>(nowSeconds());
    // This field differs between receivers, which is why the record is built per attendee.
    // Somebody without a member entry, such as a host who was not placed, is told the default
    // group.
    auto self = d.members.find(uuid);
    info["allocate_grs"] = self == d.members.end() ? std::string(kDefaultGroup) : self->second.groupId;
    Json::Value list(Json::arrayValue);
    for (const auto& g : d.groups) {
        Json::Value e;
        e["gr_id"] = g.id;
        e["gr_n"] = g.name;
        list.append(e);
    }
    info["grs_list"] = list;
    out.push_back({to, "meeting_event_bc", eventBody(nullptr, to, infoEvent, info)});
    if (!members)
        return;
    // One 013620 is sent per group, with the unassigned members first and empty groups included as
    // an empty list. With three groups that makes four lists, or six messages together with the
    // rights and discussion records.
    std::vector<std::string> ids{kDefaultGroup};
    for (const auto& g : d.groups)
        ids.push_back(g.id);
    for (const auto& id : ids) {
        Json::Value m;
        m["gr_id"] = id;
        Json::Value u(Json::arrayValue);
        for (const auto& [memberId, member] : d.members) {
            if (member.groupId != id)
                continue;
            Json::Value e;
            e["uuid"] = memberId;
            e["u_n"] = member.name;
            e["u_s"] = member.state;
            u.append(e);
        }
        m["u_list"] = u;
        out.push_back({to, "meeting_event_bc", eventBody(nullptr, to, "013620", m)});
    }
}

// The status moves 0 (no groups), 1 (groups prepared), 2 (running): 013500 leads to 1, 013522 from
// 1 to 2, and 013520 from 2 back to 1. False means the event belongs to another handler; true
// means it was answered here, be it with an error code. Changes and outgoing messages are gathered
// under the lock, then stored, answered and sent in that order.
bool SignalHub::onDiscussEvent(const ConnPtr& conn, const Json::Value& body, const std::string& event)
{
    // Each event listed here needs its branch below. One without a branch would be answered with
    // kOk and do nothing.
    static const char* const kEvents[] = {"013500", "013501", "013502", "013503", "013510", "013511",
                                          "013520", "013521", "013522", "013523", "013620", "013700"};
    if (std::find_if(std::begin(kEvents), std::end(kEvents), [&](const char* e) { return event == e; }) ==
        std::end(kEvents))
        return false;
    const Json::Value param = paramObject(body, "meeting_event_param");
    std::vector<Outgoing> out;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string mainGid = mainOfLocked(conn->gid);
        const bool host = conn->joined && mainRoleLocked(mainGid, conn) == "HOST";
        // Creates an empty entry when the meeting has no discussion yet, so the branches can work
        // on `d` without a null case; the end of this block removes an entry left empty. The
        // lambdas hold `d` by reference, so a reset has to assign into it rather than replace the
        // map entry.
        Discussion& d = m_discussions[mainGid];
        // Taken before any branch changes the groups. People sitting in a room that this event
        // dissolves are therefore still told about it.
        const std::vector<ConnPtr> audience = audienceLocked(mainGid);
        auto toAll = [&](const std::string& ev, const Json::Value& p) {
            for (const auto& m : audience)
                out.push_back({m, "meeting_event_bc", eventBody(conn, m, ev, p)});
        };
        // The iterator points into `d.groups` and is lost as soon as a group is added or erased.
        auto findGroup = [&](const std::string& id) {
            return std::find_if(d.groups.begin(), d.groups.end(), [&](const DiscussGroup& g) { return g.id == id; });
        };
        // Adds a group under two ids: `id`, nine digits, is what clients name in requests, while
        // `globalId` is the meeting id of its room. The room is entered in m_groupRooms here
        // because mainOfLocked relies on that to lead from the room to the main meeting. A copy is
        // returned, since a reference into the vector could be lost when it grows.
        auto newGroup = [&] {
            DiscussGroup g;
            g.id = m_cloud.randomDigits(9);
            g.globalId = "gd-" + m_cloud.randomHex(8);
            g.name = "讨论组" + std::to_string(d.nextGroup++);
            m_groupRooms[g.globalId] = mainGid;
            d.groups.push_back(g);
            return g;
        };
        const std::string gr = jr::Text(param, "gr_id");
        if (!conn->joined) {
            code = kBadRequest;
        } else if (event == "013511") {
            // The host places anyone; a participant only itself, while it may choose.
            const std::string uuid = jr::Text(param, "uuid");
            const bool self = uuid == meetingUserId(*conn);
            // A participant may move only while the discussion is running and `allow_choose` is 1;
            // in the prepared state (1) a request to move itself is refused.
            const bool mayChoose = d.status == 2 && jr::Int32(d.options, "allow_choose") == 1;
            if (!(host || (self && mayChoose)) || d.status == 0 || uuid.empty() ||
                (gr != kDefaultGroup && findGroup(gr) == d.groups.end())) {
                // Tells two refusals apart: naming somebody else without being host is a missing
                // right, while a host's or a participant's own request that fails on state, id or
                // group is a bad request.
                code = host || self ? kBadRequest : kNoRight;
            } else {
                DiscussMember& m = d.members[uuid];
                m.groupId = gr;
                // Name and state are optional in the request. Left out, the stored ones stay, so a
                // plain move does not wipe them.
                if (param["u_n"].isString())
                    m.name = jr::ScalarText(param, "u_n");
                m.state = jr::Int32(param, "u_s", m.state);
                toAll("013511", param);
            }
        } else if (event == "013620") {
            // Only checks the state. The list itself is picked out after the branches, once the
            // code is known.
            if (d.status == 0)
                code = kBadRequest;
        } else if (event == "013700") {
            // Passed on to everybody but the sender, and only while the discussion runs. Nothing
            // in the discussion changes.
            if (d.status != 2)
                code = kBadRequest;
            else
                for (const auto& m : audience)
                    if (m != conn)
                        out.push_back({m, "meeting_event_bc", eventBody(conn, m, event, param)});
        } else if (event == "013500") {
            // A request for 80 groups yields 50, while 0 or less is refused. A running discussion
            // has to be ended first; a prepared one may be grouped afresh, which discards the
            // earlier groups.
            const int count = std::min(jr::Int32(param, "create_grs"), kMaxGroups);
            if (d.status == 2 || count < 1) {
                code = kBadRequest;
            } else {
                // The old room ids are known only from `d.groups`, so they have to leave the map
                // before the reset below. Otherwise they would go on pointing to this meeting with
                // no group behind them.
                for (const auto& g : d.groups)
                    m_groupRooms.erase(g.globalId);
                // Clears members, options, open help requests and the group counter at once, so
                // the names of the new groups are numbered from the start again.
                d = Discussion();
                d.status = 1;
                d.createGroups = count;
                d.allocateType = jr::Int32(param, "allocate_type");
                for (int i = 0; i < count; ++i)
                    newGroup();
                // Every attendee but the hosts starts unassigned; automatic
                // allocation deals them out in turn.
                size_t next = 0;
                for (const auto& m : audience) {
                    if (mainRoleLocked(mainGid, m) == "HOST")
                        continue;
                    DiscussMember& member = d.members[meetingUserId(*m)];
                    member.name = jr::ScalarText(m->participant, "userName");
                    // Only type 0 allocates; other types leave everybody in the default group.
                    // With three groups and five participants the indexes run 0, 1, 2, 0, 1. Hosts
                    // were skipped above without advancing `next`, so they leave no gap, and
                    // `count` of at least 1 rules out a division by zero.
                    if (d.allocateType == 0)
                        member.groupId = d.groups[next++ % d.groups.size()].id;
                }
                // A loop of its own, after everybody has been placed. Sent from the loop above,
                // the first receivers would get member lists that are still incomplete.
                for (const auto& m : audience)
                    discussRecordsLocked(mainGid, m, out, "013610", true);
            }
        } else if (event == "013501") {
            // A group can be added both before the start and while the discussion runs, as long as
            // the limit is not reached. Members stay where they are.
            if (d.status == 0 || static_cast<int>(d.groups.size()) >= kMaxGroups) {
                code = kBadRequest;
            } else {
                const DiscussGroup g = newGroup();
                Json::Value p;
                p["gr_id"] = g.id;
                p["gr_n"] = g.name;
                toAll(event, p);
            }
        } else if (event == "013502" || event == "013503") {
            auto g = findGroup(gr);
            // The default group has no entry, so it can be neither renamed nor removed. A rename
            // also needs a name that is not empty.
            if (g == d.groups.end() || (event == "013503" && jr::Text(param, "gr_n").empty())) {
                code = kBadRequest;
            } else if (event == "013503") {
                g->name = jr::Text(param, "gr_n");
                Json::Value p;
                p["gr_id"] = g->id;
                p["gr_n"] = g->name;
                toAll(event, p);
            } else {
                // The notice is filled and the room taken off the map while `g` is still valid;
                // the erase below ends that. Later lines use `gr`, which is a copy of the id.
                Json::Value p;
                p["gr_id"] = g->id;
                p["gr_n"] = g->name;
                m_groupRooms.erase(g->globalId);
                d.groups.erase(g);
                d.helps.erase(gr);
                toAll(event, p);
                // Its members are unassigned again; those in its room go back.
                for (auto& [uuid, m] : d.members) {
                    if (m.groupId != gr)
                        continue;
                    m.groupId = kDefaultGroup;
                    Json::Value moved;
                    moved["gr_id"] = kDefaultGroup;
                    moved["uuid"] = uuid;
                    moved["u_n"] = m.name;
                    moved["u_s"] = m.state;
                    toAll("013511", moved);
                }
            }
        } else if (event == "013510") {
            const std::string uuid = jr::Text(param, "uuid");
            auto m = d.members.find(uuid);
            if (m == d.members.end()) {
                code = kBadRequest;
            } else {
                // Drops the member entry altogether, unlike a move to the default group, which
                // keeps the person listed as unassigned.
                d.members.erase(m);
                toAll(event, param);
            }
        } else if (event == "013522") {
            // Starts only from the prepared state, so a second start while running is refused and
            // does not reset the start time.
            if (d.status != 1) {
                code = kBadRequest;
            } else {
                for (const char* key : kOptionKeys)
                    d.options[key] = jr::Int32(param, key);
                d.status = 2;
                d.startTime = nowSeconds();
                // Zero stands for a countdown that has not begun; 013521 sets it.
                d.countStartTime = 0;
                for (const auto& m : audience) {
                    // Each attendee gets a record of its own because it names that attendee's
                    // group. The member lists are left out, as starting does not change them.
                    discussRecordsLocked(mainGid, m, out, "013522", false);
                }
            }
        } else if (event == "013521") {
            // Needs a running discussion and a positive `countdown` among the options taken at its
            // start. Repeating the event begins the count anew from the present time.
            if (d.status != 2 || jr::Int32(d.options, "countdown") <= 0) {
                code = kBadRequest;
            } else {
                d.countStartTime = nowSeconds();
                Json::Value p;
                p["countdown"] = jr::Int32(d.options, "countdown");
                p["cur_time"] = static_cast<Json::Int64>(nowSeconds());
                p["count_start_time"] = static_cast<Json::Int64>(d.countStartTime);
                toAll(event, p);
            }
        } else if (event == "013520") {
            if (d.status != 2) {
                code = kBadRequest;
            } else {
                // Goes back to prepared, not to 0: groups and members are kept, so 013522 can
                // start the same grouping again. Open help requests and the countdown belong to
                // the run that ends and are cleared.
                d.status = 1;
                d.countStartTime = 0;
                d.helps.clear();
                toAll(event, Json::Value(""));
                // The rights record carries the new status, and the null event leaves out the
                // rest, which has not changed.
                for (const auto& m : audience)
                    discussRecordsLocked(mainGid, m, out, nullptr, false);
            }
        } else if (event == "013523") {
            if (d.status != 2)
                code = kBadRequest;
            else
                toAll(event, Json::Value(""));
        }
        if (event == "013620" && code == kOk) {
            // Builds the full set of records for the asking connection and keeps just the list of
            // the requested group, so this answer has the same form as the lists sent after
            // 013500. An id that matches no list adds nothing.
            std::vector<Outgoing> records;
            discussRecordsLocked(mainGid, conn, records, "013610", true);
            for (auto& r : records)
                if (jr::ScalarText(r.body, "meeting_event") == "013620" &&
                    jr::ScalarText(paramObject(r.body, "meeting_event_param"), "gr_id") == gr)
                    out.push_back(r);
        }
        // Undoes the entry that the look-up above creates for a meeting without a discussion. `d`
        // refers into that entry, so nothing may use it after this line.
        if (d.status == 0 && d.groups.empty())
            m_discussions.erase(mainGid);
    }
    persistLiveOf(conn); // kept before anybody hears of the change
    // The requester gets its answer before any broadcast. It is part of the audience too, so most
    // changes reach it a second time as an event.
    send(conn, "meeting_event_resp", response(body, code));
    sendAll(out);
    return true;
}

// Tells a device which room to enter: 032800 looks up a group's room, 032810 the main meeting to
// go back to. The answer goes out first, and the room follows as a separate message only on
// success.
bool SignalHub::onDiscussInfoUpdate(const ConnPtr& conn, const Json::Value& body, const std::string& event)
{
    if (event != "032800" && event != "032810")
        return false;
    const Json::Value param = paramObject(body, "customer_info_event_param");
    Json::Value room;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string mainGid = mainOfLocked(conn->gid);
        // Uses find, not the index operator, so asking about a room does not create a discussion.
        auto d = m_discussions.find(mainGid);
        if (!conn->joined) {
            code = kBadRequest;
        } else if (event == "032800") {
            // A group's room: for its members while the discussion runs, and for hosts.
            const std::string gr = jr::Text(param, "gr_id");
            // Points into the discussion's vector, so it may be used only while the lock is held.
            // The room's data is copied into `room` for use afterwards.
            const DiscussGroup* group = nullptr;
            if (d != m_discussions.end())
                for (const auto& g : d->second.groups)
                    if (g.id == gr)
                        group = &g;
            const bool host = mainRoleLocked(mainGid, conn) == "HOST";
            // A group can only have been found through a valid `d`, so testing `group` first keeps
            // the end iterator from being read here and in the next branch.
            if (!group || d->second.status != 2) {
                code = kBadRequest;
            } else if (!host && jr::Int32(d->second.options, "allow_choose") != 1) {
                // With `allow_choose` at 1 every joined participant may ask for any group's room.
                // Otherwise the member entry has to name this very group, and somebody without an
                // entry is refused.
                auto self = d->second.members.find(meetingUserId(*conn));
                if (self == d->second.members.end() || self->second.groupId != gr)
                    code = kNoRight;
            }
            if (code == kOk) {
                room["gr_id"] = group->id;
                room["global_discuss_id"] = group->globalId;
                room["room_name"] = group->name;
            }
        } else {
            // Two steps lead back to the main meeting: the "run" record gives the key of its
            // "meeting" record, and that one holds the theme. If either is missing the request is
            // refused.
            auto run = m_cloud.store().get("run", mainGid);
            auto doc = run ? m_cloud.store().get("meeting", jr::AsScalarText(*run)) : std::nullopt;
            if (!doc) {
                code = kBadRequest;
            } else {
                // The main meeting is described in the same three fields as a group, with the key
                // from the "run" record in place of a group id.
                room["gr_id"] = jr::AsScalarText(*run);
                room["global_discuss_id"] = mainGid;
                room["room_name"] = jr::ScalarText((*doc), "theme");
            }
        }
    }
    persistLiveOf(conn); // kept before anybody hears of the change
    send(conn, "info_update_resp", response(body, code));
    if (code != kOk)
        return true;
    // Only the asking device learns the room.
    Json::Value bc;
    // Carries the id of the request, unlike the events from eventBody, whose request id is empty.
    bc["request_id"] = jr::ScalarText(body, "request_id");
    bc["global_meeting_id"] = conn->gid;
    bc["customer_id"] = static_cast<Json::Int64>(conn->customerId);
    bc["device_id"] = conn->deviceId;
    bc["device_type"] = conn->deviceType;
    bc["customer_info_event"] = event;
    bc["customer_info_event_param"] = ToJsonText(room);
    send(conn, "info_update_bc", bc);
    return true;
}

bool SignalHub::onHelpApply(const ConnPtr& conn, const Json::Value& body)
{
    // A group member's call for help ("050101", withdrawn by "050100") is
    // answered to the member at once (accepted or refused by the server)
    // and reaches the main meeting's hosts, wherever they sit, as an outcome
    // broadcast naming the member (`req_uuid`): the client opens the host's
    // help box from that broadcast, not from an application. A host's
    // "050001" / "050000" goes to the group's members as the same broadcast.
    // Every change of a group's open requests goes to the hosts as 013630.
    // Without a running discussion the plain application path holds.
    const std::string event = jr::ScalarText(body, "discuss_event");
    if (event != "050101" && event != "050100" && event != "050001" && event != "050000")
        return false;
    const Json::Value param = paramObject(body, "discuss_event_param");
    const std::string gr = jr::Text(param, "gr_id");
    const std::string applyId = jr::Text(param, "apply_id");
    const std::string requestId = jr::ScalarText(body, "request_id");
    const bool asking = event == "050101" || event == "050100";
    std::vector<Outgoing> out;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string mainGid = mainOfLocked(conn->gid);
        auto d = m_discussions.find(mainGid);
        // Nothing has been changed or sent yet, so the caller can still handle the request as an
        // ordinary application.
        if (d == m_discussions.end() || d->second.status != 2 || !conn->joined)
            return false;
        const bool host = mainRoleLocked(mainGid, conn) == "HOST";
        std::vector<ConnPtr> hosts;
        // The sender is left out, so an empty list means there is no other host to hear the call.
        for (const auto& m : audienceLocked(mainGid))
            if (m != conn && mainRoleLocked(mainGid, m) == "HOST")
                hosts.push_back(m);
        const DiscussGroup* group = nullptr;
        for (const auto& g : d->second.groups)
            if (g.id == gr)
                group = &g;
        // The open requests of this group, as pairs of applicant id and application id, in the
        // order they were made.
        auto& open = d->second.helps[gr];
        // A member's id is worked out from its connection and not read from the request, so it can
        // ask or withdraw only in its own name. A host has to name the applicant it is answering.
        const std::string applicant = asking ? meetingUserId(*conn) : jr::Text(param, "apply_uuid");
        auto listed = std::find_if(open.begin(), open.end(), [&](const auto& e) { return e.second == applyId; });
        // Equal values are the two wrong pairings: a host asking for help (both true) and a
        // participant answering a request (both false).
        if (asking == host) {
            code = kNoRight;
        } else if (asking && hosts.empty()) {
            // Calls and withdrawals alike get a code of their own when no host is present to
            // receive them.
            code = "100050";
        } else if (!group || applyId.empty() || (event == "050101") == (listed != open.end()) ||
                   (event != "050101" && listed->first != applicant)) {
            // A new call must bring an id that is not open yet; the other three events need one
            // that is. The applicant is compared last because only then is `listed` known to point
            // to an entry. This also refuses withdrawing somebody else's call and an answer that
            // names the wrong applicant.
            code = kBadRequest;
        } else {
            if (event == "050101")
                open.emplace_back(applicant, applyId);
            else
                open.erase(listed);
            // Only a host's refusal (050000) carries a failure result. A call, its withdrawal and
            // an acceptance are all broadcast with "000000".
            const std::string result = event == "050000" ? "100020" : "000000";
            auto outcome = [&](const ConnPtr& to) {
                Json::Value bc;
                bc["request_id"] = requestId;
                bc["result_code"] = result;
                bc["global_meeting_id"] = to->gid;
                bc["req_uuid"] = applicant;
                bc["discuss_event"] = event;
                bc["discuss_event_param"] = jr::ScalarText(body, "discuss_event_param");
                out.push_back({to, "discuss_apply_bc", bc});
            };
            if (asking) {
                for (const auto& h : hosts)
                    outcome(h);
            } else {
                // The group: its assigned members and whoever sits in its room.
                for (const auto& m : audienceLocked(mainGid)) {
                    if (mainRoleLocked(mainGid, m) == "HOST")
                        continue;
                    auto member = d->second.members.find(meetingUserId(*m));
                    const bool assigned = member != d->second.members.end() && member->second.groupId == gr;
                    // Three ways to belong: assigned to the group, sitting in its room, or being
                    // the applicant, who still gets the answer after having been moved elsewhere
                    // in the meantime.
                    if (assigned || m->gid == group->globalId || meetingUserId(*m) == applicant)
                        outcome(m);
                }
            }
            // Holds all requests still open after the change, not just the difference. Once the
            // last one is settled, the hosts get an empty list.
            Json::Value list;
            list["gr_id"] = gr;
            list["apply_list"] = Json::Value(Json::arrayValue);
            for (const auto& [uuid, id] : open) {
                Json::Value e;
                e["apply_uuid"] = uuid;
                e["apply_id"] = id;
                list["apply_list"].append(e);
            }
            // Walks the audience again instead of using `hosts`, because a host who has just
            // answered needs the new list too and is missing from `hosts`.
            for (const auto& m : audienceLocked(mainGid))
                if (mainRoleLocked(mainGid, m) == "HOST")
                    out.push_back({m, "meeting_event_bc", eventBody(conn, m, "013630", list)});
        }
    }
    persistLiveOf(conn); // kept before anybody hears of the change
    // Success is "000000" in this answer, so kOk serves only as the internal mark here and is
    // translated before sending.
    send(conn, "discuss_apply_resp", response(body, code == kOk ? "000000" : code));
    sendAll(out);
    return true;
}

// A check-in belongs to the main meeting: 011901 launches one and 011900 ends it. Sent from a
// group room, the event still acts on the main meeting and reaches the people in all its rooms.
bool SignalHub::onCheckInEvent(const ConnPtr& conn, const Json::Value& body, const std::string& event)
{
    if (event != "011901" && event != "011900")
        return false;
    std::vector<Outgoing> out;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string mainGid = mainOfLocked(conn->gid);
        const std::vector<ConnPtr> audience = audienceLocked(mainGid);
        if (!conn->joined) {
            code = kBadRequest;
        } else if (event == "011900") {
            // Erasing also tells whether there was a check-in at all; ending one that does not
            // exist is refused and not broadcast.
            if (m_checkIns.erase(mainGid) == 0)
                code = kBadRequest;
            else
                for (const auto& m : audience)
                    if (m != conn)
                        out.push_back({m, "meeting_event_bc", eventBody(conn, m, event, Json::Value(""))});
        } else {
            CheckIn c;
            c.creator = meetingUserId(*conn);
            c.code = m_cloud.randomDigits(6);
            c.shortUrl = m_cloud.baseUrl() + "/s/" + c.code;
            c.startTime = CloudServer::nowMs();
            const Json::Value own = paramObject(body, "meeting_event_param");
            // Details sent along with the launch count as the launcher's own sign-in, so a later
            // 032000 from the same device is answered as already signed in. Without them the list
            // starts without the launcher.
            if (!own.empty()) {
                Json::Value entry = own;
                // Set after copying the request's fields, so id, device type and type come from
                // the server even if the request holds its own.
                entry["uuid"] = c.creator;
                entry["device_type"] = conn->deviceType;
                entry["type"] = 0;
                c.list.append(entry);
            }
            Json::Value list;
            list["creator_uuid"] = c.creator;
            list["sign_short_url"] = c.shortUrl;
            list["sign_code"] = c.code;
            list["sign_start_time"] = static_cast<Json::Int64>(c.startTime);
            list["sign_list"] = c.list;
            // There is one check-in per main meeting. A new launch replaces the one before
            // together with its list, and the earlier code no longer matches.
            m_checkIns[mainGid] = c;
            // The others learn the sign-in itself (who, its code and link).
            Json::Value launched = list;
            launched.removeMember("sign_list");
            for (const auto& m : audience)
                if (m != conn)
                    out.push_back({m, "meeting_event_bc", eventBody(conn, m, event, launched)});
            // Everybody gets the full state, the launcher included, which learns its code and link
            // from here. For the others it follows the launch event pushed above.
            for (const auto& m : audience)
                out.push_back({m, "meeting_event_bc", eventBody(conn, m, "011902", list)});
        }
    }
    persistLiveOf(conn); // kept before anybody hears of the change
    send(conn, "meeting_event_resp", response(body, code));
    sendAll(out);
    return true;
}

// Signs the sending device into the running check-in of its main meeting. An attendee in a group
// room can sign in just the same.
bool SignalHub::onCheckInUpdate(const ConnPtr& conn, const Json::Value& body, const std::string& event)
{
    if (event != "032000")
        return false;
    const Json::Value param = paramObject(body, "customer_info_event_param");
    std::vector<Outgoing> out;
    std::string code = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string mainGid = mainOfLocked(conn->gid);
        auto c = m_checkIns.find(mainGid);
        const std::string uuid = meetingUserId(*conn);
        if (!conn->joined) {
            code = kBadRequest;
        } else if (c == m_checkIns.end() || jr::Text(param, "sign_code") != c->second.code) {
            // No check-in and a code that does not match get the same answer. The end test comes
            // first, as the code can be read only from an existing entry.
            code = kSignInOver;
        } else if (std::any_of(c->second.list.begin(), c->second.list.end(),
                               [&](const Json::Value& e) { return jr::ScalarText(e, "uuid") == uuid; })) {
            // One entry per attendee id. The id covers the device, so the same customer can sign
            // in once from each of its devices.
            code = kSignedInAlready;
        } else {
            Json::Value entry;
            entry["uuid"] = uuid;
            entry["device_type"] = conn->deviceType;
            entry["nick"] = jr::Text(param, "nick");
            entry["contact"] = jr::Text(param, "contact");
            // The client's own time is taken when it is a number; otherwise the server's clock
            // fills in, in milliseconds.
            entry["time"] = param["time"].isNumeric() ? param["time"] : Json::Value(Json::Int64(CloudServer::nowMs()));
            entry["type"] = 0;
            c->second.list.append(entry);
            // The others get just the new entry, not the whole list, and have to add it to what
            // 011902 gave them. The signing device gets only the response.
            for (const auto& m : audienceLocked(mainGid)) {
                if (m == conn)
                    continue;
                Json::Value bc;
                bc["request_id"] = jr::ScalarText(body, "request_id");
                bc["global_meeting_id"] = m->gid;
                bc["customer_id"] = static_cast<Json::Int64>(conn->customerId);
                bc["device_id"] = conn->deviceId;
                bc["device_type"] = conn->deviceType;
                bc["customer_info_event"] = event;
                bc["customer_info_event_param"] = ToJsonText(entry);
                out.push_back({m, "info_update_bc", bc});
            }
        }
    }
    persistLiveOf(conn); // kept before anybody hears of the change
    send(conn, "info_update_resp", response(body, code));
    sendAll(out);
    return true;
}

// Brings a newly joined connection up to date, first with a running check-in, then with the
// discussion. The events carry no actor, as they repeat stored state and nobody has just caused
// them. It takes m_mutex itself, so it must be called without it.
void SignalHub::greetJoiner(const ConnPtr& conn)
{
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!conn->joined)
            return;
        const std::string mainGid = mainOfLocked(conn->gid);
        auto c = m_checkIns.find(mainGid);
        if (c != m_checkIns.end()) {
            Json::Value list;
            list["creator_uuid"] = c->second.creator;
            list["sign_short_url"] = c->second.shortUrl;
            list["sign_code"] = c->second.code;
            list["sign_start_time"] = static_cast<Json::Int64>(c->second.startTime);
            list["sign_list"] = c->second.list;
            out.push_back({conn, "meeting_event_bc", eventBody(nullptr, conn, "011902", list)});
        }
        auto d = m_discussions.find(mainGid);
        if (d != m_discussions.end() && d->second.status != 0) {
            const std::string uuid = meetingUserId(*conn);
            // Hosts get no member entry. Somebody who is already listed, for instance after
            // reconnecting from the same device, keeps the group assigned before.
            const bool fresh = mainRoleLocked(mainGid, conn) != "HOST" && !d->second.members.count(uuid);
            if (fresh) {
                // A newcomer is unassigned; the others' lists learn of it.
                DiscussMember& m = d->second.members[uuid];
                m.name = jr::ScalarText(conn->participant, "userName");
                for (const auto& other : audienceLocked(mainGid)) {
                    if (other == conn)
                        continue;
                    std::vector<Outgoing> records;
                    // Only the default group's list has changed, so the full set is built for each
                    // attendee and everything but that list is thrown away.
                    discussRecordsLocked(mainGid, other, records, "013610", true);
                    for (auto& r : records)
                        if (jr::ScalarText(r.body, "meeting_event") == "013620" &&
                            jr::ScalarText(paramObject(r.body, "meeting_event_param"), "gr_id") == kDefaultGroup)
                            out.push_back(r);
                }
            }
            // The joiner gets the rights, the discussion and all member lists. A running
            // discussion is announced by its start event, a merely prepared one by 013610. This
            // comes after the newcomer has been added, so it finds itself in the list.
            discussRecordsLocked(mainGid, conn, out, d->second.status == 2 ? "013522" : "013610", true);
        }
    }
    sendAll(out);
}

// Compares with the digits in `id`, not with the room's global id. An unknown main meeting has no
// groups and gives false. The lock is taken here, so the methods ending in Locked must not call
// it.
bool SignalHub::isGroupRoomOf(const std::string& roomNumber, const std::string& mainGlobalId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_discussions.find(mainGlobalId);
    if (it == m_discussions.end())
        return false;
    for (const auto& g : it->second.groups)
        if (g.id == roomNumber)
            return true;
    return false;
}

} // namespace localcloud

namespace localcloud {

// What a meeting holds beside its attendees (its shares and annotation
// board, a main meeting's check-in and discussion) is kept in the store as
// it changes, so that a restarted cloud takes its attendees back into the
// same state.
void SignalHub::persistLive(const std::string& gid)
{
    if (gid.empty())
        return;
    // The snapshot is taken and written under this record's own lock, so two
    // changes never write theirs out of order; other meetings go on.
    MeetingLocks::Held held = m_cloud.meetingLock().hold("live/" + gid);
    Json::Value live(Json::objectValue);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto s = m_shares.find(gid); s != m_shares.end() && !s->second.empty())
            for (const auto& [kind, sharer] : s->second)
                live["shares"][kind] = sharer;
        if (auto a = m_annotations.find(gid); a != m_annotations.end() && !a->second.empty()) {
            live["annotation"] = a->second;
            // The counter is shared by the whole hub, but stored with each board so that a restart
            // can carry on from the highest one.
            live["annotation_serial"] = m_annotationSerial;
        }
        if (auto c = m_checkIns.find(gid); c != m_checkIns.end()) {
            Json::Value& ci = live["checkin"];
            ci["creator"] = c->second.creator;
            ci["code"] = c->second.code;
            ci["short_url"] = c->second.shortUrl;
            ci["start_time"] = Json::Int64(c->second.startTime);
            ci["list"] = c->second.list;
        }
        if (auto d = m_discussions.find(gid); d != m_discussions.end()) {
            const Discussion& from = d->second;
            // The field names here and in adoptLive must match. A field added on one side only
            // would be lost over a restart.
            Json::Value& dj = live["discussion"];
            dj["status"] = from.status;
            dj["create_groups"] = from.createGroups;
            dj["allocate_type"] = from.allocateType;
            dj["next_group"] = from.nextGroup;
            dj["options"] = from.options;
            dj["start_time"] = Json::Int64(from.startTime);
            dj["count_start_time"] = Json::Int64(from.countStartTime);
            dj["groups"] = Json::Value(Json::arrayValue);
            for (const DiscussGroup& g : from.groups) {
                Json::Value gj;
                gj["id"] = g.id;
                gj["name"] = g.name;
                gj["global_id"] = g.globalId;
                dj["groups"].append(gj);
            }
            dj["members"] = Json::Value(Json::objectValue);
            for (const auto& [uuid, m] : from.members) {
                Json::Value mj;
                mj["group_id"] = m.groupId;
                mj["name"] = m.name;
                mj["state"] = m.state;
                dj["members"][uuid] = mj;
            }
            dj["helps"] = Json::Value(Json::objectValue);
            for (const auto& [group, asks] : from.helps) {
                Json::Value list(Json::arrayValue);
                // Each request becomes a two-element array, applicant id first and application id
                // second. adoptLive skips pairs of any other shape.
                for (const auto& [uuid, apply] : asks) {
                    Json::Value pair(Json::arrayValue);
                    pair.append(uuid);
                    pair.append(apply);
                    list.append(pair);
                }
                dj["helps"][group] = list;
            }
        }
    }
    const auto kept = m_cloud.store().get("live", gid);
    // With nothing left to keep, the record is removed, so that a restart does not bring back a
    // check-in or shares that have ended.
    if (live.empty()) {
        if (kept)
            m_cloud.store().remove("live", gid);
        return;
    }
    // Only a restart reads it back; the meeting goes on without.
    if ((!kept || *kept != live) && !m_cloud.store().put("live", gid, live))
        std::cerr << "localcloud: could not store the live state of meeting " << gid << "\n";
}

// Stores the state around one connection. Both ids are copied under the lock, which is then
// released because persistLive takes it again. A connection that has not joined has nothing to
// store.
void SignalHub::persistLiveOf(const ConnPtr& conn)
{
    std::string gid, mainGid;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!conn->joined)
            return;
        gid = conn->gid;
        mainGid = mainOfLocked(gid);
    }
    persistLive(gid);
    // A group room keeps its own shares, while discussion and check-in are held under the main
    // meeting, so from a group room both records are written. In the main meeting the ids are
    // equal and one write is enough.
    if (mainGid != gid)
        persistLive(mainGid);
}

// The counterpart of persistLive: fills the hub's maps from the stored record. The record is read
// before the lock is taken, and without one, or with one that is not an object, the state stays as
// it is. Fields are checked as they are read, so a partial record restores what it can.
void SignalHub::adoptLive(const std::string& gid)
{
    const auto kept = m_cloud.store().get("live", gid);
    if (!kept || !kept->isObject())
        return;
    const Json::Value& live = *kept;
    std::vector<std::string> groupRooms;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (live["shares"].isObject())
            for (const auto& kind : live["shares"].getMemberNames())
                m_shares[gid][kind] = live["shares"][kind];
        if (live["annotation"].isString() && !jr::Text(live, "annotation").empty()) {
            m_annotations[gid] = jr::ScalarText(live, "annotation");
            // A later board gets a code of its own, never the kept one again.
            m_annotationSerial = std::max(m_annotationSerial, jr::Int32(live, "annotation_serial"));
        }
        if (const Json::Value& ci = jr::Member(live, "checkin"); ci.isObject()) {
            CheckIn c;
            c.creator = jr::Text(ci, "creator");
            c.code = jr::Text(ci, "code");
            c.shortUrl = jr::Text(ci, "short_url");
            c.startTime = ci["start_time"].isNumeric() ? jr::Int(ci, "start_time") : 0;
            if (ci["list"].isArray())
                c.list = ci["list"];
            m_checkIns[gid] = c;
        }
        if (const Json::Value& dj = jr::Member(live, "discussion"); dj.isObject()) {
            Discussion d;
            d.status = jr::Int32(dj, "status");
            d.createGroups = jr::Int32(dj, "create_groups");
            d.allocateType = jr::Int32(dj, "allocate_type");
            d.nextGroup = jr::Int32(dj, "next_group", 1);
            if (dj["options"].isObject())
                d.options = dj["options"];
            d.startTime = dj["start_time"].isNumeric() ? jr::Int(dj, "start_time") : 0;
            d.countStartTime = dj["count_start_time"].isNumeric() ? jr::Int(dj, "count_start_time") : 0;
            for (const Json::Value& gj : dj["groups"]) {
                if (!gj.isObject())
                    continue;
                DiscussGroup g;
                g.id = jr::Text(gj, "id");
                g.name = jr::Text(gj, "name");
                g.globalId = jr::Text(gj, "global_id");
                if (!g.globalId.empty()) {
                    // The map of rooms is not stored on its own. It has to be rebuilt here, or
                    // mainOfLocked would take a restored group room for a main meeting.
                    m_groupRooms[g.globalId] = gid;
                    groupRooms.push_back(g.globalId);
                }
                d.groups.push_back(g);
            }
            if (dj["members"].isObject())
                for (const auto& uuid : dj["members"].getMemberNames()) {
                    const Json::Value& mj = dj["members"][uuid];
                    DiscussMember m;
                    // A member without a readable group id becomes unassigned. An empty id would
                    // match none of the lists, and the member would vanish from all of them.
                    m.groupId = mj["group_id"].isString() ? jr::Text(mj, "group_id") : std::string(kDefaultGroup);
                    m.name = jr::Text(mj, "name");
                    m.state = jr::Int32(mj, "state");
                    d.members[uuid] = m;
                }
            if (dj["helps"].isObject())
                for (const auto& group : dj["helps"].getMemberNames())
                    for (const Json::Value& pair : dj["helps"][group])
                        if (pair.isArray() && pair.size() == 2 && pair[0].isString() && pair[1].isString())
                            d.helps[group].emplace_back(pair[0].asString(), pair[1].asString());
            m_discussions[gid] = d;
        }
    }
    // A group room's own shares are kept under its id.
    for (const std::string& room : groupRooms)
        if (room != gid)
            adoptLive(room);
}

} // namespace localcloud
