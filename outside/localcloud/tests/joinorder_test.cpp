// Attendees joining one meeting at the same moment (as every client does
// when a restarted cloud comes back): each joiner's answer and the join
// broadcasts it gets after it together name everybody, and no broadcast of
// another joiner reaches a socket before that socket's own answer (a client
// takes its answer's list as the room and drops whoever it lacks).

#include "signalattendee.h"

#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

const char* const kGid = "gm-join-order";
const char* const kNumber = "700300400";

TEST(JoinOrderTest, JoinersAtOnceEachLearnOfEverybodyAndNoBroadcastOvertakesTheirAnswer)
{
    km::test::TempHome home; // a cloud of its own, whatever else runs in the process
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    constexpr int kJoiners = 6;
    std::vector<std::unique_ptr<SignalAttendee>> people, previous;
    // The earlier sockets stay open until the new ones joined: the meeting
    // never empties.
    const auto connect = [&] {
        previous = std::move(people);
        people.clear();
        for (int i = 0; i < kJoiners; ++i)
            people.push_back(std::make_unique<SignalAttendee>(server.port(), 300 + i, "dev-order-" + std::to_string(i),
                                                              "会员" + std::to_string(i)));
    };
    connect();
    Json::Value meeting;
    meeting["meeting_id"] = kNumber;
    meeting["global_meeting_id"] = kGid;
    meeting["running"] = true;
    meeting["host_customer_id"] = static_cast<Json::Int64>(people[0]->customer);
    ASSERT_TRUE(script.put("meeting", kNumber, meeting));
    ASSERT_TRUE(script.put("run", kGid, Json::Value(kNumber)));

    // Rounds of joins at once; from the second round on the same attendees
    // come back on new sockets (each join replaces the attendee's earlier
    // place), as they do after a cloud restart.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0)
            connect();
        std::vector<size_t> from;
        for (auto& p : people)
            from.push_back(p->mark());
        std::vector<std::thread> threads;
        for (auto& p : people)
            threads.emplace_back([&p] {
                Json::Value b;
                b["global_meeting_id"] = kGid;
                b["join_type"] = 0;
                b["nick_name"] = p->nick;
                p->send("join", b);
            });
        for (auto& t : threads)
            t.join();
        for (size_t i = 0; i < people.size(); ++i) {
            SignalAttendee& p = *people[i];
            const Json::Value answer = p.waitType("join_resp", from[i]);
            ASSERT_EQ(answer["result_code"].asString(), "0") << p.nick;
            std::set<long long> known;
            for (const Json::Value& m : answer["participants"])
                known.insert(m["customer_id"].asInt64());
            // Everybody else is either in the answer or announced after it.
            bool answered = false;
            int overtaking = 0;
            EXPECT_TRUE(km::test::waitUntil([&] {
                answered = false;
                overtaking = 0;
                std::set<long long> seen = known;
                for (const Json::Value& m : p.since(from[i])) {
                    const std::string type = m["type"].asString();
                    const long long who = m["body"]["participant"]["customer_id"].asInt64();
                    if (type == "join_resp")
                        answered = true;
                    else if (type == "join_bc" && who != p.customer && !answered)
                        ++overtaking;
                    else if (type == "join_bc" && answered)
                        seen.insert(who);
                }
                return seen.size() == people.size();
            }, std::chrono::seconds(10)))
                << p.nick << " never learns of everybody";
            EXPECT_EQ(overtaking, 0) << p.nick << " heard of another joiner before its own answer";
        }
    }
}

} // namespace
