#include "engine.h"
#include "cameraclip.h"
#include "capture.h"
#include "reachprobe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "localcloud/cloudhttp.h"
#include "localcloud/cloudlocator.h"

#include "KoRTCRoad/janusroad.h"
#include "KoRTCWebRtc/dtlskey.h"
#include "audiofile.h"
#include "mediakind.h"
#include "roomoutbox.h"

namespace kortc {

// Error codes of the stand-in engine.
constexpr int kErrNoMediaService = -1001;
constexpr int kErrNotInitialised = -1002;
constexpr int kErrSpeakerTestFile = -1006; // the speaker test's file cannot be played

const char* DeviceCollection::GetDeviceName(uint32_t index)
{
    return index < m_entries.size() ? m_entries[index].name.c_str() : "";
}

const char* DeviceCollection::GetDeviceId(uint32_t index)
{
    return index < m_entries.size() ? m_entries[index].id.c_str() : "";
}

bool DeviceCollection::GetDeviceCaps(const char* deviceId, uint32_t& count, const KoCloudRTCCameraCapability*& entries)
{
    count = 0;
    entries = nullptr;
    for (const DeviceEntry& e : m_entries) {
        if (deviceId && e.id == deviceId) {
            count = uint32_t(e.caps.size());
            entries = e.caps.empty() ? nullptr : e.caps.data();
            return true;
        }
    }
    return false;
}

ReportThread::ReportThread() : m_thread([this] { Run(); }) {}

ReportThread::~ReportThread() { Stop(); }

void ReportThread::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_stop)
        return;
    m_queue.push_back(std::move(task));
    m_cv.notify_one();
}

void ReportThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_stop = true;
        m_queue.clear();
        m_cv.notify_one();
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void ReportThread::Run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

Engine::Engine(int statsIntervalMs) : m_statsIntervalMs(statsIntervalMs < 10 ? 10 : statsIntervalMs) {}

Engine::~Engine() { Shutdown(); }

void Engine::Shutdown()
{
    {
        std::unique_lock<std::mutex> lock(m_mu);
        CaptureDevices* inputs = m_captureDevices.get();
        lock.unlock();
        if (inputs)
            inputs->Stop();
    }
    StopRecord();
    StopShare();
    {
        std::unique_lock<std::mutex> lock(m_mu);
        if (m_thumbnails) {
            lock.unlock();
            m_thumbnails->Stop();
        }
    }
    {
        std::lock_guard<std::mutex> call(m_roomCallMu);
        StopRoom();
        for (auto& entering : m_enteringThreads)
            entering.first.join();
        m_enteringThreads.clear();
        std::lock_guard<std::mutex> lock(m_recoverMu);
        for (auto& recovery : m_recoveries)
            recovery.first.join();
        m_recoveries.clear();
    }
    SetCameraRunning(true, false, nullptr);
    SetCameraRunning(false, false, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_callback = nullptr;
        m_micTest = false;
        m_micTestCv.notify_all();
    }
    if (m_micTestThread.joinable())
        m_micTestThread.join();
    StopSpeakerDeviceTest();
    std::unique_ptr<ReachProbe> reach;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        reach = std::move(m_reach);
    }
    reach.reset();
    // No word from SDL may reach a stopped report thread.
    std::unique_ptr<SoundDeviceWatch> watch;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        watch = std::move(m_soundWatch);
    }
    watch.reset();
    m_reports.Stop();
}

void Engine::Report_(Report r)
{
    m_reports.Post([this, r = std::move(r)] {
        IKoCloudRTCEngineCallback* cb;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            cb = m_callback;
        }
        if (cb)
            r(cb);
    });
}

void Engine::Log(const std::string& line)
{
    std::string file;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        file = m_logFile;
    }
    if (file.empty())
        return;
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss.zzz] ")).toUtf8();
    f.write(stamp + QByteArray::fromStdString(line) + '\n');
}

int Engine::Init(const char* appId, const char* productId, int mode, const char* logFolder)
{
    if (!appId || !*appId)
        return kErrNotInitialised;
    std::string file;
    if (logFolder && *logFolder) {
        QDir().mkpath(QString::fromUtf8(logFolder));
        file = std::string(logFolder) + "/kortc_" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + ".log";
    }
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_logFile = file;
        m_initialised = true;
        m_serviceKey = productId ? productId : "";
    }
    // The application id is logged, never a service key passed as product id.
    Log(std::string("Init app:") + appId + " mode:" + std::to_string(mode) + (productId && *productId ? "" : " (no product)"));
    return 0;
}

void Engine::SetServerEnv(const char* netType, const char* areaCode, const char* areaServer, const char*,
                          const char* roomServer, const char*, const char*, const char*, const char* loadBalance)
{
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    Log("SetServerEnv net:" + s(netType) + " area:" + s(areaCode) + " areaServer:" + s(areaServer) + " room:" + s(roomServer) +
        " lb:" + s(loadBalance));
    std::lock_guard<std::mutex> lock(m_mu);
    m_roomServer = s(roomServer);
}

void Engine::SetCallback(IKoCloudRTCEngineCallback* callback)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_callback = callback;
}

void Engine::Uninit()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_initialised = false;
}

std::string Engine::MediaUrl(std::string* error)
{
    localcloud::CloudTarget target;
    if (!localcloud::CurrentCloud(target, error))
        return {};
    std::string room;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        room = m_roomServer;
    }
    // Only a plain "host:port" is taken; anything else is the cloud's own.
    const bool plain = !room.empty() && room.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-:[]") == std::string::npos &&
                       room.find(':') != std::string::npos;
    // The local cloud is wherever its port file says now.
    if (!plain || !target.remote)
        return target.wsUrl("/media");
    return std::string(target.tls ? "wss://" : "ws://") + room + "/media";
}

void Engine::EnterRoom(const char* roomId, const char* userId, int, const char* userName)
{
    std::lock_guard<std::mutex> call(m_roomCallMu);
    bool initialised;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        initialised = m_initialised;
    }
    if (!initialised) {
        Report_([](IKoCloudRTCEngineCallback* cb) {
            cb->OnError(kErrNotInitialised, "engine not initialised");
            cb->OnEnterRoom(false, kErrNotInitialised);
        });
        return;
    }
    // The certificate of the first media connection is made from now on,
    // while the room is entered, not in that connection's offer; a program
    // that never enters a room never starts GStreamer for it.
    webrtc::PrepareDtlsCertificate();
    StopRoom();
    {
        std::lock_guard<std::mutex> lock(m_mu);
        LoadDevicesLocked();
    }
    Json::Value enter;
    enter["type"] = "enter";
    enter["room"] = roomId ? roomId : "";
    enter["userId"] = userId ? userId : "";
    enter["userName"] = userName ? userName : "";
    Log("EnterRoom " + enter["room"].asString());
    uint64_t entry;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_selfId = enter["userId"].asString();
        entry = ++m_entry;
    }
    const auto begin = std::chrono::steady_clock::now();
    // The connection is made on a thread of its own; an exit meanwhile does
    // not wait for it: a later entry's number makes this one's words void.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_roomThread = std::thread([this, enter, begin, entry, finished] {
        RoomEntry(enter, begin, entry);
        *finished = true;
    });
    m_roomThreadDone = finished;
}

