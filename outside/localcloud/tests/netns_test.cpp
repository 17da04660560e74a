// The cloud as a network server: the cloud in one network namespace, the
// participants in two others, on a bridge whose links each delay 40 ± 10 ms
// (vde_switch + wirefilter between tap devices), over TLS.

#include "stack_fixture.h"

#include "boardroom.h"
#include "boardscreen.h"

#include "cloudlogin.h"

#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/cloudtls.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/netlab.h"
#include "testsupport/temphome.h"
#include "testsupport/wavfile.h"

#include "komeetingdll/komsgids.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Three namespaces (the cloud "c", participants "a" and "b") on one bridge,
// each behind a wire of 40 ms (+- 10) each way.
km::test::NetLab::Options LabOptions()
{
    km::test::NetLab::Options o;
    o.hosts = "cab";
    o.prefix = "km";
    o.subnet = 213;
    o.firstAddress = 1;
    o.wire = "-d 40+10";
    return o;
}


using km::test::InNamespace;

std::string SettingsFor(const std::string& url, const std::string& fingerprint)
{
    return "[system]\nAppEnv=2\n\n[cloud]\nenv2_url=" + url + "\nenv2_fingerprint=" + fingerprint + "\n";
}

class NetnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: network namespaces, bridges and tap devices";
        std::string why;
        if (Shell("command -v vde_switch") || Shell("command -v wirefilter"))
            GTEST_SKIP() << "needs vde_switch and wirefilter (scripts/install-deps.sh)";
        ASSERT_TRUE(m_lab.setUp(&why)) << why;

        m_cloudDir = m_root.file("cloud");
        ::mkdir(m_cloudDir.c_str(), 0700);
        m_cloud = std::make_unique<km::test::ChildProcess>(
            "/usr/sbin/ip", std::vector<std::string>{"netns", "exec", m_lab.ns('c'), km::test::binDir() + "/localcloud",
                                                     "--data", m_cloudDir, "--idle-exit", "300", "--listen",
                                                     m_lab.address('c') + ":0"});
        std::string line;
        for (int i = 0; i < 5 && m_fingerprint.empty(); ++i) {
            ASSERT_TRUE(m_cloud->readLine(line, 15000)) << "the cloud did not start";
            if (line.rfind("listening https://", 0) == 0)
                m_url = line.substr(10);
            if (line.rfind("certificate sha256 ", 0) == 0)
                m_fingerprint = line.substr(19);
        }
        ASSERT_FALSE(m_url.empty());
        ASSERT_FALSE(m_fingerprint.empty());
        EXPECT_EQ(ReadFile(m_cloudDir + "/localcloud.fingerprint"), m_fingerprint + "\n");
        m_port = std::atoi(m_url.substr(m_url.rfind(':') + 1).c_str());

        // This thread scripts the cloud over its own loopback, inside its namespace.
        m_inCloud = std::make_unique<InNamespace>(m_lab.ns('c'));
        ASSERT_TRUE(m_inCloud->ok());
        ::setenv("KM_LOCALCLOUD_DIR", m_cloudDir.c_str(), 1);
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
    }

    void TearDown() override
    {
        m_participants.clear();
        m_script.reset();
        if (m_cloud) {
            m_cloud->kill(SIGTERM);
            if (m_cloud->wait(5000) < 0)
                m_cloud->kill(SIGKILL);
            m_cloud->wait(5000);
        }
        m_cloud.reset();
        m_inCloud.reset();
        ::unsetenv("KM_LOCALCLOUD_DIR");
        ::unsetenv("KM_USER_DATA"); // also after a probe that failed half-way
        m_lab.tearDown();
    }

    StackParticipant& AddParticipant(char host, const std::string& fingerprint)
    {
        const size_t n = m_participants.size();
        const std::string home = m_root.file("p" + std::to_string(n));
        StackLaunch launch;
        launch.prefix = {"/usr/sbin/ip", "netns", "exec", m_lab.ns(host)};
        launch.settings = SettingsFor(m_url, fingerprint);
        m_participants.push_back(std::make_unique<StackParticipant>(home, home + "/localcloud", launch));
        return *m_participants.back();
    }

    StackParticipant& AddSignedIn(char host, const std::string& nickname)
    {
        const std::string phone = "1390000000" + std::to_string(m_participants.size());
        m_script->createAccount(phone, "secret1", nickname);
        StackParticipant& p = AddParticipant(host, m_fingerprint);
        EXPECT_TRUE(p.signIn(phone, "secret1")) << p.dump();
        return p;
    }

    // The time a TCP connection from `host` to the cloud takes to open: one round trip.
    long long ConnectMs(char host)
    {
        InNamespace in(m_lab.ns(host));
        if (!in.ok())
            return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_port));
        ::inet_pton(AF_INET, m_lab.address('c').c_str(), &a.sin_addr);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const auto t1 = std::chrono::steady_clock::now();
        ::close(fd);
        return rc == 0 ? std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count() : -1;
    }

    km::test::NetLab m_lab{LabOptions()};
    km::test::TempDir m_root;
    std::string m_cloudDir;
    std::string m_url;
    std::string m_fingerprint;
    int m_port = 0;
    std::unique_ptr<km::test::ChildProcess> m_cloud;
    std::unique_ptr<InNamespace> m_inCloud;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    std::vector<std::unique_ptr<StackParticipant>> m_participants;
};

