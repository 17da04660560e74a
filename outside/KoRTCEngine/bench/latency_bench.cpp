// One run over loopback: a second process (kortc_peer) sends its camera at
// 640x360 and 1280x720, 30 pictures a second, through the local cloud to an
// engine in this process. Per size it prints the latency from capture time
// to the render callback (median and 95th percentile), the CPU the sending
// and the receiving process used per second and per picture shown, and
// beside them a bare libavcodec loop over the same pictures (encode big and
// small, decode big: the codec's own cost per picture), so the engine's
// overhead shows as a ratio. Each size runs over the cloud's websocket relay
// and then through its SFU (WebRTC), in the same run.
//
//   KoRTCEngine_bench                 the loopback run above
//   KoRTCEngine_bench --net [names] [--compare OTHER_KORTC_PEER [--rounds N]]
//                                     the network mode (bench/netmode.cpp)

#include "engine.h"
#include "netmode.h"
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

// The codec alone: CPU seconds per picture for encoding big and small and decoding big.
double BareCodecSecondsPerPicture(int width, int height, int fps, int pictures)
{
    kortc::VideoEncoder big, small;
    kortc::VideoDecoder decoder;
    if (!big.Open(width, height, fps, kortc::Engine::VideoKbps(width, height, fps)) ||
        !small.Open(width / 2, height / 2, fps, kortc::Engine::VideoKbps(width / 2, height / 2, fps)) ||
        !decoder.Open())
        return -1;
    std::vector<char> drawn;
    const double start = OwnCpuSeconds();
    for (int i = 0; i < pictures; ++i) {
        kortc::I420Picture picture, scaled;
        picture.width = width;
        picture.height = height;
        picture.captureUs = int64_t(i) * 1000000 / fps;
        kortc::Engine::DrawPattern("u2", 0, uint32_t(i), width, height, drawn);
        picture.data.assign(drawn.begin(), drawn.end());
        std::vector<kortc::EncodedVideo> out, outSmall;
        std::vector<kortc::I420Picture> decoded;
        big.Encode(picture, out);
        if (kortc::ScaleI420(picture, width / 2, height / 2, scaled))
            small.Encode(scaled, outSmall);
        for (const kortc::EncodedVideo& e : out)
            decoder.Decode(e, decoded);
    }
    return (OwnCpuSeconds() - start) / pictures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--net") == 0)
        return kortc::bench::RunNetworkMode(std::vector<std::string>(argv + 2, argv + argc));
    struct Size {
        int code, width, height;
    };
    const int fps = 30, seconds = 6;
    std::printf("loopback, %d pictures a second, %d s per size; CPU in %% of one core\n", fps, seconds);
    std::printf("through the SFU the capture time is the sender report's (the SFU's clock when it forwarded the\n"
                "picture): the sender's encoding and its leg to the SFU are not in that latency\n");
    std::map<std::string, long long> relayMedian;
    for (const char* road : {"relay", "janus"})
    for (const Size& size : {Size{108, 640, 360}, Size{112, 1280, 720}}) {
        const bool sfu = std::strcmp(road, "janus") == 0;
        if (sfu)
            setenv("KORTC_MEDIA_ROAD", "janus", 1);
        else
            setenv("KORTC_MEDIA_ROAD", "relay", 1);
        const std::string room = "bench-" + std::to_string(::getpid()) + "-" + road + "-" + std::to_string(size.code);
        Receiver receiver;
        kortc::Engine engine;
        engine.SetCallback(&receiver);
        engine.Init("bench", MediaRoomKey(room).c_str(), 3, "");
        engine.EnterRoom(room.c_str(), "u1", 0, "u1");
        if (!WaitUntil([&] { return receiver.entered != 0; }, 10000) || receiver.entered != 1) {
            std::printf("the local cloud was not reached\n");
            return 1;
        }
        // The sender's camera, which it opens before it publishes.
        km::test::TempDir tableDir;
        const std::string table = tableDir.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam"}]})");
        km::test::ChildProcess::Options options;
        options.environment.push_back({"KORTC_DEVICE_TABLE", table});
        options.environment.push_back({"KORTC_MEDIA_ROAD", sfu ? "janus" : "relay"});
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
        const double bare = BareCodecSecondsPerPicture(size.width, size.height, fps, 150);
        const double shown = double(frames) / wall;
        // Per picture shown, both processes together, against the codec's own cost per picture.
        const double enginePerPicture = frames > 0 ? (senderCpu + receiverCpu) / double(frames) : 0;
        const long long median = latencies[latencies.size() / 2];
        const std::string key = std::to_string(size.code);
        if (!sfu)
            relayMedian[key] = median;
        std::printf("%s %dx%d: %.1f pictures/s shown; latency median %lld ms, 95th %lld ms; CPU sender %.1f %%, "
                    "receiver %.1f %%; per picture %.2f ms, bare codec %.2f ms; engine / codec %.2f\n",
                    road, size.width, size.height, shown, static_cast<long long>(latencies[latencies.size() / 2]),
                    static_cast<long long>(latencies[latencies.size() * 95 / 100]), 100 * senderCpu / wall,
                    100 * receiverCpu / wall, 1000 * enginePerPicture, 1000 * bare,
                    bare > 0 ? enginePerPicture / bare : 0);
        if (sfu && relayMedian.count(key) && relayMedian[key] > 0)
            std::printf("  median latency SFU / relay %.2f\n", double(median) / double(relayMedian[key]));
    }
    return 0;
}
