// A second participant for the engine's tests: enters a room, opens its
// camera (the device table's first) and publishes, sends one custom message,
// with "share" as fourth argument shares its first display, says "ready",
// ("share-twice": then ends the share on a line from its input and shares
// the display again on the next, saying "stopped" and "shared again"),
// stays the given milliseconds and leaves. With "audio" as fourth argument
// it publishes its microphone only (no camera); "audio-noaec" also switches
// its echo canceller off; "video" publishes the camera only; "mic" starts
// the microphone and the video publication as a client's microphone button
// does, its camera never opened. Without a camera in its device table it
// sends no picture. A fifth and sixth argument set the encoder's resolution code
// and frame rate (112 and 25 otherwise). Leaving, it prints the errors the
// engine reported ("errors" and their codes).
// With KORTC_PEER_WATCH=<user> it also takes that member's pictures and
// prints, before the errors, "watched <pictures> <messages>" (the count of
// well-formed pictures and of custom messages from that member), and with
// KORTC_PEER_SAY_SEEN=<n> also "seen <n>" as soon as n of them came; with
// KORTC_PEER_SERVICE_KEY it enters with that key (a cloud whose scripting
// interface it cannot reach) instead of starting the room's meeting itself.
// With KORTC_PEER_TALK_AFTER=<user> and KORTC_PEER_TALK_MIC=<id> it
// switches to that microphone of its table (its sound file from the start)
// once that member has entered, and stays the given milliseconds from then:
// a busy machine that starts the other late shifts both speakers alike, and
// the sound processing has run since the entry. Leaving, it then prints
// "talked <ms>" before the errors: how long after its entry it switched.
// With KORTC_PEER_LEAVE_ON_INPUT it leaves when its input ends (or a line
// comes) instead of after the given milliseconds.

#include "engine.h"
#include "testsettings.h"

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include "cloudlogin.h"

