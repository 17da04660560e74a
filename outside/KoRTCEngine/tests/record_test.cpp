// The local recording, read back with FFmpeg.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/temphome.h>

#include "engine.h"
#include "reportlines.h"
#include "testwindows.h"

namespace {

class RecordReports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnRecordStarted(int screen, const wchar_t* path) override
    {
        Add("started " + std::to_string(screen) + " " + QString::fromWCharArray(path).toStdString());
    }
    void OnRecordStopped(int reason) override { Add("stopped " + std::to_string(reason)); }
    void OnRecordError(int code) override { Add("error " + std::to_string(code)); }
    void OnWarning(int code, const char*) override { Add("warning " + std::to_string(code)); }
};

// What a recorded file holds.
struct FileFacts {
    bool opened = false;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    double seconds = 0;
    std::string videoCodec;
    std::vector<uint8_t> firstLuma; // of the first decoded picture
    int lumaStride = 0;
    double audioRms = 0; // of the decoded sound, full scale 1
    double sumSquares = 0;
    int64_t samples = 0;
};

FileFacts ReadBack(const std::string& path)
{
    FileFacts facts;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    facts.opened = avformat_find_stream_info(fmt, nullptr) >= 0;
    facts.seconds = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
    AVCodecContext* dec[2] = {nullptr, nullptr};
    int index[2] = {-1, -1};
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        const int k = p->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : p->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : -1;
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
    auto take = [&](int k) {
        while (avcodec_receive_frame(dec[k], frame) == 0) {
            if (k == 0 && facts.firstLuma.empty()) {
                facts.lumaStride = frame->linesize[0];
                facts.firstLuma.assign(frame->data[0], frame->data[0] + size_t(frame->linesize[0]) * size_t(frame->height));
            } else if (k == 1 && frame->format == AV_SAMPLE_FMT_FLTP) {
                const float* s = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    facts.sumSquares += double(s[i]) * double(s[i]);
                facts.samples += frame->nb_samples;
            }
        }
    };
    while (av_read_frame(fmt, packet) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (packet->stream_index == index[k] && dec[k] && avcodec_send_packet(dec[k], packet) >= 0)
                take(k);
        }
        av_packet_unref(packet);
    }
    for (int k = 0; k < 2; ++k) {
        if (dec[k]) {
            avcodec_send_packet(dec[k], nullptr);
            take(k);
            avcodec_free_context(&dec[k]);
        }
    }
    facts.audioRms = facts.samples ? std::sqrt(facts.sumSquares / double(facts.samples)) : 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&fmt);
    return facts;
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.ok()) << "the tests run under Xvfb";
        engine.SetCallback(&reports);
    }
    void TearDown() override { engine.Shutdown(); }
    std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }
    km::test::TempDir dir;
    km::test::TestWindows windows;
    RecordReports reports;
    kortc::Engine engine;
};

} // namespace

TEST_F(RecordTest, TheScreenAndTheMicrophoneGoIntoAnMp4File)
{
    std::ofstream(dir.file("devices.json")) << R"({"mics":[{"name":"M","id":"m"}],"micLevel":50})";
    setenv("KORTC_DEVICE_TABLE", dir.file("devices.json").c_str(), 1);
    windows.Make(0, 0, 640, 360, 0xffffff, "white");
    const std::string path = dir.file("20240105093007.mp4");
    engine.StartLocalAudio();
    engine.StartRecord(0, Wide(path).c_str());
    ASSERT_TRUE(reports.WaitFor(1, 20));
    EXPECT_EQ(reports.Lines()[0], "started 0 " + path);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    engine.StopRecord();
    ASSERT_TRUE(reports.WaitFor(2, 20));
    EXPECT_EQ(reports.Lines()[1], "stopped 0");
    unsetenv("KORTC_DEVICE_TABLE");

    const FileFacts f = ReadBack(path);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.width, windows.screenWidth() & ~1);
    EXPECT_EQ(f.height, windows.screenHeight() & ~1);
    EXPECT_EQ(f.videoCodec, "h264");
    EXPECT_EQ(f.sampleRate, 16000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_GT(f.seconds, 0.5);
    EXPECT_LT(f.seconds, 3.0);
    ASSERT_FALSE(f.firstLuma.empty());
    EXPECT_NEAR(f.firstLuma[size_t(100) * size_t(f.lumaStride) + 100], 235, 8); // the white window
    EXPECT_NEAR(f.audioRms, 0.5 / std::sqrt(2.0), 0.06); // the microphone's tone at half scale
    EXPECT_GT(f.samples, 8000);
}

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
    EXPECT_LT(f.seconds, wall - 1.0);
    EXPECT_LT(f.audioRms, 0.001); // no microphone running: silence
    EXPECT_GT(f.samples, 8000);
}

TEST_F(RecordTest, RefusalsAreReportedAsErrorsAndStartWarnings)
{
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
    size_t seen = 0;
    for (const Case& c : cases) {
        engine.StartRecord(c.screen, Wide(c.path).c_str());
        ASSERT_TRUE(reports.WaitFor(seen + 2, 20)) << c.path;
        const std::vector<std::string> lines = reports.Lines();
        EXPECT_EQ(lines[seen], c.error) << c.screen << " " << c.path;
        EXPECT_EQ(lines[seen + 1], "warning 2108");
        seen += 2;
        if (!c.path.empty() && c.path != "/dev/full") {
            EXPECT_FALSE(std::ifstream(c.path).good());
        }
    }
    // One recording at a time; the first goes on.
    const std::string path = dir.file("one.mp4");
    engine.StartRecord(0, Wide(path).c_str());
    engine.StartRecord(0, Wide(dir.file("two.mp4")).c_str());
    ASSERT_TRUE(reports.WaitFor(seen + 3, 20));
    std::vector<std::string> lines = reports.Lines();
    EXPECT_EQ(lines[seen], "started 0 " + path);
    EXPECT_EQ(lines[seen + 1], "error -1005");
    EXPECT_EQ(lines[seen + 2], "warning 2108");
    engine.StopRecord();
    ASSERT_TRUE(reports.WaitFor(seen + 4, 20));
    EXPECT_EQ(reports.Lines()[seen + 3], "stopped 0");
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
    uint32_t x = 12345;
    for (uint8_t& b : picture.bgra)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(grabber->DrawPicture(noise, 0, 0, picture));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string path = dir.file("full.mp4");
    engine.StartRecord(0, Wide(path).c_str());
    const bool reported = reports.WaitFor(3, 20);
    setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_TRUE(reported);
    const std::vector<std::string> lines = reports.Lines();
    EXPECT_EQ(lines[0], "started 0 " + path);
    EXPECT_EQ(lines[1], "error -1003");
    EXPECT_EQ(lines[2], "warning 2109");
    // Over by itself: a new recording may start.
    const std::string next = dir.file("after.mp4");
    engine.StartRecord(0, Wide(next).c_str());
    ASSERT_TRUE(reports.WaitFor(4, 20));
    EXPECT_EQ(reports.Lines()[3], "started 0 " + next);
    engine.StopRecord();
    ASSERT_TRUE(reports.WaitFor(5, 20));
    EXPECT_EQ(reports.Lines()[4], "stopped 0");
}
