// Captured audio to the assistant: blocks, levels, sending and watching.
#include "assistantattendee.h"
#include "caudioframemanager.h"

#include <gtest/gtest.h>

#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/scopedenv.h>
#include <testsupport/temphome.h>
#include <ws_client/AssistInstance.h>

#include <QCryptographicHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <signal.h>
#include <thread>
#include <vector>

namespace {

// Stands in for the assistant connection and keeps what the frame manager hands over. The manager
// asks connected and inGroup to decide between sending a block and merely watching for sound, so
// tests steer it by setting these fields directly.
class RecordingSink final : public CAudioFrameManager::Sink {
public:
    bool IsAudioConnected() override { return connected; }
    bool IsInGroupDiscussion() override { return inGroup; }
    int SendAudioData(std::vector<unsigned char> data) override
    {
        // The block is kept whatever result says, so sent counts attempts, failed ones included.
        sent.push_back(std::move(data));
        return result;
    }
    // Counts calls made with true; a call with false leaves the number as it is.
    void SetIsAudioDataCapturedAgain(bool again) override { capturedAgain += again ? 1 : 0; }
    bool connected = true;
    bool inGroup = false;
    int result = 0;
    int capturedAgain = 0;
    std::vector<std::vector<unsigned char>> sent;
};

// `bytes` bytes of 16-bit little-endian samples, every one `sample`.
std::vector<unsigned char> Pcm(size_t bytes, int16_t sample)
{
    std::vector<unsigned char> out(bytes);
    // Stops before an unpaired last byte, so an odd size ends in a zero byte.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        out[i] = static_cast<unsigned char>(static_cast<uint16_t>(sample) & 0xff);
        // Made unsigned before the shift, so a negative sample gives its plain bit pattern: -32768
        // is 0x8000 and is stored as 00 80.
        out[i + 1] = static_cast<unsigned char>(static_cast<uint16_t>(sample) >> 8);
    }
    return out;
}

// Hands over one mono frame at 16 kHz; 640 bytes are 320 samples, or 20 ms. The frame points into
// the local vector, which is gone after the call, so the manager has to copy whatever it keeps for
// a later block.
void Feed(CAudioFrameManager& m, std::vector<unsigned char> bytes)
{
    KoCloudRTCAudioFrame frame{};
    frame.audioFormat = 1;
    frame.data = reinterpret_cast<char*>(bytes.data());
    frame.length = static_cast<uint32_t>(bytes.size());
    frame.sampleRate = 16000;
    frame.channel = 1;
    m.OnCapturedAudioFrame("", KoStream_Main, &frame);
}