bool Engine::CurrentEntry(uint64_t entry)
{
    std::lock_guard<std::mutex> lock(m_mu);
    return entry == m_entry;
}

void Engine::StartRecovery(const Json::Value& enter, uint64_t entry)
{
    std::lock_guard<std::mutex> lock(m_recoverMu);
    for (auto it = m_recoveries.begin(); it != m_recoveries.end();) {
        if (*it->second) {
            it->first.join();
            it = m_recoveries.erase(it);
        } else {
            ++it;
        }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_recoveries.emplace_back(std::thread([this, enter, entry, finished] {
                                  RecoverRoom(enter, entry);
                                  *finished = true;
                              }),
                              finished);
}

void Engine::RecoverRoom(const Json::Value& enter, uint64_t entry)
{
    // As long as the meeting's own reconnection goes on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kRecoverySeconds);
    while (std::chrono::steady_clock::now() < until) {
        std::unique_ptr<localcloud::WsConnection> lost;
        std::unique_ptr<RoomOutbox> outbox;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_recoverCv.wait_for(lock, std::chrono::seconds(1), [&] { return entry != m_entry; }))
                return; // left, or entered elsewhere
            lost = std::move(m_room);
            outbox = std::move(m_outbox);
        }
        if (outbox)
            outbox->Stop(std::chrono::milliseconds(0), [&lost] {
                if (lost)
                    lost->abort();
            });
        outbox.reset();
        lost.reset();
        // The cloud may have been started again elsewhere: looked up afresh.
        // A local cloud stopped on purpose is not started again from here;
        // one that died is.
        if (!localcloud::SettingsNameACloud() && localcloud::FindRunning() <= 0 && !localcloud::LocalCloudDied())
            continue;
        localcloud::ForgetKnownPort();
        Log("media connection: entering the room again");
        if (RoomEntry(enter, std::chrono::steady_clock::now(), entry, true))
            return;
    }
    Log("media connection not recovered");
}

bool Engine::RoomEntry(const Json::Value& enter, std::chrono::steady_clock::time_point begin, uint64_t entry,
                       bool recovery)
{
    std::string serviceKey;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        serviceKey = m_serviceKey;
    }
    {
        auto conn = std::make_unique<localcloud::WsConnection>(
            [this, begin, entry, recovery](const std::string& text) {
                const RoomMessage m = ReadRoomMessage(text);
                if (m.kind == RoomMessage::Kind::Entered) {
                    const int code = m.code;
                    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
                    {
                        std::lock_guard<std::mutex> lock(m_mu);
                        if (entry != m_entry)
                            return;
                        m_inRoom = code == 0;
                    }
                    if (code == 0)
                        StartRoad(m.seat, entry);
                    if (code == 0)
                        SendStream();
                    Report_([code, ms, recovery](IKoCloudRTCEngineCallback* cb) {
                        if (code != 0)
                            cb->OnError(code, "room entry refused");
                        if (recovery && code == 0)
                            cb->OnConnectionRecovery();
                        else if (!recovery)
                            cb->OnEnterRoom(code == 0, code == 0 ? ms : code);
                    });
                    return;
                }
                if (CurrentEntry(entry))
                    OnRoomMessage(m);
            },
            [this, entry, enter](bool requested) {
                bool was;
                {
                    std::lock_guard<std::mutex> lock(m_mu);
                    if (entry != m_entry)
                        return;
                    was = m_inRoom;
                    m_inRoom = false;
                    m_remotes.clear();
                }
                if (was && !requested) {
                    Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnConnectionLost(); });
                    StartRecovery(enter, entry);
                }
            });
        std::string error;
        std::string url = MediaUrl(&error);
        if (url.empty() || !conn->open(url, 5000, &error, 0, localcloud::BearerHeader(serviceKey))) {
            if (!CurrentEntry(entry))
                return false; // left meanwhile: nobody waits for this answer
            Log("media service not reached: " + error);
            if (recovery)
                return false; // tried again by the recovery
            const std::string text = "no media service reachable: " + error;
            Report_([text](IKoCloudRTCEngineCallback* cb) {
                cb->OnError(kErrNoMediaService, text.c_str());
                cb->OnEnterRoom(false, kErrNoMediaService);
            });
            return false;
        }
        // The socket is written by the outbox's thread alone: a cloud that
        // stops reading holds up that thread, never a caller.
        localcloud::WsConnection* socket = conn.get();
        auto outbox = std::make_unique<RoomOutbox>([socket](const std::string& text) { return socket->send(text); });
        std::unique_lock<std::mutex> lock(m_mu);
        if (entry != m_entry) {
            // Left before the connection was made: it goes, unused (its
            // reader may be waiting for the lock, so not under it).
            lock.unlock();
            outbox->Stop(std::chrono::milliseconds(0), [socket] { socket->abort(); });
            return false;
        }
        m_room = std::move(conn); // in place before the answer can arrive
        m_outbox = std::move(outbox);
        PostRoomLocked(enter);
        if (!m_frames) {
            m_frames = true;
            m_sendThread = std::thread([this] { SendLoop(); });
            m_soundThread = std::thread([this] { SoundLoop(); });
            m_presentThread = std::thread([this] { PresentLoop(); });
        }
        if (!m_stats) {
            m_stats = true;
            m_statsThread = std::thread([this] { StatsLoop(); });
        }
    }
    return true;
}

void Engine::ExitRoom(int)
{
    std::lock_guard<std::mutex> call(m_roomCallMu);
    Log("ExitRoom");
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        was = m_inRoom || m_room;
    }
    StopRoom();
    if (was)
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnExitRoom(0); });
}