std::string RoleOf(const Json::Value& members, const StackParticipant& p)
{
    for (const auto& m : members)
        if (m["customer_id"].asInt() == p.customerId && m["device_id"].asString() == p.deviceId)
            return m["role"].asString();
    return {};
}

TEST_F(NetnsTest, TwoParticipantsOnOtherHostsMeetChatHandOverTheHostAndLeave)
{
    // Each link delays both ways: a round trip crosses two links twice.
    const long long rtt = ConnectMs('a');
    ASSERT_GE(rtt, 0) << "no route from a to the cloud";
    EXPECT_GE(rtt, 100) << "the links are not delayed";

    StackParticipant& a = AddSignedIn('a', "甲");
    StackParticipant& b = AddSignedIn('b', "乙");
    ASSERT_GT(a.customerId, 0);
    ASSERT_GT(b.customerId, 0);

    size_t from = a.mark();
    ASSERT_EQ(a.run("sponsor -", 20000), 1);
    ASSERT_TRUE(a.waitMsg(WM_JOINED_MEETING, from, nullptr, 30000)) << a.dump(from);
    const std::string number = a.roomId;
    const auto doc = m_script->get("meeting", number);
    ASSERT_TRUE(doc);
    const std::string gid = (*doc)["global_meeting_id"].asString();

    from = a.mark();
    size_t fromB = b.mark();
    ASSERT_EQ(b.run("enter " + number + " -", 20000), 1);
    ASSERT_TRUE(b.waitMsg(WM_JOINED_MEETING, fromB, nullptr, 30000)) << b.dump(fromB);
    ASSERT_TRUE(a.waitMsg(WM_SIGNAL_USER_JOINED, from, nullptr, 30000)) << a.dump(from);
    EXPECT_EQ(m_script->members(gid).size(), 2u);

    // Chat: a's line reaches b through the cloud.
    fromB = b.mark();
    ASSERT_EQ(a.run("say chat-1 你好，乙"), 0);
    EXPECT_TRUE(b.waitMsg(WM_CUSTOMER_MESSAGE_BROADCAST, fromB, nullptr, 30000)) << b.dump(fromB);
    const auto said = m_script->requests("signal:message");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back()["body"]["items"][0]["message_body"].asString(), "你好，乙");

    // The host hands its role over.
    fromB = b.mark();
    ASSERT_EQ(a.run("host " + std::to_string(b.customerId) + " " + b.deviceId + " " + std::to_string(b.deviceType), 20000),
              0);
    bool moved = false;
    for (int i = 0; i < 150 && !moved; ++i) {
        moved = RoleOf(m_script->members(gid), b) == "HOST";
        if (!moved)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(moved) << b.dump(fromB);

    from = a.mark();
    EXPECT_EQ(b.run("leave", 20000), 0);
    EXPECT_TRUE(a.waitMsg(WM_LEFT_MEETING_BROADCAST, from, nullptr, 30000)) << a.dump(from);
    EXPECT_EQ(a.run("leave", 20000), 0);

    // Everything went to the cloud in its namespace: neither participant
    // started a cloud of its own.
    for (size_t i = 0; i < m_participants.size(); ++i) {
        struct stat st {};
        EXPECT_NE(::stat((m_root.file("p" + std::to_string(i)) + "/localcloud/localcloud.port").c_str(), &st), 0)
            << "participant " << i << " started a local cloud";
    }
}

