// Discussion groups, group rooms, help requests and check-ins of the local
// cloud's signalling, spoken to over raw sockets.

#include "signalattendee.h"

#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

// Drives a started LocalCloudServer through raw signalling sockets and checks both the result code
// each request returns and the broadcasts it causes. The fixture seeds one running meeting, joins
// a host and a viewer, and builds the parameters the tests send. A typical step takes an
// attendee's mark(), lets someone send a request, then waits from that mark for the resulting
// message, so an earlier message of the same kind is not mistaken for it. LocalCloudScript works
// beside the sockets, writing the meeting's records and reading room membership back. Groups must
// exist before anyone is assigned, and the discussion must run before a group room opens.
const char* const kMain = "gm-discuss";
// The meeting's number, distinct from its global id above: attendees join by the global id, while
// the meeting record is stored under the number. It also comes back as `gr_id` when a group member
// asks for the main room.
const char* const kNumber = "700100200";

// Gives each test its own server and meeting with two attendees already inside: customer 11 as
// host and customer 22 as viewer.
class DiscussionCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server starts first because the attendees need its port. A failed ASSERT here in
        // SetUp keeps the test body from running against a half-built meeting.
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<LocalCloudScript>();
        host = std::make_unique<SignalAttendee>(m_server.port(), 11, "dev-host", "主持人");
        viewer = std::make_unique<SignalAttendee>(m_server.port(), 22, "dev-viewer", "乙");
        Json::Value meeting;
        meeting["meeting_id"] = kNumber;
        meeting["global_meeting_id"] = kMain;
        meeting["running"] = true;
        meeting["theme"] = "周会";
        // Makes customer 11 the host. The host object therefore has to exist before this record is
        // built, and the record has to be stored before anyone joins.
        meeting["host_customer_id"] = static_cast<Json::Int64>(host->customer);
        ASSERT_TRUE(m_script->put("meeting", kNumber, meeting));
        // The second record leads from the global id back to the number, the reverse of the record
        // above, which is found by number.
        ASSERT_TRUE(m_script->put("run", kMain, Json::Value(kNumber)));
        ASSERT_EQ(host->join(kMain), "0");
        ASSERT_EQ(viewer->join(kMain), "0");
    }

    // Adds a further attendee to the main meeting; customer 33 gets device "dev-33". The check is
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. The
    // caller owns the attendee.
    std::unique_ptr<SignalAttendee> join(long long customer, const std::string& nick)
    {
        auto a = std::make_unique<SignalAttendee>(m_server.port(), customer, "dev-" + std::to_string(customer), nick);
        EXPECT_EQ(a->join(kMain), "0");
        return a;
    }

    // Creates groups; the ids of the groups as listed.
    std::vector<std::string> createGroups(int count, int allocateType)
    {
        // Taken before the host's request, so the listing read below is the one this request
        // caused and not that of an earlier creation.
        const size_t from = viewer->mark();
        Json::Value p;
        p["create_grs"] = count;
        // The tests use three values: 0 deals the attendees out at once, 1 leaves everyone
        // unassigned until the host places them, and 2 goes with participants choosing for
        // themselves.
        p["allocate_type"] = allocateType;
        EXPECT_EQ(host->event("013500", p), "0");
        const Json::Value info = viewer->waitEvent("013610", from);
        std::vector<std::string> ids;
        // Keeps the listed order, which the tests rely on: ids[0] is the group named "讨论组1" and
        // ids[1] the one named "讨论组2".
        for (const auto& g : info["grs_list"])
            ids.push_back(g["gr_id"].asString());
        return ids;
    }

    // Parameters of event 013511, which puts `who` into a group. Sent by the host it places
    // another attendee; sent by an attendee about itself it is a choice of group. `name` is opaque
    // to the cloud and comes back unchanged, as the deletion test checks.
    Json::Value assign(const std::string& group, const SignalAttendee& who, const std::string& name = "名")
    {
        Json::Value p;
        p["gr_id"] = group;
        p["uuid"] = who.uuid();
        p["u_n"] = name;
        p["u_s"] = 0;
        return p;
    }

    // Parameters of event 013522, which starts the discussion. The values 10 for `countdown` and
    // 600 for `timed_end_discuss` are expected back in the group room test, so changing them here
    // means changing them there. `allowChoose` set to 1 opens the choice of group to participants.
    Json::Value start(int allowChoose = 0, int countdown = 10)
    {
        Json::Value p;
        p["allow_choose"] = allowChoose;
        p["auto_join_discuss"] = 0;
        p["free_return"] = 1;
        p["timed_end_discuss"] = 600;
        p["timed_end_remind"] = 1;
        p["countdown"] = countdown;
        return p;
    }

    // Declaration order matters: members are destroyed in reverse, so the attendees go first, then
    // the script, then the server, and the temporary home outlives them all.
    km::test::TempHome m_home;
    LocalCloudServer m_server;
    std::unique_ptr<LocalCloudScript> m_script;
    std::unique_ptr<SignalAttendee> host;
    std::unique_ptr<SignalAttendee> viewer;
};

} // namespace

