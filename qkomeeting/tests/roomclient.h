#pragma once
// A whole client (KoMeeting_roomchild) in a process of its own with its own
// home, joined to a local-cloud meeting, and its "ROOM ..." state lines.
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace roomclient {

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
    std::string value(const std::string& key) const { return values.count(key) ? values.at(key) : std::string(); }
};

inline RoomState ParseRoomLine(const std::string& line)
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
    // `qtPlatform` is the children's Qt platform; the engine grabs the X
    // screen of $DISPLAY whatever Qt draws on.
    // With `boardHost` the test whiteboard host stands in the program folder
    // under both host names.
    RoomClient(const std::string& number, const std::string& name, const std::string& cloudFolder,
               const std::string& qtPlatform = "offscreen", bool boardHost = false)
    {
        if (boardHost)
            for (const char* host : {"/Slatehost", "/SlatehostV1"})
                if (symlink((km::test::binDir() + "/KoMeeting_testboardhost").c_str(), (m_program.path() + host).c_str()) != 0)
                    std::perror("symlink");
        const std::string table = m_home.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Test Camera","id":"cam-1","caps":[[1280,720,30]]}],)"
                                   R"("mics":[{"name":"Test Mic","id":"mic-1"}],)"
                                   R"("speakers":[{"name":"Test Speaker","id":"spk-1"}],)"
                                   R"("defaultMic":"mic-1","defaultSpeaker":"spk-1","micLevel":40})");
        km::test::ChildProcess::Options options;
        options.pipeInput = true;
        options.environment = {
            {"HOME", m_home.path()},
            {"XDG_CONFIG_HOME", m_home.file("config")},
            {"XDG_DATA_HOME", m_home.file("data")},
            {"XDG_CACHE_HOME", m_home.file("cache")},
            {"XDG_RUNTIME_DIR", m_home.path()},
            {"KM_LOCALCLOUD_DIR", cloudFolder},
            {"KORTC_DEVICE_TABLE", table},
            {"QT_QPA_PLATFORM", qtPlatform},
        };
        // The children's own log on the test's standard error, when asked for.
        if (std::getenv("KM_ROOMCHILD_LOG"))
            options.environment.push_back({"KM_ROOMCHILD_LOG", "1"});
        m_child = std::make_unique<km::test::ChildProcess>(km::test::binDir() + "/KoMeeting_roomchild",
                                                           std::vector<std::string>{number, name, m_program.path()},
                                                           options);
    }
    ~RoomClient()
    {
        if (m_child && m_child->started()) {
            m_child->writeLine("quit");
            m_child->closeInput();
            if (m_child->wait(10000) < 0)
                m_child->kill(9);
        }
    }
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

} // namespace roomclient