TEST_F(NetnsTest, AClientWithTheWrongFingerprintReachesNothingAndStartsNoLocalCloud)
{
    const std::string wrong(m_fingerprint.size(), 'A');
    m_script->createAccount("13900000099", "secret1", "丙");
    const long long created = m_script->lastSeq();
    StackParticipant& p = AddParticipant('a', wrong.substr(0, 95));
    EXPECT_FALSE(p.signIn("13900000099", "secret1"));
    // The sign-in takes the network failure path, with its user text.
    EXPECT_TRUE(p.waitLine("TOAST 网络异常，请检查网络", 0)) << p.dump();
    // No sign-in reached the cloud; nothing fell back to a local one.
    EXPECT_TRUE(m_script->requests("/account/", created).empty());
    struct stat st {};
    EXPECT_NE(::stat((m_root.file("p0") + "/localcloud/localcloud.port").c_str(), &st), 0);
}

TEST_F(NetnsTest, TheNetworkListenerSpeaksTlsOnlyAndHasNoScripting)
{
    InNamespace in(m_lab.ns('a'));
    ASSERT_TRUE(in.ok());
    const Poco::UInt16 port = static_cast<Poco::UInt16>(m_port);
    // Plain HTTP gets no answer.
    {
        Poco::Net::HTTPClientSession plain(m_lab.address('c'), port);
        plain.setTimeout(Poco::Timespan(5, 0));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/_health", Poco::Net::HTTPMessage::HTTP_1_1);
        bool answered = false;
        try {
            plain.sendRequest(request);
            Poco::Net::HTTPResponse response;
            plain.receiveResponse(response);
            answered = response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK;
        } catch (...) {
        }
        EXPECT_FALSE(answered);
    }
    // Over TLS, health answers; the scripting interface does not exist there.
    const std::string folder = m_root.file("probe");
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/user_data").c_str(), 0700);
    std::ofstream(folder + "/user_data/sys_cfg.ini") << SettingsFor(m_url, m_fingerprint);
    ::setenv("KM_USER_DATA", folder.c_str(), 1);
    Json::Value reply;
    EXPECT_EQ(localcloud::GetJson("/_health", reply), 200);
    EXPECT_EQ(reply["service"].asString(), "localcloud");
    localcloud::CloudTarget target;
    ASSERT_TRUE(localcloud::CurrentCloud(target));
    EXPECT_TRUE(target.remote);
    Poco::Net::HTTPSClientSession tls(m_lab.address('c'), port, localcloud::ClientContext(target));
    Poco::Net::HTTPRequest script(Poco::Net::HTTPRequest::HTTP_POST, "/_script/reset", Poco::Net::HTTPMessage::HTTP_1_1);
    script.set("X-Script-Key", ReadFile(m_cloudDir + "/localcloud.key"));
    script.setContentLength(0);
    tls.sendRequest(script);
    Poco::Net::HTTPResponse response;
    tls.receiveResponse(response);
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
    ::unsetenv("KM_USER_DATA");
}

