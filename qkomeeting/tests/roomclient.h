#pragma once
// A whole client (KoMeeting_roomchild) in a process of its own with its own
// home, joined to a local-cloud meeting, and its "ROOM ..." state lines.
#include "hextext.h"
#include "roomchildprocess.h"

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

inline std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string ToHex(const std::string& text) { return HexText(text); }

// One "ROOM ..." state line of a child, as key=value pairs; "peers" split
// into id -> {tile, frames shown}, "people" into id -> person, "me" the
// child's own person.
struct RoomState {
    std::map<std::string, std::string> values;
    struct Peer {
        bool tile = false;
        long long frames = 0;
    };
    std::map<std::string, Peer> peers;
    // A participant as a room shows it: microphone, hand, role and name.
    struct Person {
        bool mic = false;
        bool hand = false;
        int role = 0;
        std::string name;
        // The devices the room counts the participant as having.
        bool hasCamera = true;
        bool hasMic = true;
    };
    std::map<std::string, Person> people;
    Person me;
    bool joined() const { return values.count("joined") && values.at("joined") == "1"; }
    std::string self() const { return values.count("self") ? values.at("self") : std::string(); }
    int tiles() const { return values.count("tiles") ? std::stoi(values.at("tiles")) : -1; }
    std::string value(const std::string& key) const { return values.count(key) ? values.at(key) : std::string(); }
};

// "<mic>|<hand>|<role>|<hex name>"
inline RoomState::Person ParsePerson(const std::string& text)
{
    RoomState::Person p;
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    if (parts.size() < 3)
        return p;
    p.mic = parts[0] == "1";
    p.hand = parts[1] == "1";
    p.role = std::atoi(parts[2].c_str());
    p.name = parts.size() > 3 ? FromHex(parts[3]) : std::string();
    if (parts.size() > 5) {
        p.hasCamera = parts[4] == "1";
        p.hasMic = parts[5] == "1";
    }
    return p;
}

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
    std::istringstream people(state.values["people"]);
    std::string person;
    while (std::getline(people, person, ',')) {
        const auto bar = person.find('|');
        if (bar != std::string::npos)
            state.people[person.substr(0, bar)] = ParsePerson(person.substr(bar + 1));
    }
    state.me = ParsePerson(state.values["me"]);
    return state;
}

class RoomClient {
public:
    // `qtPlatform` is the children's Qt platform; the engine grabs the X
    // screen of $DISPLAY whatever Qt draws on.
    // With `boardHost` the test whiteboard host stands in the program folder
    // under both host names. With `account` ("<phone>:<password>") the child
    // logs on before it joins. `devices` replaces the engine's device table
    // (one camera, microphone and speaker). `more` is added to the child's
    // environment (such as KM_ROOMCHILD_CAMERA=0).
    RoomClient(const std::string& number, const std::string& name, const std::string& cloudFolder,
               const std::string& qtPlatform = "offscreen", bool boardHost = false, const std::string& account = {},
               const std::string& devices = {},
               const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        if (boardHost)
            for (const char* host : {"/Slatehost", "/SlatehostV1"})
                if (symlink((km::test::binDir() + "/KoMeeting_testboardhost").c_str(), (m_program.path() + host).c_str()) != 0)
                    std::perror("symlink");
        const std::string table = m_home.file("devices.json");
        km::test::writeFile(table, !devices.empty()
                                       ? devices
                                       : R"({"cameras":[{"name":"Test Camera","id":"cam-1","caps":[[1280,720,30]]}],)"
                                         R"("mics":[{"name":"Test Mic","id":"mic-1"}],)"
                                         R"("speakers":[{"name":"Test Speaker","id":"spk-1"}],)"
                                         R"("defaultMic":"mic-1","defaultSpeaker":"spk-1","micLevel":40})");
        roomchild::Environment environment = roomchild::HomeEnvironment(m_home, cloudFolder);
        for (auto& [key, value] : environment)
            if (key == "QT_QPA_PLATFORM")
                value = qtPlatform;
        environment.push_back({"KORTC_DEVICE_TABLE", table});
        // A client of its own: its user data (and so its device's guest
        // account) is its program folder's, as on a computer of its own.
        environment.push_back({"KM_USER_DATA", m_program.path()});
        if (!account.empty())
            environment.push_back({"KM_ROOMCHILD_ACCOUNT", account});
        for (const auto& e : more)
            environment.push_back(e);
        // The children's own log on the test's standard error, when asked for.
        if (std::getenv("KM_ROOMCHILD_LOG"))
            environment.push_back({"KM_ROOMCHILD_LOG", "1"});
        m_child = roomchild::Start(number, name, m_program, std::move(environment));
    }
    ~RoomClient() { roomchild::Quit(m_child.get()); }
    bool started() const { return m_child && m_child->started(); }
    // The folder the child takes as its program folder.
    std::string programFolder() const { return m_program.path(); }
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
    // The hex values of the lines "<prefix><hex>" the child printed, as text.
    std::vector<std::string> HexEvents(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : m_events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(FromHex(e.substr(prefix.size())));
        return out;
    }
    // Tips and boxes the child reported, as text.
    std::vector<std::string> Tips() const { return HexEvents("ROOM tip="); }
    // The lines other than state lines that start with `prefix`, without it.
    std::vector<std::string> Events(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : m_events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e.substr(prefix.size()));
        return out;
    }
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
