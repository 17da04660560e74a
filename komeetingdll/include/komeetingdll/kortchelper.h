#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include "komeetingdll/komeetingdll_global.h"

// Capture events travel through queued signals.
Q_DECLARE_METATYPE(KoCloudWindowCaptureEvent)

class IKoMsgListener;

// One device entry; two records are the same device when their ids match.
struct KOMEETINGDLL_EXPORT RTCDeviceRecord {
    std::string strName;
    std::string strId;
    int iIndex = 0;
    int iDevIndex = -1;
    std::vector<KoCloudRTCCameraCapability> vecCaps;
};

// 2082: a device came, went or changed state.
struct KOMEETINGDLL_EXPORT RTCDeviceChangeRecord {
    std::string strDeviceId;
    int iDeviceType = 0;  // TagKoCloudRTCDeviceType; 2 is a camera
    int iDeviceState = 0; // TagKoCloudRTCDeviceState
};

// 2131: who is speaking how loud. The record owns a copy of the entries.
struct KOMEETINGDLL_EXPORT RTCAudioVolumeRecord {
    KoCloudRTCAudioVolumeInfo* pEntries = nullptr;
    uint32_t uCount = 0;
    uint32_t uValue = 0;
    QString qstrText;
    RTCAudioVolumeRecord() = default;
    RTCAudioVolumeRecord(const RTCAudioVolumeRecord&) = delete;
    RTCAudioVolumeRecord& operator=(const RTCAudioVolumeRecord&) = delete;
    ~RTCAudioVolumeRecord() { delete[] pEntries; }
};

// 2190: a custom message of another participant.
struct KOMEETINGDLL_EXPORT RTCReceivedMessageRecord {
    QString qstrMessage;
    QString qstrSender;
    QString qstrReceiver;
    bool bFlag = false;
};

// 2181: the six network figures as 32-bit integers.
struct KOMEETINGDLL_EXPORT RTCNetStatsRecord {
    int32_t values[6] = {};
};
static_assert(sizeof(RTCNetStatsRecord) == 24, "24-byte network figures");

// 2180: the statistics head, followed by copies of the entries it points to,
// so the receiver reads them after the engine has moved on. The first 32
// bytes keep the engine's head layout; the pointers point into the copies.
struct KOMEETINGDLL_EXPORT RTCStatisticsRecord {
    KoCloudRTCLocalStatistics* pLocal = nullptr;
    uint32_t uLocalCount = 0;
    KoCloudRTCRemoteStatistics* pRemote = nullptr;
    uint32_t uRemoteCount = 0;
    std::vector<KoCloudRTCLocalStatistics> vecLocal;
    std::vector<KoCloudRTCRemoteStatistics> vecRemote;
};

// The middle layer's one adapter of the RTC engine. Calls come from the UI
// thread (room entry from a short worker thread); the engine's reports come
// on its threads and become listener messages or SDKSignal signals.
class KOMEETINGDLL_EXPORT CKoRTCHelper : public IKoCloudRTCEngineCallback {
public:
    static CKoRTCHelper& GetInstance();
    static void Release();

    void SetListener(IKoMsgListener* listener);
    // Loads the engine when it is not there yet.
    IKoCloudRTCEngine* rtc_engine() { return Engine(); }