TEST_F(NetnsTest, TwoEnginesOnOtherHostsExchangePicturesThroughTheCloud)
{
    // The room's meeting runs on the cloud; its key is what the meeting's
    // lookup hands every attendee (the engines cannot reach the scripting
    // interface, which answers on the cloud's own loopback only).
    const std::string room = "netns-" + std::to_string(::getpid());
    const std::string key = MediaRoomKey(room);
    ASSERT_FALSE(key.empty());
    auto start = [&](char host, const std::string& user, const std::string& watch) {
        const std::string home = m_root.file(std::string("engine-") + host);
        ::mkdir(home.c_str(), 0700);
        ::mkdir((home + "/user_data").c_str(), 0700);
        std::ofstream(home + "/user_data/sys_cfg.ini") << SettingsFor(m_url, m_fingerprint);
        // A camera for the peer to open: nothing is sent from a camera not opened.
        const std::string table = home + "/devices.json";
        std::ofstream(table) << R"({"cameras":[{"name":"Cam","id":"cam"}]})";
        km::test::ChildProcess::Options options;
        options.environment = {{"HOME", home},
                               {"KORTC_DEVICE_TABLE", table},
                               {"KM_USER_DATA", home},
                               {"KM_LOCALCLOUD_DIR", home + "/localcloud"},
                               {"KORTC_PEER_SERVICE_KEY", key},
                               {"KORTC_PEER_WATCH", watch},
                               {"KORTC_PEER_SAY_SEEN", "25"},
                               {"KORTC_PEER_LEAVE_ON_INPUT", "1"}};
        options.pipeInput = true;
        return std::make_unique<km::test::ChildProcess>(
            "/usr/sbin/ip",
            std::vector<std::string>{"netns", "exec", m_lab.ns(host), km::test::binDir() + "/kortc_peer", room, user, "0",
                                     "video"},
            options);
    };
    // Each stays until both have seen the other's pictures: on a busy
    // machine the media through the SFU come seconds after the entries, and
    // peers that left after a fixed time had at times seen none.
    auto seen = [](km::test::ChildProcess& p) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string l;
        while (std::chrono::steady_clock::now() < end) {
            if (p.readLine(l, 1000)) {
                if (l == "seen 25")
                    return true;
            } else if (p.wait(0) != -1) {
                return false;
            }
        }
        return false;
    };
    // a first: b's greeting, sent as b enters, finds a in the room.
    auto a = start('a', "ua", "ub");
    std::string line;
    ASSERT_TRUE(a->readLine(line, 20000));
    ASSERT_EQ(line, "ready");
    auto b = start('b', "ub", "ua");
    ASSERT_TRUE(b->readLine(line, 20000));
    ASSERT_EQ(line, "ready");
    const bool aSaw = seen(*a), bSaw = seen(*b);
    a->closeInput();
    b->closeInput();
    EXPECT_TRUE(aSaw) << "a never saw 25 of b's pictures";
    EXPECT_TRUE(bSaw) << "b never saw 25 of a's pictures";
    struct Seen {
        int pictures = -1, messages = -1;
        std::string errors;
    };
    auto result = [](km::test::ChildProcess& p) {
        Seen seen;
        std::string l;
        while (p.readLine(l, 30000)) {
            if (l.rfind("watched ", 0) == 0)
                std::sscanf(l.c_str(), "watched %d %d", &seen.pictures, &seen.messages);
            if (l.rfind("errors", 0) == 0) {
                seen.errors = l.substr(6);
                break;
            }
        }
        return seen;
    };
    const Seen atA = result(*a), atB = result(*b);
    EXPECT_EQ(a->wait(10000), 0);
    EXPECT_EQ(b->wait(10000), 0);
    std::printf("pictures at a %d, at b %d; greetings at a %d\n", atA.pictures, atB.pictures, atA.messages);
    EXPECT_GE(atA.pictures, 25) << "a saw b's pictures";
    EXPECT_GE(atB.pictures, 25) << "b saw a's pictures";
    EXPECT_GE(atA.messages, 1) << "a read b's greeting";
    EXPECT_EQ(atA.errors, "");
    EXPECT_EQ(atB.errors, "");
    // Neither started a cloud of its own.
    for (const char* host : {"engine-a", "engine-b"}) {
        struct stat st {};
        EXPECT_NE(::stat((m_root.file(host) + "/localcloud/localcloud.port").c_str(), &st), 0) << host;
    }
}

// A 16-bit mono WAV file at 48 kHz holding `seconds` of bursts of a sine of
// `hz`, a quarter second on and a quarter off (a steady tone is what a
// noise suppressor takes away).
void WriteTone(const std::string& path, double hz, int seconds)
{
    const uint32_t rate = 48000, count = rate * static_cast<uint32_t>(seconds);
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(i % (rate / 2) < rate / 4 ? 8000 * std::sin(2 * M_PI * hz * i / rate) : 0);
    km::test::WriteWav(path, rate, samples);
}