TEST_F(DiscussionCloudTest, CreatedGroupsReachEveryAttendeeWithItsOwnRights)
{
    // Each attendee has a record of messages of its own, so a position marked on the host's means
    // nothing on the viewer's; hence two marks.
    const size_t hostFrom = host->mark();
    const size_t from = viewer->mark();
    const std::vector<std::string> ids = createGroups(2, 1);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    EXPECT_EQ(host->waitEvent("013600", hostFrom)["auth"].asString(), "HOST");
    const Json::Value rights = viewer->waitEvent("013600", from);
    EXPECT_EQ(rights["auth"].asString(), "VIEWER");
    // Status 1 means groups exist but no discussion runs. It becomes 2 once the host starts one
    // and returns to 1 when it ends.
    EXPECT_EQ(rights["discuss_status"].asInt(), 1);
    EXPECT_GT(rights["max_grs"].asInt(), 2);

    // Finds again the listing createGroups() already read: waiting does not use a message up, and
    // this mark lies before the creation.
    const Json::Value info = viewer->waitEvent("013610", from);
    EXPECT_EQ(info["create_grs"].asInt(), 2);
    EXPECT_EQ(info["allocate_type"].asInt(), 1);
    EXPECT_EQ(info["allocate_grs"].asString(), "default") << "manual allocation assigns nobody";
    EXPECT_EQ(info["grs_list"][0]["gr_n"].asString(), "讨论组1");

    // The unassigned list holds the viewer, not the host.
    const Json::Value unassigned = viewer->waitFor(from, [](const Json::Value& m) {
        // The event's parameters travel as JSON text inside the JSON message, so they need a
        // second parse. Matching on 013620 alone would not do, since such a list can belong to any
        // group; `gr_id` picks the unassigned one.
        Json::Value p;
        localcloud::ParseJsonText(m["body"]["meeting_event_param"].asString(), p);
        return m["body"]["meeting_event"].asString() == "013620" && p["gr_id"].asString() == "default";
    });
    Json::Value list;
    localcloud::ParseJsonText(unassigned["body"]["meeting_event_param"].asString(), list);
    ASSERT_EQ(list["u_list"].size(), 1u);
    EXPECT_EQ(list["u_list"][0]["uuid"].asString(), viewer->uuid());
    EXPECT_EQ(list["u_list"][0]["u_n"].asString(), "乙");
}

// With two attendees besides the host and two groups, an even deal puts one in each, so their
// groups must differ. The third attendee joins before the groups are made, otherwise it would not
// be part of the deal.
TEST_F(DiscussionCloudTest, AutomaticAllocationDealsAttendeesOut)
{
    auto third = join(33, "丙");
    const size_t from = third->mark();
    const std::vector<std::string> ids = createGroups(2, 0);
    ASSERT_EQ(ids.size(), 2u);
    const std::string mine = third->waitEvent("013610", from)["allocate_grs"].asString();
    // Searching from the very start is enough here because this test creates groups just once.
    const std::string theirs = viewer->waitEvent("013610", 0)["allocate_grs"].asString();
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(mine == ids[0] || mine == ids[1]) << mine;
    EXPECT_TRUE(theirs == ids[0] || theirs == ids[1]) << theirs;
}

