// Playback cost of a generated 20 s 1080p30 H.264 clip with AAC sound
// (made once, kept in /tmp). Measured as fast as it goes (the presentation
// clock off):
//   LayerVideoIntoWindow: the media layer's decode, BGRA conversion and
//     present into the player window (offscreen), through the player core;
//   LayerAudio: the layer's audio decode and resample to SDL's format;
//   FfmpegVideoDecode / FfmpegAudioDecode: a bare libavformat/libavcodec
//     loop over the same streams with the same thread setting, converting as
//     the layer does (video to BGRA at the same size and filter, sound to
//     16-bit stereo at 48 kHz); the file is opened before the clock starts,
//     as the layer's is.
// Each reports frames per second and CPU milliseconds per frame (all threads
// of the process); the layer's CPU per frame over its peer's is printed.
#include "mediafiles.h"
#include "player/mediaplayer.h"

#include <platform/media.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <chrono>
#include <thread>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using platform::com::ComPtr;

namespace {

// Must match seconds times fps in Clip(): BM_LayerVideoIntoWindow divides by it and expects the
// last picture to carry 599, and BM_FfmpegDecode compares its decoded count with it.
constexpr int kFrames = 600; // 20 s at 30 frames a second

// Gives the clip's path, making the file on the first call. The result is kept for the whole
// process, a failure too, so callers test for an empty string before they change any setting.
const std::string& Clip()
{
    static const std::string path = [] {
        const std::string p = "/tmp/km-media-bench-" + std::to_string(getuid()) + ".mp4";
        struct stat st {};
        // A non-empty file under this name is used as it is. After a change to the spec below,
        // delete the old clip or it goes on being measured.
        if (stat(p.c_str(), &st) != 0 || st.st_size == 0) {
            mediatest::ClipSpec spec;
            spec.seconds = 20.0;
            spec.width = 1920;
            spec.height = 1080;
            spec.fps = 30;
            spec.videoCodec = "libx264";
            // The clip is written under another name and renamed when complete, so an interrupted
            // run leaves no half-written file that the test above would accept.
            const std::string tmp = p + ".part";
            const std::string error = mediatest::MakeClip(tmp, spec);
            if (!error.empty() || rename(tmp.c_str(), p.c_str()) != 0) {
                fprintf(stderr, "clip not made: %s\n", error.c_str());
                return std::string();
            }
        }
        return p;
    }();
    return path;
}

// Sums the time of all the process's threads, so with several decoder threads it can advance
// faster than the wall clock.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Both clocks start in the member initialisers, so the place where a Meter is declared decides
// what is measured.
struct Meter {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    // frames must not be zero. For example, 600 frames in 3 s of wall time and 6 s of CPU time
    // give 200 fps and 10 ms per frame. The counters are assigned, not added up, so a run carries
    // the values of its last iteration.
    void Report(benchmark::State& state, int64_t frames, double* wallOut)
    {
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const double c = CpuSeconds() - cpu;
        state.SetIterationTime(w);
        state.counters["fps"] = static_cast<double>(frames) / w;
        state.counters["cpu_ms_per_frame"] = c * 1000.0 / static_cast<double>(frames);
        state.counters["frames"] = static_cast<double>(frames);
        *wallOut = w;
    }
};

class NoOutputs final : public platform::media::AudioDeviceList {
public:
    std::vector<std::wstring> OutputDevices() override { return {}; }
    void Watch(std::function<void(const std::wstring&, DWORD)>) override {}
};

class Ends final : public IMediaPlayerNotify {
public:
    void PostErrorNotify(HRESULT, const std::wstring&) override { ++errors; }
    void PostEndNotify() override { ++ends; }
    int ends = 0, errors = 0;
};

// Counts the pictures that reach the window.
void BM_LayerVideoIntoWindow(benchmark::State& state)
{
    if (Clip().empty()) {
        state.SkipWithError("no clip");
        return;
    }
    // Set before the player exists and undone after the loop. A break inside the loop still
    // reaches that, and the early return above comes before anything was changed.
    platform::media::SetFreeRunning(true);
    platform::media::SetAudioDeviceList(std::make_shared<NoOutputs>()); // the sound is not rendered here
    platform::SetMessagePumpThread();
    for (auto _ : state) {
        Ends worker;
        QWidget host;
        host.resize(1920, 1080);
        auto* player = new CMediaPlayer(&worker, &host);
        player->CreateWnd(QRect(0, 0, 1920, 1080));
        // Declared once the window exists, so creating it is not counted, while the work of
        // OpenURL is.
        Meter meter;
        // Widening the path byte by byte is enough here because it is plain ASCII.
        if (FAILED(player->OpenURL(std::wstring(Clip().begin(), Clip().end())))) {
            state.SkipWithError("open failed");
            break;
        }
        // Each turn serves the platform's messages and Qt's events on this thread. The first end
        // or error notice ends the wait.
        while (worker.ends == 0 && worker.errors == 0) {
            platform::PumpMessages(5);
            QCoreApplication::processEvents();
        }
        double wall = 0;
        meter.Report(state, kFrames, &wall);
        if (worker.errors)
            state.SkipWithError("playback failed");
        // The last picture must be the clip's last frame: nothing was skipped.
        const QImage last = player->LastFrame();
        // The size is compared first, so ReadCounter is not run on an empty or differently sized
        // picture. Counting starts at 0, so the 600th frame carries 599.
        if (last.size() != QSize(1920, 1080) ||
            mediatest::ReadCounter(last.constBits(), last.width(), last.height(), last.bytesPerLine(), 1920, 1080) !=
                kFrames - 1)
            state.SkipWithError("the last frame did not reach the window");
        // The player was given pointers to worker and host, so it goes before they leave scope.
        delete player;
    }
    // BM_LayerAudio runs later in the same process and sets no device list itself, so this one
    // must not stay behind.
    platform::media::SetAudioDeviceList(nullptr);
    platform::media::SetFreeRunning(false);
}

// The sound frames of the clip, counted by the demuxer.
int64_t AudioPackets()
{
    // Counts compressed packets without decoding them. An AAC packet normally holds 1024 samples
    // per channel, so 20 s at 48 kHz would be about 938. Gives -1 if the clip can't be opened.
    static const int64_t count = [] {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, Clip().c_str(), nullptr, nullptr) < 0)
            return int64_t(-1);
        avformat_find_stream_info(fmt, nullptr);
        const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        int64_t n = 0;
        while (av_read_frame(fmt, pkt) >= 0) {
            n += pkt->stream_index == index;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        avformat_close_input(&fmt);
        return n;
    }();
    return count;
}

