// The engine's media through the SFU on a lossy downlink: as root the
// program takes a network of its own, where nftables drops a share of what
// the SFU sends (its media ports, so the receivers' downlinks). The cloud,
// its SFU and the peers all run in that network. Without root: skipped.

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "KoRTCWebRtc/peerlink.h"
#include "audiofile.h"
#include "sounddevices.h"
#include "cloudlogin.h"
#include "engine.h"
#include "testsettings.h"
#include "ownnetwork.h"
#include "pictures.h"
#include "reportlines.h"
#include "soundmeasure.h"

namespace {

using kortc::test::Identified;
using kortc::test::Identify;
using kortc::test::KeptFrames;

bool g_ownNetwork = false;

// Before any thread starts, a network of its own; and one private home for
// the program, so the cloud in that network is this program's alone (kept
// by a static: its destructor would set the environment back while the
// engine's threads may still read it).
class LossNetwork final : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_ownNetwork = kortc::test::TakeOwnNetwork();
        m_home = new km::test::TempHome();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_home->file(""), ec);
    }

private:
    static inline km::test::TempHome* m_home = nullptr;
};
::testing::Environment* const g_network = ::testing::AddGlobalTestEnvironment(new LossNetwork);

// `percent` of the SFU's larger packets (pictures; sound packets and
// reports are small) dropped at random, each counted.
bool DropPictures(int percent)
{
    return kortc::test::PoliceSfu(percent == 0 ? ""
                                               : "meta length > 400 numgen random mod 100 < " + std::to_string(percent)
                                                     + " counter drop");
}

class Reports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnEnterRoom(bool success, int64_t) override { Add(success ? "enter 1" : "enter 0"); }
    void OnUserVideoAvailable(const char* id, bool available, int) override
    {
        Add("video " + std::string(id) + " " + std::to_string(available));
    }
    void OnError(int code, const char*) override { Add("error " + std::to_string(code)); }
    void OnFirstRemoteAudioFrame(const char* id) override { Add("sound " + std::string(id)); }
    // The figures of each period: the first remote entry and the head's bytes.
    void OnRTCStatistics(const KoCloudRTCStatistics& s) override
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        Round r;
        if (s.remoteStatisticsArray && s.remoteStatisticsArraySize > 0)
            r.remote = s.remoteStatisticsArray[0];
        r.received = s.receivedBytes;
        m_rounds.push_back(r);
    }
    void OnRTCNetStats(int32_t, int32_t, uint64_t, uint64_t, double, double downLoss) override
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        if (!m_rounds.empty())
            m_rounds.back().downLoss = downLoss;
    }
    struct Round {
        std::optional<KoCloudRTCRemoteStatistics> remote;
        uint64_t received = 0;
        double downLoss = -1;
    };
    std::vector<Round> Rounds()
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        return m_rounds;
    }

private:
    std::mutex m_statsMu;
    std::vector<Round> m_rounds;
};

class SfuLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kortc::webrtc::PeerLink::MissingElements().empty())
            GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
        if (!g_ownNetwork)
            GTEST_SKIP() << "needs root for a network namespace of its own (the downlink's loss)";
    }
    void TearDown() override
    {
        unsetenv("KORTC_DEVICE_TABLE");
        if (g_ownNetwork)
            DropPictures(0);
    }
    std::string Table(const std::string& name, const std::string& json)
    {
        const std::string path = dir.file(name);
        std::ofstream(path) << json;
        return path;
    }
    // The peer's engine log and its standard error go to files of the
    // test's, for what a failure says of the peer.
    km::test::ChildProcess::Options PeerOptions(const std::string& table)
    {
        km::test::ChildProcess::Options options;
        options.environment.push_back({"KORTC_DEVICE_TABLE", table});
        options.environment.push_back({"KORTC_PEER_LOG", dir.file("peer-log")});
        options.errorFile = dir.file("peer-stderr.txt");
        return options;
    }
    // How the peer ended or what it waits for: its exit, its lines, the end
    // of its engine's log and of its standard error.
    std::string PeerState(km::test::ChildProcess& peer)
    {
        const int code = peer.wait(0);
        std::string out = code == -1 ? "the peer still runs" : "the peer ended with " + std::to_string(code);
        std::string line;
        for (int i = 0; i < 100 && peer.readLine(line, code == -1 ? 100 : 2000); ++i)
            out += "; it said \"" + line + "\"";
        const auto tail = [&out](const std::string& what, const std::string& path) {
            std::ifstream in(path);
            std::vector<std::string> lines;
            for (std::string l; std::getline(in, l);)
                lines.push_back(l);
            out += "\n" + what + " (" + std::to_string(lines.size()) + " lines), its end:";
            for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i)
                out += "\n  " + lines[i];
        };
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("peer-log"), ec))
            tail("the peer's log " + entry.path().filename().string(), entry.path().string());
        tail("the peer's standard error", dir.file("peer-stderr.txt"));
        return out;
    }
    // This end enters as "viewer" (1280x720 encoder, nothing published).
    bool Enter(kortc::Engine& engine, Reports& reports, const std::string& room)
    {
        engine.SetCallback(&reports);
        if (engine.Init("app", MediaRoomKey(room).c_str(), 3, dir.file("log").c_str()) != 0)
            return false;
        engine.EnterRoom(room.c_str(), "viewer", 0, "viewer");
        return reports.WaitForLine("enter 1", 20);
    }
    // Takes the member's camera once it is announced; a peer that ends
    // before it is announced fails at once, and either failure says what
    // the peer did.
    ::testing::AssertionResult Watch(kortc::Engine& engine, Reports& reports, const std::string& member,
                                     IKoCloudRTCVideoRenderCallback* cb, km::test::ChildProcess& peer)
    {
        const std::string line = "video " + member + " 1";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool announced = false;
        while (!(announced = reports.WaitForLine(line, 1)) && peer.wait(0) == -1 && std::chrono::steady_clock::now() < end) {
        }
        if (!announced)
            announced = reports.WaitForLine(line, 0); // announced just before the peer ended
        if (!announced) {
            std::string seen;
            for (const std::string& l : reports.Lines())
                seen += " [" + l + "]";
            return ::testing::AssertionFailure() << "no \"" << line << "\"; this end heard" << seen << "\n" << PeerState(peer);
        }
        engine.SetRemoteVideoRenderCallback(member.c_str(), KoStream_Main, KoPixel_I420, cb);
        if (!engine.StartRemoteStream(member.c_str(), KoSubscribe_Video, 0))
            return ::testing::AssertionFailure() << "the member's camera could not be taken";
        return ::testing::AssertionSuccess();
    }
    km::test::TempDir dir;
    std::string room = "loss-" + std::to_string(::getpid()) + "-" +
                       std::to_string(std::hash<std::string>()(
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()));
};

// With 5 % of the pictures' packets lost on the way to this end, the
// picture keeps moving: every pause ends within two seconds of media time
// (counted in the pictures the sender made meanwhile, which a busy machine
// does not stretch as it stretches the clock; a key frame is asked at most
// once a second, and a large one is itself hit at times), nothing damaged
// is shown, and the member's speech comes through meanwhile.
struct CameraSize {
    const char* name;
    const char* resolution; // the encoder's resolution code
    int width, height;
};
void PrintTo(const CameraSize& c, std::ostream* os) { *os << c.name; }
class SfuPictureLossTest : public SfuLossTest, public ::testing::WithParamInterface<CameraSize> {};

