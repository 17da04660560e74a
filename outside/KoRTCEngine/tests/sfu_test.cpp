// The engine's media through the SFU (its road): a
// second process's camera and sound reach this one over WebRTC through the
// cloud's Janus, decoded by the engine's own codecs, the pictures stamped
// with capture times from the sender reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <sys/types.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "KoRTCWebRtc/peerlink.h"
#include "audiofile.h"
#include "cloudlogin.h"
#include "engine.h"
#include "testsettings.h"
#include "pictures.h"
#include "procfind.h"
#include "reportlines.h"
#include "sounddevices.h"
#include "soundmeasure.h"

#include <wire/cloudhttp.h>

namespace {

using kortc::test::Identified;
using kortc::test::Identify;
using kortc::test::KeptFrames;

class Reports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnEnterRoom(bool success, int64_t result) override
    {
        Add("enter " + std::to_string(success) + " " + std::to_string(result));
    }
    void OnError(int code, const char*) override { Add("error " + std::to_string(code)); }
    void OnUserVideoAvailable(const char* id, bool available, int) override
    {
        Add("video " + std::string(id) + " " + std::to_string(available));
    }
    void OnUserExit(const char* id, int) override { Add("exit " + std::string(id)); }
    void OnTryToReconnect() override { Add("reconnecting"); }
    void OnConnectionRecovery() override { Add("recovered"); }
    // Each period's figures of each member's main stream, and the round trip.
    void OnRTCStatistics(const KoCloudRTCStatistics& s) override
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        m_rtts.push_back(s.rtt);
        for (uint32_t i = 0; i < s.remoteStatisticsArraySize; ++i)
            if (s.remoteStatisticsArray[i].streamType == KoStream_Main) {
                m_remote[s.remoteStatisticsArray[i].userId] = s.remoteStatisticsArray[i];
                m_history[s.remoteStatisticsArray[i].userId].push_back(s.remoteStatisticsArray[i]);
            }
    }
    std::vector<KoCloudRTCRemoteStatistics> History(const std::string& user)
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        return m_history[user];
    }
    // The round trip of every period reported so far.
    std::vector<uint32_t> RoundTrips()
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        return m_rtts;
    }
    std::optional<KoCloudRTCRemoteStatistics> Remote(const std::string& user)
    {
        std::lock_guard<std::mutex> lock(m_statsMu);
        auto it = m_remote.find(user);
        return it == m_remote.end() ? std::nullopt : std::optional<KoCloudRTCRemoteStatistics>(it->second);
    }

private:
    std::mutex m_statsMu;
    std::map<std::string, KoCloudRTCRemoteStatistics> m_remote;
    std::map<std::string, std::vector<KoCloudRTCRemoteStatistics>> m_history;
    std::vector<uint32_t> m_rtts;
};

class SfuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kortc::webrtc::PeerLink::MissingElements().empty())
            GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    }
    void TearDown() override
    {
        unsetenv("KORTC_DEVICE_TABLE");
    }
    km::test::ChildProcess::Options PeerOptions(const std::string& table)
    {
        km::test::ChildProcess::Options options;
        options.environment.push_back({"KORTC_DEVICE_TABLE", table});
        return options;
    }
    std::string Table(const std::string& name, const std::string& json)
    {
        const std::string path = dir.file(name);
        std::ofstream(path) << json;
        return path;
    }
    // This end enters the test's room as "viewer"; true once it is in.
    bool EnterAsViewer(kortc::Engine& engine, Reports& reports)
    {
        engine.SetCallback(&reports);
        EXPECT_EQ(engine.Init("app", MediaRoomKey(room).c_str(), 3, dir.file("log").c_str()), 0);
        engine.EnterRoom(room.c_str(), "viewer", 0, "viewer");
        if (!reports.WaitFor(1, 20)) {
            ADD_FAILURE() << "no entry report";
            return false;
        }
        EXPECT_EQ(reports.Lines()[0].rfind("enter 1 ", 0), 0u) << reports.Lines()[0];
        return reports.Lines()[0].rfind("enter 1 ", 0) == 0;
    }
    km::test::TempDir dir;
    std::string room = "sfu-" + std::to_string(::getpid()) + "-" +
                       std::to_string(std::hash<std::string>()(
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()));
};