void BM_LayerAudio(benchmark::State& state)
{
    if (Clip().empty()) {
        state.SkipWithError("no clip");
        return;
    }
    platform::media::SetFreeRunning(true);
    // Taken before the loop, so this extra pass over the file stays out of the measured time.
    int64_t audioFrames = AudioPackets();
    for (auto _ : state) {
        IMFMediaSource* source = nullptr;
        if (FAILED(mediatest::OpenSource(Clip(), &source))) {
            state.SkipWithError("open failed");
            break;
        }
        ComPtr<IMFMediaSource> holdSource;
        holdSource.attach(source);
        ComPtr<IMFTopology> topo = mediatest::BuildTopology(source, nullptr, &MFMediaType_Audio);
        ComPtr<IMFMediaSession> session;
        MFCreateMediaSession(nullptr, &session);
        ComPtr<mediatest::SessionEvents> events(new mediatest::SessionEvents(session.get()));
        session->BeginGetEvent(events.get(), nullptr);
        Meter meter;
        session->SetTopology(0, topo);
        PROPVARIANT empty;
        // The steps depend on each other and stop at the first failure: the topology's status must
        // arrive before Start, and Start returns before the sound has played, so the end is waited
        // for separately.
        if (!events->WaitFor(MESessionTopologyStatus) || FAILED(session->Start(&GUID_NULL, &empty)) ||
            !events->WaitFor(MEEndOfPresentation, 1, 60000)) {
            state.SkipWithError("playback failed");
            break;
        }
        double wall = 0;
        meter.Report(state, audioFrames, &wall);
        // Comes after the report, so the teardown is not measured.
        session->Shutdown();
    }
    platform::media::SetFreeRunning(false);
}