// Separates two refusals: 100051 for a caller without the right, and 100001 for a request that
// fits neither the groups nor the state of the discussion.
TEST_F(DiscussionCloudTest, OnlyTheHostManagesGroups)
{
    // The groups are real, so the viewer's rename and assignment below fail for who asks and not
    // for an unknown group id.
    const std::vector<std::string> ids = createGroups(2, 1);
    Json::Value rename;
    rename["gr_id"] = ids[0];
    rename["gr_n"] = "甲组";
    struct Case {
        const char* event;
        Json::Value param;
        const char* viewerCode;
    } cases[] = {
        {"013500", Json::Value(), "100051"},
        {"013501", Json::Value(), "100051"},
        {"013503", rename, "100051"},
        {"013522", start(), "100051"},
        {"013520", Json::Value(), "100051"},
        {"013511", assign(ids[0], *host), "100051"}, // placing someone else
        {"011901", Json::Value(), "100051"},
    };
    // The right is judged before the request itself. Ending a discussion (013520) while none runs
    // gives the viewer 100051 here but the host 100001 below, and the viewer's 013500 without
    // parameters is likewise refused as 100051.
    for (const auto& c : cases)
        EXPECT_EQ(viewer->event(c.event, c.param), c.viewerCode) << c.event;

    // Refused requests that make no sense even for the host.
    Json::Value unknownGroup = assign("no-such-group", *viewer);
    EXPECT_EQ(host->event("013511", unknownGroup), "100001");
    EXPECT_EQ(host->event("013520"), "100001") << "nothing runs yet";
    Json::Value none;
    none["create_grs"] = 0;
    EXPECT_EQ(host->event("013500", none), "100001");
}

// Follows one group from creation to deletion. The mark is renewed before each step, so each wait
// sees that step's broadcast.
TEST_F(DiscussionCloudTest, GroupsAreAddedRenamedAndDeletedWithTheirMembersUnassigned)
{
    const std::vector<std::string> ids = createGroups(1, 1);
    size_t from = viewer->mark();
    // No name is sent: the cloud picks the next one, so after one existing group the new one is
    // "讨论组2".
    EXPECT_EQ(host->event("013501"), "0");
    const Json::Value added = viewer->waitEvent("013501", from);
    EXPECT_EQ(added["gr_n"].asString(), "讨论组2");
    const std::string second = added["gr_id"].asString();
    EXPECT_NE(second, ids[0]);

    from = viewer->mark();
    Json::Value rename;
    rename["gr_id"] = second;
    rename["gr_n"] = "乙组";
    EXPECT_EQ(host->event("013503", rename), "0");
    EXPECT_EQ(viewer->waitEvent("013503", from)["gr_n"].asString(), "乙组");

    from = viewer->mark();
    EXPECT_EQ(host->event("013511", assign(second, *viewer, "密文")), "0");
    // Has to arrive before the mark is renewed. Otherwise this 013511, which names the second
    // group, could land behind the new mark and be taken for the move back to "default" that the
    // deletion causes.
    viewer->waitEvent("013511", from); // the assignment itself
    from = viewer->mark();
    Json::Value del;
    del["gr_id"] = second;
    EXPECT_EQ(host->event("013502", del), "0");
    EXPECT_EQ(viewer->waitEvent("013502", from)["gr_n"].asString(), "乙组");
    const Json::Value moved = viewer->waitEvent("013511", from);
    EXPECT_EQ(moved["gr_id"].asString(), "default");
    EXPECT_EQ(moved["uuid"].asString(), viewer->uuid());
    EXPECT_EQ(moved["u_n"].asString(), "密文") << "the name travels as the client sent it";
}

