// The media socket tells a publisher whether anyone takes its small stream:
// members that said they tell what they take are counted by what they take,
// the others as taking it.

#include "cloudlogin.h"
#include "wire/cloudhttp.h"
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
    Seat(int port, const std::string& room, const std::string& userId, bool tells)
        : m_conn([this](const std::string& text) { onText(text); }, [](bool) {})
    {
        std::string error;
        const bool opened = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/media", 5000, &error, 0,
                                        localcloud::BearerHeader(MediaRoomKey(port, room)));
        EXPECT_TRUE(opened) << error;
        Json::Value enter;
        enter["type"] = "enter";
        enter["room"] = room;
        enter["userId"] = userId;
        enter["userName"] = userId;
        if (tells)
            enter["watchNotices"] = true;
        send(enter);
        // The room's first entry starts the SFU, which a busy machine takes seconds to bring up.
        const auto entered = next("entered", 30000);
        m_entered = entered && (*entered)["code"].asInt() == 0;
    }
    bool entered() const { return m_entered; }
    void send(const Json::Value& message) { m_conn.send(localcloud::ToJsonText(message)); }
    void take(const std::string& sender, const char* video)
    {
        Json::Value s;
        s["type"] = "subscribe";
        s["userId"] = sender;
        s["video"] = video;
        send(s);
        EXPECT_TRUE(next("subscribed"));
    }
    // The next frame of `type` not taken before.
    std::optional<Json::Value> next(const std::string& type, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Json::Value> found;
        m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = m_texts.begin(); it != m_texts.end(); ++it)
                if ((*it)["type"].asString() == type) {
                    found = *it;
                    m_texts.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }
    // What the cloud told of the small stream since last asked, once it
    // answered a probe sent now (so that it handled everything before):
    // "true", "false", or "" for nothing.
    std::string told()
    {
        Json::Value probe;
        probe["type"] = "probe";
        probe["seq"] = ++m_probes;
        send(probe);
        EXPECT_TRUE(next("probed"));
        std::string all;
        while (auto w = next("watched", 0))
            all += std::string(all.empty() ? "" : ",") + ((*w)["small"].asBool() ? "true" : "false");
        return all;
    }

private:
    void onText(const std::string& text)
    {
        Json::Value v;
        if (!localcloud::ParseJsonText(text, v))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(v);
        m_cond.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_texts;
    int m_probes = 0;
    bool m_entered = false;
    localcloud::WsConnection m_conn;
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
        return w ? ((*w)["small"].asBool() ? "true" : "false") : "";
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