namespace {
class Peer final : public IKoCloudRTCEngineCallback {
public:
    void OnEnterRoom(bool success, int64_t) override
    {
        std::lock_guard<std::mutex> lock(mu);
        enteredAt = std::chrono::steady_clock::now();
        entered = success ? 1 : -1;
        cv.notify_all();
    }
    int Wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait_for(lock, std::chrono::seconds(10), [this] { return entered != 0; });
        return entered;
    }
    void OnError(int code, const char*) override
    {
        std::lock_guard<std::mutex> lock(mu);
        errors += " " + std::to_string(code);
    }
    void OnUserEnter(const char* userId, const char*) override
    {
        std::lock_guard<std::mutex> lock(mu);
        if (!talkWhenHeard && !talkAfter.empty() && talkAfter == (userId ? userId : ""))
            arrived = true;
        cv.notify_all();
    }
    bool WaitArrival()
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(60), [this] { return arrived; });
    }
    void OnUserVideoAvailable(const char* userId, bool available, int) override
    {
        if (available && !watched.empty() && watched == (userId ? userId : "") && engine) {
            engine->SetRemoteVideoRenderCallback(userId, KoStream_Main, KoPixel_I420, &pictures);
            engine->StartRemoteStream(userId, KoSubscribe_Video, 0);
        }
    }
    void OnReceivedMessage(const char* message, const char* sender, const char*, bool) override
    {
        const std::string from = sender ? sender : "";
        if (!watched.empty() && watched == from)
            ++messages;
        // The member this end talks to hears it now: the media path is up.
        if (talkWhenHeard && talkAfter == from && std::string(message ? message : "") == "heard") {
            std::lock_guard<std::mutex> lock(mu);
            arrived = true;
            cv.notify_all();
        }
    }
    // Tells the member that its sound arrives (for a talker that waits for it).
    void OnFirstRemoteAudioFrame(const char* userId) override
    {
        if (tellHeard && engine && userId)
            engine->SendMessage("heard", userId, false);
    }
    // Pictures of the watched member: well-formed I420 ones count.
    struct Pictures final : IKoCloudRTCVideoRenderCallback {
        void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* f) override
        {
            if (f && f->width > 0 && f->height > 0 && f->length == f->width * f->height * 3 / 2) {
                if (++good == sayAt) {
                    std::printf("seen %d\n", sayAt.load());
                    std::fflush(stdout);
                }
            }
        }
        std::atomic<int> good{0};
        std::atomic<int> sayAt{-1};
    } pictures;
    std::mutex mu;
    std::condition_variable cv;
    int entered = 0;
    std::chrono::steady_clock::time_point enteredAt;
    std::string errors;
    std::string watched;
    std::string talkAfter;
    bool arrived = false;
    bool talkWhenHeard = false; // talkAfter's "heard", not its entry, starts the talk
    bool tellHeard = false;
    std::atomic<int> messages{0};
    kortc::Engine* engine = nullptr;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kortc_peer <room> <user>\n");
        return 2;
    }
    Peer peer;
    // The tests shorten the statistics period of their peers too.
    const char* statsMs = std::getenv("KORTC_STATS_INTERVAL_MS");
    auto owned = std::make_unique<kortc::Engine>(
        kortc::test::TestSettings(statsMs ? std::atoi(statsMs) : kortc::Engine::kStatsIntervalMs));
    kortc::Engine* engine = owned.get();
    const char* watch = std::getenv("KORTC_PEER_WATCH");
    peer.watched = watch ? watch : "";
    if (const char* seen = std::getenv("KORTC_PEER_SAY_SEEN"))
        peer.pictures.sayAt = std::atoi(seen);
    const char* talkAfter = std::getenv("KORTC_PEER_TALK_AFTER");
    const char* talkMic = std::getenv("KORTC_PEER_TALK_MIC");
    peer.talkAfter = talkAfter && talkMic ? talkAfter : "";
    // With KORTC_PEER_TALK_WHEN_HEARD the talk starts once talkAfter hears
    // this end's sound; KORTC_PEER_TELL_HEARD makes the listener say so.
    peer.talkWhenHeard = std::getenv("KORTC_PEER_TALK_WHEN_HEARD") != nullptr;
    peer.tellHeard = std::getenv("KORTC_PEER_TELL_HEARD") != nullptr;
    peer.engine = engine;
    engine->SetCallback(&peer);
    // The room's meeting is started (or found running) by its owner: the
    // peer enters with that meeting's service key, as a real attendee would.
    const char* givenKey = std::getenv("KORTC_PEER_SERVICE_KEY");
    // A test that reads what the peer's engine did names a log folder.
    const char* logFolder = std::getenv("KORTC_PEER_LOG");
    engine->Init("peer", givenKey ? givenKey : MediaRoomKey(argv[1]).c_str(), 3, logFolder ? logFolder : "");
    KoCloudRTCVideoEncodeParam p{};
    p.resolution = argc > 5 ? std::atoi(argv[5]) : 112;
    p.fps = argc > 6 ? std::atoi(argv[6]) : 25;
    engine->SetVideoEncoderParam(p);
    engine->EnterRoom(argv[1], argv[2], 0, argv[2]);
    if (peer.Wait() != 1) {
        std::printf("failed\n");
        std::fflush(stdout);
        owned.reset();
        return 1;
    }
    const std::string mode = argc > 4 ? argv[4] : "";
    if (mode == "audio-noaec")
        engine->EnableAudioAEC(false);
    if (mode != "video")
        engine->StartLocalAudio();
    const bool camera = mode.rfind("audio", 0) != 0 && mode != "mic";
    // A refusal is told on standard error, for the test's failure message.
    if (camera && !engine->StartLocalPreview(0))
        std::fprintf(stderr, "kortc_peer: the camera did not start\n");
    if (mode.rfind("audio", 0) != 0 && !engine->StartPublishVideoStream())
        std::fprintf(stderr, "kortc_peer: the camera's publication was refused\n");
    engine->SendMessage((std::string("hello from ") + argv[2]).c_str(), "", false);
    if ((mode == "share" || mode == "share-twice") && !engine->StartDisplayShare(0)) {
        std::printf("no share\n");
        std::fflush(stdout);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == "share-twice") {
        // On a line from the test the share ends, and on the next one a new
        // share of the same display starts.
        char line[64];
        if (std::fgets(line, sizeof line, stdin)) {
            engine->StopDisplayShare();
            std::printf("stopped\n");
            std::fflush(stdout);
        }
        if (std::fgets(line, sizeof line, stdin)) {
            std::printf(engine->StartDisplayShare(0) ? "shared again\n" : "no share\n");
            std::fflush(stdout);
        }
    }
    long long talkedMs = -1;
    if (!peer.talkAfter.empty()) {
        if (!peer.WaitArrival()) {
            std::printf("nobody came\n");
            std::fflush(stdout);
        }
        {
            std::lock_guard<std::mutex> lock(peer.mu);
            talkedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             peer.enteredAt)
                           .count();
        }
        engine->SetCurrentMicDevice(talkMic);
    }
    if (std::getenv("KORTC_PEER_LEAVE_ON_INPUT")) {
        char line[64];
        (void)std::fgets(line, sizeof line, stdin);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 5000));
    }
    engine->ExitRoom(0);
    owned.reset();
    if (!peer.watched.empty())
        std::printf("watched %d %d\n", peer.pictures.good.load(), peer.messages.load());
    if (talkedMs >= 0)
        std::printf("talked %lld\n", talkedMs);
    std::printf("errors%s\n", peer.errors.c_str());
    std::fflush(stdout);
    return 0;
}