// Walks the whole round trip: assignment, start, entering the group room, messages while inside,
// the end, and the return to the main meeting.
TEST_F(DiscussionCloudTest, AnAssignedMemberEntersItsGroupRoomAndReturns)
{
    const std::vector<std::string> ids = createGroups(2, 1);
    size_t from = viewer->mark();
    EXPECT_EQ(host->event("013511", assign(ids[1], *viewer, "enc")), "0");
    EXPECT_EQ(viewer->waitEvent("013511", from)["gr_id"].asString(), ids[1]);

    // No group room before the discussion runs.
    Json::Value ask;
    ask["gr_id"] = ids[1];
    // Same request, three answers over this test: 100001 while no discussion runs, 100051 for a
    // group the viewer is not in, and "0" for its own group once running.
    EXPECT_EQ(viewer->info("032800", ask), "100001");

    from = viewer->mark();
    EXPECT_EQ(host->event("013522", start()), "0");
    const Json::Value running = viewer->waitEvent("013522", from);
    EXPECT_EQ(running["discuss_status"].asInt(), 2);
    EXPECT_EQ(running["allocate_grs"].asString(), ids[1]);
    EXPECT_EQ(running["countdown"].asInt(), 10);
    EXPECT_EQ(running["timed_end_discuss"].asInt(), 600);
    EXPECT_GT(running["cur_time"].asInt64(), 1600000000);
    EXPECT_EQ(viewer->waitEvent("013600", from)["discuss_status"].asInt(), 2);

    // Another group's room stays closed to it; its own opens.
    Json::Value other;
    other["gr_id"] = ids[0];
    EXPECT_EQ(viewer->info("032800", other), "100051");
    from = viewer->mark();
    EXPECT_EQ(viewer->info("032800", ask), "0");
    const Json::Value bc = viewer->waitType("info_update_bc", from);
    EXPECT_EQ(bc["customer_id"].asInt64(), viewer->customer) << "only the asking device is told";
    Json::Value room;
    ASSERT_TRUE(localcloud::ParseJsonText(bc["customer_info_event_param"].asString(), room));
    EXPECT_EQ(room["gr_id"].asString(), ids[1]);
    EXPECT_EQ(room["room_name"].asString(), "讨论组2");
    // The room's id is learned from this answer alone. It is a meeting id like any other to the
    // signalling: joining it is an ordinary join, and the script lists its members by it.
    const std::string groupRoom = room["global_discuss_id"].asString();
    ASSERT_FALSE(groupRoom.empty());
    EXPECT_EQ(host->count("info_update_bc", "032800", 0), 0);

    const size_t hostFrom = host->mark();
    EXPECT_EQ(viewer->join(groupRoom, 8), "0");
    // Entering the group room takes the viewer out of the main one without a separate leave
    // request, so the main room keeps one member, the host.
    EXPECT_EQ(host->waitType("leave_bc", hostFrom)["customer_id"].asInt64(), viewer->customer);
    EXPECT_EQ(m_script->members(kMain).size(), 1u);
    const Json::Value inGroup = m_script->members(groupRoom);
    ASSERT_EQ(inGroup.size(), 1u);
    EXPECT_EQ(inGroup[0]["role"].asString(), "VIEWER");

    // The host's message to all groups reaches the group room as its own.
    from = viewer->mark();
    Json::Value msg;
    msg["u_n"] = "enc-host";
    msg["msg"] = "还有五分钟";
    EXPECT_EQ(host->event("013700", msg), "0");
    Json::Value body;
    // `body` receives the message around the event's parameters; its meeting id shows that the
    // text was addressed to the group room although the host sent it from the main one.
    EXPECT_EQ(viewer->waitEvent("013700", from, &body)["msg"].asString(), "还有五分钟");
    EXPECT_EQ(body["global_meeting_id"].asString(), groupRoom);

    // The main meeting's room, asked from the group room.
    from = viewer->mark();
    // Needs no parameters, as there is one main room to return to. The answer has the same shape
    // as for a group, with the meeting's number as `gr_id` and its theme as the name.
    EXPECT_EQ(viewer->info("032810"), "0");
    ASSERT_TRUE(localcloud::ParseJsonText(viewer->waitType("info_update_bc", from)["customer_info_event_param"].asString(),
                                          room));
    EXPECT_EQ(room["gr_id"].asString(), kNumber);
    EXPECT_EQ(room["global_discuss_id"].asString(), kMain);
    EXPECT_EQ(room["room_name"].asString(), "周会");

    // The end countdown, then the end reach the group room.
    from = viewer->mark();
    EXPECT_EQ(host->event("013521"), "0");
    const Json::Value countdown = viewer->waitEvent("013521", from);
    EXPECT_EQ(countdown["countdown"].asInt(), 10);
    EXPECT_GT(countdown["count_start_time"].asInt64(), 0);
    // Sent right after the countdown was announced, so the host can end the discussion without
    // waiting out the 10. The one mark above serves all three waits, since each looks for a
    // different event.
    EXPECT_EQ(host->event("013520"), "0");
    viewer->waitEvent("013520", from);
    EXPECT_EQ(viewer->waitEvent("013600", from)["discuss_status"].asInt(), 1);

    const size_t back = host->mark();
    EXPECT_EQ(viewer->join(kMain), "0");
    EXPECT_EQ(host->waitType("join_bc", back)["participant"]["customer_id"].asInt64(), viewer->customer);
    EXPECT_EQ(m_script->members(kMain).size(), 2u);
    // The return works like the entry: joining the main room empties the group room by itself.
    EXPECT_EQ(m_script->members(groupRoom).size(), 0u);
}

