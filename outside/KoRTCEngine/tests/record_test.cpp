// The local recording, read back with FFmpeg.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include "audiofile.h"
#include "engine.h"
#include "recorder.h"
#include "reportlines.h"
#include "soundmeasure.h"
#include "testwindows.h"
#include "cloudlogin.h"

namespace {

// Turns each of these five callbacks into one line of text, so that a test waits for a number of
// lines and then compares them by index. An extra report would shift the lines after it and fail
// the test.
class RecordReports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnRecordStarted(int screen, const wchar_t* path) override
    {
        // The wide path goes back to UTF-8 here, so the line can be compared with the plain string
        // the test built.
        Add("started " + std::to_string(screen) + " " + QString::fromWCharArray(path).toStdString());
    }
    void OnRecordStopped(int reason) override { Add("stopped " + std::to_string(reason)); }
    void OnRecordError(int code) override { Add("error " + std::to_string(code)); }
    void OnWarning(int code, const char*) override { Add("warning " + std::to_string(code)); }
    void OnEnterRoom(bool success, int64_t) override { Add("enter " + std::to_string(success)); }
};

// The microphone's sound as the engine took it in, counted (16 kHz).
struct CapturedSound final : IKoCloudRTCAudioFrameCallback {
    void OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame* frame) override
    {
        // The length is in bytes: 640 bytes add 320 samples.
        if (frame)
            samples += frame->length / sizeof(int16_t);
    }
    // Atomic because the test's thread polls it while the callback adds to it.
    std::atomic<size_t> samples{0};
};

// What a recorded file holds.
struct FileFacts {
    bool opened = false;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    double seconds = 0;
    std::string videoCodec;
    std::vector<uint8_t> firstLuma; // of the first decoded picture
    // Bytes from one row to the next, which may be more than the width because FFmpeg pads rows.
    // The pixel at x, y is firstLuma[y * lumaStride + x].
    int lumaStride = 0;
    double audioRms = 0; // of the decoded sound, full scale 1
    double sumSquares = 0;
    int64_t samples = 0;
    // Taken from the first channel only, as 16-bit samples.
    std::vector<int16_t> sound; // the decoded sound track
};

// Decodes the whole file in one pass: it picks the first video and the first audio stream, feeds
// each packet to the decoder of its stream, then flushes both decoders. A file that cannot be
// opened gives the default facts, with `opened` false.
FileFacts ReadBack(const std::string& path)
{
    FileFacts facts;
    AVFormatContext* fmt = nullptr;
    // On failure FFmpeg frees the context itself and leaves null, so there is nothing to close
    // here.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    facts.opened = avformat_find_stream_info(fmt, nullptr) >= 0;
    // FFmpeg counts the duration in microseconds, so 2500000 gives 2.5. An unknown duration is a
    // negative number and becomes 0.
    facts.seconds = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
    // Slot 0 is the video, slot 1 the audio, here and in `index`.
    AVCodecContext* dec[2] = {nullptr, nullptr};
    // A slot left at -1 matches no packet, as stream indexes start at 0.
    int index[2] = {-1, -1};
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        const int k = p->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : p->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : -1;
        // Later streams of a kind already found are passed over, as are subtitles and data.
        if (k < 0 || index[k] >= 0)
            continue;
        index[k] = int(i);
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        dec[k] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec[k], p);
        avcodec_open2(dec[k], codec, nullptr);
        if (k == 0) {
            facts.width = p->width;
            facts.height = p->height;
            facts.videoCodec = codec->name;
        } else {
            facts.sampleRate = p->sample_rate;
            facts.channels = p->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes out every frame the decoder has ready. The loop ends when the decoder wants more input
    // or, after the flush, has no more to give.
    auto take = [&](int k) {
        while (avcodec_receive_frame(dec[k], frame) == 0) {
            // Only the first picture is copied; the frame's buffer is reused by the next receive.
            if (k == 0 && facts.firstLuma.empty()) {
                facts.lumaStride = frame->linesize[0];
                facts.firstLuma.assign(frame->data[0], frame->data[0] + size_t(frame->linesize[0]) * size_t(frame->height));
            } else if (k == 1 && frame->format == AV_SAMPLE_FMT_FLTP) {
                // In this planar format each channel has its own plane, and plane 0 is the first
                // channel. Sound in another sample format is not counted, which leaves `samples`
                // at 0.
                const float* s = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    facts.sumSquares += double(s[i]) * double(s[i]);
                    // The upper bound stops just short of 1, since 1.0 * 32768 would not fit in 16
                    // bits. So 1.0 becomes 32767, 0.5 becomes 16384 and -1.0 becomes -32768.
                    facts.sound.push_back(int16_t(std::clamp(s[i], -1.f, 32767.f / 32768.f) * 32768.f));
                }
                facts.samples += frame->nb_samples;
            }
        }
    };
    while (av_read_frame(fmt, packet) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (packet->stream_index == index[k] && dec[k] && avcodec_send_packet(dec[k], packet) >= 0)
                take(k);
        }
        // Each read hands over a new reference, which has to be dropped before the packet is used
        // again, also for streams that are not decoded.
        av_packet_unref(packet);
    }
    for (int k = 0; k < 2; ++k) {
        if (dec[k]) {
            // A null packet tells the decoder that the input is over, so it gives out the frames
            // it still held back. Without it the end of the sound would be missing from the count.
            avcodec_send_packet(dec[k], nullptr);
            take(k);
            avcodec_free_context(&dec[k]);
        }
    }
    // A file without decoded sound gives 0 rather than a division by zero.
    facts.audioRms = facts.samples ? std::sqrt(facts.sumSquares / double(facts.samples)) : 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&fmt);
    return facts;
}

