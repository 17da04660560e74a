// Two whole clients, each a process of its own with its own home, join one
// local-cloud meeting through the real controller and meeting room: each
// room shows the other participant's tile and the other's camera pictures
// (the engine stand-in's VP8 stream through the cloud) reach the screen
// module; one leaves and its tile goes.
#include "cloudmeetingjoin.h"
#include "roomchildprocess.h"

#include <localcloud/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// One "ROOM ..." state line of a child, as key=value pairs; "peers" split
// into id -> {tile, frames shown}.
struct RoomState {
    std::map<std::string, std::string> values;
    struct Peer {
        bool tile = false;
        long long frames = 0;
    };
    std::map<std::string, Peer> peers;
    bool joined() const { return values.count("joined") && values.at("joined") == "1"; }
    std::string self() const { return values.count("self") ? values.at("self") : std::string(); }
    int tiles() const { return values.count("tiles") ? std::stoi(values.at("tiles")) : -1; }
};

RoomState ParseRoomLine(const std::string& line)
{
    RoomState state;
    std::istringstream words(line.substr(5));
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            continue;
        state.values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    std::istringstream peers(state.values["peers"]);
    std::string peer;
    while (std::getline(peers, peer, ',')) {
        const auto a = peer.rfind(':');
        const auto b = a == std::string::npos ? a : peer.rfind(':', a - 1);
        if (b == std::string::npos)
            continue;
        RoomState::Peer p;
        p.tile = peer.substr(b + 1, a - b - 1) == "1";
        p.frames = std::stoll(peer.substr(a + 1));
        state.peers[peer.substr(0, b)] = p;
    }
    return state;
}

class RoomClient {
public:
    RoomClient(const std::string& number, const std::string& name, const std::string& cloudFolder)
    {
        const std::string table = m_home.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Test Camera","id":"cam-1","caps":[[1280,720,30]]}],)"
                                   R"("mics":[{"name":"Test Mic","id":"mic-1"}],)"
                                   R"("speakers":[{"name":"Test Speaker","id":"spk-1"}],)"
                                   R"("defaultMic":"mic-1","defaultSpeaker":"spk-1","micLevel":40})");
        roomchild::Environment environment = roomchild::HomeEnvironment(m_home, cloudFolder);
        environment.push_back({"KORTC_DEVICE_TABLE", table});
        // The children's own log on the test's standard error, when asked for.
        if (std::getenv("KM_ROOMCHILD_LOG"))
            environment.push_back({"KM_ROOMCHILD_LOG", "1"});
        m_child = roomchild::Start(number, name, m_program, std::move(environment));
    }
    ~RoomClient() { roomchild::Quit(m_child.get()); }
    bool started() const { return m_child && m_child->started(); }
    // Reads state lines until `done` holds for one (true) or the time is up.
    template <typename Done>
    bool WaitFor(Done done, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            if (!m_child->readLine(line, 2000))
                continue;
            if (line.rfind("ROOM joined=", 0) != 0) {
                m_events.push_back(line);
                continue;
            }
            last = ParseRoomLine(line);
            if (done(last))
                return true;
        }
        return false;
    }
    void Send(const std::string& command) { m_child->writeLine(command); }
    bool SawEvent(const std::string& text) const
    {
        for (const std::string& e : m_events)
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
    RoomState last;

private:
    km::test::TempDir m_home;
    km::test::TempDir m_program;
    std::unique_ptr<km::test::ChildProcess> m_child;
    std::vector<std::string> m_events;
};

TEST(RoomRoadTest, ParsesTheStateLine)
{
    const RoomState s = ParseRoomLine("ROOM joined=1 self=u:1 tiles=2 selfframes=4 peers=a:b:1:17,c:0:0");
    EXPECT_TRUE(s.joined());
    EXPECT_EQ(s.self(), "u:1");
    EXPECT_EQ(s.tiles(), 2);
    ASSERT_EQ(s.peers.size(), 2u);
    EXPECT_TRUE(s.peers.at("a:b").tile);
    EXPECT_EQ(s.peers.at("a:b").frames, 17);
    EXPECT_FALSE(s.peers.at("c").tile);
    EXPECT_TRUE(ParseRoomLine("ROOM joined=0 self= tiles=0 selfframes=0 peers=").peers.empty());
}

TEST(RoomRoadTest, TwoClientsSeeEachOtherAndALeaverTakesItsTile)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000091";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Two rooms"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.tiles() == 1; }))
        << "Alice's room with her own tile";
    RoomClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string aliceId = alice.last.self();
    const std::string bobId = bob.last.self();
    ASSERT_NE(aliceId, bobId);

    // Each shows the other with a tile, and the other's camera pictures are
    // played into that tile.
    const auto seesWithPictures = [](const std::string& other) {
        return [other](const RoomState& s) {
            auto it = s.peers.find(other);
            return s.tiles() == 2 && it != s.peers.end() && it->second.tile && it->second.frames >= 5;
        };
    };
    EXPECT_TRUE(alice.WaitFor(seesWithPictures(bobId))) << "Alice's last state: tiles " << alice.last.tiles();
    EXPECT_TRUE(bob.WaitFor(seesWithPictures(aliceId))) << "Bob's last state: tiles " << bob.last.tiles();
    // The pictures keep coming.
    const long long before = alice.last.peers[bobId].frames;
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) {
        auto it = s.peers.find(bobId);
        return it != s.peers.end() && it->second.frames > before + 5;
    }));

    // Bob leaves: his room closes and Alice loses his tile and control.
    bob.Send("leave");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.joined(); }));
    EXPECT_TRUE(bob.SawEvent("ROOM closed=65561"));
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.tiles() == 1 && !s.peers.count(bobId); }))
        << "Alice still lists Bob";

    // Bob comes back: a new room of his, and Alice sees him and his pictures again.
    bob.Send("join");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return s.joined() && s.self() == bobId; }));
    EXPECT_TRUE(alice.WaitFor(seesWithPictures(bobId))) << "Alice's last state: tiles " << alice.last.tiles();
    EXPECT_TRUE(bob.WaitFor(seesWithPictures(aliceId))) << "Bob's last state: tiles " << bob.last.tiles();
}

} // namespace