void Engine::StopRoom()
{
    // An entry still connecting is left to end by itself (a cloud that does
    // not answer holds it up to its time-out); those that ended are joined.
    if (m_roomThread.joinable())
        m_enteringThreads.emplace_back(std::move(m_roomThread), std::move(m_roomThreadDone));
    for (auto it = m_enteringThreads.begin(); it != m_enteringThreads.end();) {
        if (*it->second) {
            it->first.join();
            it = m_enteringThreads.erase(it);
        } else {
            ++it;
        }
    }
    std::unique_ptr<localcloud::WsConnection> room;
    std::unique_ptr<RoomOutbox> outbox;
    std::shared_ptr<road::JanusRoad> road;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_entry; // what the old connection still says is void
        m_recoverCv.notify_all();
        if (m_outbox) {
            Json::Value exit;
            exit["type"] = "exit";
            PostRoomLocked(exit);
        }
        room = std::move(m_room);
        outbox = std::move(m_outbox);
        road = std::move(m_road);
        m_inRoom = false;
        m_remotes.clear();
        m_frames = false;
        m_frameCv.notify_all();
        m_sendCv.notify_all();
        m_stats = false;
        m_statsCv.notify_all();
        m_probeOutstanding = false;
        m_rtt = -1;
        m_upLoss = m_downLoss = 0;
        m_netLevel = KoNetQuality_Unknown;
        m_sentBytes = m_receivedBytes = 0;
    }
    if (m_sendThread.joinable())
        m_sendThread.join();
    if (m_soundThread.joinable())
        m_soundThread.join();
    if (m_presentThread.joinable())
        m_presentThread.join();
    if (m_statsThread.joinable())
        m_statsThread.join();
    // The exit goes out if the cloud takes it soon; a cloud that stopped
    // reading gets its socket dropped instead of holding up the caller.
    if (outbox)
        outbox->Stop(std::chrono::milliseconds(250), [&room] { room->abort(); });
    outbox.reset();
    room.reset(); // closes the socket and joins its reader
    if (road)
        road->Stop(); // its links' threads joined: no frame arrives after it
    road.reset();
    {
        std::lock_guard<std::mutex> lock(m_inboundMu);
        m_inbound.clear();
        m_roadClocks.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_showMu);
        m_showing.clear();
    }
    std::lock_guard<std::mutex> lock(m_soundMu);
    m_soundIn.clear();
}

void Engine::SendRoom(const Json::Value& message)
{
    std::lock_guard<std::mutex> lock(m_mu);
    PostRoomLocked(message);
}

void Engine::PostRoomLocked(const Json::Value& message)
{
    if (!m_outbox)
        return;
    // Messages that state a condition (what is published, subscribed, asked
    // for, how the link is) are only worth their latest copy.
    const std::string type = message.get("type", "").asString();
    std::string key;
    if (type == "stream" || type == "quality" || type == "probe")
        key = type;
    else if (type == "subscribe")
        key = type + " " + message.get("userId", "").asString();
    else if (type == "loss")
        key = type + " " + message.get("userId", "").asString() + " " + message.get("kind", "").asString();
    m_outbox->PostText(localcloud::ToJsonText(message), key);
}

void Engine::CountSent(int tag, size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mu);
    switch (tag) {
    case kTagAudio:
        m_sentAudioBytes += bytes;
        break;
    case kTagPicture:
        ++m_sentPictures;
        [[fallthrough]];
    case kTagVideo:
        m_sentVideoBytes += bytes;
        break;
    case kTagShare:
        m_sentShareBytes += bytes;
        break;
    }
}

void Engine::SendStream()
{
    Json::Value s;
    s["type"] = "stream";
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // A share's computer sound goes out on this end's sound stream.
        s["audio"] = m_localAudio || (m_shareAudio && m_sharing);
        s["video"] = CameraSendingLocked();
        s["level"] = m_localAudio && !m_devices.mics.empty() ? m_devices.micLevel : 0;
        s["sub"] = m_sharing;
        s["subWidth"] = m_sharing ? m_shareWidth : 0;
        s["subHeight"] = m_sharing ? m_shareHeight : 0;
        s["subFps"] = m_sharing ? kShareFps : 0;
        PostRoomLocked(s);
    }
}

void Engine::OnRoomMessage(const RoomMessage& m)
{
    const std::string& user = m.user;
    switch (m.kind) {
    case RoomMessage::Kind::None:
    case RoomMessage::Kind::Entered:
        break;
    case RoomMessage::Kind::UserEnter: {
        const std::string name = m.userName;
        Report_([user, name](IKoCloudRTCEngineCallback* cb) { cb->OnUserEnter(user.c_str(), name.c_str()); });
        break;
    }
    case RoomMessage::Kind::Stream: {
        const bool audio = m.audio, video = m.video, sub = m.sub;
        bool subChanged;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            Remote& r = m_remotes[user];
            r.audio = audio;
            r.video = video;
            r.level = m.level;
            subChanged = r.sub != sub;
            r.sub = sub;
            r.subWidth = m.subWidth;
            r.subHeight = m.subHeight;
            r.subFps = m.subFps;
        }
        Report_([user, audio, video, sub, subChanged](IKoCloudRTCEngineCallback* cb) {
            cb->OnUserStreamAvailable(user.c_str(), audio, video, sub);
            cb->OnUserAudioAvailable(user.c_str(), audio);
            cb->OnUserVideoAvailable(user.c_str(), video, 1);
            if (subChanged)
                cb->OnUserSubStreamAvailable(user.c_str(), sub);
        });
        break;
    }
    case RoomMessage::Kind::UserExit: {
        bool sharing = false;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            auto it = m_remotes.find(user);
            sharing = it != m_remotes.end() && it->second.sub;
            m_remotes.erase(user);
        }
        ForgetInbound(user);
        Report_([user, sharing](IKoCloudRTCEngineCallback* cb) {
            if (sharing)
                cb->OnUserSubStreamAvailable(user.c_str(), false);
            cb->OnUserExit(user.c_str(), 0);
            cb->OnUserStreamUnavailable(user.c_str());
        });
        break;
    }
    case RoomMessage::Kind::Probed: {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_probeOutstanding && m.hasSeq && m.seq == m_probeSeq) {
            m_probeOutstanding = false;
            m_rtt = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              m_probeSent)
                            .count());
            m_upLoss = m.upLoss;
            m_downLoss = m.downLoss;
        }
        break;
    }
    case RoomMessage::Kind::Quality: {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_inRoom && !user.empty()) {
            Remote& r = m_remotes[user];
            r.up = TagKoCloudRTCNetworkQuality(m.up);
            r.down = TagKoCloudRTCNetworkQuality(m.down);
        }
        break;
    }
    case RoomMessage::Kind::KeyFrame:
        // A new subscriber, or one that lost a picture, needs a fresh start.
        if (m.stream == "big")
            m_keyBig = true;
        else if (m.stream == "small")
            m_keySmall = true;
        else if (m.stream == "share")
            m_keyShare = true;
        break;
    case RoomMessage::Kind::Message: {
        const std::string message = m.text, sender = m.sender, receiver = m.receiver;
        const bool flag = m.flag;
        Report_([message, sender, receiver, flag](IKoCloudRTCEngineCallback* cb) {
            cb->OnReceivedMessage(message.c_str(), sender.c_str(), receiver.c_str(), flag);
        });
        break;
    }
    }
}

uint32_t Engine::PatternKey(const std::string& userId, int streamType)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : userId)
        h = (h ^ c) * 16777619u;
    return h ^ uint32_t(streamType * 0x9e3779b9u);
}

void Engine::DrawPattern(const std::string& userId, int streamType, uint32_t frame, int width, int height,
                         std::vector<char>& out)
{
    const uint32_t key = PatternKey(userId, streamType);
    const size_t ySize = size_t(width) * size_t(height);
    out.resize(ySize + ySize / 2);
    for (int y = 0; y < height; ++y) {
        char* row = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            row[x] = char((uint32_t(x + y) + frame * 4 + key) & 0xff);
    }
    std::memset(out.data() + ySize, char((key >> 8) & 0xff), ySize / 4);
    std::memset(out.data() + ySize + ySize / 4, char((key >> 16) & 0xff), ySize / 4);
    std::memcpy(out.data(), &frame, sizeof(frame));
}