// The engine is declared last and so destroyed first: the callback object, the windows and the
// folder it was given outlive it.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.ok()) << "the tests run under Xvfb";
        engine.SetCallback(&reports);
    }
    // Runs also when an ASSERT left the test early, so the engine is shut down before the members
    // it reports to are destroyed.
    void TearDown() override { engine.Shutdown(); }
    std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }
    km::test::TempDir dir;
    km::test::TestWindows windows;
    RecordReports reports;
    // The device table a test may write (none: no devices).
    kortc::Engine engine{kortc::EngineSettings{kortc::Engine::kStatsIntervalMs, dir.file("devices.json")}};
};

} // namespace

// In a room, the microphone's speech (a sound file) goes into the recording
// as the room hears it, after 3A and the file's own codec.
TEST_F(RecordTest, TheScreenAndTheMicrophoneGoIntoAnMp4File)
{
    const std::vector<int16_t> speech =
        kortc::test::Speech("the quick brown fox jumps over the lazy dog", dir.file("speech.wav"));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    std::vector<int16_t> reference; // the speech at the file's rate
    std::string why;
    // Decoded at 16000 because the recording's track has that rate, and the two are compared
    // sample by sample further down.
    ASSERT_TRUE(kortc::DecodeSoundFile(dir.file("speech.wav"), 16000, reference, &why)) << why;
    // The stream is a temporary, closed at the end of this statement, so the table is complete on
    // disk before Init.
    std::ofstream(dir.file("devices.json")) << R"({"mics":[{"name":"M","id":"m","file":")" + dir.file("speech.wav")
                                                + R"("}]})";
    // Covers the pixel at 100, 100 that is checked in the recorded picture.
    windows.Make(0, 0, 640, 360, 0xffffff, "white");
    // The process id keeps test runs going on at the same time out of each other's room.
    ASSERT_EQ(engine.Init("app", MediaRoomKey("record-" + std::to_string(::getpid())).c_str(), 3, dir.file("log").c_str()), 0);
    engine.EnterRoom(("record-" + std::to_string(::getpid())).c_str(), "rec", 0, "rec");
    ASSERT_TRUE(reports.WaitFor(1, 20));
    ASSERT_EQ(reports.Lines()[0], "enter 1");
    const std::string path = dir.file("20240105093007.mp4");
    engine.StartRecord(0, Wide(path).c_str());
    ASSERT_TRUE(reports.WaitFor(2, 20));
    EXPECT_EQ(reports.Lines()[1], "started 0 " + path);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // silence first: the microphone is off
    // The recording stops once the engine took in the whole speech and a
    // little after it, however slowly a busy machine lets it read.
    CapturedSound captured;
    // Set before the microphone starts, so that the count includes its first samples.
    ASSERT_EQ(engine.SetAudioFrameCallback(1, 16000, &captured), 0);
    engine.StartLocalAudio();
    // The target is the speech plus 12800 samples, which is 0.8 s at 16 kHz.
    const bool whole = km::test::waitUntil([&] { return captured.samples >= reference.size() + 16000 * 800 / 1000; },
                                           std::chrono::seconds(60));
    engine.StopRecord();
    // `captured` lives on this test's stack, so the callback is taken away before the ASSERT below
    // can return from the test.
    engine.SetAudioFrameCallback(1, 16000, nullptr);
    ASSERT_TRUE(whole) << "the microphone's sound stopped coming after " << captured.samples << " samples";
    ASSERT_TRUE(reports.WaitFor(3, 20));
    EXPECT_EQ(reports.Lines()[2], "stopped 0");

    const FileFacts f = ReadBack(path);
    ASSERT_TRUE(f.opened);
    // Odd sides are rounded down, as 4:2:0 pictures need even ones: a width of 1367 is recorded as
    // 1366.
    EXPECT_EQ(f.width, windows.screenWidth() & ~1);
    EXPECT_EQ(f.height, windows.screenHeight() & ~1);
    EXPECT_EQ(f.videoCodec, "h264");
    EXPECT_EQ(f.sampleRate, 16000);
    EXPECT_EQ(f.channels, 1);
    ASSERT_FALSE(f.firstLuma.empty());
    // White is 235 in video-range luma; the margin of 8 leaves room for the codec's loss.
    EXPECT_NEAR(f.firstLuma[size_t(100) * size_t(f.lumaStride) + 100], 235, 8); // the white window
    // The sound track is as long as the pictures and holds the speech.
    EXPECT_NEAR(double(f.samples) / 16000, f.seconds, 0.3);
    ASSERT_GT(f.sound.size(), reference.size());
    // The last two arguments come to 4000 and 800 samples, 250 ms and 50 ms.
    const kortc::test::Match m = kortc::test::BestLagPiecewise(reference, f.sound, 16000 / 4, 16000 / 20);
    std::printf("recorded speech: correlation %.3f at %.0f ms\n", m.correlation, m.lag * 1000.0 / 16000);
    EXPECT_GE(m.correlation, 0.8);
    // 3200 samples are 200 ms. The microphone was started at least 300 ms after the recording was
    // reported, so 100 ms are left as slack.
    EXPECT_GE(m.lag, 16000 * 200 / 1000) << "the speech starts where the microphone was started";
    // The bound is relative to the speech and not zero, since a lossy codec need not give back
    // exact zeros.
    EXPECT_LT(kortc::test::Energy(f.sound, 0, 16000 * 200 / 1000),
              kortc::test::Energy(reference, 0, reference.size()) * 1e-4)
        << "before the microphone: silence";
}