// Moves both attendees into one group room, so the main room is empty while the meeting has to
// stay running.
TEST_F(DiscussionCloudTest, AMeetingWhoseAttendeesSitInGroupRoomsGoesOn)
{
    const std::vector<std::string> ids = createGroups(1, 1);
    EXPECT_EQ(host->event("013511", assign(ids[0], *viewer)), "0");
    EXPECT_EQ(host->event("013522", start()), "0");
    Json::Value ask;
    ask["gr_id"] = ids[0];
    size_t from = viewer->mark();
    ASSERT_EQ(viewer->info("032800", ask), "0");
    Json::Value room;
    localcloud::ParseJsonText(viewer->waitType("info_update_bc", from)["customer_info_event_param"].asString(), room);
    ASSERT_EQ(viewer->join(room["global_discuss_id"].asString(), 8), "0");
    // The host answers help inside the group as well.
    ASSERT_EQ(host->info("032800", ask), "0");
    ASSERT_EQ(host->join(room["global_discuss_id"].asString(), 8), "0");
    EXPECT_EQ(m_script->members(kMain).size(), 0u);
    EXPECT_TRUE((*m_script->get("meeting", kNumber))["running"].asBool()) << "the main meeting still runs";
    // Back in the main meeting the host is host again.
    ASSERT_EQ(host->join(kMain), "0");
    const Json::Value members = m_script->members(kMain);
    // The viewer is still in the group room, so the host is the one member here.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["role"].asString(), "HOST");
}

// The same request is refused before the start and accepted after it, so the start with
// `allow_choose` 1 is what makes the difference.
TEST_F(DiscussionCloudTest, ParticipantsChooseTheirGroupOnlyWhileAllowed)
{
    const std::vector<std::string> ids = createGroups(2, 2);
    EXPECT_EQ(viewer->event("013511", assign(ids[0], *viewer)), "100001") << "not running yet";
    EXPECT_EQ(host->event("013522", start(1)), "0");
    const size_t from = host->mark();
    EXPECT_EQ(viewer->event("013511", assign(ids[0], *viewer)), "0");
    EXPECT_EQ(host->waitEvent("013511", from)["uuid"].asString(), viewer->uuid());
    Json::Value ask;
    ask["gr_id"] = ids[1];
    // Asks for ids[1] although the viewer has just chosen ids[0]; without free choice this would
    // be 100051.
    EXPECT_EQ(viewer->info("032800", ask), "0") << "free choice opens every room";
}