KoCloudRTCVideoFrame Engine::PatternFrame(const std::string& userId, int streamType, uint32_t frame, int width,
                                          int height, std::vector<char>& buffer)
{
    DrawPattern(userId, streamType, frame, width, height, buffer);
    KoCloudRTCVideoFrame f{};
    f.videoFormat = KoPixel_I420;
    f.data = buffer.data();
    f.length = uint32_t(buffer.size());
    f.width = uint32_t(width);
    f.height = uint32_t(height);
    f.timestamp = uint64_t(frame);
    return f;
}

bool Engine::EnableEncodeDualStreamMode(int layers)
{
    // 0 (false) and 1 send the big stream alone; 2 and 3 the small one too.
    if (layers < 0 || layers > 3)
        return false;
    m_dualStream = layers >= 2;
    Log("EnableEncodeDualStreamMode " + std::to_string(layers));
    return true;
}
void Engine::SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& p)
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Resolution codes: 114 1080p, 108 360p, anything else 720p (112).
        m_width = p.resolution == 114 ? 1920 : p.resolution == 108 ? 640 : 1280;
        m_height = p.resolution == 114 ? 1080 : p.resolution == 108 ? 360 : 720;
        m_fps = p.fps > 0 ? p.fps : 25;
    }
    Log("SetVideoEncoderParam " + std::to_string(p.resolution) + " fps " + std::to_string(p.fps));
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

IKoCloudRTCDeviceCollection* Engine::Snapshot(std::vector<DeviceEntry> DeviceTable::*list,
                                              std::shared_ptr<DeviceCollection>& latest)
{
    std::lock_guard<std::mutex> lock(m_mu);
    LoadDevicesLocked();
    const std::vector<DeviceEntry>& now = m_devices.*list;
    auto same = [&](const std::vector<DeviceEntry>& old) {
        if (old.size() != now.size())
            return false;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i].id != now[i].id || old[i].name != now[i].name)
                return false;
        }
        return true;
    };
    if (!latest || !same(latest->entries())) {
        if (latest)
            m_retired.push_back(latest);
        latest = std::make_shared<DeviceCollection>(now);
    }
    return latest.get();
}

IKoCloudRTCDeviceCollection* Engine::GetCameraDevices() { return Snapshot(&DeviceTable::cameras, m_cameras); }
IKoCloudRTCDeviceCollection* Engine::GetMicDevices() { return Snapshot(&DeviceTable::mics, m_mics); }
IKoCloudRTCDeviceCollection* Engine::GetSpeakerDevices() { return Snapshot(&DeviceTable::speakers, m_speakers); }
void Engine::SetCurrentCameraDevice(const char* id)
{
    Log(std::string("camera ") + (id ? id : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_cameraId = id ? id : "";
}
void Engine::SetCurrentMicDevice(const char* id)
{
    Log(std::string("mic ") + (id ? id : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_micId = id ? id : "";
}
void Engine::SetCurrentSpeakerDevice(const char* id)
{
    Log(std::string("speaker ") + (id ? id : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_speakerId = id ? id : "";
}

const char* Engine::GetDefaultDeviceId(int kind)
{
    if (kind != 0 && kind != 1)
        return "";
    std::lock_guard<std::mutex> lock(m_mu);
    LoadDevicesLocked();
    m_defaultId[kind] = kind == 0 ? m_devices.defaultMic : m_devices.defaultSpeaker;
    return m_defaultId[kind].c_str();
}

void Engine::UseDefaultMic()
{
    Log("mic default");
    std::lock_guard<std::mutex> lock(m_mu);
    m_micId.clear();
}
void Engine::UseDefaultSpeaker()
{
    Log("speaker default");
    std::lock_guard<std::mutex> lock(m_mu);
    m_speakerId.clear();
}

void Engine::LoadDevicesLocked()
{
    if (m_devicesLoaded)
        return;
    m_devices = LoadDeviceTable();
    m_devicesLoaded = true;
    WatchSoundDevicesLocked();
}

void Engine::WatchSoundDevicesLocked()
{
    // A table file changes only when the host says so; the machine's own
    // devices come and go by themselves, and SDL tells.
    if (m_soundWatch || !UsesSystemDevices())
        return;
    m_soundWatch = std::make_unique<SoundDeviceWatch>([this] {
        // Several devices often come at once: one reading covers them.
        if (m_rescanPending.exchange(true))
            return;
        m_reports.Post([this] {
            m_rescanPending = false;
            SoundDeviceWatch::Forget();
            NotifyDeviceChange(0, 0);
        });
    });
}

void Engine::NotifyDeviceChange(uint64_t, int64_t)
{
    // The system says something changed: read the table again and report
    // each device that came or went.
    struct Change {
        std::string id;
        TagKoCloudRTCDeviceType type;
        TagKoCloudRTCDeviceState state;
    };
    std::vector<Change> changes;
    bool hdmiWas = false, hdmiNow = false;
    CaptureDevices* inputs = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        DeviceTable fresh = LoadDeviceTable();
        auto diff = [&](const std::vector<DeviceEntry>& before, const std::vector<DeviceEntry>& after,
                        TagKoCloudRTCDeviceType type) {
            auto has = [](const std::vector<DeviceEntry>& l, const std::string& id) {
                for (const DeviceEntry& e : l) {
                    if (e.id == id)
                        return true;
                }
                return false;
            };
            for (const DeviceEntry& e : before) {
                if (!has(after, e.id))
                    changes.push_back({e.id, type, KoDeviceState_Removed});
            }
            for (const DeviceEntry& e : after) {
                if (!has(before, e.id))
                    changes.push_back({e.id, type, KoDeviceState_Added});
            }
        };
        if (m_devicesLoaded) {
            diff(m_devices.mics, fresh.mics, KoDevice_Mic);
            diff(m_devices.speakers, fresh.speakers, KoDevice_Speaker);
            diff(m_devices.cameras, fresh.cameras, KoDevice_Camera);
        }
        hdmiWas = m_devicesLoaded && m_devices.hdmi && m_devices.hdmiSignal;
        hdmiNow = fresh.hdmi && fresh.hdmiSignal;
        inputs = m_captureDevices.get();
        m_devices = std::move(fresh);
        m_devicesLoaded = true;
        WatchSoundDevicesLocked();
    }
    if (inputs && hdmiWas != hdmiNow)
        inputs->hdmi.SignalChanged(hdmiNow);
    for (const Change& c : changes) {
        Report_([c](IKoCloudRTCEngineCallback* cb) { cb->OnDeviceChange(c.id.c_str(), c.type, c.state); });
    }
}

void Engine::StartMicDeviceTest()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_micTest)
        return;
    if (m_micTestThread.joinable()) {
        // A finished test's thread; it has left its loop.
        m_mu.unlock();
        m_micTestThread.join();
        m_mu.lock();
    }
    LoadDevicesLocked();
    m_micTest = true;
    m_micTestThread = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_mu);
        while (m_micTest) {
            const uint32_t level = m_devices.mics.empty() ? 0u : uint32_t(m_devices.micLevel);
            lock.unlock();
            Report_([level](IKoCloudRTCEngineCallback* cb) { cb->OnTestMicVolume(level); });
            lock.lock();
            m_micTestCv.wait_for(lock, std::chrono::milliseconds(200), [this] { return !m_micTest; });
        }
    });
}