// The amplitude of the `hz` component of samples [from, to) (Goertzel).
double AmplitudeAt(const std::vector<int16_t>& s, size_t from, size_t to, double hz)
{
    const double coeff = 2 * std::cos(2 * M_PI * hz / 48000);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s0 = s[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return to > from ? 2 * std::sqrt(std::max(0.0, power)) / double(to - from) : 0;
}

// Two engines, in host a and in `second`, each microphone playing a tone of
// its own and each speaker a file, through the cloud's SFU (reached through
// the gate on the network listener): each speaker plays the other's tone,
// not its own. The member on the
// cloud's own host ('c') has no row in its settings: its cloud is the local
// one, the folder the cloud serves. These devices have no echo path, and the
// echo canceller is off: two tones at once are talk from both ends all
// along, in which the canceller takes the near tone for an echo of the far
// one and holds it down (whichever end first plays the other's tone went
// near silent for seconds, and the other heard it at a fifth of its level).
class SoundExchange : public NetnsTest {
protected:
    void Exchange(char second)
    {
        if (Shell("command -v janus"))
            GTEST_SKIP() << "needs Debian's janus (scripts/install-deps.sh)";
        const std::string room = "netns-sound-" + std::string(1, second) + "-" + std::to_string(::getpid());
        const std::string key = MediaRoomKey(room);
        ASSERT_FALSE(key.empty());
        const std::string firstUser = "ua", secondUser = std::string("u") + second;
        auto start = [&](char host, double hz) {
            const std::string home = m_root.file(std::string("sound-") + host);
            ::mkdir(home.c_str(), 0700);
            ::mkdir((home + "/user_data").c_str(), 0700);
            if (host != 'c')
                std::ofstream(home + "/user_data/sys_cfg.ini") << SettingsFor(m_url, m_fingerprint);
            WriteTone(home + "/mic.wav", hz, 14);
            km::test::WriteWav(home + "/quiet.wav", 48000, std::vector<int16_t>(4800, 0));
            // Each starts on a silent microphone and takes its tone once the
            // other hears it: on a busy machine the media through the SFU
            // come seconds after the entries, and a tone sent from the entry
            // on had at times ended before it could be heard.
            const std::string table = home + "/devices.json";
            std::ofstream(table) << R"({"mics":[{"name":"Quiet","id":"quiet","file":")" << home
                                 << R"(/quiet.wav"},{"name":"Mic","id":"mic","file":")" << home
                                 << R"(/mic.wav"}],"speakers":[{"name":"Speaker","id":"spk","file":")" << home
                                 << R"(/played.wav"}]})";
            km::test::ChildProcess::Options options;
            options.environment = {{"HOME", home},
                                   {"KORTC_DEVICE_TABLE", table},
                                   {"KM_USER_DATA", home},
                                   {"KM_LOCALCLOUD_DIR", host == 'c' ? m_cloudDir : home + "/localcloud"},
                                   {"KORTC_PEER_SERVICE_KEY", key},
                                   {"KORTC_PEER_TELL_HEARD", "1"},
                                   {"KORTC_PEER_TALK_AFTER", host == 'a' ? secondUser : firstUser},
                                   {"KORTC_PEER_TALK_MIC", "mic"},
                                   {"KORTC_PEER_TALK_WHEN_HEARD", "1"}};
            return std::make_unique<km::test::ChildProcess>(
                "/usr/sbin/ip",
                std::vector<std::string>{"netns", "exec", m_lab.ns(host), km::test::binDir() + "/kortc_peer", room,
                                         std::string("u") + host, "12000", "audio-noaec"},
                options);
        };
        auto a = start('a', 440);
        std::string line;
        ASSERT_TRUE(a->readLine(line, 20000));
        ASSERT_EQ(line, "ready");
        auto b = start(second, 660);
        ASSERT_TRUE(b->readLine(line, 20000));
        ASSERT_EQ(line, "ready");
        // The sound goes through the SFU: it takes in each member's.
        Json::Value taken;
        const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto bothSent = [&] {
            return taken[firstUser]["audio"].asUInt64() > 0 && taken[secondUser]["audio"].asUInt64() > 0;
        };
        while (std::chrono::steady_clock::now() < watchUntil && !bothSent()) {
            taken = m_script->sfuStats(room);
            if (!bothSent())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(bothSent()) << "the SFU took in no sound of a member: " << taken.toStyledString();
        auto errors = [](km::test::ChildProcess& p) {
            std::string l;
            while (p.readLine(l, 30000))
                if (l.rfind("errors", 0) == 0)
                    return l.substr(6);
            return std::string("(no report)");
        };
        EXPECT_EQ(errors(*a), "");
        EXPECT_EQ(errors(*b), "");
        EXPECT_EQ(a->wait(10000), 0);
        EXPECT_EQ(b->wait(10000), 0);
        // In its clearest second the other's tone stands well above its own.
        const struct {
            char host;
            double other, own;
        } ears[] = {{'a', 660, 440}, {second, 440, 660}};
        for (const auto& ear : ears) {
            const std::vector<int16_t> played = km::test::ReadWav(m_root.file(std::string("sound-") + ear.host) + "/played.wav");
            double bestOther = 0, ownThere = 0;
            for (size_t from = 0; from + 48000 <= played.size(); from += 24000) {
                const double other = AmplitudeAt(played, from, from + 48000, ear.other);
                if (other > bestOther) {
                    bestOther = other;
                    ownThere = AmplitudeAt(played, from, from + 48000, ear.own);
                }
            }
            std::printf("at %c: %.1f s played, the other's tone %.0f, its own %.0f (of 8000 sent)\n", ear.host,
                        played.size() / 48000.0, bestOther, ownThere);
            EXPECT_GT(bestOther, 1000) << ear.host << " did not hear the other";
            EXPECT_GT(bestOther, 5 * ownThere) << ear.host << " heard its own tone";
        }
        // Nobody started a cloud of its own.
        for (char host : {'a', second}) {
            struct stat st {};
            EXPECT_NE(::stat((m_root.file(std::string("sound-") + host) + "/localcloud/localcloud.port").c_str(), &st), 0)
                << host;
        }
    }
};