// Two callers share the first group and an outsider sits in the second, so the test can tell what
// reaches the hosts, the caller's group, and nobody else.
TEST_F(DiscussionCloudTest, HelpRequestsAreListedForTheHostAndAnswered)
{
    auto third = join(33, "丙");
    auto outsider = join(44, "丁");
    const std::vector<std::string> ids = createGroups(2, 1);
    EXPECT_EQ(host->event("013511", assign(ids[0], *viewer)), "0");
    EXPECT_EQ(host->event("013511", assign(ids[0], *third)), "0");
    EXPECT_EQ(host->event("013511", assign(ids[1], *outsider)), "0");
    Json::Value first;
    first["gr_id"] = ids[0];
    first["apply_id"] = "a-1";
    EXPECT_EQ(host->event("013522", start()), "0");
    // The copy keeps `gr_id`, so both requests come from the same group and differ just in
    // `apply_id`.
    Json::Value second = first;
    second["apply_id"] = "a-2";

    // The server accepts the call at once; the hosts get it as an outcome
    // broadcast naming the caller, never as an application.
    size_t from = host->mark();
    // Help calls report success as "000000", unlike events and info requests, which answer "0".
    EXPECT_EQ(viewer->help("050101", first), "000000");
    const Json::Value call = host->waitType("discuss_apply_bc", from);
    EXPECT_EQ(call["discuss_event"].asString(), "050101");
    EXPECT_EQ(call["req_uuid"].asString(), viewer->uuid());
    Json::Value callParam;
    localcloud::ParseJsonText(call["discuss_event_param"].asString(), callParam);
    EXPECT_EQ(callParam["gr_id"].asString(), ids[0]);
    EXPECT_EQ(callParam["apply_id"].asString(), "a-1");
    EXPECT_EQ(host->waitEvent("013630", from)["apply_list"].size(), 1u);
    EXPECT_EQ(host->count("discuss_apply", "", from), 0) << "an application would reach the host as 2063";
    EXPECT_EQ(viewer->help("050101", first), "100001") << "the same request twice";
    from = host->mark();
    EXPECT_EQ(third->help("050101", second), "000000");
    // Both requests stay listed.
    const Json::Value both = host->waitEvent("013630", from);
    ASSERT_EQ(both["apply_list"].size(), 2u);
    EXPECT_EQ(both["apply_list"][0]["apply_uuid"].asString(), viewer->uuid());
    EXPECT_EQ(both["apply_list"][1]["apply_uuid"].asString(), third->uuid());
    EXPECT_EQ(viewer->count("meeting_event_bc", "013630", 0), 0) << "the list is the hosts'";

    EXPECT_EQ(viewer->help("050001", first), "100051") << "only a host answers";
    Json::Value answer = first;
    answer["apply_uuid"] = third->uuid();
    // A request is identified by `apply_id` together with its caller: a-1 paired with the third
    // attendee's uuid matches nothing, and the same answer with the viewer's uuid is accepted.
    EXPECT_EQ(host->help("050001", answer), "100001") << "a-1 is not the third's";
    answer["apply_uuid"] = viewer->uuid();
    from = host->mark();
    // All marks are taken before the answer is sent, one per attendee, so both the expected
    // broadcasts and the expected silence are measured from the same moment.
    const size_t viewerFrom = viewer->mark();
    const size_t thirdFrom = third->mark();
    const size_t outsiderFrom = outsider->mark();
    EXPECT_EQ(host->help("050001", answer), "000000");
    const Json::Value left = host->waitEvent("013630", from);
    ASSERT_EQ(left["apply_list"].size(), 1u);
    EXPECT_EQ(left["apply_list"][0]["apply_id"].asString(), "a-2");
    // The group learns the answer; the host and the other group do not.
    for (SignalAttendee* member : {viewer.get(), third.get()}) {
        const Json::Value told = member->waitType("discuss_apply_bc", member == viewer.get() ? viewerFrom : thirdFrom);
        EXPECT_EQ(told["discuss_event"].asString(), "050001");
        EXPECT_EQ(told["result_code"].asString(), "000000");
        EXPECT_EQ(told["req_uuid"].asString(), viewer->uuid());
    }
    EXPECT_EQ(host->count("discuss_apply_bc", "", from), 0);
    EXPECT_EQ(outsider->count("discuss_apply_bc", "", outsiderFrom), 0);
    EXPECT_EQ(host->help("050001", answer), "100001") << "answered once";

    // A withdrawal reaches the hosts the same way and empties the list; only
    // the caller withdraws its request.
    EXPECT_EQ(viewer->help("050100", second), "100001") << "a-2 is the third's";
    from = host->mark();
    EXPECT_EQ(third->help("050100", second), "000000");
    const Json::Value withdrawn = host->waitType("discuss_apply_bc", from);
    EXPECT_EQ(withdrawn["discuss_event"].asString(), "050100");
    EXPECT_EQ(withdrawn["req_uuid"].asString(), third->uuid());
    // An empty list is still sent, which tells the hosts that no request is left.
    EXPECT_EQ(host->waitEvent("013630", from)["apply_list"].size(), 0u);
}

// Covers both sides of a late arrival: what the newcomer is told on joining, and what those
// already present learn about it.
TEST_F(DiscussionCloudTest, ALateJoinerIsUnassignedAndTold)
{
    createGroups(2, 1);
    const size_t from = viewer->mark();
    auto late = join(44, "丁");
    // Everything this attendee has received came after its join, so the search can start at 0.
    const Json::Value rights = late->waitEvent("013600", 0);
    EXPECT_EQ(rights["auth"].asString(), "VIEWER");
    EXPECT_EQ(late->waitEvent("013610", 0)["grs_list"].size(), 2u);
    // The others' unassigned list now names it.
    const Json::Value list = viewer->waitFor(from, [&](const Json::Value& m) {
        return m["body"]["meeting_event"].asString() == "013620" &&
               m["body"]["meeting_event_param"].asString().find(late->uuid()) != std::string::npos;
    });
    EXPECT_FALSE(list.isNull());
}