#if !defined(KORTC_SFU_OUTAGE)
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Big for the high quality, small otherwise, each picture a whole one of
// the sender's, in capture order, stamped with a capture time that is
// neither in the future nor long past.
TEST_F(SfuTest, AMembersCameraIsShownInCaptureOrderBigAndSmall)
{
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings(200)}; // figures every 200 ms
    ASSERT_TRUE(EnterAsViewer(engine, reports));
    const std::string peerTable = Table("peer.json", R"({"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})");
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "40000", "video", "108", "15"},
                                PeerOptions(peerTable));
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(reports.WaitForLine("video cam 1", 20));
    KeptFrames frames;
    engine.SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, &frames);
    ASSERT_TRUE(engine.StartRemoteStream("cam", KoSubscribe_Video, 0));

    struct Case {
        const char* name;
        TagKoCloudRemoteVideoStreamQualityType quality;
        int width, height;
    };
    for (const Case& c : {Case{"big", KoRemoteQuality_High, 640, 360}, Case{"small", KoRemoteQuality_Low, 320, 180}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(engine.SetRemoteVideoStreamType("cam", c.quality));
        // What was shown before the switch is of the other size (and the
        // road's connections may still be coming up).
        for (int i = 0; i < 1500; ++i) {
            std::vector<KeptFrames::Kept> seen = frames.Take();
            if (!seen.empty() && seen.back().picture.width == c.width)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 1000 && frames.Count() < 15; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int64_t takenMs = SteadyMs();
        const std::vector<KeptFrames::Kept> shown = frames.Take();
        ASSERT_GE(shown.size(), 15u);
        std::optional<KeptFrames::Kept> last;
        uint32_t lastFrame = 0;
        for (const KeptFrames::Kept& k : shown) {
            ASSERT_EQ(k.picture.width, c.width);
            ASSERT_EQ(k.picture.height, c.height);
            const Identified id = Identify("cam", k.picture, 640, 360);
            EXPECT_GE(id.psnr, 30.0) << "picture captured at " << k.captureMs;
            EXPECT_LE(int64_t(k.captureMs), takenMs) << "a capture time in the future";
            EXPECT_GT(int64_t(k.captureMs), takenMs - 15000) << "a capture time long past";
            if (last) {
                // A capture time past the arrival is held at the arrival, so two
                // pictures that arrive together can share a millisecond; the
                // counter below shows each picture is a later one.
                EXPECT_GE(k.captureMs, last->captureMs) << "shown in capture order";
                const uint32_t step = (id.frame + 64 - lastFrame) % 64;
                EXPECT_TRUE(step >= 1 && step < 32) << "the counter goes on: " << lastFrame << " then " << id.frame;
            }
            last = k;
            lastFrame = id.frame;
        }
        // The figures count what came through the SFU: the size and rate
        // shown and the bit rate that arrived, nothing lost on loopback.
        std::optional<KoCloudRTCRemoteStatistics> e;
        for (int i = 0; i < 300; ++i) {
            e = reports.Remote("cam");
            if (e && e->width == c.width && e->frameRate > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(e.has_value()) << "no figures of the member";
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_GT(e->videoBitrate, 0);
        EXPECT_LE(e->finalLoss, 2);
        // The rate shown, over the next ten periods of this size: the
        // camera's 15 a second within a picture or two (one period of
        // 200 ms holds 3, so a single reading moves by 5).
        const size_t from = reports.History("cam").size();
        std::vector<KoCloudRTCRemoteStatistics> periods;
        for (int i = 0; i < 1000 && periods.size() < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::vector<KoCloudRTCRemoteStatistics> all = reports.History("cam");
            periods.assign(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
        }
        ASSERT_GE(periods.size(), 10u) << "the figures stopped";
        double rate = 0;
        for (const KoCloudRTCRemoteStatistics& p : periods) {
            EXPECT_EQ(p.width, c.width);
            rate += p.frameRate;
        }
        rate /= double(periods.size());
        EXPECT_NEAR(rate, 15.0, 2.0) << "the camera's rate, as shown";
    }
    // A period's round trip is one RTCP exchange, which a loaded machine's
    // scheduler can hold up; the least over the call is the link's own, and
    // stays high only when the figure itself is wrong (a fixed delay added,
    // a wrong unit, the report misread).
    const std::vector<uint32_t> rtts = reports.RoundTrips();
    ASSERT_GE(rtts.size(), 20u) << "the call's periods";
    const uint32_t least = *std::min_element(rtts.begin(), rtts.end());
    RecordProperty("least_rtt_ms", int(least));
    RecordProperty("most_rtt_ms", int(*std::max_element(rtts.begin(), rtts.end())));
    EXPECT_LT(least, 20u) << "a loopback round trip: a few ms";
    engine.Shutdown();
}

// A camera whose table entry names the clip sends the clip: every picture
// shown carries its number, each a later one, and is the clip's picture of
// that number drawn again, as coded at the engine's rate.
TEST_F(SfuTest, ACameraOfTheClipSendsTheClip)
{
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings()};
    ASSERT_TRUE(EnterAsViewer(engine, reports));
    const std::string peerTable =
        Table("peer.json", R"({"cameras":[{"name":"Peer Cam","id":"peer-cam","picture":"clip"}]})");
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "40000", "video", "108", "15"},
                                PeerOptions(peerTable));
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(reports.WaitForLine("video cam 1", 20));
    KeptFrames frames;
    engine.SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, &frames);
    ASSERT_TRUE(engine.StartRemoteStream("cam", KoSubscribe_Video, 0));
    for (int i = 0; i < 3000 && frames.Count() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<KeptFrames::Kept> shown = frames.Take();
    ASSERT_GE(shown.size(), 20u);
    int last = -1;
    double sum = 0, apart = 0;
    for (const KeptFrames::Kept& k : shown) {
        ASSERT_TRUE(k.picture.Valid());
        // Drawn at the camera's 640x360, maybe shown as the small stream.
        const int number = kortc::ReadCameraClipStamp(k.picture.Y(), k.picture.width, k.picture.height, 640, 360);
        ASSERT_GE(number, 0) << "no number in a picture of " << k.picture.width << "x" << k.picture.height;
        EXPECT_GT(number, last);
        const double psnr = kortc::test::ClipPsnr(k.picture, uint32_t(number), 640, 360);
        EXPECT_GE(psnr, 20.0) << "picture " << number;
        // Told from the picture five later (a picture here and there can
        // sit where the pan turns, its scene no further moved, hence the mean).
        apart += psnr - kortc::test::ClipPsnr(k.picture, uint32_t(number) + 5, 640, 360);
        sum += psnr;
        last = number;
    }
    EXPECT_GE(sum / double(shown.size()), 25.0);
    EXPECT_GT(apart / double(shown.size()), 3.0) << "the pictures are not told from five later";
    engine.Shutdown();
}

// A member who leaves and enters again under the same id is a new
// publisher of the SFU's: its pictures are taken and shown again, whole.
// Another member talks throughout, so the subscription never goes quiet
// (a quiet one is made afresh, which would hide a leave never heard of).
TEST_F(SfuTest, AMemberWhoLeavesAndComesBackIsShownAgain)
{
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings(200)};
    ASSERT_TRUE(EnterAsViewer(engine, reports));
    const std::string peerTable = Table("peer.json", R"({"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})");
    KeptFrames frames;
    const auto waitPictures = [&frames](size_t n, int seconds) {
        for (int i = 0; i < seconds * 100 && frames.Count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return frames.Count() >= n;
    };
    km::test::ChildProcess::Options stayOptions =
        PeerOptions(Table("stay.json", R"({"mics":[{"name":"Tone","id":"tone"}],"micLevel":40})"));
    stayOptions.environment.push_back({"KORTC_PEER_LEAVE_ON_INPUT", "1"});
    stayOptions.pipeInput = true;
    km::test::ChildProcess stay(km::test::binDir() + "/kortc_peer", {room, "stay", "0", "audio"}, stayOptions);
    std::string stayLine;
    ASSERT_TRUE(stay.started() && stay.readLine(stayLine, 20000) && stayLine == "ready") << stayLine;
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit));
        frames.Take();
        km::test::ChildProcess::Options options = PeerOptions(peerTable);
        options.environment.push_back({"KORTC_PEER_LEAVE_ON_INPUT", "1"});
        options.pipeInput = true;
        km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "0", "video", "108", "15"},
                                    options);
        ASSERT_TRUE(peer.started());
        std::string line;
        ASSERT_TRUE(peer.readLine(line, 20000) && line == "ready") << line;
        ASSERT_TRUE(reports.WaitForCount("video cam 1", size_t(visit), 20));
        // As the meeting room does for a member who came (back).
        engine.SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, &frames);
        ASSERT_TRUE(engine.StartRemoteStream("cam", KoSubscribe_Video, 0));
        EXPECT_TRUE(waitPictures(15, 30)) << "pictures shown: " << frames.Count();
        for (const KeptFrames::Kept& k : frames.Take())
            EXPECT_GE(Identify("cam", k.picture, 640, 360).psnr, 30.0);
        peer.closeInput(); // it leaves the room as a member does
        std::string errors;
        EXPECT_TRUE(peer.readLine(errors, 20000));
        EXPECT_EQ(errors, "errors");
        EXPECT_EQ(peer.wait(10000), 0);
        EXPECT_TRUE(reports.WaitForCount("exit cam", size_t(visit), 20)) << "the member's leave was not reported";
    }
    stay.closeInput();
    EXPECT_EQ(stay.wait(20000), 0);
    engine.Shutdown();
}

