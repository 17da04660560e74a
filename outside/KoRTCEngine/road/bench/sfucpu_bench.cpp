// The SFU's cost for one meeting: members (kortc_peer, the engine itself)
// in one room of a cloud of this program's own, each sending its camera
// (the clip, big and small stream as the engine sends them by default) and
// its microphone's tone, each member's road taking every other member's
// streams. Prints the CPU the cloud's SFU spent, in % of one core, over the
// measured span, beside the members' own and the pictures each member took
// of the next one (that the media flowed).
//   KoRTCRoad_sfucpu_bench [--members N] [--seconds S] [--code C] [--fps F]
// (3 members, 20 s, resolution code 108 = 640x360, 15 pictures a second).

#include "janus_fixture.h"

#include "KoRTCWebRtc/peerlink.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// User and system time the process has spent, in seconds (-1: gone).
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i < 14 && rest >> field; ++i) {
    }
    unsigned long long utime = 0, stime = 0;
    if (!(rest >> utime >> stime))
        return -1;
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

int Arg(int argc, char** argv, const char* name, int fallback, int least, int most)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::clamp(std::atoi(argv[i + 1]), least, most);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int members = Arg(argc, argv, "--members", 3, 2, 8);
    const int seconds = Arg(argc, argv, "--seconds", 20, 5, 600);
    const int code = Arg(argc, argv, "--code", 108, 100, 120);
    const int fps = Arg(argc, argv, "--fps", 15, 1, 60);
    if (!kortc::webrtc::PeerLink::MissingElements().empty()) {
        std::printf("skipped: GStreamer lacks %s\n", kortc::webrtc::PeerLink::MissingElements().front().c_str());
        return 0;
    }
    janustest::Cloud cloud;
    if (cloud.port() <= 0) {
        std::printf("the cloud did not start\n");
        return 1;
    }
    km::test::TempDir dir;
    const std::string table = dir.file("devices.json");
    km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam","picture":"clip"}],)"
                               R"("mics":[{"name":"Mic","id":"mic"}]})");
    const std::string room = "sfucpu-" + std::to_string(::getpid());
    std::vector<std::unique_ptr<km::test::ChildProcess>> peers;
    for (int i = 0; i < members; ++i) {
        km::test::ChildProcess::Options options;
        // Each one leaves when told, watching the next one's pictures.
        options.environment = {{"KORTC_DEVICE_TABLE", table}, {"KORTC_PEER_LEAVE_ON_INPUT", "1"},
                               {"KORTC_PEER_WATCH", "u" + std::to_string((i + 1) % members + 1)}};
        options.pipeInput = true;
        options.errorFile = dir.file("peer-" + std::to_string(i + 1) + ".log");
        peers.push_back(std::make_unique<km::test::ChildProcess>(
            km::test::binDir() + "/kortc_peer",
            std::vector<std::string>{room, "u" + std::to_string(i + 1), "0", "av",
                                     std::to_string(code), std::to_string(fps)},
            options));
        std::string line;
        if (!peers.back()->readLine(line, 30000) || line != "ready") {
            std::printf("member %d did not start (%s)\n", i + 1, line.c_str());
            return 1;
        }
    }
    // Every subscription made and the encoders settled on their rates.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const pid_t sfu = janustest::JanusChildOf(cloud.pid()); // started with the first room
    if (sfu <= 0) {
        std::printf("the cloud started no SFU\n");
        return 1;
    }
    const double sfu0 = CpuSeconds(sfu);
    std::vector<double> peer0;
    for (const auto& p : peers)
        peer0.push_back(CpuSeconds(p->pid()));
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double sfu1 = CpuSeconds(sfu);
    if (sfu0 < 0 || sfu1 < 0) {
        std::printf("the SFU went during the measurement\n");
        return 1;
    }
    std::printf("a meeting of %d (resolution code %d, %d pictures a second, camera and sound each), %.1f s: "
                "SFU %.1f %% of one core; members",
                members, code, fps, wall, 100 * (sfu1 - sfu0) / wall);
    for (size_t i = 0; i < peers.size(); ++i) {
        const double now = CpuSeconds(peers[i]->pid());
        if (now < 0 || peer0[i] < 0)
            std::printf(" gone");
        else
            std::printf(" %.1f %%", 100 * (now - peer0[i]) / wall);
    }
    std::printf("\n");
    for (const auto& p : peers)
        p->writeLine("leave");
    std::printf("pictures taken of the next member (all the run):");
    for (size_t i = 0; i < peers.size(); ++i) {
        std::string line, watched = "none";
        while (peers[i]->readLine(line, 20000))
            if (line.rfind("watched ", 0) == 0)
                watched = line.substr(8, line.find(' ', 8) - 8);
        std::printf(" u%zu %s", i + 1, watched.c_str());
    }
    std::printf("\n");
    return 0;
}
