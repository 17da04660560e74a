// A join changes its meeting under the meeting's lock and writes after it:
// a write that takes long (a busy or slow store) keeps no other join of the
// same meeting waiting for the lock, the joins staged meanwhile go out in
// one write, and whoever else reads the meeting reads it stored.

#include "meetinglocks.h"
#include "signalattendee.h"

#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using localcloud::MeetingLocks;

namespace {

// A store whose writes wait at a gate the test opens; it records what it
// was given, or refuses it.
class GatedStore {
public:
    MeetingLocks::Writer writer()
    {
        return [this](const Json::Value& doc) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_arrived.push_back(doc);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_open; });
            if (m_refuse)
                return false;
            m_stored = doc;
            return true;
        };
    }
    void open(bool refuse = false)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_refuse = refuse;
        m_changed.notify_all();
    }
    // Waits (bounded) until `n` writes reached the store.
    bool arrived(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrived.size() >= n; });
    }
    size_t writes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrived.size();
    }
    Json::Value stored()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stored;
    }
    std::optional<Json::Value> read()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stored.isNull())
            return std::nullopt;
        return m_stored;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_refuse = false;
    std::vector<Json::Value> m_arrived;
    Json::Value m_stored;
};

template <typename Work>
bool EndsSoon(std::future<Work>& f)
{
    return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// Takes the meeting for a change, adds `who` to what is newest and stages it.
MeetingLocks::Staged AddAttendee(MeetingLocks& locks, GatedStore& store, const std::string& who)
{
    MeetingLocks::Held held = locks.holdForChange("800100200");
    Json::Value doc = locks.newest("800100200", [&] { return store.read(); }).value_or(Json::Value());
    doc["seen"].append(who);
    return locks.stage("800100200", doc, store.writer());
}

std::set<std::string> Seen(const Json::Value& doc)
{
    std::set<std::string> out;
    for (const auto& s : doc["seen"])
        out.insert(s.asString());
    return out;
}

TEST(JoinWrites, ChangesGoOnWhileOneWriteWaitsAndGoOutTogether)
{
    struct Case {
        const char* name;
        bool refuse;            // the store refuses the first write
        bool otherHolderAfter;  // a holder that reads the store comes after the joins
    };
    const Case cases[] = {
        {"stored", false, false},
        {"stored, then read by another holder", false, true},
        {"refused", true, false},
        {"refused, then read by another holder", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingLocks locks;
        GatedStore store;
        const MeetingLocks::Staged first = AddAttendee(locks, store, "a");
        auto firstWritten = std::async(std::launch::async, [&] { return locks.written(first); });
        ASSERT_TRUE(store.arrived(1)) << "the first write never began";

        // The first write waits in the store: two more joins take the
        // meeting at once and build on what the first one staged.
        auto more = std::async(std::launch::async, [&] {
            std::vector<MeetingLocks::Staged> staged;
            staged.push_back(AddAttendee(locks, store, "b"));
            staged.push_back(AddAttendee(locks, store, "c"));
            return staged;
        });
        ASSERT_TRUE(EndsSoon(more)) << "a join waited for another's write";
        const std::vector<MeetingLocks::Staged> later = more.get();
        {
            MeetingLocks::Held held = locks.holdForChange("800100200");
            const auto newest = locks.newest("800100200", [&] { return store.read(); });
            ASSERT_TRUE(newest.has_value());
            EXPECT_EQ(Seen(*newest), (std::set<std::string>{"a", "b", "c"}));
        }
        auto laterWritten = std::async(std::launch::async, [&] { return locks.written(later[0]) && locks.written(later[1]); });
        std::future<std::optional<Json::Value>> otherRead;
        if (c.otherHolderAfter)
            otherRead = std::async(std::launch::async, [&] {
                MeetingLocks::Held held = locks.hold("800100200");
                return store.read();
            });
        EXPECT_EQ(firstWritten.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "a staged write counted as stored before the store took it";

        store.open(c.refuse);
        ASSERT_TRUE(EndsSoon(firstWritten));
        ASSERT_TRUE(EndsSoon(laterWritten));
        EXPECT_EQ(firstWritten.get(), !c.refuse);
        // The joins built on a refused document are refused with it.
        EXPECT_EQ(laterWritten.get(), !c.refuse);
        if (c.refuse) {
            EXPECT_EQ(store.writes(), 1u) << "a document built on a refused one was written";
            EXPECT_TRUE(store.stored().isNull());
        } else {
            EXPECT_EQ(store.writes(), 2u) << "the joins staged during a write did not go out in one";
            EXPECT_EQ(Seen(store.stored()), (std::set<std::string>{"a", "b", "c"}));
        }
        if (c.otherHolderAfter) {
            ASSERT_TRUE(EndsSoon(otherRead));
            const auto read = otherRead.get();
            EXPECT_EQ(read.has_value(), !c.refuse) << "another holder read before the staged writes ended";
        }
        // Nothing staged is left: the next join reads the store.
        MeetingLocks::Held held = locks.holdForChange("800100200");
        EXPECT_FALSE(locks.newest("800100200", [&] { return std::optional<Json::Value>(); }).has_value())
            << "a staged document outlived its write";
    }
}

TEST(JoinWrites, EveryMeetingHeldWaitsForTheWritesStagedBefore)
{
    MeetingLocks locks;
    GatedStore store;
    const MeetingLocks::Staged staged = AddAttendee(locks, store, "a");
    // Nobody waits for this write: whoever holds every meeting writes it first.
    auto all = std::async(std::launch::async, [&] {
        std::lock_guard<MeetingLocks> every(locks);
        return store.read();
    });
    ASSERT_TRUE(store.arrived(1));
    EXPECT_EQ(all.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "every meeting was held with a write still staged";
    store.open();
    ASSERT_TRUE(EndsSoon(all));
    const auto read = all.get();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Seen(*read), std::set<std::string>{"a"});
    EXPECT_TRUE(locks.written(staged));
}

// Through the cloud: the store's writes wait while another connection
// holds its database (as a slow disk would make them); a join whose write
// waits keeps no other join of the same meeting from its answer.
TEST(JoinWrites, AJoinWhoseWriteWaitsKeepsNoOtherJoinOfItsMeeting)
{
    km::test::TempHome home;
    localcloud::LocalCloudServer server;
    ASSERT_TRUE(server.start());
    localcloud::LocalCloudScript script;
    SignalAttendee first(server.port(), 410, "dev-write-1", "一号");
    SignalAttendee stranger(server.port(), 411, "dev-write-2", "二号");
    SignalAttendee third(server.port(), 412, "dev-write-3", "三号");
    const char* gid = "gm-slow-write";
    const char* number = "700300410";
    Json::Value meeting;
    meeting["meeting_id"] = number;
    meeting["global_meeting_id"] = gid;
    meeting["running"] = true;
    meeting["meeting_key"] = "right-key";
    meeting["host_customer_id"] = static_cast<Json::Int64>(first.customer);
    ASSERT_TRUE(script.put("meeting", number, meeting));
    ASSERT_TRUE(script.put("run", gid, Json::Value(number)));
    first.meetingKey = "right-key";
    third.meetingKey = "right-key";
    stranger.meetingKey = "wrong-key";

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((localcloud::DefaultDataFolder() + "/localcloud.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto join = [&](SignalAttendee& who) {
        Json::Value b;
        b["global_meeting_id"] = gid;
        b["join_type"] = 0;
        b["nick_name"] = who.nick;
        return who.send("join", b);
    };
    const size_t firstFrom = first.mark();
    const size_t strangerFrom = stranger.mark();
    const size_t thirdFrom = third.mark();
    ASSERT_TRUE(join(first)); // a new attendee: its join writes, and the write waits
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(join(stranger));
    ASSERT_TRUE(join(third));
    const Json::Value refused = stranger.waitType("join_resp", strangerFrom);
    bool firstAnswered = false;
    for (const Json::Value& m : first.since(firstFrom))
        firstAnswered = firstAnswered || m["type"].asString() == "join_resp";
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(refused["result_code"].asString(), "10001");
    EXPECT_FALSE(firstAnswered) << "the other join waited until the first join's write had ended";

    EXPECT_EQ(first.waitType("join_resp", firstFrom)["result_code"].asString(), "0");
    EXPECT_EQ(third.waitType("join_resp", thirdFrom)["result_code"].asString(), "0");
    const auto stored = script.get("meeting", number);
    ASSERT_TRUE(stored.has_value());
    std::set<long long> seen;
    for (const Json::Value& s : (*stored)["members_seen"])
        seen.insert(s["customer_id"].asInt64());
    EXPECT_EQ(seen, (std::set<long long>{first.customer, third.customer}));
}

} // namespace