    // set-up, room entry and exit
    void EnterMeeting(int iNetType, QString roomNO, QString userID, QString userName, int);
    void ExitMeeting();
    bool EnableEncodeDualStreamMode(int layers);
    void SetLocalRes();
    void SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& param);
    void SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char* text);
    void SetLogReportItem(QString userName);
    void UpdateUserName(const char* name);
    void WriteLog(const char* text);
    void WriteLog(std::string text);
    std::string GetRandomMeetingID();
    int GetRand(int min, int max);
    bool IsInRoom() const { return m_bInRoom; }

    // devices
    IKoCloudRTCDeviceCollection* GetCameraDevicesList();
    IKoCloudRTCDeviceCollection* GetMicDevicesList();
    IKoCloudRTCDeviceCollection* GetSpeakerDevicesList();
    bool HasCamera();
    bool HasMic();
    bool HasSpeaker();
    const char* GetDefaultMicID();
    const char* GetDefaultSpeakerID();
    const char* GetMicNameByID(const std::string& id);
    const char* GetSpeakerNameByID(const std::string& id);
    std::string GetCurMicDevID();
    std::string GetCurMicDevName();
    std::string GetCurSpeakerID();
    std::string GetCurSpeakerName();
    // A copy of the camera list, taken while no refresh runs.
    std::vector<RTCDeviceRecord> GetCameraList();
    RTCDeviceRecord GetCurCamera();
    void RefreshCameraListInfo();
    bool ReStartCameraIfNeeded(int index);
    void RTCReStartMicIfNeeded(int index, bool bMute);
    void ReStartSpeakerIfNeeded(int index, bool bClose);
    void SetDefaultMic();
    void SetDefaultSpeaker();
    void ResetCurCamera();
    void ResetCurMic();
    void ResetCurSpeaker();
    bool IsDefaultMic() const { return m_bDefaultMic; }
    bool IsDefaultSpeaker() const { return m_bDefaultSpeaker; }
    void StartMicDeviceTest();
    void StopMicDeviceTest();
    void StartSpeakerDeviceTest(QString audioFile);
    void StopSpeakerDeviceTest();
    void OpenCameraPreviewTest(IKoCloudRTCVideoRenderCallback* callback);
    void CloseCameraPreviewTest();
    void NotifyDeviceChange(uint64_t wParam, int64_t lParam);
    bool SetEnableAudioAEC(bool on);
    bool SetEnableAudioAGC(bool on);
    bool SetEnableAudioNS(bool on);
    bool SetEnableAudioAiNs(bool on);
    void SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level);
    bool EnableSysAudioEnhance(bool on);
    int SetAudioOption(TagKoCloudAudioOption option, char* text, int value);
    int SetVideoOption(TagKoCloudVideoOption option, char* text, int value);
    void OpenCurrentCameraDevice();
    void OpenCurrentMicDevice();

    // local and remote streams
    void StartLocalAudio();
    void StopLocalAudio();
    void StartLocalPreviewEx(IKoCloudRTCVideoRenderCallback* callback, bool a, bool b);
    void StopLocalPreviewEx(bool report);
    void SetLocalPreviewCallback(IKoCloudRTCVideoRenderCallback* callback);
    bool StartPublishVideoStream();
    bool StopPublishVideoStream();
    void StartLocalSpeaker();
    void StopLocalSpeaker();
    int SetAudioFrameCallback(unsigned a, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback);
    bool SendMessageW(const char* message, const char* receiver, bool flag);
    void StartRecord(int screen, const wchar_t* path);
    void PauseRecord();
    void ResumeRecord();
    void StopRecord();
    bool StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type);
    void StartRemoteAudio(const char* userId);
    void StartRemoteViewEx(const char* userId);
    void StopRemoteViewEx(const char* userId);
    int SetRemoteVideoRenderCallback(const char* userId, IKoCloudRTCVideoRenderCallback* callback);
    bool SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality);
    void MuteRemoteAudio(const char* userId, bool mute);
    void MuteRemoteVideoStream(const char* userId, bool mute);
    void MuteAllRemoteAudio(bool mute);
    bool StartRemoteSubStreamView(const char* userId, KoWindowHandle window);
    bool StartRemoteSubStreamViewEx(const char* userId, IKoCloudRTCVideoRenderCallback* callback);
    bool StopRemoteSubStreamView(const char* userId);

    // sharing
    IKoCloudRTCDisplaySourceCollection* GetDisplaySourceCollection();
    IKoCloudRTCWindowSourceCollection* GetWindowSourceCollection();
    IKoCloudRTCThumbnailRenderer* GetThumbnailRenderer();
    bool StartDisplayShare(int displayIndex, KoWindowHandle window);
    bool StopDisplayShare();
    bool StartWindowShare(KoWindowHandle window, KoWindowHandle second);
    bool StopWindowShare();
    void EnableShareAudio(bool on);
    void SetCaptureCursor(bool on);
    void SetQosPreference(bool flag);
    void ReduceScreenCastResoluion();
    void SetWindowContentProtection(KoWindowHandle window, bool on);
    bool CheckScreenRecordPermission();
    bool QueryInterface(KoCloudRTCInterfaceID id, void** out);

    // statistics and the network check
    TagKoCloudRTCNetworkQuality GetNetLevelStatus();
    void SetEnvForNetworkCheck();
    unsigned TestNetworkReachable(const char* host, bool flag, int value);

    std::vector<RTCDeviceRecord> m_vecMicDevices;
    std::vector<RTCDeviceRecord> m_vecSpeakerDevices;