// A subscriber whose first key frame was hit showed no picture at all for
// the whole run in about one run in three at 1280x720: the depayloader
// drops every picture before a key frame and asks for one in full (FIR),
// which the SFU dropped, and the engine never saw a picture to ask through
// the cloud for one.
TEST_P(SfuPictureLossTest, UnderVideoLossThePictureKeepsMovingAndTheSoundFlows)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "real-time recovery is not measured under ThreadSanitizer";
#endif
    const CameraSize size = GetParam();
    const std::vector<int16_t> speech =
        kortc::test::Speech("the quick brown fox jumps over the lazy dog", dir.file("speech.wav"));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    // The speech after a lead of silence: the receiver's sound buffer lets
    // its start-up excess go a couple of seconds in, which is no loss.
    std::vector<int16_t> micSound(48000 * 3, 0);
    micSound.insert(micSound.end(), speech.begin(), speech.end());
    kortc::PlaybackFile mic;
    ASSERT_TRUE(mic.Open(dir.file("mic.wav"), 48000, nullptr));
    ASSERT_TRUE(mic.Write(micSound.data(), micSound.size()));
    mic.Close();
    kortc::PlaybackFile quiet;
    const std::vector<int16_t> silence(4800, 0);
    ASSERT_TRUE(quiet.Open(dir.file("quiet.wav"), 48000, nullptr));
    ASSERT_TRUE(quiet.Write(silence.data(), silence.size()));
    quiet.Close();
    // The talker starts on a silent microphone and takes the speaking one
    // once this end hears it: its first sound through the SFU comes seconds
    // after its entry.
    const std::string peerTable = Table("peer.json", R"({"mics":[{"name":"quiet","id":"q","file":")"
                                                         + dir.file("quiet.wav") + R"("},{"name":"file","id":"m","file":")"
                                                         + dir.file("mic.wav")
                                                         + R"("}],"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})");
    const std::string table = Table("devices.json", R"({"speakers":[{"name":"file","id":"s","file":")"
                                                         + dir.file("played.wav") + R"("}]})");
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    ASSERT_TRUE(DropPictures(5));

    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings()};
    ASSERT_TRUE(Enter(engine, reports, room));
    km::test::ChildProcess::Options options = PeerOptions(peerTable);
    options.environment.push_back({"KORTC_PEER_TALK_AFTER", "viewer"});
    options.environment.push_back({"KORTC_PEER_TALK_MIC", "m"});
    options.environment.push_back({"KORTC_PEER_TALK_WHEN_HEARD", "1"});
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "talker", "10000", "", size.resolution, "15"},
                                options);
    ASSERT_TRUE(peer.started());
    KeptFrames frames;
    ASSERT_TRUE(Watch(engine, reports, "talker", &frames, peer));
    // The talker is told its sound arrives, as a listening peer tells it.
    ASSERT_TRUE(reports.WaitForLine("sound talker", 30)) << "no sound of the talker's came\n" << PeerState(peer);
    engine.SendMessage("heard", "talker", false);
    const int talkerEnd = peer.wait(90000);
    EXPECT_EQ(talkerEnd, 0) << "the talker did not finish\n" << PeerState(peer);
    engine.Shutdown();
    EXPECT_GT(kortc::test::PolicedPackets(), 0) << "no packet was dropped: the loss was not there";

    const std::vector<KeptFrames::Kept> shown = frames.Take();
    ASSERT_GE(shown.size(), 30u);
    // The counter repeats every 64 pictures; a pause that long in capture
    // time (over four seconds) is too long anyway.
    uint32_t longest = 0;
    uint64_t longestMs = 0;
    Identified previous;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Identified id = Identify("talker", shown[i].picture, size.width, size.height);
        EXPECT_GE(id.psnr, 30.0) << "nothing damaged is shown";
        if (i > 0) {
            const uint64_t ms = shown[i].captureMs - shown[i - 1].captureMs;
            uint32_t pictures = ms >= 64 * 1000 / 15 ? 64 : (id.frame + 64 - previous.frame) % 64;
            // A number read as its neighbour's (one back: 63) while the
            // capture time moved on by a picture or two is no pause; a real
            // one this long shows in the capture time as well.
            if (pictures > 32 && ms < 32 * 1000 / 15)
                pictures = uint32_t(ms * 15 / 1000);
            longest = std::max(longest, pictures);
            longestMs = std::max(longestMs, ms);
        }
        previous = id;
    }
    std::printf("longest pause: %u pictures, %llu ms of capture time\n", longest,
                static_cast<unsigned long long>(longestMs));
    EXPECT_LE(longest, 30u) << "two seconds at 15 pictures a second";

    std::vector<int16_t> played;
    std::string error;
    ASSERT_TRUE(kortc::DecodeSoundFile(dir.file("played.wav"), 48000, played, &error)) << error;
    ASSERT_GT(played.size(), speech.size());
    const kortc::test::Match m = kortc::test::BestLagPiecewise(speech, played, 48000 / 4, 48000 / 20);
    std::printf("speech correlation %.3f piece by piece, whole %.3f\n", m.correlation,
                kortc::test::BestLag(speech, played).correlation);