// The level is 20 * log10 of the largest absolute sample, cut to a whole number: 100 gives 40, 102
// gives 40.17 and so 40, 32767 gives 90.3 and so 90. The value -32768 checks that its absolute
// value, which does not fit in 16 bits, is handled. No samples, silence and an odd length all give
// 0.
TEST(AudioFrameTest, PeakLevelOfLittleEndianSamples)
{
    const struct {
        std::vector<unsigned char> bytes;
        int db;
    } cases[] = {
        {Pcm(640, 0), 0},
        {Pcm(640, 32767), 90},
        {Pcm(640, -32768), 90},
        {Pcm(640, 100), 40},
        {Pcm(640, 101), 40},
        {Pcm(640, 102), 40},
        {{0x00, 0x01}, 48},       // 256: the second byte is the high one
        {{0x01, 0x00}, 0},        // 1
        {Pcm(641, 32767), 0},     // odd length
        {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAudioFrameManager::GetVolumeDb(c.bytes), c.db) << c.bytes.size();
}

TEST(AudioFrameTest, BlocksAreMeasuredFrom1279Bytes)
{
    RecordingSink sink;
    CAudioFrameManager m(&sink);
    Feed(m, Pcm(640, 20000));
    EXPECT_TRUE(sink.sent.empty());
    // Frames gather until at least 1279 bytes are there; 640 is short of that, and the second
    // frame brings it to 1280.
    EXPECT_EQ(m.Collected(), 640u);
    Feed(m, Pcm(640, 20000));
    ASSERT_EQ(sink.sent.size(), 1u);
    // The sink gets everything gathered as one block, not frame by frame.
    EXPECT_EQ(sink.sent[0].size(), 1280u);
    EXPECT_EQ(m.Collected(), 0u);

    Feed(m, Pcm(1278, 20000));
    EXPECT_EQ(sink.sent.size(), 1u) << "1278 bytes wait";
    // 1278 + 2 = 1280 crosses the threshold.
    Feed(m, Pcm(2, 20000));
    EXPECT_EQ(sink.sent.size(), 2u);
    std::vector<unsigned char> odd = Pcm(1280, 20000);
    // 1279 bytes are enough to be measured, though an odd length measures as 0 dB. The check
    // therefore looks at the emptied buffer and not at what was sent.
    odd.pop_back();
    Feed(m, odd);
    EXPECT_EQ(m.Collected(), 0u) << "a 1279-byte frame is measured at once";
}

TEST(AudioFrameTest, TheLevelRisesAtOnceAndFallsSlowly)
{
    RecordingSink sink;
    CAudioFrameManager m(&sink);
    Feed(m, Pcm(1280, 0));
    EXPECT_TRUE(sink.sent.empty()) << "silence is not sent";
    Feed(m, Pcm(1280, 32767));
    // A louder block sets the level directly, without passing through values in between.
    EXPECT_EQ(m.SmoothedLevel(), 90);
    EXPECT_EQ(sink.sent.size(), 1u);
    // Quiet blocks after speech go on while the level decays above 40.
    Feed(m, Pcm(1280, 0));
    EXPECT_EQ(m.SmoothedLevel(), 89);
    EXPECT_EQ(sink.sent.size(), 2u);
    int quiet = 0;
    // The limit of 1000 keeps a level that fails to fall from looping forever.
    while (m.SmoothedLevel() > CAudioFrameManager::kLoudDb && quiet < 1000) {
        Feed(m, Pcm(1280, 0));
        ++quiet;
    }
    // Truncated each time: below 100 the level falls by one per block.
    EXPECT_EQ(quiet, 49);
    // Taken once the level has come down to 40; the next quiet block brings it to 39 and must
    // leave the count unchanged.
    const size_t sent = sink.sent.size();
    Feed(m, Pcm(1280, 0));
    EXPECT_EQ(sink.sent.size(), sent) << "below 40 nothing goes";
    // A peak of 30000 measures 89 dB, so the block does go to the sink, which now reports failure.
    // The manager empties its buffer anyway and does not keep the block for another try.
    sink.result = -1;
    Feed(m, Pcm(1280, 30000));
    EXPECT_EQ(m.Collected(), 0u) << "a failed send drops the block";
}

TEST(AudioFrameTest, WatchingOnlyTellsThatAudioCameBack)
{
    // Covers two ways into watching: not connected, and connected but in a group discussion. The
    // second shows that the discussion outweighs a working connection.
    for (const bool inGroup : {false, true}) {
        RecordingSink sink;
        sink.connected = inGroup;
        sink.inGroup = inGroup;
        CAudioFrameManager m(&sink);
        // A peak of 100 is exactly 40 dB, and loud means above 40.
        Feed(m, Pcm(1280, 100));
        EXPECT_EQ(sink.capturedAgain, 0) << "40 dB is not loud";
        Feed(m, Pcm(1280, 30000));
        EXPECT_EQ(sink.capturedAgain, 1);
        EXPECT_TRUE(sink.sent.empty());
        EXPECT_EQ(m.SmoothedLevel(), 0) << "watching leaves the level alone";
    }
}

// A sink the test holds up: sends wait until it is let go.
class HeldSink final : public CAudioFrameManager::Sink {
public:
    bool IsAudioConnected() override { return true; }
    bool IsInGroupDiscussion() override { return false; }
    int SendAudioData(std::vector<unsigned char> data) override
    {
        // The wait below gives up this lock while it blocks, so Let and WaitInSend can still take
        // it.
        std::unique_lock<std::mutex> lock(mu);
        // Set before blocking and left set, so WaitInSend also succeeds if it is called after the
        // send began.
        inSend = true;
        cv.notify_all();
        cv.wait(lock, [this] { return !held; });
        sent.push_back(std::move(data));
        return 0;
    }
    void SetIsAudioDataCapturedAgain(bool) override {}
    void Let()
    {
        std::lock_guard<std::mutex> lock(mu);
        held = false;
        cv.notify_all();
    }
    bool WaitInSend()
    {
        std::unique_lock<std::mutex> lock(mu);
        // Returns false after ten seconds without a send, so a broken queue fails the test instead
        // of hanging it.
        return cv.wait_for(lock, std::chrono::seconds(10), [this] { return inSend; });
    }
    std::mutex mu;
    std::condition_variable cv;
    bool held = true, inSend = false;
    std::vector<std::vector<unsigned char>> sent;
};

TEST(AudioFrameTest, AHeldSinkKeepsTheNewestBlocksAndNeverHoldsTheCaller)
{
    // Declared outside the inner block so that it outlives the queue that sends into it. The
    // recorded blocks are read after that block has ended.
    HeldSink held;
    {
        QueuedAudioSink queued(&held, 3);
        CAudioFrameManager m(&queued);
        Feed(m, Pcm(1280, 1000)); // stuck in the held sink
        // The first block must have left the queue before more are fed. Otherwise it would still
        // take up a place there, and the count of dropped blocks would differ.
        ASSERT_TRUE(held.WaitInSend());
        // Six blocks meet a queue of three: 2000, 3000 and 4000 are pushed out, while 5000, 6000
        // and 7000 stay.
        for (int16_t level = 2000; level <= 7000; level += 1000)
            Feed(m, Pcm(1280, level)); // returns though nothing moves
        EXPECT_EQ(queued.Dropped(), 3u);
        held.Let();
        ASSERT_TRUE(queued.WaitIdle(10000));
        // The block that was stuck plus the three still queued.
        EXPECT_EQ(queued.Sent(), 4u);
    }
    // The first block, then the newest three in order.
    ASSERT_EQ(held.sent.size(), 4u);
    const int16_t expected[] = {1000, 5000, 6000, 7000};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(held.sent[i], Pcm(1280, expected[i])) << i;
}

// The assistant's audio channel of a real local cloud, through the assistant
// library, with the cloud's process stopped.
class LibraryEvents final : public IAssistEventCallback {
public:
    using IAssistEventCallback::OnMessage;
    void OnConnected() override {}
    void OnDisconnected(bool) override {}
    void OnJoin(int, const char*, const char*) override {}
    void OnLeave(int, const char*, const char*) override {}
    void OnSend(const char*, const char*, const char*, const char*, int, const char*, const char*) override {}
    void OnMessage(const char*, const char*, const char*, int64_t, const char*) override {}
    void OnPingError(int, const char*) override {}
    void OnAudioConnected() override { connected = true; }
    void OnAudioDisconnected(bool) override { connected = false; }
    void OnSendAudioError(int64_t, const char*) override {}
    // Atomic because the library may report from a thread of its own while the test polls it.
    std::atomic<bool> connected{false};
};

// Passes blocks on to the assistant library and notes when a send began, so that the test can see
// from its own thread that the write is stuck.
class LibrarySink final : public CAudioFrameManager::Sink {
public:
    explicit LibrarySink(IAssistInstance* library) : m_library(library) {}
    bool IsAudioConnected() override { return true; }
    bool IsInGroupDiscussion() override { return false; }
    int SendAudioData(std::vector<unsigned char> data) override
    {
        // Set before the call and put back to zero after it; zero means that no send is under way.
        m_sendSince = Now();
        const int result = m_library->SendAudioData(std::move(data));
        m_sendSince = 0;
        return result;
    }
    void SetIsAudioDataCapturedAgain(bool) override {}
    // A send has been stuck in the library's write for half a second.
    bool Stalled() const
    {
        // Read once into a local. If the send ended between two reads, the subtraction could use
        // zero and report a stall that is not there.
        const int64_t since = m_sendSince;
        return since != 0 && Now() - since > 500;
    }

private:
    static int64_t Now()
    {
        // The steady clock does not jump when the system time is changed.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    IAssistInstance* m_library;
    std::atomic<int64_t> m_sendSince{0};
};

TEST(AudioFrameTest, AStalledAssistantSocketNeverHoldsTheSoundCallback)
{
    // Declared before the cloud process, so the directory is removed after the process object is
    // gone.
    km::test::TempDir root;
    const std::string cloudDir = root.file("cloud");
    km::test::ScopedEnv env;
    // Set before the process starts and before the script object is made, so both work on the same
    // directory.
    env.set("KM_LOCALCLOUD_DIR", cloudDir);
    km::test::ChildProcess cloud(km::test::binDir() + "/localcloud", {"--data", cloudDir, "--idle-exit", "300"});
    std::string line;
    // The first line of output is taken as the sign that the cloud is up.
    ASSERT_TRUE(cloud.readLine(line, 15000)) << "the local cloud did not start";
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // Starts from the stored settings, so other values in them survive the put.
    Json::Value sys = script.get("config", "sys").value_or(Json::Value(Json::objectValue));
    // The value is a string holding JSON, not a nested object. Its id and key must match the
    // serviceId and the signature used below.
    sys["translation_service"] = "{\"serviceId\":\"svc\",\"serviceKey\":\"key\"}";
    ASSERT_TRUE(script.put("config", "sys", sys));
    // The service streams only an attendee's audio.
    const AssistantAttendee attendee(300);
    ASSERT_TRUE(attendee.ok());

    static LibraryEvents events; // the library may report after the test
    // A static object keeps its value if the test is repeated in the same process.
    events.connected = false;
    IAssistInstance* library = GetAssistInstanceV2();
    const std::string query =
        "format=1&language=zh&nickname=n&rate=16&rightId=1&roomId=r&serviceId=svc&timestamp=1&uuId=u";
    // The signature is the MD5 of the exact query text followed by the service key, so changing or
    // reordering a parameter means signing again.
    const std::string sign =
        QCryptographicHash::hash(QByteArray::fromStdString(query + "key"), QCryptographicHash::Md5).toHex().toStdString();
    const std::string url = "ws:///nmconn/nmai/ws?" + query + "&sign=" + sign;
    // Zeroed first, because the copies below write no terminating zero of their own.
    AssistAudioConnectParam param{};
    std::copy(url.begin(), url.end(), param.url);
    std::copy(attendee.token.begin(), attendee.token.end(), param.extra);
    param.callback = &events;
    ASSERT_EQ(library->ConnectAudio(&param), 0);
    // Polls for up to ten seconds, 2000 times 5 ms.
    for (int i = 0; i < 2000 && !events.connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(events.connected);

    // Blocks pass from the manager through the queue to this sink and on to the library. Reverse
    // destruction takes the manager down first and this sink last.
    LibrarySink direct(library);
    QueuedAudioSink queued(&direct);
    CAudioFrameManager m(&queued);
    // Noted before any audio flows, so the later wait looks at what this test caused.
    const long long since = script.lastSeq();
    // A stopped process keeps its socket open but reads nothing, so writes succeed until the
    // buffers are full.
    cloud.kill(SIGSTOP);
    // Speech far beyond what the socket's buffers hold, until the library's
    // write is stuck, and a queue's worth more: the queue pushes out old
    // blocks, the callback goes on.
    auto slowest = std::chrono::steady_clock::duration::zero();
    const std::vector<unsigned char> loud = Pcm(640, 20000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int afterStall = 0;
    // Counts frames fed during a stall. Two 640-byte frames make one block, so 4 * kDepth frames
    // are 2 * kDepth blocks, twice what the queue holds.
    for (int i = 0; afterStall < int(4 * QueuedAudioSink::kDepth) && std::chrono::steady_clock::now() < end; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        Feed(m, loud);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - begin);
        if (direct.Stalled())
            ++afterStall;
        // A short pause every 64 frames lets the sending thread run.
        if (i % 64 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t dropped = queued.Dropped();
    // Resumed before the checks, because a failing ASSERT leaves the test at once and the process
    // would stay stopped.
    cloud.kill(SIGCONT);
    EXPECT_LT(slowest, std::chrono::seconds(1)) << "the sound callback waited on the stopped cloud";
    ASSERT_GT(afterStall, 0) << "the socket never stalled";
    EXPECT_GT(dropped, 0u);

    // The cloud goes on: what was not pushed out reaches it whole.
    ASSERT_TRUE(queued.WaitIdle(30000));
    const uint64_t sent = queued.Sent();
    EXPECT_GT(sent, 0u);
    library->DisconnectAudio();
    const auto closed = script.waitForRequest("assistant:audioClosed", since);
    ASSERT_TRUE(closed.has_value());
    // Each block sent is two frames of 640 bytes. An unpaired last frame stays in the manager and
    // is in neither number.
    EXPECT_EQ((*closed)["body"]["bytes"].asUInt64(), sent * 1280);
    cloud.kill(SIGTERM);
    // A negative result means the process did not end within five seconds, and then it is killed
    // outright.
    if (cloud.wait(5000) < 0)
        cloud.kill(SIGKILL);
}

} // namespace
