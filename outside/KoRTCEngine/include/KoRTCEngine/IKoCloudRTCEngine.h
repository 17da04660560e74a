#pragma once

// The RTC media engine: one shared engine object per process, its device
// collections and the callbacks through which it reports. Texts are UTF-8 C
// strings. Callbacks arrive on the engine's own threads, never after
// DestroyKoRTCShareInstance has returned.

#include <cstddef>
#include <cstdint>

#if defined(KORTCENGINE_BUILD)
#define KORTCENGINE_API __attribute__((visibility("default")))
#else
#define KORTCENGINE_API
#endif

// A native window handle (an X11 window id).
using KoWindowHandle = uintptr_t;

enum TagKoCloudRTCLogReportItem : int {
    KoLogItem_Platform = 0,
    KoLogItem_AppVersion = 1,
    KoLogItem_OsVersion = 2,
    KoLogItem_Product = 3,
    KoLogItem_DeviceType = 4,
    KoLogItem_DeviceId = 5,
    KoLogItem_UserName = 6,
    KoLogItem_ReportId = 7,
    KoLogItem_PrivateCloud = 8,
};

enum TagKoCloudAudioEnhancementLevel : int {
    KoAudioEnhance_Off = 0,
    KoAudioEnhance_Low = 1,
    KoAudioEnhance_Medium = 2,
    KoAudioEnhance_High = 3,
    KoAudioEnhance_Max = 4,
};

enum TagKoCloudAudioOption : int {
    KoAudioOption_None = 0,
    KoAudioOption_PersonalAudio = 4,
};

enum TagKoCloudVideoOption : int {
    KoVideoOption_None = 0,
    KoVideoOption_ClarityFirst = 3,
};

enum TagKoCloudRTCSubscribeStreamType : int {
    KoSubscribe_Audio = 1,
    KoSubscribe_Video = 2,
};

// 0 is the smallest layer: small tiles ask for it, the large or focus tile
// for 2 (with two layers the client sends 0 as 1).
enum TagKoCloudRemoteVideoStreamQualityType : int {
    KoRemoteQuality_Low = 0,
    KoRemoteQuality_Medium = 1,
    KoRemoteQuality_High = 2,
};

enum TagKoCloudRTCNetworkQuality : int {
    KoNetQuality_Unknown = 0,
    KoNetQuality_Excellent = 1,
    KoNetQuality_Good = 2,
    KoNetQuality_Poor = 3,
    KoNetQuality_Bad = 4,
    KoNetQuality_VeryBad = 5,
    KoNetQuality_Down = 6,
};

// What a share's capture reports: 0 the capture (again) runs, 1 the source
// is hidden, 2 the capture failed (the source is gone), 3 it ended.
enum KoCloudWindowCaptureEvent : int {
    KoCaptureEvent_Started = 0,
    KoCaptureEvent_Paused = 1,
    KoCaptureEvent_Error = 2,
    KoCaptureEvent_Stopped = 3,
};

enum KoCloudRTCInterfaceID : int {
    KoInterface_HdmiInput = 0,
    KoInterface_Reserved = 1,
    KoInterface_VideoCaptureDevice = 2,
};

enum TagKoCloudRTCDeviceType : int {
    KoDevice_Mic = 0,
    KoDevice_Speaker = 1,
    KoDevice_Camera = 2,
};

enum TagKoCloudRTCDeviceState : int {
    KoDeviceState_Added = 0,
    KoDeviceState_Removed = 1,
    KoDeviceState_Active = 2,
};

enum TagKoCloudRTCPixelFormat : int {
    KoPixel_Unknown = 0,
    KoPixel_I420 = 1,
    KoPixel_BGRA32 = 5,
};

enum TagKoCloudRTCStreamType : int {
    KoStream_Main = 0,
    KoStream_Sub = 1,
};

// Warnings of the local recording (OnWarning): it could not start, or it
// ended without being asked to (the file cannot be written, the screen went).
enum TagKoCloudRTCRecordWarning : int {
    KoWarning_RecordStartFailed = 2108,
    KoWarning_RecordStopped = 2109,
};

struct KoCloudRTCVideoEncodeParam {
    int32_t resolution;      // 112 720p, 114 1080p
    int32_t resolutionMode;  // 0 landscape
    int32_t fps;
    int32_t minBitrateLevel;
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
};
static_assert(sizeof(KoCloudRTCVideoEncodeParam) == 28, "seven 32-bit values");