// A member whose GStreamer lacks the ICE plug-in (its own package) enters
// the room: the engine tells of it as an error the room shows, rather than
// leaving the user in a room whose media never start.
TEST_F(SfuTest, AMediaStackWithoutItsIcePartIsAnErrorTheUserSees)
{
    const std::string system = "/usr/lib/x86_64-linux-gnu/gstreamer-1.0";
    std::error_code ec;
    if (!std::filesystem::exists(system + "/libgstnice.so", ec))
        GTEST_SKIP() << "no ICE plug-in at " << system << " to leave out";
    // The machine's plug-ins but that one, registered afresh.
    const std::string plugins = dir.file("plugins");
    std::filesystem::create_directories(plugins);
    for (const auto& e : std::filesystem::directory_iterator(system, ec))
        if (e.path().filename() != "libgstnice.so")
            std::filesystem::create_symlink(e.path(), plugins + "/" + e.path().filename().string(), ec);
    km::test::ChildProcess::Options options =
        PeerOptions(Table("nonice.json", R"({"mics":[{"name":"Tone","id":"tone"}]})"));
    options.environment.push_back({"GST_PLUGIN_SYSTEM_PATH_1_0", plugins});
    options.environment.push_back({"GST_PLUGIN_PATH_1_0", ""});
    options.environment.push_back({"GST_REGISTRY_1_0", dir.file("registry.bin")});
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "nonice", "2000", "audio"}, options);
    ASSERT_TRUE(peer.started());
    std::string line;
    ASSERT_TRUE(peer.readLine(line, 30000) && line == "ready") << line;
    ASSERT_TRUE(peer.readLine(line, 30000)) << "the member never left";
    EXPECT_NE((line + " ").find(" 2001 "), std::string::npos) << "errors told: " << line;
    EXPECT_EQ(peer.wait(10000), 0);
}

