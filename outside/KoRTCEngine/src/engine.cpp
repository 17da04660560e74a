/*
 * Joins the engine's parts: a public call is passed to the part that owns the matter, and
 * InputsNeighbours(), RoomEvents() and RoadNeighbours() build the closures through which the parts
 * reach one another. Those closures hold `this`, so the parts must be stopped before the engine
 * goes. Engine events for the host go through Report_() to the report thread, so the host is not
 * called from inside the call or loop that raised them. Entering and leaving a room are guarded by
 * m_session.Call(), and Shutdown() ends everything in a fixed order.
 */
#include "engine.h"
#include "reachprobe.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wire/cloudhttp.h"

#include "KoRTCRoad/janusroad.h"
#include "KoRTCWebRtc/dtlskey.h"
#include "KoRTCWebRtc/peerlink.h"
#include "audiofile.h"
#include "mediakind.h"
#include "roomoutbox.h"
#include "videoreceivestream.h"
#include "videosendstream.h"

namespace kortc {

// Error codes of the stand-in engine.
constexpr int kErrNoMediaService = -1001;

ReportThread::ReportThread()
{
    // The worker's items are the tasks themselves, so handling one is just calling it.
    m_worker.Start("kortc-reports", 0, [](std::function<void()>& task) { task(); });
}

ReportThread::~ReportThread() { Stop(); }

void ReportThread::Post(std::function<void()> task) { m_worker.Post(std::move(task)); }

void ReportThread::Stop() { m_worker.Stop(); }

Engine::Engine(EngineSettings settings)
    : m_statsIntervalMs(settings.statsIntervalMs < 10 ? 10 : settings.statsIntervalMs)
    , m_deviceTable(std::move(settings.deviceTable))
    , m_deviceTableSource(std::move(settings.deviceTableSource))
{
}

Engine::Engine(int statsIntervalMs) : Engine(EngineSettings{statsIntervalMs, {}, {}}) {}

Engine::~Engine() { Shutdown(); }

// The order matters: inputs and recording end first, then the room with its loops, then the tests
// and watchers, and last the renderer and the report thread that the others feed.
void Engine::Shutdown()
{
    m_share.StopInputs();
    StopRecord();
    m_share.Shutdown();
    {
        // The guard lives only in this block, so it is released before m_session.Shutdown().
        const auto call = m_session.Call();
        m_session.End();
    }
    m_session.Shutdown();
    m_preview.Stop();
    // Reports still queued look up the callback when they run, find null and are dropped, so a
    // host that is going away gets no new ones.
    m_inputs.SetCallback(nullptr);
    StopSpeakerDeviceTest();
    m_deviceTests.Stop();
    m_reach.Stop();
    // No word from SDL may reach a stopped report thread.
    m_localDevices.StopWatch();
    // After every loop that hands pictures over has ended.
    m_render.Stop();
    m_reports.Stop();
    m_log.Flush();
}

// The callback is looked up when the task runs, not when it is posted: one set in between receives
// the report, and with none set it is dropped.
void Engine::Report_(Report r)
{
    m_reports.Post([this, r = std::move(r)] {
        if (IKoCloudRTCEngineCallback* cb = m_inputs.Callback())
            r(cb);
    });
}

void Engine::Log(const std::string& line) { m_log.Write(line); }

int Engine::Init(const char* appId, const char* productId, int mode, const char* logFolder)
{
    return m_inputs.Init(appId, productId, mode, logFolder);
}

void Engine::SetServerEnv(const char* netType, const char* areaCode, const char* areaServer, const char*,
                          const char* roomServer, const char*, const char*, const char*, const char* loadBalance)
{
    // The four unnamed arguments are not used. The room server is the fifth argument and the load
    // balancer the ninth.
    m_inputs.SetServerEnv(netType, areaCode, areaServer, roomServer, loadBalance);
}

void Engine::SetCallback(IKoCloudRTCEngineCallback* callback) { m_inputs.SetCallback(callback); }

void Engine::Uninit() { m_inputs.Uninit(); }

CloudInputs::Neighbours Engine::InputsNeighbours()
{
    CloudInputs::Neighbours n;
    n.openLog = [this](const std::string& file) { m_log.Open(file); };
    n.log = [this](const std::string& line) { Log(line); };
    n.report = [this](CloudInputs::Report r) { Report_(std::move(r)); };
    return n;
}

void Engine::EnterRoom(const char* roomId, const char* userId, int, const char* userName)
{
    const auto call = m_session.Call();
    // Without the lock the call comes from a callback during leaving. Waiting for the room to be
    // left would then wait for the caller itself, so the entry is refused and reported instead.
    if (!call.owns_lock()) {
        Log("EnterRoom from a callback while the room is being left: not entered");
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnEnterRoom(false, kErrNoMediaService); });
        return;
    }
    // ReadyToEnter() has already posted the error and the failed entry, so nothing is added here.
    if (!m_inputs.ReadyToEnter())
        return;
    // The certificate of the first media connection is made from now on,
    // while the room is entered, not in that connection's offer; a program
    // that never enters a room never starts GStreamer for it.
    webrtc::PrepareDtlsCertificate();
    // A room still held is left first. No OnExitRoom is posted from here; only ExitRoom() does
    // that.
    m_session.End();
    // Read again before each entry, so the room starts with the devices present now.
    m_localDevices.Read();
    m_session.Enter(roomId ? roomId : "", userId ? userId : "", userName ? userName : "");
}