struct KoCloudRTCNetworkQosParam {
    int32_t preference;  // 1 smooth first, 2 clarity first
    int32_t controlMode; // 0 the engine decides
};

// One speaking-volume entry of OnUserAudioVolume.
struct KoCloudRTCAudioVolumeInfo {
    char userId[256];
    int32_t volume;
};
static_assert(sizeof(KoCloudRTCAudioVolumeInfo) == 260, "260-byte volume entries");

// Statistics of one stream the engine sends (236 bytes; the client reads the
// stream type at byte 72). Stream type 0 is the camera, 1 the share.
struct KoCloudRTCLocalStatistics {
    int32_t width;
    int32_t height;
    int32_t frameRate;
    int32_t videoBitrate;    // kbps
    int32_t audioSampleRate;
    int32_t audioBitrate;    // kbps
    uint32_t audioLevel;     // 0..100
    int32_t upLoss;          // percent
    int32_t reserved1[10];
    int32_t streamType;
    int32_t reserved2[40];
};
static_assert(sizeof(KoCloudRTCLocalStatistics) == 236, "236-byte local entries");
static_assert(offsetof(KoCloudRTCLocalStatistics, streamType) == 72, "local stream type at 72");

// Statistics of one stream the engine receives (456 bytes; user id at 0,
// stream type at 328, width 364, height 368, frame rate 380, bit rate 388).
struct KoCloudRTCRemoteStatistics {
    char userId[256];
    int32_t finalLoss;       // percent
    int32_t jitterBufferDelay;
    int32_t audioSampleRate;
    int32_t audioBitrate;    // kbps
    uint32_t audioLevel;     // 0..100
    int32_t reserved1[13];
    int32_t streamType;
    int32_t reserved2[8];
    int32_t width;
    int32_t height;
    int32_t reserved3[2];
    int32_t frameRate;
    int32_t reserved4;
    int32_t videoBitrate;    // kbps
    int32_t reserved5[16];
};
static_assert(sizeof(KoCloudRTCRemoteStatistics) == 456, "456-byte remote entries");
static_assert(offsetof(KoCloudRTCRemoteStatistics, streamType) == 328, "remote entry layout");
static_assert(offsetof(KoCloudRTCRemoteStatistics, width) == 364, "remote entry layout");
static_assert(offsetof(KoCloudRTCRemoteStatistics, height) == 368, "remote entry layout");
static_assert(offsetof(KoCloudRTCRemoteStatistics, frameRate) == 380, "remote entry layout");
static_assert(offsetof(KoCloudRTCRemoteStatistics, videoBitrate) == 388, "remote entry layout");

struct KoCloudRTCStatistics {
    KoCloudRTCLocalStatistics* localStatisticsArray;
    uint32_t localStatisticsArraySize;
    KoCloudRTCRemoteStatistics* remoteStatisticsArray;
    uint32_t remoteStatisticsArraySize;
    uint32_t appCpu;
    uint32_t systemCpu;
    uint32_t rtt;
    uint32_t upLoss;
    uint32_t downLoss;
    uint64_t sentBytes;
    uint64_t receivedBytes;
};
static_assert(offsetof(KoCloudRTCStatistics, localStatisticsArraySize) == 8, "statistics head");
static_assert(offsetof(KoCloudRTCStatistics, remoteStatisticsArray) == 16, "statistics head");
static_assert(offsetof(KoCloudRTCStatistics, remoteStatisticsArraySize) == 24, "statistics head");

// A decoded frame handed to render callbacks. The screen module reads it
// through a record of its own with the same offsets.
struct KoCloudRTCVideoFrame {
    int32_t videoFormat; // TagKoCloudRTCPixelFormat
    int32_t bufferType;  // 0 plain memory
    char* data;
    uint32_t length;
    uint32_t width;
    uint32_t height;
    uint32_t rotation;
    uint64_t timestamp;
};
static_assert(offsetof(KoCloudRTCVideoFrame, data) == 8, "frame layout");
static_assert(offsetof(KoCloudRTCVideoFrame, length) == 16, "frame layout");
static_assert(offsetof(KoCloudRTCVideoFrame, width) == 20, "frame layout");
static_assert(offsetof(KoCloudRTCVideoFrame, height) == 24, "frame layout");

struct KoCloudRTCAudioFrame {
    int32_t audioFormat; // 1 16-bit PCM
    char* data;
    uint32_t length;
    uint32_t sampleRate;
    uint32_t channel;
    uint64_t timestamp;
};