// The recording's sound laid out on the file's clock, piece by piece.
TEST(SoundTrackTest, PiecesGoWhereTheyWereCapturedAndGapsAreSilence)
{
    struct Step {
        // As -1 marks a fill, a piece cannot be given that start; the case from before the start
        // uses -2.
        int64_t at;        // -1: fill only
        int count;         // samples of the piece (values 1..count), or fill target
        // What this one call adds to the file, not the whole track.
        std::vector<int16_t> appended;
    };
    // In the overlap case 3 samples are written when a piece of 4 comes for position 1. Its first
    // two fall on positions 1 and 2 and are dropped, 3 and 4 are appended, and the track ends at
    // 5.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int64_t written; // samples in the file at the end
    } cases[] = {
        {"one after another", {{0, 3, {1, 2, 3}}, {3, 2, {1, 2}}}, 5},
        {"a gap becomes silence", {{0, 2, {1, 2}}, {4, 2, {0, 0, 1, 2}}}, 6},
        {"an overlap is left out", {{0, 3, {1, 2, 3}}, {1, 4, {3, 4}}}, 5},
        {"a piece wholly written already", {{0, 4, {1, 2, 3, 4}}, {1, 2, {}}}, 4},
        {"a piece from before the start", {{-2, 4, {3, 4}}}, 2},
        {"silence up to a time, then a late piece", {{-1, 3, {0, 0, 0}}, {1, 3, {3}}}, 4},
        {"filling backwards does nothing", {{0, 3, {1, 2, 3}}, {-1, 2, {}}}, 3},
    };
    for (const Case& c : cases) {
        kortc::SoundTrack track;
        for (const Step& step : c.steps) {
            std::vector<int16_t> out;
            if (step.at == -1) {
                // The target is a position in the track, not a number of samples to add: filling
                // to 2 when 3 are written appends nothing.
                track.FillTo(step.count, out);
            } else {
                std::vector<int16_t> piece(size_t(step.count));
                // Counting up from 1 lets the expected values show which samples of a piece were
                // kept, and sets them apart from the zeros of silence.
                for (int i = 0; i < step.count; ++i)
                    piece[size_t(i)] = int16_t(i + 1);
                track.Place(step.at, piece.data(), piece.size(), out);
            }
            EXPECT_EQ(out, step.appended) << c.name;
        }
        EXPECT_EQ(track.Written(), c.written) << c.name;
    }
}

// Neither Init nor EnterRoom is called here: a recording needs no room.
TEST_F(RecordTest, PausedTimeIsLeftOut)
{
    const std::string path = dir.file("paused.mp4");
    engine.StartRecord(0, Wide(path).c_str());
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    engine.PauseRecord();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    engine.ResumeRecord();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    engine.StopRecord();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const FileFacts f = ReadBack(path);
    ASSERT_TRUE(f.opened);
    EXPECT_GT(f.seconds, 0.5);
    // The pause lasts at least 1.5 s, of which the file must leave out more than 1 s. With a wall
    // time of 2.7 s the file should hold about 1.2 s and must stay under 1.7 s.
    EXPECT_LT(f.seconds, wall - 1.0);
    EXPECT_LT(f.audioRms, 0.001); // no microphone running: silence
    // Half a second at 16 kHz: the track is filled with silence even when no sound comes in.
    EXPECT_GT(f.samples, 8000);
}