void Engine::StopMicDeviceTest()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_micTest = false;
        m_micTestCv.notify_all();
    }
    if (m_micTestThread.joinable())
        m_micTestThread.join();
}

void Engine::StartSpeakerDeviceTest(const char* audioFile)
{
    StopSpeakerDeviceTest();
    std::vector<int16_t> sound;
    std::string error;
    if (!DecodeSoundFile(audioFile ? audioFile : "", kSpeakerTestRate, sound, &error)) {
        Log("speaker test: " + error);
        Report_([error](IKoCloudRTCEngineCallback* cb) { cb->OnWarning(kErrSpeakerTestFile, error.c_str()); });
        return;
    }
    std::lock_guard<std::mutex> lock(m_mu);
    LoadDevicesLocked();
    m_speakerTest = true;
    // The file is played over and over, 200 ms at a time; each span's level
    // is what went to the speaker (nothing without one).
    m_speakerTestThread = std::thread([this, sound = std::move(sound)] {
        const size_t span = kSpeakerTestRate / 5;
        size_t at = 0;
        std::vector<int16_t> played(span);
        std::unique_lock<std::mutex> lock(m_mu);
        while (m_speakerTest) {
            for (size_t i = 0; i < span; ++i, at = (at + 1) % sound.size())
                played[i] = sound[at];
            const uint32_t level = m_devices.speakers.empty() ? 0u : PlayedLevel(played.data(), span, m_playoutVolume);
            lock.unlock();
            Report_([level](IKoCloudRTCEngineCallback* cb) { cb->OnTestSpeakerVolume(level); });
            lock.lock();
            m_speakerTestCv.wait_for(lock, std::chrono::milliseconds(200), [this] { return !m_speakerTest; });
        }
    });
}

void Engine::StopSpeakerDeviceTest()
{
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        was = m_speakerTest;
        m_speakerTest = false;
        m_speakerTestCv.notify_all();
    }
    if (m_speakerTestThread.joinable())
        m_speakerTestThread.join();
    if (was)
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnSpeakerDeviceTestEnded(); });
}

void Engine::StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* callback)
{
    Log("camera test");
    // Without a callback of its own the test draws for the local renderer,
    // as the client's helper asks for it.
    SetCameraRunning(false, true, callback);
}
void Engine::StopCameraDeviceTest() { SetCameraRunning(false, false, nullptr); }

bool Engine::SetCameraRunning(bool preview, bool on, IKoCloudRTCVideoRenderCallback* testCallback)
{
    std::thread ended;
    bool answer = true;
    bool tellRoom = false;
    {
        std::lock_guard<std::mutex> render(m_renderMu); // a detached test callback is never called again
        std::lock_guard<std::mutex> lock(m_mu);
        LoadDevicesLocked();
        if (on && m_devices.cameras.empty())
            return false;
        bool& flag = preview ? m_previewOn : m_cameraTestOn;
        const bool was = flag;
        flag = on;
        if (!preview)
            m_cameraTestRenderer = on ? testCallback : nullptr;
        if ((m_previewOn || m_cameraTestOn) && !m_previewThread.joinable()) {
            m_previewThread = std::thread([this, generation = m_previewGeneration] { PreviewLoop(generation); });
        } else if (!m_previewOn && !m_cameraTestOn && m_previewThread.joinable()) {
            ++m_previewGeneration;
            m_previewCv.notify_all();
            ended = std::move(m_previewThread);
        }
        if (!on)
            answer = was; // stopping answers whether it ran
        tellRoom = preview && was != on && m_inRoom;
    }
    if (ended.joinable())
        ended.join();
    // The members learn that the camera's picture comes or goes.
    if (tellRoom)
        SendStream();
    return answer;
}

// The camera's picture: the local user's pattern at the encoder's size and
// rate, for the local renderer while previewing and for the device test.
void Engine::PreviewLoop(uint64_t generation)
{
    uint32_t frame = 0;
    std::vector<char> buffer;
    for (;;) {
        int fps, width, height;
        std::string self;
        bool clip;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            fps = m_fps > 0 ? m_fps : 25;
            if (m_previewCv.wait_for(lock, std::chrono::milliseconds(1000 / fps), [this, generation] {
                    return generation != m_previewGeneration || (!m_previewOn && !m_cameraTestOn);
                }))
                return;
            width = m_width;
            height = m_height;
            self = m_selfId;
            // Only a table names the clip (reading it watches no system devices).
            if (!UsesSystemDevices())
                LoadDevicesLocked();
            const DeviceEntry* cam = ChooseDevice(m_devices.cameras, m_cameraId, "");
            clip = cam && cam->clip;
        }
        ++frame;
        std::lock_guard<std::mutex> render(m_renderMu);
        IKoCloudRTCVideoRenderCallback *preview, *test;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            preview = m_previewOn ? m_localRenderer : nullptr;
            test = m_cameraTestOn ? (m_cameraTestRenderer ? m_cameraTestRenderer : m_localRenderer) : nullptr;
        }
        // An open camera nobody watches here (its pictures only sent) draws nothing.
        if (!preview && !test)
            continue;
        KoCloudRTCVideoFrame f = clip ? CameraClipFrame(frame, width, height, buffer)
                                      : PatternFrame(self, KoStream_Main, frame, width, height, buffer);
        if (preview)
            preview->OnRenderVideoFrame(self.c_str(), KoStream_Main, &f);
        if (test && test != preview)
            test->OnRenderVideoFrame(self.c_str(), KoStream_Main, &f);
    }
}

// The 3A switches; the sound loop hands them to Voxtri before its next frame.
bool Engine::EnableAudioAGC(bool on)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_agc = on;
    return true;
}
bool Engine::EnableAudioAEC(bool on)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_aec = on;
    return true;
}
bool Engine::EnableAudioNS(bool on)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_ns = on;
    return true;
}
bool Engine::EnableAudioAiNs(bool on)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_aiNs = on;
    return true;
}
void Engine::SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level)
{
    Log("AudioEnhancementLevel " + std::to_string(int(level)));
    std::lock_guard<std::mutex> lock(m_mu);
    m_enhancement = std::clamp(int(level), int(KoAudioEnhance_Off), int(KoAudioEnhance_Max));
}
void Engine::EnableSysAudioEnhance(bool) {}
int Engine::SetAudioOption(TagKoCloudAudioOption, const char*, int) { return 0; }
int Engine::SetVideoOption(TagKoCloudVideoOption option, const char*, int)
{
    return option == KoVideoOption_ClarityFirst ? 0 : -1;
}
void Engine::SetAudioPlayoutVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_playoutVolume = std::clamp(volume, 0, 100);
}

