// Two whole clients (each a KoMeeting_roomchild process with its own home)
// in one local-cloud meeting: the host's meeting-setting change reaches the
// other's room as a notice, and the other's request to speak reaches the
// host's request list, whose agreement comes back to the asker.
#include "cloudmeetingjoin.h"
#include "roomchildprocess.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A room child: the last "ROOM ..." line as key=value pairs, and every
// other line it printed.
class RoadClient {
public:
    using State = std::map<std::string, std::string>;

    RoadClient(const std::string& number, const std::string& name, const std::string& cloudFolder)
        : m_child(roomchild::Start(number, name, m_program, roomchild::HomeEnvironment(m_home, cloudFolder)))
    {
    }
    ~RoadClient() { roomchild::Quit(m_child.get()); }
    bool started() const { return m_child && m_child->started(); }
    void Send(const std::string& command) { m_child->writeLine(command); }
    // Reads lines until `done` holds for the state or the lines seen.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            if (!m_child->readLine(line, 1000))
                continue;
            if (line.rfind("ROOM joined=", 0) == 0)
                m_state = Parse(line);
            else
                m_lines.push_back(line);
        }
        return true;
    }
    bool WaitForState(const std::function<bool(const State&)>& done, int timeoutMs = 30000)
    {
        return WaitFor([&] { return done(m_state); }, timeoutMs);
    }
    bool WaitForLine(const std::string& text, int timeoutMs = 30000)
    {
        return WaitFor([&] { return Saw(text); }, timeoutMs);
    }
    bool Saw(const std::string& text) const
    {
        for (const std::string& l : m_lines)
            if (l == text)
                return true;
        return false;
    }
    std::string Value(const char* key) const
    {
        const auto it = m_state.find(key);
        return it == m_state.end() ? std::string() : it->second;
    }

private:
    static State Parse(const std::string& line)
    {
        State s;
        std::istringstream words(line.substr(5));
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            if (eq != std::string::npos)
                s[word.substr(0, eq)] = word.substr(eq + 1);
        }
        return s;
    }

    km::test::TempDir m_home;
    km::test::TempDir m_program;
    std::unique_ptr<km::test::ChildProcess> m_child;
    State m_state;
    std::vector<std::string> m_lines;
};

bool Joined(const RoadClient::State& s)
{
    const auto it = s.find("joined");
    const auto self = s.find("self");
    return it != s.end() && it->second == "1" && self != s.end() && !self->second.empty();
}

TEST(RoomRequestsRoadTest, AHostsSettingAndASpeakRequestTravelBetweenTwoRooms)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000093";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Requests"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoadClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitForState([](const RoadClient::State& s) {
        return Joined(s) && s.count("cust") && !s.at("cust").empty() && s.at("cust") != "0";
    }));
    RoadClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitForState(Joined));

    // Alice becomes the meeting's host: the cloud seats her as host when
    // she enters again (Bob keeps the meeting running meanwhile).
    auto meeting = script.get("meeting", number);
    ASSERT_TRUE(meeting);
    (*meeting)["host_customer_id"] = Json::Int64(std::stoll(alice.Value("cust")));
    ASSERT_TRUE(script.put("meeting", number, *meeting));
    alice.Send("leave");
    ASSERT_TRUE(alice.WaitForState([](const RoadClient::State& s) { return !Joined(s); }));
    alice.Send("join");
    ASSERT_TRUE(alice.WaitForState(Joined));
    const std::string aliceId = alice.Value("self");
    ASSERT_TRUE(bob.WaitForState([&](const RoadClient::State& s) {
        return s.count("peers") && s.at("peers").find(aliceId) != std::string::npos;
    })) << "Bob sees Alice again";

    // The host forbids sharing: Bob's room tells him who did it.
    alice.Send("forbidshare");
    EXPECT_TRUE(bob.WaitForLine("TIP 主持人 Alice 禁止共享桌面"));
    EXPECT_FALSE(alice.Saw("TIP 主持人 Alice 禁止共享桌面")) << "the host's own change gives her no notice";

    // Bob asks to speak: the request reaches Alice's list; she agrees.
    bob.Send("askspeak");
    ASSERT_TRUE(alice.WaitForState([](const RoadClient::State& s) { return s.count("applies") && s.at("applies") == "1"; }))
        << "Alice's request list: " << alice.Value("applies");
    alice.Send("agreeall");
    EXPECT_TRUE(bob.WaitForLine("TIP 主持人同意您的发言申请"));
    EXPECT_TRUE(alice.WaitForState([](const RoadClient::State& s) { return s.at("applies") == "0"; }));
}

} // namespace