#if defined(__SANITIZE_ADDRESS__)
    std::printf("the sound figure is not held to under the address checker\n");
#else
    EXPECT_GE(m.correlation, 0.8);
#endif
}
INSTANTIATE_TEST_SUITE_P(Sizes, SfuPictureLossTest,
                         ::testing::Values(CameraSize{"640x360", "108", 640, 360},
                                           CameraSize{"1280x720", "112", 1280, 720}),
                         [](const ::testing::TestParamInfo<CameraSize>& info) {
                             return std::string(info.param.name).replace(std::string(info.param.name).find('x'), 1, "by");
                         });

// A fifth of the pictures' packets lost: more than repair makes good. The
// pictures keep coming, none damaged, and the lost ones are noticed (a key
// frame asked of the sender through the cloud).
TEST_F(SfuLossTest, LostVideoPacketsAreNoticedAndNeverShownDamaged)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const long long since = script.lastSeq();
    ASSERT_TRUE(DropPictures(20));
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings()};
    ASSERT_TRUE(Enter(engine, reports, room));
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "120000", "video", "108", "15"},
                                PeerOptions(Table("peer.json", R"({"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})")));
    ASSERT_TRUE(peer.started());
    KeptFrames frames;
    ASSERT_TRUE(Watch(engine, reports, "cam", &frames, peer));
    std::vector<KeptFrames::Kept> shown;
    std::vector<Json::Value> losses;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((shown.size() < 10 || losses.empty()) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (KeptFrames::Kept& k : frames.Take())
            shown.push_back(std::move(k));
        losses = script.requests("media:loss", since);
    }
    engine.Shutdown();
    EXPECT_GE(shown.size(), 10u) << "pictures keep coming";
    int damaged = 0;
    for (const KeptFrames::Kept& k : shown)
        damaged += Identify("cam", k.picture, 640, 360).psnr < 30.0;
    EXPECT_EQ(damaged, 0) << "a damaged picture is never shown";
    EXPECT_FALSE(losses.empty()) << "the losses were noticed and a key frame asked for";
    EXPECT_GT(kortc::test::PolicedPackets(), 0);
}