void Engine::StartLocalAudio()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_localAudio = true;
    }
    SendStream();
}

void Engine::StopLocalAudio()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_localAudio = false;
    }
    SendStream();
}
bool Engine::StartLocalPreview(KoWindowHandle) { return SetCameraRunning(true, true, nullptr); }
bool Engine::StopLocalPreview() { return SetCameraRunning(true, false, nullptr); }
void Engine::SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat, IKoCloudRTCVideoRenderCallback* callback)
{
    std::lock_guard<std::mutex> render(m_renderMu); // waits for a frame being drawn
    std::lock_guard<std::mutex> lock(m_mu);
    m_localRenderer = callback;
}
void Engine::SetLocalVideoMirror(bool) {}
bool Engine::StartPublishVideoStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_inRoom)
            return false;
        m_publishing = true;
    }
    SendStream();
    return true;
}

bool Engine::StopPublishVideoStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_inRoom)
            return false;
        m_publishing = false;
    }
    SendStream();
    return true;
}

bool Engine::ChangeRemote(const std::string& userId, bool inRoomOnly, const std::function<bool(Remote&)>& change)
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_remotes.find(userId);
        if ((inRoomOnly && !m_inRoom) || it == m_remotes.end() || !change(it->second))
            return false;
    }
    SyncSubscription(userId);
    return true;
}

bool Engine::StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle)
{
    return ChangeRemote(userId ? userId : "", true, [type](Remote& r) {
        // The type is a mask: camera and microphone together are 3.
        if (type & KoSubscribe_Video)
            r.subscribed = true;
        return true;
    });
}

void Engine::StopRemoteView(const char* userId)
{
    ChangeRemote(userId ? userId : "", false, [](Remote& r) {
        r.subscribed = false;
        return true;
    });
}

void Engine::SyncSubscription(const std::string& userId)
{
    Json::Value s;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_remotes.find(userId);
        if (!m_inRoom || it == m_remotes.end())
            return;
        Remote& r = it->second;
        const std::string video = !r.videoWanted() ? "none" : r.quality == KoRemoteQuality_High ? "big" : "small";
        const bool audio = !r.audioMuted && !m_allAudioMuted;
        const bool share = r.subViewed;
        if (video == r.sentVideo && audio == r.sentAudio && share == r.sentShare)
            return;
        r.sentVideo = video;
        r.sentAudio = audio;
        r.sentShare = share;
        s["type"] = "subscribe";
        s["userId"] = userId;
        s["video"] = video;
        s["audio"] = audio;
        s["share"] = share;
        PostRoomLocked(s);
    }
}

void Engine::SetRemoteVideoRenderCallback(const char* userId, TagKoCloudRTCStreamType streamType, TagKoCloudRTCPixelFormat,
                                          IKoCloudRTCVideoRenderCallback* callback)
{
    // Waits for a frame being drawn, so a detached callback is never called again.
    std::lock_guard<std::mutex> render(m_renderMu);
    std::lock_guard<std::mutex> lock(m_mu);
    const std::pair<std::string, int> key{userId ? userId : "", int(streamType)};
    if (callback)
        m_renderers[key] = callback;
    else
        m_renderers.erase(key);
}
bool Engine::SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality)
{
    if (quality < KoRemoteQuality_High || quality > KoRemoteQuality_Low)
        return false;
    return ChangeRemote(userId ? userId : "", true, [quality](Remote& r) {
        r.quality = quality;
        return true;
    });
}

void Engine::MuteRemoteAudio(const char* userId, bool mute)
{
    ChangeRemote(userId ? userId : "", false, [mute](Remote& r) {
        r.audioMuted = mute;
        return true;
    });
}

void Engine::MuteRemoteVideoStream(const char* userId, bool mute)
{
    ChangeRemote(userId ? userId : "", false, [mute](Remote& r) {
        r.videoMuted = mute;
        return true;
    });
}

void Engine::MuteAllRemoteAudio(bool mute)
{
    std::vector<std::string> users;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_allAudioMuted = mute;
        for (const auto& [user, r] : m_remotes)
            users.push_back(user);
    }
    for (const std::string& user : users)
        SyncSubscription(user);
}

int Engine::SetAudioFrameCallback(unsigned format, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback)
{
    // Captured audio is 16-bit mono at 16 kHz only.
    if (callback && (format != 1 || sampleRate != 16000))
        return -1;
    std::lock_guard<std::mutex> render(m_renderMu);
    std::lock_guard<std::mutex> lock(m_mu);
    m_audioCallback = callback;
    return 0;
}

void Engine::SendMessage(const char* message, const char* receiver, bool flag)
{
    Json::Value m;
    m["type"] = "message";
    m["message"] = message ? message : "";
    m["receiver"] = receiver ? receiver : "";
    m["flag"] = flag;
    bool inRoom;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        inRoom = m_inRoom;
    }
    if (inRoom)
        SendRoom(m);
    const int code = inRoom ? 0 : kErrNoMediaService;
    Report_([code](IKoCloudRTCEngineCallback* cb) { cb->OnSendMessageResult(code); });
}

void Engine::EnableShareAudio(bool on)
{
    // Taken up by the sound loop while a share runs; a sound that cannot be
    // captured is reported there (kErrShareAudio), once per wish.
    bool sharing;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_shareAudio = on;
        sharing = m_sharing;
    }
    Log(std::string("EnableShareAudio ") + (on ? "on" : "off"));
    if (sharing)
        SendStream();
}
void Engine::SetCaptureCursor(bool on)
{
    m_captureCursor = on;
}
// The preference orders the camera's steps down on a short uplink: smooth
// keeps the frame rate and gives up size first, clarity the other way round.
void Engine::SetNetworkQosParam(const KoCloudRTCNetworkQosParam& param)
{
    if (param.preference != int32_t(webrtc::QosPreference::Smooth) && param.preference != int32_t(webrtc::QosPreference::Clarity)) {
        Log("SetNetworkQosParam: preference " + std::to_string(param.preference) + " ignored");
        return;
    }
    m_qosPreference = param.preference;
    std::shared_ptr<road::JanusRoad> road;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        road = m_road;
    }
    if (road)
        road->SetQosPreference(webrtc::QosPreference(param.preference));
    Log(std::string("SetNetworkQosParam: ") + (param.preference == 1 ? "smooth" : "clarity") + " first");
}

TagKoCloudRTCNetworkQuality Engine::GetNetLevelStatus()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_netLevel;
}

int Engine::VideoKbps(int width, int height, int fps)
{
    // The encoder's budget: a twentieth of a bit per pixel and frame.
    return int((int64_t(width) * height * fps) / 20000);
}