TEST_F(RecordTest, RefusalsAreReportedAsErrorsAndStartWarnings)
{
    // An unknown screen and a path that cannot be written have different codes, and each is
    // followed by the same warning.
    struct Case {
        int screen;
        std::string path;
        std::string error;
    } cases[] = {
        {7, dir.file("a.mp4"), "error -1004"},
        {-1, dir.file("b.mp4"), "error -1004"},
        {0, dir.file("no/such/folder/c.mp4"), "error -1003"},
        {0, "", "error -1003"},
        {0, "/dev/full", "error -1003"}, // not even the file's head fits
    };
    // Lines are never cleared, so this is where the next case's two lines begin.
    size_t seen = 0;
    for (const Case& c : cases) {
        engine.StartRecord(c.screen, Wide(c.path).c_str());
        ASSERT_TRUE(reports.WaitFor(seen + 2, 20)) << c.path;
        const std::vector<std::string> lines = reports.Lines();
        EXPECT_EQ(lines[seen], c.error) << c.screen << " " << c.path;
        EXPECT_EQ(lines[seen + 1], "warning 2108");
        seen += 2;
        // A refused start must leave no file behind. /dev/full is a device that exists anyway, so
        // it is not looked at.
        if (!c.path.empty() && c.path != "/dev/full") {
            EXPECT_FALSE(std::ifstream(c.path).good());
        }
    }
    // One recording at a time; the first goes on.
    const std::string path = dir.file("one.mp4");
    engine.StartRecord(0, Wide(path).c_str());
    // Refused with a code of its own while the first recording runs, and without a second
    // "started" line.
    engine.StartRecord(0, Wide(dir.file("two.mp4")).c_str());
    ASSERT_TRUE(reports.WaitFor(seen + 3, 20));
    std::vector<std::string> lines = reports.Lines();
    EXPECT_EQ(lines[seen], "started 0 " + path);
    EXPECT_EQ(lines[seen + 1], "error -1005");
    EXPECT_EQ(lines[seen + 2], "warning 2108");
    engine.StopRecord();
    ASSERT_TRUE(reports.WaitFor(seen + 4, 20));
    EXPECT_EQ(reports.Lines()[seen + 3], "stopped 0");
    // The refused start did not spoil the file of the recording under way.
    EXPECT_TRUE(ReadBack(path).opened);
}

TEST_F(RecordTest, AFileThatCannotGrowEndsTheRecordingWithAWarning)
{
    // Files of this process may not grow past 64 KiB (writes beyond fail
    // with EFBIG): the file starts, its pictures soon cannot be stored. A
    // screen of noise makes them large.
    const xcb_window_t noise = windows.Make(0, 0, 800, 600, 0, "noise");
    auto grabber = platform::x11::Grabber::Open();
    ASSERT_TRUE(grabber);
    platform::x11::Image picture;
    picture.width = 800;
    picture.height = 600;
    picture.bgra.resize(800 * 600 * 4);
    // A fixed seed gives the same noise on each run.
    uint32_t x = 12345;
    // The top byte is taken because the low bits of such a generator repeat after few steps.
    for (uint8_t& b : picture.bgra)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(grabber->DrawPicture(noise, 0, 0, picture));
    // By default this signal ends the process on a write past the limit. Ignored, it lets the
    // write return the error to the recorder.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // afterwards.
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string path = dir.file("full.mp4");
    engine.StartRecord(0, Wide(path).c_str());
    // The result is kept and checked only after the limit is put back: an ASSERT here would return
    // and leave the limit on for the rest of the process.
    const bool reported = reports.WaitFor(3, 20);
    setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_TRUE(reported);
    const std::vector<std::string> lines = reports.Lines();
    EXPECT_EQ(lines[0], "started 0 " + path);
    EXPECT_EQ(lines[1], "error -1003");
    EXPECT_EQ(lines[2], "warning 2109");
    // Over by itself: a new recording may start.
    const std::string next = dir.file("after.mp4");
    // StopRecord was not called before this, and the failed recording gave no "stopped" line, so
    // this start's report is the fourth line.
    engine.StartRecord(0, Wide(next).c_str());
    ASSERT_TRUE(reports.WaitFor(4, 20));
    EXPECT_EQ(reports.Lines()[3], "started 0 " + next);
    engine.StopRecord();
    ASSERT_TRUE(reports.WaitFor(5, 20));
    EXPECT_EQ(reports.Lines()[4], "stopped 0");
}