TEST_F(SoundExchange, TwoEnginesOnOtherHostsHearEachOtherThroughTheCloud)
{
    Exchange('b');
}

// A member on the cloud's own host is handed the gate on the network
// listener too, and reaches it without a row, by its cloud's certificate.
TEST_F(SoundExchange, AnEngineOnTheCloudsOwnHostWithoutARowHearsAndIsHeardThroughTheSfu)
{
    Exchange('c');
}

// Opens `count` TCP connections from the calling thread's namespace at once
// (the links are slow: one after another they would take seconds).
std::vector<int> OpenConnections(const std::string& host, int port, int count)
{
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int fd : fds) {
        pollfd p{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    }
    return fds;
}

TEST_F(NetnsTest, OneAddressGetsItsShareOfConnectionsAndTheOthersAreStillServed)
{
    const std::string folder = m_root.file("probe");
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/user_data").c_str(), 0700);
    std::ofstream(folder + "/user_data/sys_cfg.ini") << SettingsFor(m_url, m_fingerprint);
    std::vector<int> held;
    {
        // Host a holds its whole share with connections that never speak.
        InNamespace in(m_lab.ns('a'));
        ASSERT_TRUE(in.ok());
        held = OpenConnections(m_lab.address('c'), m_port, 200);
        int connected = 0;
        for (int fd : held) {
            int err = -1;
            socklen_t len = sizeof err;
            connected += ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 1 : 0;
        }
        ASSERT_EQ(connected, 200);
    }
    // The cloud takes them in one by one, each on a thread of its own: on a
    // busy machine that is not at once. Its count says when all are in
    // (asked over its own loopback, which host a's share does not include),
    // well before it closes them for their silence (10 s).
    int counted = 0;
    for (int i = 0; i < 400 && counted < 200; ++i) {
        counted = m_script->connections(m_lab.address('a'));
        if (counted < 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(counted, 200) << "the cloud did not take in host a's connections";
    // The probes below reach the cloud over the network, as a client would.
    ::setenv("KM_USER_DATA", folder.c_str(), 1);
    {
        InNamespace in(m_lab.ns('a'));
        ASSERT_TRUE(in.ok());
        Json::Value reply;
        EXPECT_EQ(localcloud::GetJson("/_health", reply), 503) << localcloud::ToJsonText(reply);
        EXPECT_EQ(reply["message"].asString(), "too many connections from this address");
    }
    {
        InNamespace in(m_lab.ns('b'));
        ASSERT_TRUE(in.ok());
        Json::Value reply;
        EXPECT_EQ(localcloud::GetJson("/_health", reply), 200);
    }
    for (int fd : held)
        ::close(fd);
    ::unsetenv("KM_USER_DATA");
}

// What a plain (not TLS) request to a port gets back: the first bytes of the
// answer, empty when the server closed or said nothing within 5 s.
std::string PlainAnswer(const std::string& host, int port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char buffer[512];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    } else {
        answer = std::string("not connected: ") + std::strerror(errno);
    }
    ::close(fd);
    return answer;
}

// Two whiteboard hosts, each started by a meeting room of its own in a
// namespace of its own, on the one virtual X server the test runs under;
// the board's records go over the board socket ("1") or the IM group ("0").
class NetnsBoardTest : public NetnsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (the suite runs under its own virtual one)";
        NetnsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The board meeting the hosts' rooms name, with the key the rooms hand them.
        Json::Value meeting;
        meeting["meeting_id"] = hosttest::kMeeting;
        // The board key of an attendee of its own (no account has id 1).
        localcloud::AddBoardKey(meeting, 1, hosttest::kBoardKey);
        ASSERT_TRUE(m_script->put("meeting", hosttest::kMeeting, meeting));
    }

    void TearDown() override
    {
        // The hosts the rooms started, also those whose window never showed.
        for (const auto& room : m_rooms)
            for (pid_t child : ChildrenOf(room->pid()))
                m_hosts.insert(child);
        for (int64_t pid : m_hosts)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        m_rooms.clear();
        NetnsTest::TearDown();
    }

    // The room in `host`'s namespace, with a home, runtime folder and
    // settings of its own (the cloud's row with its fingerprint); the host
    // it starts logs beside its own copy of the program.
    km::test::ChildProcess& StartRoom(char host, const std::vector<std::string>& values)
    {
        const std::string home = m_root.file(std::string("room-") + host);
        for (const char* sub : {"", "/user_data", "/run", "/bin"})
            ::mkdir((home + sub).c_str(), 0700);
        std::ofstream(home + "/user_data/sys_cfg.ini") << SettingsFor(m_url, m_fingerprint);
        const std::string exe = home + "/bin/Slatehost";
        std::filesystem::copy_file(km::test::binDir() + "/Slatehost", exe);
        m_logs[host] = home + "/bin/Log/WhiteBoard/slatehost.log";
        km::test::ChildProcess::Options options;
        options.environment = {{"HOME", home},
                               {"XDG_CONFIG_HOME", home + "/.config"},
                               {"XDG_DATA_HOME", home + "/.local/share"},
                               {"XDG_CACHE_HOME", home + "/.cache"},
                               {"XDG_STATE_HOME", home + "/.local/state"},
                               {"XDG_RUNTIME_DIR", home + "/run"},
                               {"KM_USER_DATA", home},
                               {"KM_LOCALCLOUD_DIR", home + "/localcloud"},
                               {"LD_LIBRARY_PATH", km::test::binDir()},
                               {"QT_QPA_PLATFORM", "xcb"}};
        options.pipeInput = true;
        std::vector<std::string> args = {"netns", "exec", m_lab.ns(host), km::test::binDir() + "/slatehost_test_room",
                                         "150", exe};
        args.insert(args.end(), values.begin(), values.end());
        m_rooms.push_back(std::make_unique<km::test::ChildProcess>("/usr/sbin/ip", args, options));
        m_rooms.back()->writeLine(hosttest::kBoardKey);
        return *m_rooms.back();
    }

    // A room in `ns` and the host it started with its board window, once the
    // window shows and `ready` holds; the host is ended at tear-down.
    bool StartHost(platform::x11::Grabber& g, char ns, const std::vector<std::string>& values,
                   const std::function<bool()>& ready, int64_t& host, uintptr_t& window)
    {
        const km::test::ChildProcess& room = StartRoom(ns, values);
        const bool shown = WaitFor(
            [&] {
                const std::vector<pid_t> hosts = ChildrenOf(room.pid());
                host = hosts.empty() ? 0 : hosts.front();
                window = host > 0 ? hosttest::BoardWindowOf(g, host) : 0;
                return window != 0 && g.IsViewable(window) && ready();
            },
            60000);
        if (host > 0)
            m_hosts.insert(host);
        return shown;
    }

    static std::vector<pid_t> ChildrenOf(pid_t parent)
    {
        std::vector<pid_t> children;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            const auto& entry = *it;
            const pid_t pid = std::atoi(entry.path().filename().c_str());
            if (pid <= 0)
                continue;
            const std::string stat = ReadFile(entry.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            int ppid = 0;
            char state = 0;
            if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == parent)
                children.push_back(pid);
        }
        return children;
    }

    // A host's log as plain text, for failure messages.
    std::string HostLog(char host) const
    {
        const std::string bytes = ReadFile(m_logs.at(host));
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }

    template <typename Pred>
    static bool WaitFor(Pred pred, int limitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end)
                return pred();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::vector<std::unique_ptr<km::test::ChildProcess>> m_rooms;
    std::map<char, std::string> m_logs;
    std::set<int64_t> m_hosts;
};