// The launch yields two events: 011901 announces the check-in without entries, and 011902 carries
// the list. Both bear the same code, which an attendee must send back to sign.
TEST_F(DiscussionCloudTest, CheckInIsLaunchedSignedOnceAndFinished)
{
    Json::Value own;
    own["nick"] = "主持人";
    own["contact"] = "13800000001";
    own["time"] = static_cast<Json::Int64>(1704412800000);
    size_t from = viewer->mark();
    const size_t hostFrom = host->mark();
    EXPECT_EQ(host->event("011901", own), "0");
    const Json::Value launched = viewer->waitEvent("011901", from);
    const Json::Value list = viewer->waitEvent("011902", from);
    EXPECT_EQ(launched["creator_uuid"].asString(), host->uuid());
    EXPECT_EQ(launched["sign_code"].asString(), list["sign_code"].asString());
    EXPECT_FALSE(launched.isMember("sign_list"));
    EXPECT_EQ(list["creator_uuid"].asString(), host->uuid());
    ASSERT_EQ(list["sign_list"].size(), 1u) << "the launcher is signed in";
    EXPECT_EQ(list["sign_list"][0]["uuid"].asString(), host->uuid());
    EXPECT_EQ(list["sign_list"][0]["device_type"].asInt(), 5);
    const std::string code = list["sign_code"].asString();
    ASSERT_FALSE(code.empty());
    EXPECT_GT(list["sign_start_time"].asInt64(), 0);
    EXPECT_NE(list["sign_short_url"].asString().find(code), std::string::npos);
    EXPECT_EQ(host->waitEvent("011902", hostFrom)["sign_code"].asString(), code) << "the launcher gets the list too";

    Json::Value sign;
    sign["nick"] = "乙";
    sign["contact"] = "13800000002";
    sign["time"] = static_cast<Json::Int64>(1704412805000);
    sign["sign_code"] = "wrong";
    // 100057 means the code opens no running check-in: given here for a wrong code, and at the end
    // for the right code once the check-in is over.
    EXPECT_EQ(viewer->info("032000", sign), "100057");
    sign["sign_code"] = code;
    from = host->mark();
    EXPECT_EQ(viewer->info("032000", sign), "0");
    const Json::Value bc = host->waitType("info_update_bc", from);
    Json::Value entry;
    ASSERT_TRUE(localcloud::ParseJsonText(bc["customer_info_event_param"].asString(), entry));
    EXPECT_EQ(entry["uuid"].asString(), viewer->uuid());
    EXPECT_EQ(entry["nick"].asString(), "乙");
    // The client's own time is passed on unchanged, not replaced by the cloud's.
    EXPECT_EQ(entry["time"].asInt64(), 1704412805000);
    EXPECT_FALSE(entry.isMember("sign_code")) << "the code is not spread";
    EXPECT_EQ(viewer->count("info_update_bc", "032000", 0), 0) << "the signer learns it from its answer";
    // The code is still right and the check-in still runs, so 100056 can only come from having
    // signed already.
    EXPECT_EQ(viewer->info("032000", sign), "100056");

    // A late joiner learns the running check-in with both entries.
    auto late = join(44, "丁");
    EXPECT_EQ(late->waitEvent("011902", 0)["sign_list"].size(), 2u);

    EXPECT_EQ(viewer->event("011900"), "100051");
    from = viewer->mark();
    EXPECT_EQ(host->event("011900"), "0");
    Json::Value finish;
    viewer->waitEvent("011900", from, &finish);
    EXPECT_EQ(finish["customer_id"].asInt64(), host->customer) << "who ended it";
    // `late` has not signed before, so this refusal is due to the end of the check-in and not to a
    // second signature, which would give 100056.
    EXPECT_EQ(late->info("032000", sign), "100057") << "over";
    EXPECT_EQ(host->event("011900"), "100001");
}
