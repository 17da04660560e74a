// One run over loopback: a second process (kortc_peer) sends its camera at
// 640x360 and 1280x720, 30 pictures a second, through the local cloud to an
// engine in this process. Per size it prints the latency from capture time
// to the render callback (median and 95th percentile), the CPU the sending
// and the receiving process used per second and per picture shown, and
// beside them a bare loop over the libraries themselves on the same
// pictures (libvpx encoding big and small with the engine's settings,
// libswscale scaling, libavcodec decoding big: the codec's own cost per
// picture), so the engine's overhead shows as a ratio. The pictures go
// through the cloud's SFU (WebRTC). The sender's camera draws the
// camera-like clip (src/cameraclip.h), and the bare loop codes the same.
//
//   KoRTCEngine_bench                 the loopback run above
//   KoRTCEngine_bench --net [names] [--compare OTHER [--rounds N]] [--starts N]
//                                     the network mode (bench/netmode.cpp);
//                                     OTHER: another build's kortc_peer (its
//                                     sender), or its KoRTCEngine_bench (its
//                                     receiver, sender and wires, SFU alone)
//   KoRTCEngine_bench --sfu-cost [--compare OTHER] [--seconds N] [--rounds N]
//                                     the SFU's CPU for a meeting of three
//                                     (bench/sfucost.cpp); OTHER: another
//                                     build's kortc_peer, run first

#include "cameraclip.h"
#include "engine.h"
#include "testsettings.h"
#include "netmode.h"
#include "sfucost.h"
#include "videocodec.h"

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "cloudlogin.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