// One capability of a camera; 8 bytes, copied as they stand by callers.
struct KoCloudRTCCameraCapability {
    uint16_t width;
    uint16_t height;
    uint16_t fps;
    uint16_t pixelFormat;
};
static_assert(sizeof(KoCloudRTCCameraCapability) == 8, "8-byte capability entries");

class IKoCloudRTCDeviceCollection {
public:
    virtual uint32_t GetCount() = 0;
    virtual const char* GetDeviceName(uint32_t index) = 0;
    virtual const char* GetDeviceId(uint32_t index) = 0;
    // The capabilities of a camera; false and no entries for an unknown id.
    virtual bool GetDeviceCaps(const char* deviceId, uint32_t& count, const KoCloudRTCCameraCapability*& entries) = 0;

protected:
    virtual ~IKoCloudRTCDeviceCollection() = default;
};

// Bytes the engine owns, valid until their owner is released.
struct KoCloudRTCImageBuffer {
    const uint8_t* data;
    uint32_t length;
};

// A rectangle in device pixels; right and bottom are exclusive.
struct KoCloudRTCRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// One display of the desktop, as the share picker shows it.
class IKoCloudRTCDisplaySource {
public:
    virtual const char* GetSourceName() = 0;
    // A BMP picture of what the display shows (at most 320 x 180, of the
    // display's proportion); empty when it could not be grabbed.
    virtual KoCloudRTCImageBuffer GetSourceImage() = 0;
    // The display's place on the virtual desktop.
    virtual bool GetSourceRect(int& x, int& y, int& width, int& height) = 0;
    virtual bool IsPrimary() = 0;

protected:
    virtual ~IKoCloudRTCDisplaySource() = default;
};

// One window that can be shared.
class IKoCloudRTCWindowSource {
public:
    virtual KoWindowHandle GetSourceWindow() = 0;
    virtual const char* GetSourceTitle() = 0;
    // The window's class (the second WM_CLASS text).
    virtual const char* GetSourceClassName() = 0;
    // The owning process id, 0 when the window does not tell.
    virtual int GetSourceAttribute() = 0;

protected:
    virtual ~IKoCloudRTCWindowSource() = default;
};

// The collections are lists taken when asked for; they stay valid until the
// engine ends. A source is the caller's until it hands it back with
// ReleaseSource; sources never handed back are freed with the engine.
class IKoCloudRTCDisplaySourceCollection {
protected:
    virtual ~IKoCloudRTCDisplaySourceCollection() = default;

public:
    virtual uint32_t GetCount() = 0;
    // Null for an index out of range.
    virtual IKoCloudRTCDisplaySource* GetSource(uint32_t index) = 0;
    virtual void ReleaseSource(IKoCloudRTCDisplaySource* source) = 0;
};

class IKoCloudRTCWindowSourceCollection {
protected:
    virtual ~IKoCloudRTCWindowSourceCollection() = default;

public:
    virtual uint32_t GetCount() = 0;
    virtual IKoCloudRTCWindowSource* GetSource(uint32_t index) = 0;
    virtual void ReleaseSource(IKoCloudRTCWindowSource* source) = 0;
};

// Live pictures of windows drawn by the engine into another window (the
// share picker's overlay), refreshed a few times a second.
class IKoCloudRTCThumbnailRenderer {
public:
    // Places the source window's picture in the rectangle of the target
    // window, fitted with its proportion kept; an all-zero rectangle takes
    // the source's picture away. False for a rectangle without area, and
    // without a screen to grab.
    virtual bool UpdateThumbnail(KoWindowHandle target, const KoCloudRTCRect* rect, KoWindowHandle source) = 0;
    // Draws the updates made since the last call.
    virtual void EndUpdate() = 0;
    virtual void ClearThumbnails() = 0;

protected:
    virtual ~IKoCloudRTCThumbnailRenderer() = default;
};

class IKoCloudRTCVideoRenderCallback {
public:
    virtual void OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType streamType, KoCloudRTCVideoFrame* frame) = 0;

protected:
    virtual ~IKoCloudRTCVideoRenderCallback() = default;
};

class IKoCloudRTCAudioFrameCallback {
public:
    virtual void OnCapturedAudioFrame(const char* userId, TagKoCloudRTCStreamType streamType, KoCloudRTCAudioFrame* frame) = 0;

protected:
    virtual ~IKoCloudRTCAudioFrameCallback() = default;
};

// Errors of a capture device (OnVCDError).
enum KoCloudRTCErrorCode : int {
    KoVCDError_StartFailed = 3000, // the device is missing, broken or held by another user
};