// The member's figures come from the packets that arrived: with a fifth of
// the pictures' packets dropped, some loss after repair, and once the
// stream has settled well under the dropped share (a lost packet is asked
// again; only a resend lost as well, one in five, or an upper-layer
// picture's packet given up after 100 ms stays lost), never all; the
// received bytes only grow.
TEST_F(SfuLossTest, LossAndRatesComeFromThePacketsThatArrived)
{
    constexpr int kPeriodMs = 500;
    // The first periods hold the stream's start, whose first packets
    // cannot be asked for again: the bound is on the ten after them.
    constexpr size_t kStart = 6, kSettled = 10;
    ASSERT_TRUE(DropPictures(20));
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings(kPeriodMs)};
    ASSERT_TRUE(Enter(engine, reports, room));
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "60000", "video", "108", "15"},
                                PeerOptions(Table("peer.json", R"({"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})")));
    ASSERT_TRUE(peer.started());
    KeptFrames frames;
    ASSERT_TRUE(Watch(engine, reports, "cam", &frames, peer));
    // The periods with the member's pictures arriving.
    const auto withVideo = [&reports] {
        std::vector<Reports::Round> out;
        for (const Reports::Round& r : reports.Rounds())
            if (r.remote && r.remote->videoBitrate > 0)
                out.push_back(r);
        return out;
    };
    for (int i = 0; i < 900 && withVideo().size() < kStart + kSettled; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine.Shutdown();
    const std::vector<Reports::Round> rounds = withVideo();
    ASSERT_GE(rounds.size(), kStart + kSettled) << "the member's pictures did not keep arriving";
    double sum = 0, settled = 0;
    for (size_t i = 0; i < rounds.size(); ++i) {
        EXPECT_LT(rounds[i].remote->finalLoss, 100) << "never all lost";
        sum += rounds[i].remote->finalLoss;
        if (i >= kStart && i < kStart + kSettled)
            settled += rounds[i].remote->finalLoss;
    }
    const double mean = sum / double(rounds.size());
    settled /= double(kSettled);
    std::printf("loss after repair: %.1f %% over %zu periods, %.1f %% once settled\n", mean, rounds.size(), settled);
    EXPECT_GT(mean, 0.0) << "the drops were not counted";
    EXPECT_LE(settled, 10.0) << "the repair wins back most of the 20 % dropped";
    EXPECT_GT(rounds.back().received, 0u);
    const std::vector<Reports::Round> all = reports.Rounds();
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i].received, all[i - 1].received) << "the received bytes only grow";
}

// The loss after repair is one figure: with one member in the room, its
// `finalLoss` and the down loss count the same packets over the same
// reading, so they differ by their rounding alone, whatever the member
// sends (speech with pauses, where the sender's sound skips its silent
// frames, and pictures of which a share is dropped and repaired).
TEST_F(SfuLossTest, TheMembersLossAfterRepairIsTheDownLoss)
{
    constexpr int kPeriodMs = 500;
    constexpr size_t kRounds = 12;
    const std::vector<int16_t> speech = kortc::test::Speech("one two three. four five six.", dir.file("speech.wav"));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    std::vector<int16_t> micSound;
    for (int i = 0; i < 4; ++i) {
        micSound.insert(micSound.end(), size_t(48000) * 2, 0); // pauses the sender's sound skips
        micSound.insert(micSound.end(), speech.begin(), speech.end());
    }
    kortc::PlaybackFile mic;
    ASSERT_TRUE(mic.Open(dir.file("mic.wav"), 48000, nullptr));
    ASSERT_TRUE(mic.Write(micSound.data(), micSound.size()));
    mic.Close();
    const std::string table = Table("devices.json", R"({"speakers":[{"name":"file","id":"s","file":")"
                                                         + dir.file("played.wav") + R"("}]})");
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    ASSERT_TRUE(DropPictures(10));
    Reports reports;
    kortc::Engine engine(kPeriodMs);
    ASSERT_TRUE(Enter(engine, reports, room));
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "60000", "av", "108", "15"},
                                PeerOptions(Table("peer.json", R"({"mics":[{"name":"file","id":"m","file":")"
                                                                   + dir.file("mic.wav")
                                                                   + R"("}],"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})")));
    ASSERT_TRUE(peer.started());
    KeptFrames frames;
    ASSERT_TRUE(Watch(engine, reports, "cam", &frames, peer));
    const auto both = [&reports] {
        std::vector<Reports::Round> out;
        for (const Reports::Round& r : reports.Rounds())
            if (r.remote && r.remote->videoBitrate > 0 && r.remote->audioBitrate > 0 && r.downLoss >= 0)
                out.push_back(r);
        return out;
    };
    for (int i = 0; i < 900 && both().size() < kRounds; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine.Shutdown();
    const std::vector<Reports::Round> rounds = both();
    ASSERT_GE(rounds.size(), kRounds) << "too few periods with the member's sound and pictures";
    for (const Reports::Round& r : rounds)
        EXPECT_LE(std::abs(double(r.remote->finalLoss) - r.downLoss), 1.0)
            << "finalLoss " << r.remote->finalLoss << " against the down loss " << r.downLoss;
}

} // namespace