// FFmpeg alone: one stream of the clip, opened before the clock starts.
struct Opened {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* ctx = nullptr;
    int index = -1;
    bool Open(AVMediaType kind)
    {
        if (avformat_open_input(&fmt, Clip().c_str(), nullptr, nullptr) < 0)
            return false;
        avformat_find_stream_info(fmt, nullptr);
        index = av_find_best_stream(fmt, kind, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
        ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
        // Zero lets FFmpeg choose the number of threads. It has to be set before avcodec_open2,
        // which sets the threads up.
        ctx->thread_count = 0; // as the layer
        return avcodec_open2(ctx, codec, nullptr) == 0;
    }
    ~Opened()
    {
        // Both calls accept a pointer that is still null, so Open can return at any step and leave
        // the clean-up to this destructor.
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
};

// Decodes the opened stream and converts each frame as the layer does.
int64_t DecodeAll(Opened& in, AVMediaType kind)
{
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    std::vector<uint8_t> bgra;
    std::vector<uint8_t> pcm;
    int64_t frames = 0;
    auto convert = [&] {
        if (kind == AVMEDIA_TYPE_VIDEO) {
            // Returns the same context while size and format stay the same, so a steady clip pays
            // for the set-up once. Only the pixel format changes, not the size.
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
            if (!sws)
                return;
            // Source colours are read as BT.709 in the frame's own range and written in full
            // range. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave the
            // picture unadjusted.
            sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), frame->color_range == AVCOL_RANGE_JPEG,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            // The cast keeps the product out of int arithmetic. A 1920x1080 frame takes 8,294,400
            // bytes in rows of 7680 without padding.
            bgra.resize(static_cast<size_t>(frame->width) * frame->height * 4);
            uint8_t* dst[1] = {bgra.data()};
            int stride[1] = {frame->width * 4};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        } else {
            // Built at the first decoded frame from the decoder's format, then kept, since the
            // resampler carries samples over between calls.
            if (!swr) {
                AVChannelLayout stereo;
                av_channel_layout_default(&stereo, 2);
                if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &in.ctx->ch_layout,
                                        in.ctx->sample_fmt, in.ctx->sample_rate, 0, nullptr) < 0 ||
                    swr_init(swr) < 0)
                    return;
            }
            // An upper bound that includes samples still held in the resampler. A stereo 16-bit
            // sample pair is 4 bytes, so room for 1024 needs 4096.
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            pcm.resize(static_cast<size_t>(std::max(room, 0)) * 4);
            uint8_t* dst[1] = {pcm.data()};
            swr_convert(swr, dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        }
    };
    auto drain = [&] {
        while (avcodec_receive_frame(in.ctx, frame) == 0) {
            ++frames;
            convert();
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(in.fmt, pkt) >= 0) {
        if (pkt->stream_index == in.index) {
            // EAGAIN means the decoder took nothing until its output is read, so the same packet
            // is offered again after draining; otherwise it would be lost.
            while (avcodec_send_packet(in.ctx, pkt) == AVERROR(EAGAIN))
                drain();
            drain();
        }
        av_packet_unref(pkt);
    }
    // A null packet marks the end of the stream and releases the frames the decoder still holds
    // for reordering or threading. Without it the video count would fall short of kFrames.
    avcodec_send_packet(in.ctx, nullptr);
    drain();
    // One of the two converters is still null, as each kind uses only its own; both calls accept
    // that.
    sws_freeContext(sws);
    swr_free(&swr);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return frames;
}

void BM_FfmpegDecode(benchmark::State& state, AVMediaType kind)
{
    if (Clip().empty()) {
        state.SkipWithError("no clip");
        return;
    }
    for (auto _ : state) {
        // Opened anew each time because DecodeAll leaves the demuxer at the end of the file and
        // the decoder flushed.
        Opened in;
        if (!in.Open(kind)) {
            state.SkipWithError("open failed");
            break;
        }
        Meter meter;
        const int64_t frames = DecodeAll(in, kind);
        double wall = 0;
        meter.Report(state, frames, &wall);
        if (kind == AVMEDIA_TYPE_VIDEO && frames != kFrames)
            state.SkipWithError("frame count differs");
    }
}

// Prints, after the table, the layer's CPU per frame over its peer's
// (medians of the iterations).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred)
                continue;
            // Failed runs were skipped above, so a benchmark that only failed gets no entry and no
            // ratio is printed for it.
            const auto it = r.counters.find("cpu_ms_per_frame");
            if (it != r.counters.end())
                m_values[r.run_name.function_name].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // These must equal the registered names, with the capture's name after the slash. After a
        // rename the lookup finds nothing and the ratio line silently disappears.
        ratio("video", "BM_LayerVideoIntoWindow", "BM_FfmpegDecode/FfmpegVideoDecode");
        ratio("sound", "BM_LayerAudio", "BM_FfmpegDecode/FfmpegAudioDecode");
    }

private:
    void ratio(const char* what, const std::string& ours, const std::string& peer)
    {
        auto a = m_values.find(ours), b = m_values.find(peer);
        if (a == m_values.end() || b == m_values.end())
            return;
        const double x = median(a->second), y = median(b->second);
        std::printf("ratio layer / ffmpeg, %s CPU per frame: %.2f (%.4g / %.4g ms)\n", what, y > 0 ? x / y : 0.0, x, y);
    }
    // Takes a copy, so sorting leaves the stored order alone. The list must not be empty, which
    // holds because entries arise only through push_back. With an even count it gives the upper
    // middle value: of four, the third.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> m_values;
};

} // namespace

// Manual time makes the library use what Meter passes to SetIterationTime, so set-up and checks
// are left out. The fixed count keeps it from repeating whole playbacks to fill its minimum time.
BENCHMARK(BM_LayerVideoIntoWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegDecode, FfmpegVideoDecode, AVMEDIA_TYPE_VIDEO)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerAudio)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegDecode, FfmpegAudioDecode, AVMEDIA_TYPE_AUDIO)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt reads this when the application object is built, so it must be set first. A platform
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