double ProcessCpuSeconds(pid_t pid)
{
    const std::string path = pid == 0 ? "/proc/self/stat" : "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[1024] = {};
    const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
    std::fclose(f);
    line[n] = 0;
    const char* end = std::strrchr(line, ')');
    unsigned long long utime = 0, stime = 0;
    if (!end || std::sscanf(end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The whole process's: the encoder runs threads of its own.
double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Receiver final : public IKoCloudRTCEngineCallback, public IKoCloudRTCVideoRenderCallback {
public:
    void OnEnterRoom(bool success, int64_t) override { entered = success ? 1 : -1; }
    void OnUserVideoAvailable(const char*, bool available, int) override { video = available; }
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        const int64_t latency = SteadyMs() - int64_t(frame->timestamp);
        std::lock_guard<std::mutex> lock(mu);
        if (collecting)
            latencies.push_back(latency);
        ++frames;
    }
    std::atomic<int> entered{0};
    std::atomic<bool> video{false};
    std::mutex mu;
    bool collecting = false;
    std::vector<int64_t> latencies;
    long frames = 0;
};

template <typename F>
bool WaitUntil(F done, int ms)
{
    for (int i = 0; i < ms / 10 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The codec alone, without the engine's wrappers: libvpx's VP8 encoder set
// up as the engine sets it up, for the big and the small stream; libswscale's
// area scaler for the small picture; libavcodec's VP8 decoder for the big
// one. It codes the pictures the engine's sender draws (its camera's clip),
// so the ratio compares the same work.
struct BareVp8Encoder {
    vpx_codec_ctx_t ctx{};
    bool open = false;
    int64_t pts = 0;
    ~BareVp8Encoder()
    {
        if (open)
            vpx_codec_destroy(&ctx);
    }
    bool Open(int width, int height, int fps, int kbps)
    {
        vpx_codec_enc_cfg_t cfg{};
        if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
            return false;
        cfg.g_w = unsigned(width);
        cfg.g_h = unsigned(height);
        cfg.g_timebase = vpx_rational{1, fps};
        cfg.g_threads = 1;
        cfg.g_lag_in_frames = 0;
        cfg.g_pass = VPX_RC_ONE_PASS;
        cfg.rc_end_usage = VPX_CBR;
        cfg.rc_target_bitrate = unsigned(kbps);
        cfg.rc_min_quantizer = 4;
        cfg.rc_max_quantizer = 56;
        cfg.rc_dropframe_thresh = 0;
        cfg.rc_resize_allowed = 0;
        cfg.rc_undershoot_pct = 100;
        cfg.rc_overshoot_pct = 15;
        cfg.rc_buf_sz = 1000;
        cfg.rc_buf_initial_sz = 500;
        cfg.rc_buf_optimal_sz = 600;
        cfg.kf_mode = VPX_KF_AUTO;
        cfg.kf_min_dist = 0;
        cfg.kf_max_dist = unsigned(fps) * 10;
        if (vpx_codec_enc_init(&ctx, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
            return false;
        open = true;
        vpx_codec_control(&ctx, VP8E_SET_CPUUSED, -8);
        vpx_codec_control(&ctx, VP8E_SET_NOISE_SENSITIVITY, 0);
        vpx_codec_control(&ctx, VP8E_SET_MAX_INTRA_BITRATE_PCT, unsigned(std::max(300, 30 * fps)));
        return true;
    }
    // Appends each coded picture's bytes to out; false on a codec error.
    bool Encode(const uint8_t* i420, int width, int height, std::vector<std::vector<uint8_t>>& out)
    {
        vpx_image_t image;
        if (!vpx_img_wrap(&image, VPX_IMG_FMT_I420, unsigned(width), unsigned(height), 1, const_cast<uint8_t*>(i420)))
            return false;
        const vpx_enc_frame_flags_t flags = pts == 0 ? VPX_EFLAG_FORCE_KF : 0;
        if (vpx_codec_encode(&ctx, &image, pts++, 1, flags, VPX_DL_REALTIME) != VPX_CODEC_OK)
            return false;
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&ctx, &iter))
            if (pkt->kind == VPX_CODEC_CX_FRAME_PKT) {
                const auto* b = static_cast<const uint8_t*>(pkt->data.frame.buf);
                out.emplace_back(b, b + pkt->data.frame.sz);
            }
        return true;
    }
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds per picture for drawing the clip, encoding big and small and
// decoding big, or -1 when a library refuses or a picture is lost on the
// way; `drawing` gets the drawing's share (the engine's sender draws too).
double BareCodecSecondsPerPicture(int width, int height, int fps, int pictures, double* drawing)
{
    BareVp8Encoder big, small;
    if (!big.Open(width, height, fps, kortc::Engine::VideoKbps(width, height, fps)) ||
        !small.Open(width / 2, height / 2, fps, kortc::Engine::VideoKbps(width / 2, height / 2, fps)))
        return -1;
    const AVCodec* vp8 = avcodec_find_decoder(AV_CODEC_ID_VP8);
    AVCodecContext* dec = vp8 ? avcodec_alloc_context3(vp8) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width / 2, height / 2, AV_PIX_FMT_YUV420P,
                                     SWS_AREA, nullptr, nullptr, nullptr);
    bool ok = dec && packet && frame && sws;
    if (ok) {
        dec->thread_count = 1;
        ok = avcodec_open2(dec, vp8, nullptr) == 0;
    }
    const int hw = width / 2, hh = height / 2;
    std::vector<uint8_t> half(size_t(hw) * size_t(hh) * 3 / 2);
    std::vector<char> drawn;
    long decoded = 0;
    double drawSeconds = 0;
    const double start = OwnCpuSeconds();
    for (int i = 0; ok && i < pictures; ++i) {
        const double drawStart = ThreadCpuSeconds();
        kortc::DrawCameraClip(uint32_t(i), width, height, drawn);
        drawSeconds += ThreadCpuSeconds() - drawStart;
        const auto* y = reinterpret_cast<const uint8_t*>(drawn.data());
        const uint8_t* src[3] = {y, y + size_t(width) * size_t(height), y + size_t(width) * size_t(height) * 5 / 4};
        const int srcStride[3] = {width, width / 2, width / 2};
        uint8_t* dst[3] = {half.data(), half.data() + size_t(hw) * size_t(hh),
                           half.data() + size_t(hw) * size_t(hh) * 5 / 4};
        const int dstStride[3] = {hw, hw / 2, hw / 2};
        std::vector<std::vector<uint8_t>> out, outSmall;
        ok = big.Encode(y, width, height, out) && sws_scale(sws, src, srcStride, 0, height, dst, dstStride) == hh &&
             small.Encode(half.data(), hw, hh, outSmall);
        for (size_t k = 0; ok && k < out.size(); ++k) {
            packet->data = out[k].data();
            packet->size = int(out[k].size());
            ok = avcodec_send_packet(dec, packet) == 0;
            while (ok && avcodec_receive_frame(dec, frame) == 0)
                ++decoded;
        }
    }
    const double seconds = OwnCpuSeconds() - start;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    if (!ok || decoded != pictures)
        return -1;
    if (drawing)
        *drawing = drawSeconds / pictures;
    return seconds / pictures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--net") == 0)
        return kortc::bench::RunNetworkMode(std::vector<std::string>(argv + 2, argv + argc));
    if (argc > 1 && std::strcmp(argv[1], "--sfu-cost") == 0)
        return kortc::bench::RunSfuCost(std::vector<std::string>(argv + 2, argv + argc), km::test::binDir() + "/kortc_peer");
    struct Size {
        int code, width, height;
    };
    const int fps = 30, seconds = 6;
    std::printf("loopback, %d pictures a second, %d s per size; CPU in %% of one core; through the SFU (the media's "
                "one road: no relay column)\n", fps, seconds);
    std::printf("the sender's camera draws the camera-like clip (a panned, detailed scene, things moving, sensor "
                "noise); the bare codec codes the same clip\n");
    std::printf("through the SFU the capture time is the sender report's (the SFU's clock when it forwarded the\n"
                "picture): the sender's encoding and its leg to the SFU are not in that latency\n");
    const char* road = "SFU";
    for (const Size& size : {Size{108, 640, 360}, Size{112, 1280, 720}}) {
        const std::string room = "bench-" + std::to_string(::getpid()) + "-" + std::to_string(size.code);
        Receiver receiver;
        kortc::Engine engine{kortc::test::TestSettings()};
        engine.SetCallback(&receiver);
        engine.Init("bench", MediaRoomKey(room).c_str(), 3, "");
        engine.EnterRoom(room.c_str(), "u1", 0, "u1");
        if (!WaitUntil([&] { return receiver.entered != 0; }, 10000) || receiver.entered != 1) {
            std::printf("the local cloud was not reached\n");
            return 1;
        }
        // The sender's camera, which it opens before it publishes, drawing the clip.
        km::test::TempDir tableDir;
        const std::string table = tableDir.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam","picture":"clip"}]})");
        km::test::ChildProcess::Options options;
        options.environment.push_back({"KORTC_DEVICE_TABLE", table});
        km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer",
                                    {room, "u2", std::to_string((seconds + 4) * 1000), "video",
                                     std::to_string(size.code), std::to_string(fps)},
                                    options);
        std::string line;
        if (!peer.readLine(line) || line != "ready" || !WaitUntil([&] { return receiver.video.load(); }, 10000)) {
            std::printf("the sending process did not start\n");
            return 1;
        }
        engine.SetRemoteVideoRenderCallback("u2", KoStream_Main, KoPixel_I420, &receiver);
        engine.StartRemoteStream("u2", KoSubscribe_Video, 0);
        // The first key frame and the encoder's start (through the SFU: its connections too).
        WaitUntil([&] { std::lock_guard<std::mutex> lock(receiver.mu); return receiver.frames > 0; }, 15000);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double senderBefore = ProcessCpuSeconds(peer.pid()), receiverBefore = ProcessCpuSeconds(0);
        long framesBefore;
        {
            std::lock_guard<std::mutex> lock(receiver.mu);
            receiver.collecting = true;
            framesBefore = receiver.frames;
        }
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double senderCpu = ProcessCpuSeconds(peer.pid()) - senderBefore;
        const double receiverCpu = ProcessCpuSeconds(0) - receiverBefore;
        std::vector<int64_t> latencies;
        long frames;
        {
            std::lock_guard<std::mutex> lock(receiver.mu);
            receiver.collecting = false;
            latencies = receiver.latencies;
            frames = receiver.frames - framesBefore;
        }
        engine.Shutdown();
        peer.wait(20000);
        if (latencies.empty()) {
            std::printf("%s %dx%d: no picture arrived\n", road, size.width, size.height);
            continue;
        }
        std::sort(latencies.begin(), latencies.end());
        double drawing = 0;
        const double bare = BareCodecSecondsPerPicture(size.width, size.height, fps, 150, &drawing);
        const double shown = double(frames) / wall;
        // Per picture shown, both processes together, against the codec's own cost per picture.
        const double enginePerPicture = frames > 0 ? (senderCpu + receiverCpu) / double(frames) : 0;
        std::printf("%s %dx%d: %.1f pictures/s shown; latency median %lld ms, 95th %lld ms; CPU sender %.1f %%, "
                    "receiver %.1f %%; per picture %.2f ms, bare codec %.2f ms (drawing the clip %.2f of it); "
                    "engine / codec %.2f\n",
                    road, size.width, size.height, shown, static_cast<long long>(latencies[latencies.size() / 2]),
                    static_cast<long long>(latencies[latencies.size() * 95 / 100]), 100 * senderCpu / wall,
                    100 * receiverCpu / wall, 1000 * enginePerPicture, 1000 * bare, 1000 * drawing,
                    bare > 0 ? enginePerPicture / bare : 0);
    }
    return 0;
}
