#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "callsound.h"
#include "cloudinputs.h"
#include "camerasend.h"
#include "devicetable.h"
#include "devicetests.h"
#include "localrecording.h"
#include "linkstatistics.h"
#include "localdevices.h"
#include "localshare.h"
#include "logsink.h"
#include "inboundmembers.h"
#include "previewstream.h"
#include "reachprobe.h"
#include "receivedtally.h"
#include "renderhub.h"
#include "roadmedia.h"
#include "roommessage.h"
#include "roomsession.h"
#include "screenshare.h"
#include "senttally.h"
#include "shareoutlet.h"
#include "sources.h"
#include "statsreporter.h"
#include "streamworker.h"
#include "systemsound.h"

namespace localcloud {
class WsConnection;
}

namespace kortc::road {
class JanusRoad;
}
namespace kortc::webrtc {
struct ReceivedFrame;
}

namespace kortc {

class RecordFile;
class SoundReceiveStream;
class VideoReceiveStream;
class VideoSendStream;
class RoomOutbox;
struct SoundWish;
struct SoundFrames;
enum class MediaKind : uint8_t;

// Runs the engine's reports one after another on its own thread. Stop()
// drops what is still queued and waits for the running one, so no report
// arrives after it returns.
class ReportThread {
public:
    ReportThread();
    ~ReportThread();
    void Post(std::function<void()> task);
    void Stop();

private:
    StreamWorker<std::function<void()>> m_worker;
};

// What an engine's owner chooses once, as it makes the engine: the shipped
// library takes the defaults; tests and tools name their own.
struct EngineSettings {
    static constexpr int kStatsIntervalMs = 2000;
    // The statistics period in ms, at least 10.
    int statsIntervalMs = kStatsIntervalMs;
    // A device table file (devicetable.h) in place of the machine's devices.
    std::string deviceTable;
    // Where set, asked for the table file at each reading of the devices in
    // place of `deviceTable` (a host that names its table after the start).
    std::function<std::string()> deviceTableSource;
};

// The engine behind the interface: its calls routed to the parts that do
// the work, each with its own lock and threads: the room (RoomSession,
// which runs the loops of the call's sound, the camera's sending, the
// present and the figures on its threads), the room's media on the road
// (RoadMedia), the inbound members, the share, the recording and the
// device tests. The façade has no lock of its own. Lock order, where two
// are held: the room's call lock (around an entry or an exit) before every
// other; the share outlet's before the room's; the room's before the road
// media's (its outbox); the host's inputs' (CloudInputs) and every other
// part's lock is a leaf. No lock of the engine is held while user code
// runs, but the captured-sound callback's own (in CallSound).
class Engine final : public IKoCloudRTCEngine {
public:
    static constexpr int kStatsIntervalMs = EngineSettings::kStatsIntervalMs;
    explicit Engine(EngineSettings settings = {});
    // The machine's devices, figures every `statsIntervalMs`.
    explicit Engine(int statsIntervalMs);
    ~Engine() override;

    int Init(const char* appId, const char* productId, int mode, const char* logFolder) override;
    void SetServerEnv(const char* netType, const char* areaCode, const char* areaServer, const char* reserved1,
                      const char* roomServer, const char* reserved2, const char* reserved3, const char* reserved4,
                      const char* loadBalance) override;
    void SetCallback(IKoCloudRTCEngineCallback* callback) override;
    void Uninit() override;
    void EnterRoom(const char* roomId, const char* userId, int role, const char* userName) override;
    void ExitRoom(int reason) override;