TEST_P(NetnsBoardTest, AStrokeDrawnOnOneHostShowsOnTheOtherHostsBoardOverTls)
{
    using namespace hosttest;
    std::string error;
    auto grabber = platform::x11::Grabber::Open(nullptr, &error);
    ASSERT_TRUE(grabber) << error;

    // The presenter's room in a (value 20: the channel).
    std::vector<std::string> presenterValues = RoomLine("ROOM");
    presenterValues[19] = GetParam();
    presenterValues[20] = "31";
    // Each board window is known by its process, the host its room started.
    uintptr_t pWnd = 0;
    int64_t presenter = 0;
    ASSERT_TRUE(StartHost(
        *grabber, 'a', presenterValues, [&] { return !m_script->requests("board:room.board.start").empty(); }, presenter,
        pWnd))
        << HostLog('a');
    std::string presenterUser;
    for (const auto& r : m_script->requests("board:room.board.start"))
        presenterUser = r["body"]["sender"].asString();
    ASSERT_FALSE(presenterUser.empty());

    // The audience's room in b.
    const long long audienceSince = m_script->lastSeq();
    std::vector<std::string> audienceValues = presenterValues;
    audienceValues[6] = "0";
    audienceValues[24] = "ROOM";
    uintptr_t aWnd = 0;
    int64_t audience = 0;
    ASSERT_TRUE(StartHost(
        *grabber, 'b', audienceValues, [&] { return m_script->requests("board:room.join").size() >= 2; }, audience, aWnd))
        << HostLog('b');
    ASSERT_NE(audience, presenter);
    // Its own first page, after its group join: a stroke drawn before would
    // reach it only through the store.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& r : m_script->requests("board:room.board.page.get", audienceSince)) {
                const std::string sender = r["body"]["sender"].asString();
                if (!sender.empty() && sender != presenterUser)
                    return true;
            }
            return false;
        },
        30000))
        << HostLog('b');
    // And laid it out: its answer crosses the delayed links, and a board
    // resized before its first page arrives lays that page out at the
    // page's own size, not the window's.
    ASSERT_TRUE(WaitFor(
        [&] { return HostLog('b').find("_current_state: AWT_INIT_GETSNAP, page_count=") != std::string::npos; },
        30000))
        << HostLog('b');

    // Both hosts hold their links to the cloud over the network, from their
    // own namespaces: the network listener is the only way there.
    EXPECT_GT(m_script->connections(m_lab.address('a')), 0);
    EXPECT_GT(m_script->connections(m_lab.address('b')), 0);

    ASSERT_TRUE(PlaceTopLevel(pWnd, 0, 0, 900, 700));
    ASSERT_TRUE(PlaceTopLevel(aWnd, 960, 0, 900, 700));
    Area p, a;
    ASSERT_TRUE(WaitFor(
        [&] {
            return grabber->WindowArea(pWnd, p.x, p.y, p.w, p.h) && grabber->WindowArea(aWnd, a.x, a.y, a.w, a.h) &&
                   a.x >= p.x + p.w && p.w == 900 && a.w == 900 && p.h == a.h;
        },
        15000))
        << p.x << "," << p.w << " / " << a.x << "," << a.w;
    // The boards lay themselves out anew at their size before the stroke.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    const int rowOff = p.h / 3, fromOff = p.w / 8, toOff = p.w / 2;
    std::vector<std::pair<int, int>> path;
    for (int x = fromOff; x <= toOff; x += 12)
        path.push_back({p.x + x, p.y + rowOff});
    const long long since = m_script->lastSeq();
    ASSERT_TRUE(FakeDrag(path));
    // The presenter sent it as a "line" record, on its board socket or to its IM group.
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string channel = std::string(GetParam()) == "1" ? "board:room.board.operation" : "im:send";
            for (const auto& r : m_script->requests("", since))
                if (r["path"].asString() == channel &&
                    r["body"].toStyledString().find("line\\\"") != std::string::npos &&
                    r["body"]["sender"].asString() == presenterUser)
                    return true;
            return false;
        },
        20000))
        << HostLog('a');

    // Both screens show it along the path, and nothing well away from it.
    StrokeOnBoards seen;
    WaitFor(
        [&] {
            return LookAtStroke(*grabber, p, a, IsBlackish, fromOff + 10, toOff - 10, rowOff, seen) && seen.shown();
        },
        20000);
    EXPECT_TRUE(NotBlank(seen.presenterShot));
    EXPECT_TRUE(NotBlank(seen.audienceShot));
    EXPECT_GE(seen.presenterDark, seen.samples * 9 / 10) << seen.presenterDark << " of " << seen.samples << "\n" << HostLog('a');
    EXPECT_GE(seen.audienceDark, seen.samples * 9 / 10)
        << seen.audienceDark << " of " << seen.samples << " on the audience's board\n" << HostLog('b');
    EXPECT_EQ(seen.awayDark, 0) << "the audience's board is dark away from the stroke";

    // Nothing plain is served on the cloud's network address: neither the
    // board socket nor its IM socket nor the board service answer in clear.
    {
        InNamespace in(m_lab.ns('a'));
        ASSERT_TRUE(in.ok());
        const std::string upgrade = " HTTP/1.1\r\nHost: " + m_url.substr(8) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        for (const std::string& request : {"GET /v2/ws" + upgrade, "GET /im/ws" + upgrade,
                                          std::string("POST /v1/account/guest HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")}) {
            const std::string answer = PlainAnswer(m_lab.address('c'), m_port, request);
            EXPECT_EQ(answer.rfind("HTTP/", 0), std::string::npos) << request.substr(0, 20) << ": " << answer;
        }
    }
    // No host fell back to a cloud of its own.
    for (char host : {'a', 'b'}) {
        struct stat st {};
        EXPECT_NE(::stat((m_root.file(std::string("room-") + host) + "/localcloud/localcloud.port").c_str(), &st), 0)
            << host;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, NetnsBoardTest, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? "WebsocketChannel" : "ImGroup";
                         });

} // namespace
