// Captured audio to the assistant: blocks, levels, sending and watching.
#include "caudioframemanager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingSink final : public CAudioFrameManager::Sink {
public:
    bool IsAudioConnected() override { return connected; }
    bool IsInGroupDiscussion() override { return inGroup; }
    int SendAudioData(std::vector<unsigned char> data) override
    {
        sent.push_back(std::move(data));
        return result;
    }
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
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        out[i] = static_cast<unsigned char>(static_cast<uint16_t>(sample) & 0xff);
        out[i + 1] = static_cast<unsigned char>(static_cast<uint16_t>(sample) >> 8);
    }
    return out;
}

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
    EXPECT_EQ(m.Collected(), 640u);
    Feed(m, Pcm(640, 20000));
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].size(), 1280u);
    EXPECT_EQ(m.Collected(), 0u);

    Feed(m, Pcm(1278, 20000));
    EXPECT_EQ(sink.sent.size(), 1u) << "1278 bytes wait";
    Feed(m, Pcm(2, 20000));
    EXPECT_EQ(sink.sent.size(), 2u);
    std::vector<unsigned char> odd = Pcm(1280, 20000);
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
    EXPECT_EQ(m.SmoothedLevel(), 90);
    EXPECT_EQ(sink.sent.size(), 1u);
    // Quiet blocks after speech go on while the level decays above 40.
    Feed(m, Pcm(1280, 0));
    EXPECT_EQ(m.SmoothedLevel(), 89);
    EXPECT_EQ(sink.sent.size(), 2u);
    int quiet = 0;
    while (m.SmoothedLevel() > CAudioFrameManager::kLoudDb && quiet < 1000) {
        Feed(m, Pcm(1280, 0));
        ++quiet;
    }
    // Truncated each time: below 100 the level falls by one per block.
    EXPECT_EQ(quiet, 49);
    const size_t sent = sink.sent.size();
    Feed(m, Pcm(1280, 0));
    EXPECT_EQ(sink.sent.size(), sent) << "below 40 nothing goes";
    sink.result = -1;
    Feed(m, Pcm(1280, 30000));
    EXPECT_EQ(m.Collected(), 0u) << "a failed send drops the block";
}

TEST(AudioFrameTest, WatchingOnlyTellsThatAudioCameBack)
{
    for (const bool inGroup : {false, true}) {
        RecordingSink sink;
        sink.connected = inGroup;
        sink.inGroup = inGroup;
        CAudioFrameManager m(&sink);
        Feed(m, Pcm(1280, 100));
        EXPECT_EQ(sink.capturedAgain, 0) << "40 dB is not loud";
        Feed(m, Pcm(1280, 30000));
        EXPECT_EQ(sink.capturedAgain, 1);
        EXPECT_TRUE(sink.sent.empty());
        EXPECT_EQ(m.SmoothedLevel(), 0) << "watching leaves the level alone";
    }
}

} // namespace
