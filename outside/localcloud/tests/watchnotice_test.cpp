// The media socket tells a publisher whether anyone takes its small stream:
// members that said they tell what they take are counted by what they take,
// the others as taking it.

#include "janus_fixture.h"
#include "wire/cloudhttp.h"
#include "wire/jsonread.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

class Seat {
public:
    // `tells`: its entry says it tells what it takes.
    Seat(int port, const std::string& room, const std::string& userId, bool tells) : m_member(port)
    {
        Json::Value more(Json::objectValue);
        if (tells)
            more["watchNotices"] = true;
        // The room's first entry starts the SFU, which a busy machine takes seconds to bring up.
        const Json::Value entered = m_member.enter(room, userId, 30000, more);
        m_entered = localcloud::jsonread::Int(entered, "code", -1) == 0;
    }
    bool entered() const { return m_entered; }
    void take(const std::string& sender, const char* video)
    {
        Json::Value s;
        s["type"] = "subscribe";
        s["userId"] = sender;
        s["video"] = video;
        m_member.send(s);
        EXPECT_TRUE(next("subscribed"));
    }
    // The next frame of `type` not taken before.
    std::optional<Json::Value> next(const std::string& type, int timeoutMs = 5000)
    {
        return m_member.waitFor(type, timeoutMs);
    }
    // What the cloud told of the small stream since last asked, once it
    // answered a probe sent now (so that it handled everything before):
    // "true", "false", or "" for nothing.
    std::string told()
    {
        Json::Value probe;
        probe["type"] = "probe";
        probe["seq"] = ++m_probes;
        m_member.send(probe);
        EXPECT_TRUE(next("probed"));
        std::string all;
        while (auto w = next("watched", 0))
            all += std::string(all.empty() ? "" : ",") + (localcloud::jsonread::Bool(*w, "small") ? "true" : "false");
        return all;
    }

private:
    janustest::Member m_member;
    int m_probes = 0;
    bool m_entered = false;
};

} // namespace

TEST(WatchNotice, APublisherIsToldWhetherAnyoneTakesItsSmallStream)
{
    km::test::TempHome home;
    localcloud::LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string room = "room1";
    Seat a(server.port(), room, "A", true);
    ASSERT_TRUE(a.entered());
    EXPECT_EQ(a.told(), "false") << "alone in the room";
    auto b = std::make_unique<Seat>(server.port(), room, "B", true);
    ASSERT_TRUE(b->entered());
    EXPECT_EQ(b->told(), "false");
    EXPECT_EQ(a.told(), "") << "a member that takes nothing changes nothing";
    // Each step: what B takes of A, and what A is told then.
    const struct {
        const char* video;
        const char* told;
    } steps[] = {{"big", ""}, {"small", "true"}, {"small", ""}, {"none", "false"}, {"small", "true"}, {"big", "false"},
                 {"small", "true"}};
    for (const auto& s : steps) {
        b->take("A", s.video);
        EXPECT_EQ(a.told(), s.told) << "B takes " << s.video;
    }
    // A socket's leave is handled as the cloud sees it close, whenever that is.
    const auto leaveTold = [&] {
        const auto w = a.next("watched");
        return w ? (localcloud::jsonread::Bool(*w, "small") ? "true" : "false") : "";
    };
    b.reset();
    EXPECT_STREQ(leaveTold(), "false") << "the one who took it left";
    // A member that never said it tells what it takes may take the small
    // stream from the SFU at any time; it is told nothing itself.
    auto old = std::make_unique<Seat>(server.port(), room, "C", false);
    ASSERT_TRUE(old->entered());
    EXPECT_EQ(a.told(), "true");
    EXPECT_EQ(old->told(), "");
    old.reset();
    EXPECT_STREQ(leaveTold(), "false");
    EXPECT_EQ(a.told(), "");
}
