// One end of a peer link in its own process, for the network tests.
//
//   kortc_linkpeer offer|answer [seconds] [<width>x<height>@<fps>] [smooth|clarity]
//
// The publisher ("offer") sends a VP8 camera (640x360 at 25 pictures a second
// unless told) and Opus sound, its encoder following the rate controller's
// bitrate, size and rate (in the order the preference gives); the subscriber
// ("answer") decodes what comes with the engine's codecs and asks for key
// frames when a picture is missing. Signalling goes over standard input and
// output, one line each:
//   sdp <type> <sdp, escaped>      cand <mline> <candidate>
// and it reports
//   event connected|reconnecting|recovered
//   target <bps> <width>x<height>@<fps>
//   stats <name>=<value> ...       (every 500 ms; the publisher's sentWidth,
//                                   sentHeight and sentFps: what it pushed;
//                                   `poor` counts decoded pictures under
//                                   25 dB from what was drawn, `decodedWidth`
//                                   is the last decoded picture's)

#include "KoRTCWebRtc/peerlink.h"
#include "mediasource.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

using namespace kortc::webrtc;
using namespace std::chrono_literals;

namespace {

std::mutex g_out;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_out);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Escape(const std::string& in)
{
    std::string out;
    for (char c : in) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size()) {
            const char n = in[++i];
            out += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
        } else {
            out += in[i];
        }
    }
    return out;
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kortc_linkpeer offer|answer [seconds [WxH@fps [smooth|clarity [quiet]]]]\n");
        return 2;
    }
    const bool publisher = std::string(argv[1]) == "offer";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    kortc::webrtc::VideoStep source{640, 360, 25};
    if (argc > 3 && (std::sscanf(argv[3], "%dx%d@%d", &source.width, &source.height, &source.fps) != 3 || source.width <= 0
                     || source.height <= 0 || source.fps <= 0)) {
        std::fprintf(stderr, "size: %s is not <width>x<height>@<fps>\n", argv[3]);
        return 2;
    }
    const std::string preference = argc > 4 ? argv[4] : "";
    // "quiet": a publisher that sends nothing (a listener, its microphone off).
    const bool quiet = argc > 5 && std::string(argv[5]) == "quiet";

    test::VideoSource video;
    test::ToneSource tone;
    kortc::VideoDecoder decoder;
    std::string error;
    if (publisher && (!video.Open(source.width, source.height, source.fps, 1200, &error) || !tone.Open(&error))) {
        std::fprintf(stderr, "encoder: %s\n", error.c_str());
        return 1;
    }
    if (!publisher && !decoder.Open(&error)) {
        std::fprintf(stderr, "decoder: %s\n", error.c_str());
        return 1;
    }

    std::mutex videoMutex;
    int wantKbps = 1200;
    kortc::webrtc::VideoStep wantStep = source;
    std::atomic<bool> reconfigure{false};
    std::atomic<bool> keyFrame{false};
    std::atomic<uint64_t> decoded{0}, audioFrames{0}, videoFrames{0};
    std::atomic<int> decodedWidth{0}; // of the last picture decoded
    // Each decoded picture against what the publisher drew for its number:
    // a picture built on a packet of another stream, or shown without one
    // it needed, is far from it.
    std::atomic<uint64_t> compared{0}, poor{0};

    PeerLinkConfig config;
    config.role = publisher ? Role::Offerer : Role::Answerer;
    config.send = {StreamKind::CameraBig, StreamKind::Audio};
    config.receive = {StreamKind::CameraBig, StreamKind::Audio};
    config.statsIntervalMs = 500;
    config.splitReports = false; // a direct link, no SFU between
    config.rate.source = source;
    config.rate.startBps = 1200000;

    std::unique_ptr<PeerLink> link;
    PeerLinkCallbacks cb;
    cb.localDescription = [](const std::string& type, const std::string& sdp) { Say("sdp " + type + " " + Escape(sdp)); };
    cb.localCandidate = [](unsigned mline, const std::string& c) { Say("cand " + std::to_string(mline) + " " + c); };
    cb.connected = [] { Say("event connected"); };
    cb.reconnecting = [] { Say("event reconnecting"); };
    cb.recovered = [] { Say("event recovered"); };
    cb.log = [](const std::string& text) { std::fprintf(stderr, "link: %s\n", text.c_str()); };
    cb.keyFrameRequest = [&](StreamKind kind) {
        if (kind == StreamKind::CameraBig)
            keyFrame = true;
    };
    cb.targetBitrate = [&](int bps, const VideoStep& step) {
        {
            std::lock_guard<std::mutex> lock(videoMutex);
            wantKbps = std::max(50, bps / 1000);
            wantStep = step;
        }
        reconfigure = true;
        std::ostringstream s;
        s << "target " << bps << " " << step.width << "x" << step.height << "@" << step.fps;
        Say(s.str());
    };
    cb.frame = [&](const ReceivedFrame& f) {
        if (f.kind == StreamKind::Audio) {
            audioFrames++;
            return;
        }
        videoFrames++;
        kortc::EncodedVideo v;
        v.bytes = f.data;
        v.keyFrame = f.keyFrame;
        if (f.lostBefore > 0 && !f.keyFrame) {
            decoder.ReportLoss();
            link->RequestKeyFrame(f.kind);
        }
        std::vector<kortc::I420Picture> out;
        const bool ok = decoder.Decode(v, out);
        if (ok && !out.empty()) {
            decoded += out.size();
            decodedWidth = out.back().width;
            for (const auto& picture : out) {
                const double psnr = test::PsnrAgainstSource(picture);
                if (psnr < 0)
                    continue;
                compared++;
                if (psnr < 25)
                    poor++;
            }
            link->ReportDecoded(f.kind, true);
        } else {
            link->ReportDecoded(f.kind, false);
            if (decoder.WaitingForKeyFrame())
                link->RequestKeyFrame(f.kind);
        }
    };
    link = std::make_unique<PeerLink>(config, cb);
    if (preference == "smooth" || preference == "clarity")
        link->SetQosPreference(preference == "smooth" ? QosPreference::Smooth : QosPreference::Clarity);
    if (!link->Start(&error)) {
        std::fprintf(stderr, "start: %s\n", error.c_str());
        return 1;
    }

    std::atomic<bool> running{true};
    std::thread input([&] {
        std::string line;
        while (running && std::getline(std::cin, line)) {
            if (line.rfind("sdp ", 0) == 0) {
                const auto sp = line.find(' ', 4);
                if (sp != std::string::npos)
                    link->SetRemoteDescription(line.substr(4, sp - 4), Unescape(line.substr(sp + 1)));
            } else if (line.rfind("cand ", 0) == 0) {
                const auto sp = line.find(' ', 5);
                if (sp != std::string::npos)
                    link->AddRemoteCandidate(unsigned(std::atoi(line.substr(5, sp - 5).c_str())), line.substr(sp + 1));
            } else if (line == "quit") {
                break;
            }
        }
        running = false;
    });
    input.detach();

    const int64_t start = NowUs();
    int64_t nextVideo = start, nextAudio = start, nextStats = start + 500000, lastReconfigure = 0;
    std::vector<kortc::EncodedVideo> pictures;
    std::vector<uint8_t> packet;
    uint64_t pushed = 0, pushedAtStats = 0; // pictures handed to the link
    while (running && NowUs() - start < int64_t(seconds) * 1000000) {
        const int64_t now = NowUs();
        if (publisher && !quiet && now >= nextVideo) {
            // The encoder follows the target at once: a new bitrate from the
            // next picture on; a new size or rate (a key frame) at most once a second.
            if (reconfigure) {
                std::lock_guard<std::mutex> lock(videoMutex);
                if (wantStep.width != video.Width() || wantStep.height != video.Height() || wantStep.fps != video.Fps()) {
                    if (now - lastReconfigure >= 1000000) {
                        reconfigure = false;
                        lastReconfigure = now;
                        video.Reconfigure(wantStep.width, wantStep.height, wantStep.fps, wantKbps);
                    }
                } else {
                    reconfigure = false;
                    if (wantKbps != video.Kbps())
                        video.SetKbps(wantKbps);
                }
            }
            if (keyFrame.exchange(false))
                video.RequestKeyFrame();
            if (video.Next(pictures))
                for (const auto& p : pictures)
                    if (link->PushFrame(StreamKind::CameraBig, p.bytes.data(), p.bytes.size(), p.keyFrame, now))
                        pushed++;
            nextVideo += 1000000 / std::max(1, video.Fps());
            if (nextVideo < now - 200000)
                nextVideo = now;
        }
        if (publisher && !quiet && now >= nextAudio) {
            if (tone.Next(packet))
                link->PushFrame(StreamKind::Audio, packet.data(), packet.size(), false, now);
            nextAudio += 20000;
        }
        if (now >= nextStats) {
            nextStats += 500000;
            const LinkStats s = link->Stats();
            std::ostringstream o;
            o << "stats t=" << (now - start) / 1000 << " rtt=" << s.rttMs << " send=" << s.sendKbps << " recv=" << s.receiveKbps
              << " lossBefore=" << s.lossBeforeRepairPct << " lossAfter=" << s.lossAfterRepairPct
              << " remoteLoss=" << s.remoteLossPct << " jitter=" << s.jitterMs << " jbDelay=" << s.jitterBufferDelayMs
              << " target=" << s.targetBps << " frames=" << videoFrames.load() << " decoded=" << decoded.load()
              << " audio=" << audioFrames.load() << " compared=" << compared.load() << " poor=" << poor.load()
              << " dropped=" << s.framesDropped << " reconnects=" << link->Reconnects() << " decodedWidth=" << decodedWidth.load();
            if (publisher)
                o << " sentWidth=" << video.Width() << " sentHeight=" << video.Height()
                  << " sentFps=" << double(pushed - pushedAtStats) * 2.0;
            pushedAtStats = pushed;
            for (const auto& r : s.received)
                if (IsVideo(r.kind))
                    o << " repaired=" << r.packetsRepaired << " missed=" << r.packetsMissed << " lost=" << r.packetsLost << " late=" << r.packetsLate
                      << " packets=" << r.packetsReceived;
            Say(o.str());
        }
        std::this_thread::sleep_for(2ms);
    }
    running = false;
    link.reset();
    Say("bye");
    std::_Exit(0); // the input thread may still wait on a read
}