// One process's speech, through Voxtri, Opus, the SFU, the other's buffer
// and decoder, to its speaker file: alike piece by piece, and at one lag
// over the whole stretch printed.
TEST_F(SfuTest, SpeechReachesTheOtherMembersSpeaker)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sound quality is not measured under ThreadSanitizer";
#endif
    constexpr size_t kRate = 48000;
    const std::vector<int16_t> speech =
        kortc::test::Speech("the quick brown fox jumps over the lazy dog", dir.file("speech.wav"));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    // The talker starts on a silent microphone and takes the speaking one
    // once the listener hears it (its publishing connection and the
    // listener's subscription take a while, longer on a busy machine); the
    // speech then follows a lead of silence, in which the listener's sound
    // buffer lets its start-up excess go.
    constexpr int kLeadMs = 3000;
    std::vector<int16_t> micSound(kRate * kLeadMs / 1000, 0);
    micSound.insert(micSound.end(), speech.begin(), speech.end());
    kortc::PlaybackFile mic, quiet;
    ASSERT_TRUE(mic.Open(dir.file("mic.wav"), int(kRate), nullptr));
    ASSERT_TRUE(mic.Write(micSound.data(), micSound.size()));
    const std::vector<int16_t> silence(kRate / 10, 0);
    ASSERT_TRUE(quiet.Open(dir.file("quiet.wav"), int(kRate), nullptr));
    ASSERT_TRUE(quiet.Write(silence.data(), silence.size()));
    const std::string tableA = Table("a.json", R"({"mics":[{"name":"quiet","id":"mq","file":")" + dir.file("quiet.wav")
                                                   + R"("},{"name":"file","id":"ma","file":")" + dir.file("mic.wav")
                                                   + R"("}],"defaultMic":"mq"})");
    const std::string tableB =
        Table("b.json", R"({"speakers":[{"name":"file","id":"sb","file":")" + dir.file("played.wav") + R"("}]})");
    const int speechMs = int(speech.size() * 1000 / kRate);
    auto start = [&](const std::string& user, const std::string& table, int stayMs,
                     const std::vector<std::pair<std::string, std::string>>& more) {
        km::test::ChildProcess::Options options = PeerOptions(table);
        options.environment.insert(options.environment.end(), more.begin(), more.end());
        options.pipeInput = true;
        auto peer = std::make_unique<km::test::ChildProcess>(
            km::test::binDir() + "/kortc_peer", std::vector<std::string>{room, user, std::to_string(stayMs), "audio"},
            options);
        std::string line;
        EXPECT_TRUE(peer->started() && peer->readLine(line, 20000)) << user << " did not start";
        EXPECT_EQ(line, "ready") << user;
        return peer;
    };
    // The listener stays until the talker is done and the sound's tail played.
    auto b = start("b", tableB, 0, {{"KORTC_PEER_TELL_HEARD", "1"}, {"KORTC_PEER_LEAVE_ON_INPUT", "1"}});
    auto a = start("a", tableA, kLeadMs + speechMs + 1000,
                   {{"KORTC_PEER_TALK_AFTER", "b"}, {"KORTC_PEER_TALK_MIC", "ma"}, {"KORTC_PEER_TALK_WHEN_HEARD", "1"}});
    EXPECT_EQ(a->wait(kLeadMs + speechMs + 60000), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    b->closeInput();
    EXPECT_EQ(b->wait(30000), 0);

    std::vector<int16_t> played;
    std::string error;
    ASSERT_TRUE(kortc::DecodeSoundFile(dir.file("played.wav"), int(kRate), played, &error)) << error;
    ASSERT_GT(played.size(), speech.size());
    const kortc::test::Match m = kortc::test::BestLag(speech, played);
    const kortc::test::Match pieces = kortc::test::BestLagPiecewise(speech, played, kRate / 4, kRate / 20);
    std::printf("speech correlation %.3f at one lag (%.1f ms into the playback), %.3f piece by piece\n",
                m.correlation, m.lag * 1000.0 / kRate, pieces.correlation);
    for (size_t at = 0; at + kRate / 4 <= speech.size(); at += kRate / 4) {
        const size_t from = size_t(std::max(0L, m.lag)) + at;
        std::printf("  %.2f s: speech %.0f played %.0f\n", double(at) / kRate,
                    std::sqrt(kortc::test::Energy(speech, at, at + kRate / 4)),
                    std::sqrt(kortc::test::Energy(played, from, std::min(played.size(), from + kRate / 4))));
    }
    // Piece by piece: on a loaded machine the receiver's buffer may rightly
    // take more delay midway (0.92 at one lag on a quiet one, 0.64 at a load
    // of 78 with 0.91 piece by piece), which one lag for all counts as loss.
#if defined(__SANITIZE_ADDRESS__)
    // The address checker costs the peers' sound threads several times their
    // plain figure; on a loaded machine late frames then set this figure.
    std::printf("the piece-by-piece figure is not held to under the address checker\n");
#else
    EXPECT_GE(pieces.correlation, 0.8);
#endif
    EXPECT_GE(m.correlation, 0.5) << "the speech is not there at any one lag";
}