protected:
    ~CKoRTCHelper() override;
    void Initialize();
    void UnInitialize();
    void RaiseMsg(int msg, uint64_t wParam, int64_t lParam);

    // engine reports
    void OnWarning(int code, const char* text) override;
    void OnError(int code, const char* text) override;
    void OnEnterRoom(bool success, int64_t result) override;
    void OnExitRoom(int reason) override;
    void OnUserEnter(const char* userId, const char* userName) override;
    void OnUserExit(const char* userId, int reason) override;
    void OnUserStreamAvailable(const char* userId, bool audio, bool video, bool subStream) override;
    void OnUserStreamUnavailable(const char* userId) override;
    void OnUserVideoAvailable(const char* userId, bool available, int numLayers) override;
    void OnUserSubStreamAvailable(const char* userId, bool available) override;
    void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event) override;
    void OnUserAudioAvailable(const char* userId, bool available) override;
    void OnLocalRTCStreamInfoUpdated(const char* userId, bool mainStream, int infoType, int infoValue) override;
    void OnUserAudioVolume(KoCloudRTCAudioVolumeInfo* entries, uint32_t count, uint32_t value, const char* text) override;
    void OnRTCStatistics(const KoCloudRTCStatistics& statistics) override;
    void OnRTCNetStats(int32_t a, int32_t b, uint64_t c, uint64_t d, double e, double f) override;
    void OnUserWeakNetwork(const char* userId, int streamType, int direction, TagKoCloudRTCNetworkQuality quality) override;
    void OnConnectionLost() override;
    void OnConnectionRecovery() override;
    void OnDetectNetworkReachable(uint32_t probeId, const char* address, bool reachable, int timeCost) override;
    void OnDeviceChange(const char* deviceId, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state) override;
    void OnTestMicVolume(uint32_t volume) override;
    void OnTestSpeakerVolume(uint32_t volume) override;
    void OnReceivedMessage(const char* message, const char* sender, const char* receiver, bool flag) override;
    void OnRemoteRTCStreamInfoUpdated(const char* userId, bool mainStream, int infoType, int infoValue) override;

private:
    CKoRTCHelper();
    CKoRTCHelper(const CKoRTCHelper&) = delete;
    CKoRTCHelper& operator=(const CKoRTCHelper&) = delete;
    void ApplyServerEnv(int iNetType, bool log);
    QString LogFolder();
    TagKoCloudRTCPixelFormat RenderFormat();
    // The engine, loaded and set up (Initialize) on the first call.
    IKoCloudRTCEngine* Engine();
    // True when the line was kept for the engine still to come.
    bool HoldUntilEngine(const char* text);
    // Writes the lines kept so far to the engine; later lines go straight.
    void OpenEngineLog();
    void ApplyAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level);

    std::atomic<IKoMsgListener*> m_pListener{nullptr}; // set by the UI, read on engine threads
    std::vector<RTCDeviceRecord> m_vecCameraDevices;
    RTCDeviceRecord m_curCamera;
    RTCDeviceRecord m_curMic;
    RTCDeviceRecord m_curSpeaker;
    bool m_bHasCamera = false;
    bool m_bHasMic = false;
    bool m_bHasSpeaker = false;
    IKoCloudRTCEngine* rtc_engine_ = nullptr;
    bool m_bInRoom = false;
    int m_iLayerCount = 3;
    bool m_bServiceInit = false;
    bool m_bCameraApplied = false;
    bool m_bDefaultSpeaker = false;
    bool m_bDefaultMic = false;
    // Held while the camera list is rebuilt (engine thread) or read.
    mutable std::recursive_mutex m_cameraMu;
    std::mutex m_versionMu;
    // Sub-stream starts run on their own threads; they are joined before the
    // engine goes, so none calls a destroyed engine or helper.
    struct SubStreamStart;
    std::mutex m_subStreamMu;
    std::vector<std::shared_ptr<SubStreamStart>> m_subStreamStarts;
    void JoinSubStreamStarts();
    std::string m_strVersionCode; // the client's version code, as last read on the application's thread
    std::string m_strMicNameAnswer;
    std::string m_strSpeakerNameAnswer;

    // The engine comes on first need; until then log lines and the audio
    // enhancement level wait here.
    std::atomic<bool> m_bEngineReady{false};
    // The load runs once, on the first thread that needs the engine, outside
    // this lock; the lock guards only who loads and whether it is done.
    std::mutex m_engineLoadMu;
    std::condition_variable m_engineLoaded;
    std::thread::id m_engineLoader; // under m_engineLoadMu
    bool m_bEngineLoadDone = false; // under m_engineLoadMu
    // The engine from the moment it is made, for its own reports during the start.
    std::atomic<IKoCloudRTCEngine*> m_pStartingEngine{nullptr};
    std::mutex m_pendingMu;
    static constexpr size_t kMaxPendingLogLines = 4096;
    std::vector<std::string> m_pendingLogLines;
    size_t m_uDroppedLogLines = 0;
    int m_iPendingEnhanceLevel = -1;
    bool m_bLevelOpen = false; // the kept level was handed over; under m_pendingMu

    static CKoRTCHelper* s_pRtcHelper;
};