// The HDMI input of the device (interface 0 of QueryInterface). Its reports
// come on the engine's threads.
class IKoCloudRTCHDMIDeviceObserver {
public:
    virtual void OnHDMIDeviceSignalValid() = 0;
    virtual void OnHDMIDeviceSignalInvalid() = 0;
    // A picture of the input while it is shared; valid during the call.
    virtual void OnHDMIDeviceVideoFrame(KoCloudRTCVideoFrame* frame) = 0;

protected:
    virtual ~IKoCloudRTCHDMIDeviceObserver() = default;
};

class IKoCloudRTCHDMIDevice {
public:
    // Null detaches; a signal present at the input is reported at once.
    virtual bool SetObserver(IKoCloudRTCHDMIDeviceObserver* observer) = 0;
    // Shares the input as the share sub-stream; false without a signal.
    virtual bool StartShare() = 0;
    // False when no share of the input ran.
    virtual bool StopShare() = 0;

protected:
    virtual ~IKoCloudRTCHDMIDevice() = default;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Reports of the video-capture device, on the engine's threads; every one has
// an empty body.
class IKoCloudRTCVCDEventCallback {
public:
    virtual ~IKoCloudRTCVCDEventCallback() = default;
    virtual void OnVCDError(KoCloudRTCErrorCode code, const char* message) {}
    virtual void OnVCDCaptureStarted() {}
    virtual void OnVCDCaptureStopped() {}
    // A captured picture (I420) while preview or share is on; valid during the call.
    virtual void OnVCDIncomingVideoFrame(KoCloudRTCVideoFrame* frame) {}
};
#pragma GCC diagnostic pop

// The video-capture device (interface 2 of QueryInterface): one camera-class
// device of the camera list captured for a preview, for the share
// sub-stream, or both.
class IKoCloudRTCVCDDevice {
public:
    virtual bool SetEventCallback(IKoCloudRTCVCDEventCallback* callback) = 0;
    // The id set last; empty before.
    virtual const char* GetCaptureDevice() = 0;
    // The device to capture from the next start; a running capture goes on
    // with the one it began with.
    virtual bool SetCaptureDevice(const char* deviceId, const char* name) = 0;
    // Pictures to the event callback; the option is passed through (0).
    virtual bool EnablePreview(bool on, int option) = 0;
    virtual bool IsPreviewEnabled() = 0;
    virtual bool IsCapturing() = 0;
    // Pictures to the room as the share sub-stream (while capturing).
    virtual bool EnableShare(bool on) = 0;
    virtual bool IsShareEnabled() = 0;
    // False, with OnVCDError(3000), when the device is not in the camera
    // list or cannot be opened.
    virtual bool StartCapture() = 0;
    // False when no capture ran.
    virtual bool StopCapture() = 0;

protected:
    virtual ~IKoCloudRTCVCDDevice() = default;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every report has an empty body: a receiver overrides those it wants.
class IKoCloudRTCEngineCallback {
public:
    virtual ~IKoCloudRTCEngineCallback() = default;
    virtual void OnWarning(int code, const char* text) {}
    virtual void OnError(int code, const char* text) {}
    virtual void OnEnterRoom(bool success, int64_t result) {}
    virtual void OnExitRoom(int reason) {}
    virtual void OnUserEnter(const char* userId, const char* userName) {}
    virtual void OnUserExit(const char* userId, int reason) {}
    virtual void OnUserStreamAvailable(const char* userId, bool audio, bool video, bool subStream) {}
    virtual void OnUserStreamUnavailable(const char* userId) {}
    virtual void OnUserVideoAvailable(const char* userId, bool available, int numLayers) {}
    virtual void OnUserSubStreamAvailable(const char* userId, bool available) {}
    virtual void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event) {}
    virtual void OnUserAudioAvailable(const char* userId, bool available) {}
    virtual void OnLocalRTCStreamInfoUpdated(const char* userId, bool mainStream, int infoType, int infoValue) {}
    virtual void OnUserAudioVolume(KoCloudRTCAudioVolumeInfo* entries, uint32_t count, uint32_t totalVolume, const char* text) {}
    virtual void OnRTCStatistics(const KoCloudRTCStatistics& statistics) {}
    // Network type (0 none, 1 wired, else Wi-Fi), round trip in ms, upstream and
    // downstream bandwidth in kbps, upstream and downstream loss in percent.
    virtual void OnRTCNetStats(int32_t netType, int32_t rtt, uint64_t upKbps, uint64_t downKbps, double upLoss, double downLoss) {}
    virtual void OnUserWeakNetwork(const char* userId, int streamType, int direction, TagKoCloudRTCNetworkQuality quality) {}
    virtual void OnFirstLocalVideoFrame(TagKoCloudRTCStreamType streamType) {}
    virtual void OnFirstRemoteVideoFrame(const char* userId, TagKoCloudRTCStreamType streamType, int width, int height) {}
    virtual void OnFirstLocalAudioFrame() {}
    virtual void OnFirstRemoteAudioFrame(const char* userId) {}
    virtual void OnFirstSubStreamVideoFrame(const char* userId, int width, int height) {}
    virtual void OnConnectionLost() {}
    virtual void OnTryToReconnect() {}
    virtual void OnConnectionRecovery() {}
    virtual void OnNetworkTypeChanged(int type) {}
    virtual void OnDetectNetworkReachable(uint32_t probeId, const char* address, bool reachable, int timeCostMs) {}
    virtual void OnDeviceChange(const char* deviceId, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state) {}
    virtual void OnTestMicVolume(uint32_t volume) {}
    virtual void OnTestSpeakerVolume(uint32_t volume) {}
    virtual void OnReceivedMessage(const char* message, const char* sender, const char* receiver, bool flag) {}
    virtual void OnRemoteRTCStreamInfoUpdated(const char* userId, bool mainStream, int infoType, int infoValue) {}
    // Reports the engine keeps for callers that want them; the helper leaves them empty.
    virtual void OnRecordStarted(int screen, const wchar_t* path) {}
    virtual void OnRecordStopped(int reason) {}
    virtual void OnRecordError(int code) {}
    virtual void OnSpeakerDeviceTestEnded() {}
    virtual void OnMicDeviceTestEnded() {}
    virtual void OnCameraDeviceTestEnded() {}
    virtual void OnRemoteUserMuted(const char* userId, bool audio, bool muted) {}
    virtual void OnAudioRouteChanged(int route) {}
    virtual void OnSubStreamStarted() {}
    virtual void OnSubStreamStopped(int reason) {}
    virtual void OnDisplayListChanged() {}
    virtual void OnWindowListChanged() {}
    virtual void OnCameraCaptureStarted() {}
    virtual void OnCameraCaptureStopped(int reason) {}
    virtual void OnMicCaptureStarted() {}
    virtual void OnMicCaptureStopped(int reason) {}
    virtual void OnSendMessageResult(int code) {}
    virtual void OnServerEnvApplied(int code) {}
    virtual void OnLogUploaded(int code) {}
    virtual void OnEncoderParamApplied(int code) {}
};
#pragma GCC diagnostic pop

class IKoCloudRTCEngine {
public:
    // Set-up
    virtual int Init(const char* appId, const char* productId, int mode, const char* logFolder) = 0;
    virtual void SetServerEnv(const char* netType, const char* areaCode, const char* areaServer, const char* reserved1,
                              const char* roomServer, const char* reserved2, const char* reserved3,
                              const char* reserved4, const char* loadBalance) = 0;
    virtual void SetCallback(IKoCloudRTCEngineCallback* callback) = 0;
    virtual void Uninit() = 0;
    virtual void EnterRoom(const char* roomId, const char* userId, int role, const char* userName) = 0;
    virtual void ExitRoom(int reason) = 0;