// What the room session asks of the engine and tells it. The closures may run on the session's
// threads, so host reports in them go through Report_().
RoomSession::Events Engine::RoomEvents()
{
    RoomSession::Events e;
    e.serviceKey = [this] { return m_inputs.ServiceKey(); };
    e.url = [this](std::string* error) { return m_inputs.MediaUrl(error); };
    e.entered = [this](uint64_t entry, const RoomMessage& m, long long ms, bool recovery) {
        m_roadMedia.OnEntered(entry, m, ms, recovery);
    };
    e.message = [this](const RoomMessage& m) { m_roadMedia.OnRoomMessage(m); };
    // What was received is cleared on every close, but the host hears of a lost connection only
    // when `lost` is set.
    e.closed = [this](bool lost) {
        m_received.Clear();
        if (lost)
            Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnConnectionLost(); });
    };
    e.unreachable = [this](const std::string& error) {
        // Copied into the task, because `error` is a reference that may be gone by the time the
        // report thread runs. The error is told before the failed entry.
        const std::string text = "no media service reachable: " + error;
        Report_([text](IKoCloudRTCEngineCallback* cb) {
            cb->OnError(kErrNoMediaService, text.c_str());
            cb->OnEnterRoom(false, kErrNoMediaService);
        });
    };
    e.log = [this](const std::string& line) { Log(line); };
    e.left = [this] {
        m_link.Reset();
        m_received.Clear();
    };
    e.ended = [this] { m_inbound.Clear(); };
    // Each loop is a thread name and the function to run on it; the session gets the list and the
    // engine starts none of them itself.
    e.loops = {{"kortc-send", [this] { m_camera.Run(); }},
               {"kortc-sound", [this] { m_sound.Run(); }},
               {"kortc-present",
                [this] {
                    // The presenter waits through the session rather than sleeping on its own, so
                    // the session decides when a wait ends. Due pictures go to m_roadMedia.Show().
                    m_inbound.Present([this](RoomSession::Clock::time_point until) { return m_session.Wait(until); },
                                      [this](const std::string& user, bool camera, I420Picture& picture) {
                                          m_roadMedia.Show(user, camera, picture);
                                      });
                }},
               {"kortc-stats", [this] { m_stats.Run(); }}};
    return e;
}

void Engine::ExitRoom(int)
{
    const auto call = m_session.Call();
    if (!call.owns_lock()) {
        Log("ExitRoom from a callback while the room is being left: left by that call");
        return;
    }
    Log("ExitRoom");
    // OnExitRoom is posted only when End() returns true, so a call that ended nothing stays
    // silent.
    if (m_session.End())
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnExitRoom(0); });
}

// What the media road needs from the rest of the engine: the session for members and messages, the
// camera, sound and share for sending, and the renderer for received pictures.
RoadMedia::Neighbours Engine::RoadNeighbours()
{
    RoadMedia::Neighbours n;
    n.report = [this](RoadMedia::Report r) { Report_(std::move(r)); };
    n.log = [this](const std::string& line) { Log(line); };
    n.current = [this](uint64_t entry) { return m_session.Current(entry); };
    n.members = [this](const RoadMedia::MembersUse& use) {
        m_session.WithMembers([&](RoomSession::Members& members, bool inRoom) { use(members, inRoom); });
    };
    n.post = [this](const Json::Value& message) { m_session.Post(message); };
    n.road = [this] { return m_session.Road(); };
    n.setRoad = [this](uint64_t entry, RoadMedia::Road road, RoadMedia::Road& old) {
        return m_session.SetRoad(entry, std::move(road), old);
    };
    // "share" goes to the screen share and "small" to the camera's small layer; any other name
    // means the camera's large layer.
    n.keyFrame = [this](const std::string& stream) {
        if (stream == "share")
            m_share.RequestKeyFrame();
        else
            m_camera.RequestKeyFrame(stream == "small");
    };
    n.smallWatched = [this](bool watched) { m_camera.SetSmallWatched(watched); };
    n.uplink = [this](int kbps, int width, int height, int fps) { m_camera.SetRoadTarget(kbps, width, height, fps); };
    n.uplinkCleared = [this] { m_camera.ClearRoadTarget(); };
    n.allMuted = [this] { return m_sound.AllMuted(); };
    // Collects this end's sending state at the moment of the call. The sizes and rate of the share
    // are 0 when nothing is shared, whatever m_share last held.
    n.describe = [this](const std::function<void(const Json::Value&)>& put) {
        Json::Value s;
        const bool localAudio = m_sound.Capturing(), shareAudio = m_sound.ShareAudio();
        const LocalShare::Shape sub = m_share.Current();
        const LocalDevices::Now devices = m_localDevices.Present();
        // A share's computer sound goes out on this end's sound stream.
        s["audio"] = localAudio || (shareAudio && sub.sharing);
        s["video"] = CameraSending();
        s["level"] = localAudio && devices.mic ? devices.micLevel : 0;
        s["sub"] = sub.sharing;
        s["subWidth"] = sub.sharing ? sub.width : 0;
        s["subHeight"] = sub.sharing ? sub.height : 0;
        s["subFps"] = sub.sharing ? kShareFps : 0;
        put(s);
    };
    n.probed = [this](uint32_t seq, double upLoss, double downLoss) { m_link.Answered(seq, upLoss, downLoss); };
    n.show = [this](const std::string& user, TagKoCloudRTCStreamType stream, const KoCloudRTCVideoFrame& frame) {
        // The renderer's key is made of user and stream type, so one user's camera and share are
        // offered apart.
        m_render.Offer(RenderHub::Remote(user, stream), user, stream, frame);
    };
    return n;
}