TagKoCloudRTCNetworkQuality Engine::LinkQuality(double lossPercent, int rttMs)
{
    if (lossPercent < 2 && rttMs < 100)
        return KoNetQuality_Excellent;
    if (lossPercent < 5 && rttMs < 200)
        return KoNetQuality_Good;
    if (lossPercent < 10 && rttMs < 400)
        return KoNetQuality_Poor;
    if (lossPercent < 20 && rttMs < 800)
        return KoNetQuality_Bad;
    return KoNetQuality_VeryBad;
}

void Engine::SendProbe()
{
    Json::Value probe;
    probe["type"] = "probe";
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_outbox || m_probeOutstanding)
        return;
    probe["seq"] = ++m_probeSeq;
    m_probeOutstanding = true;
    m_probeSent = std::chrono::steady_clock::now();
    PostRoomLocked(probe);
}

void Engine::StatsLoop()
{
    auto since = std::chrono::steady_clock::now();
    SendProbe();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_statsCv.wait_for(lock, std::chrono::milliseconds(m_statsIntervalMs), [this] { return !m_stats; }))
                return;
        }
        const auto now = std::chrono::steady_clock::now();
        // A period without figures (before the first probe's answer) adds
        // to the next one: its counts are not thrown away, nor divided by
        // one period's time.
        if (ReportStatistics(since))
            since = now;
        SendProbe();
    }
}

bool Engine::ReportStatistics(std::chrono::steady_clock::time_point since)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const double seconds = std::max(0.001, duration<double>(now - since).count());
    auto local = std::make_shared<std::vector<KoCloudRTCLocalStatistics>>();
    auto remote = std::make_shared<std::vector<KoCloudRTCRemoteStatistics>>();
    int rtt;
    double upLoss, downLoss;
    uint64_t upKbps = 0, downKbps = 0;
    TagKoCloudRTCNetworkQuality up, down;
    std::string self;
    struct Weak {
        std::string user;
        int direction;
        TagKoCloudRTCNetworkQuality quality;
    };
    std::vector<Weak> others; // members whose own link is poor or worse
    uint64_t sentBytes, receivedBytes;
    const CpuTimes cpu = ReadCpuTimes();
    uint32_t appCpu, systemCpu;
    std::map<std::string, int> soundDelay = SoundDelays();
    // Through the SFU the figures are the links' own, from RTCP and the
    // receive side: read outside the engine's lock.
    std::shared_ptr<road::JanusRoad> road;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        road = m_road;
    }
    webrtc::LinkStats pub, sub;
    std::map<std::string, std::vector<webrtc::ReceiveStreamStats>> members;
    if (road) {
        pub = road->PublishStats();
        sub = road->SubscribeStats();
        members = road->MemberStats();
    }
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_inRoom)
            return true;
        const int waited = m_probeOutstanding ? int(duration_cast<milliseconds>(now - m_probeSent).count()) : 0;
        const bool lost = m_probeOutstanding && waited > 10 * m_statsIntervalMs;
        if (m_rtt < 0 && !lost)
            return false; // no figures before the first answer
        rtt = lost ? waited : std::max(m_rtt, waited);
        upLoss = m_upLoss;
        downLoss = m_downLoss;
        if (road) {
            // The media path's round trip where RTCP measured one (the
            // probe crosses the cloud's socket, not the media's road).
            const double mediaRtt = std::max(pub.rttMs, sub.rttMs);
            if (mediaRtt > 0 && !lost)
                rtt = int(mediaRtt + 0.5);
            upLoss = std::max(upLoss, pub.remoteLossPct);
            downLoss = std::max(downLoss, sub.lossAfterRepairPct);
        }
        up = lost ? KoNetQuality_Down : LinkQuality(upLoss, rtt);
        down = lost ? KoNetQuality_Down : LinkQuality(downLoss, rtt);
        m_netLevel = std::max(up, down);
        self = m_selfId;

        // What was really sent and received, in kbps over the period.
        const auto kbps = [seconds](uint64_t bytes) { return int32_t(double(bytes) * 8.0 / 1000.0 / seconds + 0.5); };
        KoCloudRTCLocalStatistics mine{};
        mine.streamType = KoStream_Main;
        mine.upLoss = int(upLoss);
        if (CameraSendingLocked()) {
            // The size as encoded: through the SFU the link's step may be below the camera's.
            const uint64_t sent = m_sentSize.load();
            mine.width = sent ? int32_t((sent >> 32) & 0xffff) : m_width;
            mine.height = sent ? int32_t((sent >> 16) & 0xffff) : m_height;
            mine.frameRate = int(m_sentPictures / seconds + 0.5);
            mine.videoBitrate = kbps(m_sentVideoBytes);
        }
        if (m_localAudio) {
            mine.audioSampleRate = 48000;
            mine.audioBitrate = kbps(m_sentAudioBytes);
            mine.audioLevel = m_devices.mics.empty() ? 0u : uint32_t(std::clamp(m_devices.micLevel, 0, 100));
        }
        uint64_t sentNow = m_sentVideoBytes + m_sentAudioBytes + m_sentShareBytes, receivedNow = 0;
        m_sentVideoBytes = m_sentAudioBytes = 0;
        m_sentPictures = 0;
        upKbps = uint64_t(mine.videoBitrate + mine.audioBitrate);
        local->push_back(mine);
        if (m_sharing) {
            // The share: its size and the frames actually grabbed.
            KoCloudRTCLocalStatistics share{};
            share.streamType = KoStream_Sub;
            share.upLoss = int(upLoss);
            share.width = m_shareWidth;
            share.height = m_shareHeight;
            share.frameRate = int(m_shareFrames / seconds + 0.5);
            share.videoBitrate = kbps(m_sentShareBytes);
            upKbps += uint64_t(share.videoBitrate);
            local->push_back(share);
        }
        m_shareFrames = 0;
        m_sentShareBytes = 0;

        for (auto& [user, r] : m_remotes) {
            if (r.up >= KoNetQuality_Poor)
                others.push_back({user, 0, r.up});
            if (r.down >= KoNetQuality_Poor)
                others.push_back({user, 1, r.down});
            if (!r.audio && !r.video && !r.sub)
                continue;
            KoCloudRTCRemoteStatistics e{};
            std::snprintf(e.userId, sizeof(e.userId), "%s", user.c_str());
            e.streamType = KoStream_Main;
            // Packets that never came, of all that were sent; the link's scripted loss when it is worse.
            const double lossPercent = r.packets + r.lost > 0 ? 100.0 * double(r.lost) / double(r.packets + r.lost) : 0;
            e.finalLoss = int(std::max(downLoss, lossPercent) + 0.5);
            e.jitterBufferDelay = rtt / 2;
            double linkWaitMs = 0; // what the link's own buffer holds the member's sound back
            if (road) {
                // The member's streams after repair, over the last reading.
                uint64_t got = 0, gone = 0;
                for (const webrtc::ReceiveStreamStats& st : members[user]) {
                    got += st.recentReceived;
                    gone += st.recentLost;
                    if (st.kind == webrtc::StreamKind::Audio)
                        linkWaitMs = st.jitterBufferDelayMs;
                }
                const double memberLoss = got + gone > 0 ? 100.0 * double(gone) / double(got + gone) : 0;
                e.finalLoss = int(std::max(m_downLoss, std::max(memberLoss, lossPercent)) + 0.5);
            }
            if (r.audio) {
                e.audioSampleRate = 48000;
                e.audioBitrate = kbps(r.audioBytes);
                e.audioLevel = uint32_t(r.level);
                if (soundDelay.count(user))
                    e.jitterBufferDelay = soundDelay[user] + int(linkWaitMs + 0.5);
            }
            if (r.video && r.videoWanted()) {
                e.videoBitrate = kbps(r.videoBytes); // what arrived, shown or not
                if (r.drawn > 0) {
                    e.width = r.shownWidth;
                    e.height = r.shownHeight;
                    e.frameRate = int(r.drawn / seconds + 0.5);
                }
            }
            receivedNow += r.videoBytes + r.audioBytes + r.shareBytes;
            r.videoBytes = r.audioBytes = r.packets = r.lost = 0;
            r.drawn = 0;
            downKbps += uint64_t(e.videoBitrate + e.audioBitrate);
            if (r.audio || r.video)
                remote->push_back(e);
            if (r.sub && r.subViewed && r.subDrawn > 0) {
                KoCloudRTCRemoteStatistics share{};
                std::snprintf(share.userId, sizeof(share.userId), "%s", user.c_str());
                share.streamType = KoStream_Sub;
                share.finalLoss = int(downLoss);
                share.jitterBufferDelay = rtt / 2;
                share.width = r.subWidth;
                share.height = r.subHeight;
                share.frameRate = int(r.subDrawn / seconds + 0.5);
                share.videoBitrate = kbps(r.shareBytes);
                downKbps += uint64_t(share.videoBitrate);
                remote->push_back(share);
            }
            r.subDrawn = 0;
            r.shareBytes = 0;
        }
        // Bytes sent and received since the room was entered.
        m_sentBytes += sentNow;
        m_receivedBytes += receivedNow;
        sentBytes = m_sentBytes;
        receivedBytes = m_receivedBytes;
        CpuShares(m_cpu, cpu, appCpu, systemCpu);
        m_cpu = cpu;
    }
    if (road)
        Log("media link: rtt " + std::to_string(rtt) + " ms, sent " + std::to_string(int(pub.sendKbps)) +
            " kbps (target " + std::to_string(pub.targetBps / 1000) + "), far loss " + std::to_string(pub.remoteLossPct) +
            " %; received " + std::to_string(int(sub.receiveKbps)) + " kbps, loss " +
            std::to_string(sub.lossBeforeRepairPct) + " % before repair, " + std::to_string(sub.lossAfterRepairPct) +
            " % after, jitter " + std::to_string(sub.jitterMs) + " ms, buffer " + std::to_string(sub.jitterBufferDelayMs) +
            " ms, frames " + std::to_string(sub.framesReceived) + " received " + std::to_string(sub.framesDropped) +
            " dropped");
    // The members learn how this end's link is, for their weak-link reports.
    Json::Value quality;
    quality["type"] = "quality";
    quality["up"] = int(up);
    quality["down"] = int(down);
    SendRoom(quality);
    Report_([=](IKoCloudRTCEngineCallback* cb) {
        KoCloudRTCStatistics head{};
        head.localStatisticsArray = local->data();
        head.localStatisticsArraySize = uint32_t(local->size());
        head.remoteStatisticsArray = remote->empty() ? nullptr : remote->data();
        head.remoteStatisticsArraySize = uint32_t(remote->size());
        head.rtt = uint32_t(rtt);
        head.upLoss = uint32_t(upLoss);
        head.downLoss = uint32_t(downLoss);
        head.appCpu = appCpu;
        head.systemCpu = systemCpu;
        head.sentBytes = sentBytes;
        head.receivedBytes = receivedBytes;
        cb->OnRTCStatistics(head);
        cb->OnRTCNetStats(1, rtt, upKbps, downKbps, upLoss, downLoss); // loopback: a wired link
        // A weak link is reported for each direction while it is poor or worse.
        if (up >= KoNetQuality_Poor)
            cb->OnUserWeakNetwork(self.c_str(), KoStream_Main, 0, up);
        if (down >= KoNetQuality_Poor)
            cb->OnUserWeakNetwork(self.c_str(), KoStream_Main, 1, down);
        for (const Weak& w : others)
            cb->OnUserWeakNetwork(w.user.c_str(), KoStream_Main, w.direction, w.quality);
    });
    return true;
}