    // Encoding and the engine's log
    virtual bool EnableEncodeDualStreamMode(int layers) = 0;
    virtual void SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& param) = 0;
    virtual void SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char* text) = 0;
    virtual void UpdateUserName(const char* name) = 0;
    virtual void WriteLog(const char* text) = 0;

    // Devices
    virtual IKoCloudRTCDeviceCollection* GetCameraDevices() = 0;
    virtual IKoCloudRTCDeviceCollection* GetMicDevices() = 0;
    virtual IKoCloudRTCDeviceCollection* GetSpeakerDevices() = 0;
    virtual void SetCurrentCameraDevice(const char* deviceId) = 0;
    virtual void SetCurrentMicDevice(const char* deviceId) = 0;
    virtual void SetCurrentSpeakerDevice(const char* deviceId) = 0;
    // 0 microphone, 1 speaker
    virtual const char* GetDefaultDeviceId(int kind) = 0;
    virtual void UseDefaultMic() = 0;
    virtual void UseDefaultSpeaker() = 0;
    virtual void NotifyDeviceChange(uint64_t wParam, int64_t lParam) = 0;
    virtual void StartMicDeviceTest() = 0;
    virtual void StopMicDeviceTest() = 0;
    virtual void StartSpeakerDeviceTest(const char* audioFile) = 0;
    virtual void StopSpeakerDeviceTest() = 0;
    virtual void StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* callback) = 0;
    virtual void StopCameraDeviceTest() = 0;

    // Audio processing
    virtual bool EnableAudioAGC(bool on) = 0;
    virtual bool EnableAudioAEC(bool on) = 0;
    virtual bool EnableAudioNS(bool on) = 0;
    virtual bool EnableAudioAiNs(bool on) = 0;
    virtual void SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level) = 0;
    virtual void EnableSysAudioEnhance(bool on) = 0;
    virtual int SetAudioOption(TagKoCloudAudioOption option, const char* text, int value) = 0;
    virtual int SetVideoOption(TagKoCloudVideoOption option, const char* text, int value) = 0;
    virtual void SetAudioPlayoutVolume(int volume) = 0;

    // Local media
    virtual void StartLocalAudio() = 0;
    virtual void StopLocalAudio() = 0;
    virtual bool StartLocalPreview(KoWindowHandle window) = 0;
    virtual bool StopLocalPreview() = 0;
    virtual void SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat format, IKoCloudRTCVideoRenderCallback* callback) = 0;
    virtual void SetLocalVideoMirror(bool mirror) = 0;
    virtual bool StartPublishVideoStream() = 0;
    virtual bool StopPublishVideoStream() = 0;

    // Remote media
    virtual bool StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle window) = 0;
    virtual void StopRemoteView(const char* userId) = 0;
    virtual void SetRemoteVideoRenderCallback(const char* userId, TagKoCloudRTCStreamType streamType,
                                              TagKoCloudRTCPixelFormat format, IKoCloudRTCVideoRenderCallback* callback) = 0;
    virtual bool SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality) = 0;
    virtual void MuteRemoteAudio(const char* userId, bool mute) = 0;
    virtual void MuteRemoteVideoStream(const char* userId, bool mute) = 0;
    virtual void MuteAllRemoteAudio(bool mute) = 0;
    virtual bool StartRemoteSubStreamView(const char* userId, KoWindowHandle window) = 0;
    virtual bool StopRemoteSubStreamView(const char* userId) = 0;

    // Frames, messages, recording
    virtual int SetAudioFrameCallback(unsigned format, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback) = 0;
    virtual void SendMessage(const char* message, const char* receiver, bool flag) = 0;
    // Records the screen with that number (as the share picker counts them)
    // into the file, with the room's sound.
    virtual void StartRecord(int screen, const wchar_t* path) = 0;
    virtual void PauseRecord() = 0;
    virtual void ResumeRecord() = 0;
    virtual void StopRecord() = 0;

    // Sharing
    virtual IKoCloudRTCDisplaySourceCollection* GetDisplaySources() = 0;
    virtual IKoCloudRTCWindowSourceCollection* GetWindowSources() = 0;
    virtual IKoCloudRTCThumbnailRenderer* GetThumbnailRenderer() = 0;
    virtual bool StartDisplayShare(int displayIndex) = 0;
    virtual bool StopDisplayShare() = 0;
    virtual bool StartWindowShare(KoWindowHandle window) = 0;
    virtual bool StopWindowShare() = 0;
    virtual void EnableShareAudio(bool on) = 0;
    virtual void SetCaptureCursor(bool on) = 0;
    virtual void SetNetworkQosParam(const KoCloudRTCNetworkQosParam& param) = 0;
    virtual void ReduceScreenCastResoluion() = 0;
    virtual void AddExcludeShareWindow(KoWindowHandle window) = 0;
    virtual void RemoveExcludeShareWindow(KoWindowHandle window) = 0;
    // Interface 0 is an IKoCloudRTCHDMIDevice, 2 an IKoCloudRTCVCDDevice;
    // false and null for a device this machine does not have.
    virtual bool QueryInterface(KoCloudRTCInterfaceID id, void** out) = 0;

    // Network
    virtual TagKoCloudRTCNetworkQuality GetNetLevelStatus() = 0;
    virtual uint32_t TestNetworkReachable(const char* host, bool flag, int value) = 0;

protected:
    virtual ~IKoCloudRTCEngine() = default;
};

extern "C" {
KORTCENGINE_API IKoCloudRTCEngine* GetKoRTCShareInstance();
KORTCENGINE_API void DestroyKoRTCShareInstance();
}