    bool EnableEncodeDualStreamMode(int layers) override;
    void SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& param) override;
    void SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char* text) override;
    void UpdateUserName(const char* name) override;
    void WriteLog(const char* text) override;

    IKoCloudRTCDeviceCollection* GetCameraDevices() override;
    IKoCloudRTCDeviceCollection* GetMicDevices() override;
    IKoCloudRTCDeviceCollection* GetSpeakerDevices() override;
    void SetCurrentCameraDevice(const char* deviceId) override;
    void SetCurrentMicDevice(const char* deviceId) override;
    void SetCurrentSpeakerDevice(const char* deviceId) override;
    const char* GetDefaultDeviceId(int kind) override;
    void UseDefaultMic() override;
    void UseDefaultSpeaker() override;
    void NotifyDeviceChange(uint64_t wParam, int64_t lParam) override;
    void StartMicDeviceTest() override;
    void StopMicDeviceTest() override;
    void StartSpeakerDeviceTest(const char* audioFile) override;
    void StopSpeakerDeviceTest() override;
    void StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* callback) override;
    void StopCameraDeviceTest() override;

    bool EnableAudioAGC(bool on) override;
    bool EnableAudioAEC(bool on) override;
    bool EnableAudioNS(bool on) override;
    bool EnableAudioAiNs(bool on) override;
    void SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level) override;
    void EnableSysAudioEnhance(bool on) override;
    int SetAudioOption(TagKoCloudAudioOption option, const char* text, int value) override;
    int SetVideoOption(TagKoCloudVideoOption option, const char* text, int value) override;
    void SetAudioPlayoutVolume(int volume) override;

    void StartLocalAudio() override;
    void StopLocalAudio() override;
    bool StartLocalPreview(KoWindowHandle window) override;
    bool StopLocalPreview() override;
    void SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat format, IKoCloudRTCVideoRenderCallback* callback) override;
    void SetLocalVideoMirror(bool mirror) override;
    bool StartPublishVideoStream() override;
    bool StopPublishVideoStream() override;

    bool StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle window) override;
    void StopRemoteView(const char* userId) override;
    void SetRemoteVideoRenderCallback(const char* userId, TagKoCloudRTCStreamType streamType,
                                      TagKoCloudRTCPixelFormat format, IKoCloudRTCVideoRenderCallback* callback) override;
    bool SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality) override;
    void MuteRemoteAudio(const char* userId, bool mute) override;
    void MuteRemoteVideoStream(const char* userId, bool mute) override;
    void MuteAllRemoteAudio(bool mute) override;
    bool StartRemoteSubStreamView(const char* userId, KoWindowHandle window) override;
    bool StopRemoteSubStreamView(const char* userId) override;

    int SetAudioFrameCallback(unsigned format, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback) override;
    void SendMessage(const char* message, const char* receiver, bool flag) override;
    void StartRecord(int kind, const wchar_t* path) override;
    void PauseRecord() override;
    void ResumeRecord() override;
    void StopRecord() override;

    IKoCloudRTCDisplaySourceCollection* GetDisplaySources() override;
    IKoCloudRTCWindowSourceCollection* GetWindowSources() override;
    IKoCloudRTCThumbnailRenderer* GetThumbnailRenderer() override;
    bool StartDisplayShare(int displayIndex) override;
    bool StopDisplayShare() override;
    bool StartWindowShare(KoWindowHandle window) override;
    bool StopWindowShare() override;
    void EnableShareAudio(bool on) override;
    void SetCaptureCursor(bool on) override;
    void SetNetworkQosParam(const KoCloudRTCNetworkQosParam& param) override;
    void ReduceScreenCastResoluion() override;
    void AddExcludeShareWindow(KoWindowHandle window) override;
    void RemoveExcludeShareWindow(KoWindowHandle window) override;
    bool QueryInterface(KoCloudRTCInterfaceID id, void** out) override;

    TagKoCloudRTCNetworkQuality GetNetLevelStatus() override;
    uint32_t TestNetworkReachable(const char* host, bool flag, int value) override;

    // Stops every thread of the engine; no report follows.
    void Shutdown();

    void Log(const std::string& line);

    // Every grabbed frame of the local share passes here (I420 at the
    // share's size): a media encoder takes the frames over through this sink.
    using ShareFrameSink = std::function<void(const KoCloudRTCVideoFrame&)>;
    void SetShareFrameSink(ShareFrameSink sink);
    // The rate of a share's frames.
    static constexpr int kShareFps = 15;
    // The local recording's picture rate and sound.
    static constexpr int kRecordFps = 15;
    static constexpr int kRecordSampleRate = 16000;

    // The bit rate the engine reports for a video stream, in kbps.
    static int VideoKbps(int width, int height, int fps);
    // A link's quality from its loss in percent and its round trip in ms.
    static TagKoCloudRTCNetworkQuality LinkQuality(double lossPercent, int rttMs);
    static constexpr int kAudioKbps = 32;
    // The nice value the threads that carry sound ask for where they may.
    static constexpr int kSoundNice = -11;
    // Errors of this end's devices and encoders carry the codes the meeting
    // room answers (a tip, a box, the device turned off); a speaker and a
    // member's stream that cannot be decoded have no such code and keep
    // the engine's own. The meeting goes on after each.
    static constexpr int kErrCamera = 3000;          // cannot be opened, or stopped giving pictures
    static constexpr int kErrMicrophone = 3004;      // none, or cannot be opened
    static constexpr int kErrShareAudio = 3018;      // the computer's sound cannot be captured for a share
    static constexpr int kErrMicrophoneLost = 3019;  // the one in use went away
    static constexpr int kErrCallEncoder = 3020;     // this end's sound cannot be encoded
    static constexpr int kErrCameraEncoder = 3021;   // this end's pictures cannot be encoded
    static constexpr int kErrShareEncoder = 3022;    // the shared pictures cannot be encoded
    static constexpr int kErrSpeaker = -1008;        // cannot be opened or written, or went away
    static constexpr int kErrAudioDecoder = -1009;   // a member's sound (that stream ends)
    static constexpr int kErrVideoDecoder = -1010;   // a member's pictures

    // CPU time in clock ticks: this process's, and the machine's busy and total.
    using CpuTimes = LinkStatistics::CpuTimes;
    static CpuTimes ReadCpuTimes();
    // Percent of all processors the process and the machine used between two readings.
    static void CpuShares(const CpuTimes& before, const CpuTimes& after, uint32_t& app, uint32_t& system);