#endif

} // namespace

#if defined(KORTC_SFU_OUTAGE)
// A program of its own: it stops the SFU of its suite's cloud, which no
// other test may share meanwhile.
namespace {

// The SFU's process (the cloud's child), stopped and continued; never left
// stopped.
class SfuProcess {
public:
    explicit SfuProcess(pid_t cloud) : m_pid(janustest::JanusChildOf(cloud)) {}
    ~SfuProcess() { Continue(); }
    pid_t pid() const { return m_pid; }
    void Freeze() { m_frozen = m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0; }
    void Continue()
    {
        if (m_frozen)
            ::kill(m_pid, SIGCONT);
        m_frozen = false;
    }

private:
    pid_t m_pid = 0;
    bool m_frozen = false;
};

// A media path that goes dark (the SFU's process stopped for four seconds)
// raises the reconnection and, once the SFU goes on, the recovery, and the
// pictures come back by themselves.
TEST_F(SfuTest, AStoppedSfuIsReconnectedAndThePicturesComeBack)
{
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings()};
    ASSERT_TRUE(EnterAsViewer(engine, reports));
    const std::string peerTable = Table("peer.json", R"({"cameras":[{"name":"Peer Cam","id":"peer-cam"}]})");
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "cam", "60000", "video", "108", "15"},
                                PeerOptions(peerTable));
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(reports.WaitForLine("video cam 1", 20));
    KeptFrames frames;
    engine.SetRemoteVideoRenderCallback("cam", KoStream_Main, KoPixel_I420, &frames);
    ASSERT_TRUE(engine.StartRemoteStream("cam", KoSubscribe_Video, 0));
    auto waitPictures = [&frames](size_t n, int seconds) {
        for (int i = 0; i < seconds * 100 && frames.Count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return frames.Count() >= n;
    };
    ASSERT_TRUE(waitPictures(10, 20)) << "no pictures before the SFU stopped";

    Json::Value health;
    ASSERT_EQ(localcloud::GetJson("/_health", health, 5000), 200);
    SfuProcess sfu(pid_t(health.get("pid", 0).asInt()));
    ASSERT_GT(sfu.pid(), 0) << "the cloud runs no SFU";
    sfu.Freeze();
    EXPECT_TRUE(reports.WaitForLine("reconnecting", 15)) << "no reconnection while the SFU is stopped";
    std::this_thread::sleep_for(std::chrono::seconds(4)); // the outage itself
    frames.Take();
    sfu.Continue();
    EXPECT_TRUE(reports.WaitForLine("recovered", 20)) << "no recovery after the SFU went on";
    EXPECT_TRUE(waitPictures(15, 20)) << "the pictures did not come back";
    for (const KeptFrames::Kept& k : frames.Take())
        EXPECT_GE(Identify("cam", k.picture, 640, 360).psnr, 30.0);
    engine.Shutdown();
}

} // namespace
#endif