Engine::CpuTimes Engine::ReadCpuTimes()
{
    CpuTimes t;
    // This process: user and system time, fields 14 and 15 of its stat line
    // (counted after the command name, which may hold blanks).
    if (FILE* f = std::fopen("/proc/self/stat", "r")) {
        char line[1024] = {};
        const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
        std::fclose(f);
        line[n] = 0;
        if (const char* end = std::strrchr(line, ')')) {
            unsigned long long utime = 0, stime = 0;
            if (std::sscanf(end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
                t.process = utime + stime;
        }
    }
    // The machine: the first line of /proc/stat, idle and iowait are not busy.
    if (FILE* f = std::fopen("/proc/stat", "r")) {
        unsigned long long v[8] = {};
        if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7]) == 8) {
            for (unsigned long long x : v)
                t.total += x;
            t.busy = t.total - v[3] - v[4];
        }
        std::fclose(f);
    }
    return t;
}

void Engine::CpuShares(const CpuTimes& before, const CpuTimes& after, uint32_t& app, uint32_t& system)
{
    app = system = 0;
    if (after.total <= before.total || before.total == 0)
        return;
    const double total = double(after.total - before.total); // all processors' ticks
    system = uint32_t(std::clamp(100.0 * double(after.busy - before.busy) / total + 0.5, 0.0, 100.0));
    app = uint32_t(std::clamp(100.0 * double(after.process - before.process) / total + 0.5, 0.0, 100.0));
}

uint32_t Engine::TestNetworkReachable(const char* host, bool, int value)
{
    const std::string target = host ? host : "";
    const int timeoutMs = value > 0 ? value : 10000;
    uint32_t id;
    ReachProbe* reach;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        id = ++m_nextProbe;
        if (!m_reach)
            m_reach = std::make_unique<ReachProbe>([this](uint32_t probe, const std::string& address, bool reached, int cost) {
                Report_([probe, address, reached, cost](IKoCloudRTCEngineCallback* cb) {
                    cb->OnDetectNetworkReachable(probe, address.c_str(), reached, cost);
                });
            });
        reach = m_reach.get();
        // Started under the lock: a shutdown takes the probe away only after it.
        reach->Start(id, target, timeoutMs);
    }
    return id;
}

} // namespace kortc