private:
    // What the share reads of the engine and tells it (src/share.cpp).
    LocalShare::Neighbours ShareNeighbours();
    // What the recording tells: its log lines, its end (src/record.cpp).
    LocalRecording::Events RecordingEvents();
    // What the room tells the engine, and the room's loops (src/engine.cpp).
    RoomSession::Events RoomEvents();
    void SendRoom(const Json::Value& message) { m_session.Post(message); }
    // What the camera's sending reads and hands on (src/mediasend.cpp).
    CameraSend::Neighbours CameraNeighbours();
    // What the sending streams sent, for the statistics (before the streams
    // that join it, so it outlives them).
    SentTally m_sent;
    // What came from the members and what of it was drawn (before the
    // render hub, whose threads count into it).
    ReceivedTally m_received;
    // The call's sound and its wishes, under its own lock; its loop runs on
    // one of the room's threads (after the tally it counts into).
    CallSound m_sound{SoundSetup(), SoundNeighbours(), m_sent};
    // The camera's pictures to the room and its encoding settings, under
    // its own lock; its loop runs on one of the room's threads.
    CameraSend m_camera{CameraNeighbours(), m_sent};
    // What the call's sound reads and hands on (src/soundpath.cpp).
    CallSound::Neighbours SoundNeighbours();
    static CallSound::Setup SoundSetup();
    // What the camera's preview reads and tells (src/localvideo.cpp).
    PreviewStream::Neighbours PreviewNeighbours();
    // What the figures read of the engine (src/statistics.cpp).
    StatsReporter::Neighbours StatsNeighbours();

    using Report = std::function<void(IKoCloudRTCEngineCallback*)>;
    void Report_(Report r);
    // What the devices read and report (src/enginedevices.cpp).
    LocalDevices::Neighbours DeviceNeighbours();
    // What the device tests read and report (src/enginedevices.cpp).
    DeviceTests::Events DeviceTestEvents();

    // The log file, written on a thread of its own; before everything that logs.
    LogSink m_log;
    // What the host told before a room: the callback, the service key, the
    // room server, under their own leaf lock (after the log they open).
    CloudInputs::Neighbours InputsNeighbours();
    CloudInputs m_inputs{InputsNeighbours()};
    // The room's connection, members and loops, under the room's own lock.
    RoomSession m_session{RoomEvents()};
    // The devices, their lists and their choice, under their own locks.
    LocalDevices m_localDevices{DeviceNeighbours()};
    // The network check's tests, on its own thread.
    ReachProbe m_reach{[this](uint32_t probe, const std::string& address, bool reached, int cost) {
        Report_([probe, address, reached, cost](IKoCloudRTCEngineCallback* cb) {
            cb->OnDetectNetworkReachable(probe, address.c_str(), reached, cost);
        });
    }};
    // The camera's pictures leave only while the video is published and
    // the user has the camera open (the local preview runs): publishing
    // alone, as the microphone's start does, sends no picture.
    bool CameraSending() const { return m_camera.Published() && m_preview.PreviewOn(); }
    // The render callbacks, each drawn on a thread of its own (declared
    // after what Log uses).
    RenderHub m_render{[this](const std::string& line) { Log(line); },
                       [this](const RenderHub::Key& key, const KoCloudRTCVideoFrame& frame) {
                           // The local camera's pictures are not a member's.
                           if (key.second == int(KoStream_Main) || key.second == int(KoStream_Sub))
                               m_received.Drawn(key.first,
                                                key.second == int(KoStream_Main) ? ReceivedTally::Part::Camera
                                                                                 : ReceivedTally::Part::Share,
                                                int(frame.width), int(frame.height));
                       }};
    std::atomic<uint64_t> m_attachVersion{0};
    // The local camera's picture for the local renderer and the device test
    // (after the hub it draws on).
    PreviewStream m_preview{m_render, PreviewNeighbours()};
    // statistics: one link probe at a time over the media socket
    const int m_statsIntervalMs;
    const std::string m_deviceTable; // empty: the machine's devices
    const std::function<std::string()> m_deviceTableSource;
    std::string DeviceTableFile() const { return m_deviceTableSource ? m_deviceTableSource() : m_deviceTable; }
    // The statistics' probe, period and totals, under their own lock.
    LinkStatistics m_link{m_statsIntervalMs};
    // The figures, period by period, on one of the room's threads (after
    // the tallies and the link's state it reads).
    StatsReporter m_stats{StatsNeighbours(), m_link, m_sent, m_received};
    ReportThread m_reports;
    // The members' incoming streams (after what their events reach, so
    // they end first).
    InboundMembers m_inbound{[this](const std::string& user) { return m_roadMedia.MakeVideoIn(user); }};
    // The room's media on the road: its start, the members' frames, the
    // subscriptions and this end's stream (src/mediaroad.cpp); after the
    // inbound members and the tally it hands frames to.
    RoadMedia::Neighbours RoadNeighbours();
    RoadMedia m_roadMedia{RoadNeighbours(), {kErrCameraEncoder, kErrShareEncoder, kErrVideoDecoder}, m_inbound,
                          m_received};
    // The local recording; the sound loop hands it the microphone's sound
    // as sent (after 3A, 16 kHz) while it runs and is not paused.
    LocalRecording m_recording{kRecordFps, kRecordSampleRate, RecordingEvents()};
    // The share (the screen's or a capture input's), its lists and its way
    // out, under its own lock (after the tally that counts its stream and
    // the road media its encoder's failure goes to).
    LocalShare m_share{kShareFps, m_sent, ShareNeighbours()};
    // The microphone and speaker tests, on a thread of their own (after
    // what their readings and reports use).
    DeviceTests m_deviceTests{DeviceTestEvents()};
};

} // namespace kortc