bool Engine::EnableEncodeDualStreamMode(int layers)
{
    return m_camera.SetLayers(layers);
}
void Engine::SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& p)
{
    // Only the resolution and the frame rate are taken from the parameters.
    m_camera.SetEncoderParam(p.resolution, p.fps);
}
void Engine::SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char*)
{
    Log("LogReportItem " + std::to_string(int(item)) + "=" + std::to_string(value));
}
void Engine::UpdateUserName(const char*) {}
void Engine::WriteLog(const char* text)
{
    if (text)
        Log(text);
}

// The 3A switches; the sound loop hands them to Voxtri before its next frame.
bool Engine::EnableAudioAGC(bool on)
{
    m_sound.SetAgc(on);
    return true;
}
bool Engine::EnableAudioAEC(bool on)
{
    m_sound.SetAec(on);
    return true;
}
bool Engine::EnableAudioNS(bool on)
{
    m_sound.SetNs(on);
    return true;
}
bool Engine::EnableAudioAiNs(bool on)
{
    m_sound.SetAiNs(on);
    return true;
}
void Engine::SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level)
{
    Log("AudioEnhancementLevel " + std::to_string(int(level)));
    // The log line above shows the value as asked; what is applied is held between Off and Max, so
    // a number cast from outside that range cannot reach the sound loop.
    m_sound.SetEnhancement(std::clamp(int(level), int(KoAudioEnhance_Off), int(KoAudioEnhance_Max)));
}
void Engine::EnableSysAudioEnhance(bool) {}
int Engine::SetAudioOption(TagKoCloudAudioOption, const char*, int) { return 0; }
int Engine::SetVideoOption(TagKoCloudVideoOption option, const char*, int)
{
    return option == KoVideoOption_ClarityFirst ? 0 : -1;
}
void Engine::SetAudioPlayoutVolume(int volume)
{
    m_sound.SetVolume(volume);
}

void Engine::StartLocalAudio()
{
    // The switch comes before SendStream(), because the state built in RoadNeighbours() reads
    // m_sound.Capturing(); in the other order the room could be told the old state.
    // StopLocalAudio() keeps the same order.
    m_sound.SetCapturing(true);
    m_roadMedia.SendStream();
}

void Engine::StopLocalAudio()
{
    m_sound.SetCapturing(false);
    m_roadMedia.SendStream();
}
bool Engine::StartPublishVideoStream()
{
    return m_camera.Publish(true);
}

bool Engine::StopPublishVideoStream()
{
    return m_camera.Publish(false);
}

int Engine::SetAudioFrameCallback(unsigned format, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback)
{
    // Captured audio is 16-bit mono at 16 kHz only.
    if (callback && (format != 1 || sampleRate != 16000))
        return -1;
    m_sound.SetCapturedCallback(callback);
    return 0;
}

// The outcome comes later through OnSendMessageResult(): 0 when the session took the message, else
// -1001. Null texts are passed on as empty ones.
void Engine::SendMessage(const char* message, const char* receiver, bool flag)
{
    const bool sent = m_session.SendMessage(message ? message : "", receiver ? receiver : "", flag);
    Report_([code = sent ? 0 : kErrNoMediaService](IKoCloudRTCEngineCallback* cb) { cb->OnSendMessageResult(code); });
}

void Engine::EnableShareAudio(bool on)
{
    // Taken up by the sound loop while a share runs; a sound that cannot be
    // captured is reported there (kErrShareAudio), once per wish.
    m_sound.SetShareAudio(on);
    m_share.ShareAudioChanged(on);
}
void Engine::SetCaptureCursor(bool on)
{
    m_share.DrawCursor(on);
}
// The preference orders the camera's steps down on a short uplink: smooth
// keeps the frame rate and gives up size first, clarity the other way round.
void Engine::SetNetworkQosParam(const KoCloudRTCNetworkQosParam& param)
{
    m_roadMedia.SetQosPreference(param.preference);
}

uint32_t Engine::TestNetworkReachable(const char* host, bool, int value)
{
    // A null host becomes an empty string, since std::string must not be built from null. The
    // unnamed flag has no effect.
    return m_reach.Start(host ? host : "", value);
}

} // namespace kortc

