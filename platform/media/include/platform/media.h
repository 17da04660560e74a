#pragma once
// The media layer: a media session that plays one file through a topology of
// an audio and a video renderer, in the COM shapes the player core is written
// in. Decoding is FFmpeg's (libavformat, libavcodec, libswscale,
// libswresample); sound goes out through SDL2's audio; the video renderer
// hands BGRA frames to the sink registered for its window. No Qt here.
//
// Session events reach the caller through IMFAsyncCallback::Invoke on the
// session's own event thread, one at a time, after BeginGetEvent.

#include <platform/com_types.h>
#include <platform/com_unknown.h>
#include <platform/com_registry.h> // CLSCTX_INPROC_SERVER
#include <platform/com_variant.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- results -------------------------------------------------------------
constexpr HRESULT MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2u);
constexpr HRESULT MF_E_INVALIDTYPE = static_cast<HRESULT>(0xC00D36BDu);
constexpr HRESULT MF_E_INVALID_POSITION = static_cast<HRESULT>(0xC00D36E5u);
constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = static_cast<HRESULT>(0xC00D36C4u);
constexpr HRESULT MF_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0xC00D36E6u);
constexpr HRESULT MF_E_SHUTDOWN = static_cast<HRESULT>(0xC00D3E85u);
constexpr HRESULT MF_E_NOT_FOUND = static_cast<HRESULT>(0xC00D36D5u);
constexpr HRESULT MF_E_NO_MORE_TYPES = static_cast<HRESULT>(0xC00D36B9u);
constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490u); // no such element (no audio endpoint)

// ---- event types ---------------------------------------------------------
typedef DWORD MediaEventType;
constexpr MediaEventType MEUnknown = 0;
constexpr MediaEventType MEError = 1;
constexpr MediaEventType MESessionTopologySet = 101;
constexpr MediaEventType MESessionTopologiesCleared = 102;
constexpr MediaEventType MESessionStarted = 103;
constexpr MediaEventType MESessionPaused = 104;
constexpr MediaEventType MESessionStopped = 105;
constexpr MediaEventType MESessionClosed = 106;
constexpr MediaEventType MESessionEnded = 107;
constexpr MediaEventType MESessionTopologyStatus = 111;
constexpr MediaEventType MENewPresentation = 113;
constexpr MediaEventType MEEndOfPresentation = 211;
// The name Media Foundation gives an event type ("MESessionStarted"),
// "MEUnknown" for types this layer does not raise.
const char* MediaEventTypeName(MediaEventType type);

constexpr UINT32 MF_TOPOSTATUS_INVALID = 0;
constexpr UINT32 MF_TOPOSTATUS_READY = 100;
constexpr UINT32 MF_TOPOSTATUS_STARTED_SOURCE = 200;
constexpr UINT32 MF_TOPOSTATUS_ENDED = 400;

constexpr DWORD MF_RESOLUTION_MEDIASOURCE = 0x1;
constexpr DWORD MFSESSION_GETFULLTOPOLOGY_CURRENT = 0x1;

enum MF_OBJECT_TYPE { MF_OBJECT_MEDIASOURCE = 0, MF_OBJECT_INVALID = 3 };
enum MF_TOPOLOGY_TYPE {
    MF_TOPOLOGY_OUTPUT_NODE = 0,
    MF_TOPOLOGY_SOURCESTREAM_NODE = 1,
    MF_TOPOLOGY_TRANSFORM_NODE = 2,
    MF_TOPOLOGY_TEE_NODE = 3,
};

// ---- ids -----------------------------------------------------------------
extern const GUID MFMediaType_Audio;
extern const GUID MFMediaType_Video;
extern const GUID MF_EVENT_TOPOLOGY_STATUS;
extern const GUID MF_PD_DURATION;
extern const GUID MF_MT_FRAME_RATE;
extern const GUID MF_TOPONODE_SOURCE;
extern const GUID MF_TOPONODE_PRESENTATION_DESCRIPTOR;
extern const GUID MF_TOPONODE_STREAM_DESCRIPTOR;
extern const GUID MF_TOPONODE_STREAMID;
extern const GUID MF_TOPONODE_NOSHUTDOWN_ON_REMOVE;
extern const GUID MR_VIDEO_RENDER_SERVICE;
extern const GUID MR_STREAM_VOLUME_SERVICE;
extern const IID IID_IMFAsyncCallback;
extern const IID IID_IMFMediaSource;
extern const IID IID_IMFVideoDisplayControl;
extern const IID IID_IMFAudioStreamVolume;
extern const IID IID_IMMNotificationClient;
extern const IID IID_IMMDeviceEnumerator;
extern const CLSID CLSID_MMDeviceEnumerator;

// ---- PROPVARIANT (the kinds the session reads and writes) ----------------
struct PROPVARIANT {
    uint16_t vt = 0; // VT_EMPTY, VT_I8, VT_UI4, VT_UI8, VT_UNKNOWN
    union {
        int64_t hVal;
        uint64_t uhVal;
        uint32_t ulVal;
        IUnknown* punkVal;
    };
    PROPVARIANT() : hVal(0) {}
};
void PropVariantInit(PROPVARIANT* pv);
HRESULT PropVariantClear(PROPVARIANT* pv); // releases an interface value

// ---- interfaces ----------------------------------------------------------
struct IMFAsyncResult : IUnknown {
    virtual HRESULT GetState(IUnknown** state) = 0;
    virtual HRESULT GetStatus() = 0;
    virtual HRESULT SetStatus(HRESULT status) = 0;

protected:
    ~IMFAsyncResult() = default;
};

struct IMFAsyncCallback : IUnknown {
    virtual HRESULT GetParameters(DWORD* flags, DWORD* queue) = 0;
    virtual HRESULT Invoke(IMFAsyncResult* result) = 0;

protected:
    ~IMFAsyncCallback() = default;
};

struct IMFMediaEvent : IUnknown {
    virtual HRESULT GetType(MediaEventType* type) = 0;
    virtual HRESULT GetStatus(HRESULT* status) = 0;
    virtual HRESULT GetValue(PROPVARIANT* value) = 0; // a copy; the caller clears it
    virtual HRESULT GetUINT32(REFGUID key, UINT32* value) = 0;

protected:
    ~IMFMediaEvent() = default;
};

struct IMFMediaType : IUnknown {
    virtual HRESULT GetMajorType(GUID* major) = 0;
    // MF_MT_FRAME_RATE: numerator and denominator; MF_E_NOT_FOUND otherwise.
    virtual HRESULT GetRatio(REFGUID key, UINT32* numerator, UINT32* denominator) = 0;

protected:
    ~IMFMediaType() = default;
};

struct IMFMediaTypeHandler : IUnknown {
    virtual HRESULT GetMajorType(GUID* major) = 0;
    virtual HRESULT GetCurrentMediaType(IMFMediaType** type) = 0;

protected:
    ~IMFMediaTypeHandler() = default;
};

struct IMFStreamDescriptor : IUnknown {
    virtual HRESULT GetStreamIdentifier(DWORD* id) = 0;
    virtual HRESULT GetMediaTypeHandler(IMFMediaTypeHandler** handler) = 0;

protected:
    ~IMFStreamDescriptor() = default;
};

struct IMFPresentationDescriptor : IUnknown {
    virtual HRESULT GetStreamDescriptorCount(DWORD* count) = 0;
    virtual HRESULT GetStreamDescriptorByIndex(DWORD index, BOOL* selected, IMFStreamDescriptor** sd) = 0;
    virtual HRESULT SelectStream(DWORD index) = 0;
    virtual HRESULT DeselectStream(DWORD index) = 0;
    // MF_PD_DURATION in 100 ns units; MF_E_NOT_FOUND for other keys or an
    // unknown duration.
    virtual HRESULT GetUINT64(REFGUID key, UINT64* value) = 0;

protected:
    ~IMFPresentationDescriptor() = default;
};

struct IMFMediaSource : IUnknown {
    virtual HRESULT CreatePresentationDescriptor(IMFPresentationDescriptor** pd) = 0;
    virtual HRESULT Shutdown() = 0;

protected:
    ~IMFMediaSource() = default;
};

struct IMFSourceResolver : IUnknown {
    // Opens the file synchronously; a file FFmpeg cannot demux and decode
    // fails with MF_E_UNSUPPORTED_BYTESTREAM_TYPE or MF_E_INVALID_FILE_FORMAT.
    virtual HRESULT CreateObjectFromURL(LPCWSTR url, DWORD flags, IUnknown* props, MF_OBJECT_TYPE* type,
                                        IUnknown** object) = 0;

protected:
    ~IMFSourceResolver() = default;
};

struct IMFActivate : IUnknown {
    virtual HRESULT GetMajorType(GUID* major) = 0; // the kind of renderer it makes

protected:
    ~IMFActivate() = default;
};

struct IMFTopologyNode : IUnknown {
    virtual HRESULT GetNodeType(MF_TOPOLOGY_TYPE* type) = 0;
    virtual HRESULT SetUnknown(REFGUID key, IUnknown* value) = 0;
    virtual HRESULT SetUINT32(REFGUID key, UINT32 value) = 0;
    virtual HRESULT SetObject(IUnknown* object) = 0;
    virtual HRESULT ConnectOutput(DWORD output, IMFTopologyNode* downstream, DWORD input) = 0;

protected:
    ~IMFTopologyNode() = default;
};

struct IMFTopology : IUnknown {
    virtual HRESULT AddNode(IMFTopologyNode* node) = 0;
    virtual HRESULT RemoveNode(IMFTopologyNode* node) = 0;
    virtual HRESULT GetNodeCount(WORD* count) = 0;
    virtual HRESULT GetNode(WORD index, IMFTopologyNode** node) = 0;

protected:
    ~IMFTopology() = default;
};

struct IMFClock : IUnknown {
    // Presentation time in 100 ns units.
    virtual HRESULT GetTime(int64_t* time) = 0;

protected:
    ~IMFClock() = default;
};

struct IMFMediaSession : IUnknown {
    virtual HRESULT BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) = 0;
    virtual HRESULT SetTopology(DWORD flags, IMFTopology* topology) = 0;
    // position: VT_EMPTY continues where it stands, VT_I8 in 100 ns units.
    virtual HRESULT Start(const GUID* timeFormat, const PROPVARIANT* position) = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Shutdown() = 0;
    virtual HRESULT GetClock(IMFClock** clock) = 0;
    virtual HRESULT GetFullTopology(DWORD flags, uint64_t topoId, IMFTopology** topology) = 0;

protected:
    ~IMFMediaSession() = default;
};

struct IMFAudioStreamVolume : IUnknown {
    virtual HRESULT GetChannelCount(UINT32* count) = 0;
    virtual HRESULT SetChannelVolume(UINT32 index, float level) = 0;
    virtual HRESULT GetChannelVolume(UINT32 index, float* level) = 0;

protected:
    ~IMFAudioStreamVolume() = default;
};

struct MFVideoNormalizedRect {
    float left, top, right, bottom;
};
struct RECT_MF {
    LONG left, top, right, bottom;
};

struct IMFVideoDisplayControl : IUnknown {
    virtual HRESULT SetVideoPosition(const MFVideoNormalizedRect* source, const RECT_MF* dest) = 0;
    virtual HRESULT RepaintVideo() = 0;
    virtual HRESULT GetNativeVideoSize(SIZE_T* width, SIZE_T* height) = 0;

protected:
    ~IMFVideoDisplayControl() = default;
};

HRESULT MFCreateMediaSession(IUnknown* config, IMFMediaSession** session);
HRESULT MFCreateSourceResolver(IMFSourceResolver** resolver);
HRESULT MFCreateTopology(IMFTopology** topology);
HRESULT MFCreateTopologyNode(MF_TOPOLOGY_TYPE type, IMFTopologyNode** node);
HRESULT MFCreateAudioRendererActivate(IMFActivate** activate);
HRESULT MFCreateVideoRendererActivate(HWND video, IMFActivate** activate);
// MR_VIDEO_RENDER_SERVICE / MR_STREAM_VOLUME_SERVICE of a session whose
// topology is resolved; MF_E_NOT_FOUND when that renderer is not in it.
HRESULT MFGetService(IUnknown* object, REFGUID service, REFIID riid, void** ppv);

// ---- audio endpoints (the Core Audio shapes) -----------------------------
enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };
constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;

struct IMMDevice : IUnknown {
    virtual HRESULT GetId(LPWSTR* id) = 0; // freed with CoTaskMemFree

protected:
    ~IMMDevice() = default;
};

struct IMMNotificationClient : IUnknown {
    virtual HRESULT OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) = 0;
    virtual HRESULT OnDeviceAdded(LPCWSTR deviceId) = 0;
    virtual HRESULT OnDeviceRemoved(LPCWSTR deviceId) = 0;
    virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR defaultDeviceId) = 0;
    virtual HRESULT OnPropertyValueChanged(LPCWSTR deviceId, const void* key) = 0;

protected:
    ~IMMNotificationClient() = default;
};

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
    virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
    virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;

protected:
    ~IMMDeviceEnumerator() = default;
};

// The device enumerator (what CoCreateInstance of CLSID_MMDeviceEnumerator
// gives on the system this mirrors).
HRESULT MMCreateDeviceEnumerator(IMMDeviceEnumerator** enumerator);
void CoTaskMemFree(void* p);

extern const IID IID_IMFMediaEvent;
extern const IID IID_IMFAsyncResult;
extern const IID IID_IMFMediaSession;
extern const IID IID_IMFSourceResolver;
extern const IID IID_IMFPresentationDescriptor;
extern const IID IID_IMFStreamDescriptor;
extern const IID IID_IMFMediaTypeHandler;
extern const IID IID_IMFMediaType;
extern const IID IID_IMFActivate;
extern const IID IID_IMFTopology;
extern const IID IID_IMFTopologyNode;
extern const IID IID_IMFClock;
extern const IID IID_IMMDevice;

#define KM_MEDIA_INTERFACE_ID(I)                          \
    template <>                                           \
    struct platform::com::InterfaceId<I> {                \
        static const IID& get() { return IID_##I; }       \
    };
KM_MEDIA_INTERFACE_ID(IMFAsyncCallback)
KM_MEDIA_INTERFACE_ID(IMFAsyncResult)
KM_MEDIA_INTERFACE_ID(IMFMediaEvent)
KM_MEDIA_INTERFACE_ID(IMFMediaSession)
KM_MEDIA_INTERFACE_ID(IMFMediaSource)
KM_MEDIA_INTERFACE_ID(IMFSourceResolver)
KM_MEDIA_INTERFACE_ID(IMFPresentationDescriptor)
KM_MEDIA_INTERFACE_ID(IMFStreamDescriptor)
KM_MEDIA_INTERFACE_ID(IMFMediaTypeHandler)
KM_MEDIA_INTERFACE_ID(IMFMediaType)
KM_MEDIA_INTERFACE_ID(IMFActivate)
KM_MEDIA_INTERFACE_ID(IMFTopology)
KM_MEDIA_INTERFACE_ID(IMFTopologyNode)
KM_MEDIA_INTERFACE_ID(IMFClock)
KM_MEDIA_INTERFACE_ID(IMFVideoDisplayControl)
KM_MEDIA_INTERFACE_ID(IMFAudioStreamVolume)
KM_MEDIA_INTERFACE_ID(IMMDevice)
KM_MEDIA_INTERFACE_ID(IMMNotificationClient)
KM_MEDIA_INTERFACE_ID(IMMDeviceEnumerator)
#undef KM_MEDIA_INTERFACE_ID

namespace platform::media {

// Where the list of audio outputs comes from. The real one is SDL2's device
// list with its add/remove events; tests put in their own to add and remove
// a device.
class AudioDeviceList {
public:
    virtual ~AudioDeviceList() = default;
    virtual std::vector<std::wstring> OutputDevices() = 0;
    // Called once; the list reports every later change through it.
    virtual void Watch(std::function<void(const std::wstring& id, DWORD newState)> changed) = 0;
};
// Installs the list the enumerators read (null: back to SDL2's). Enumerators
// made before keep their registrations and hear the new list's changes.
void SetAudioDeviceList(std::shared_ptr<AudioDeviceList> list);

// A BGRA picture from the video renderer; stride is width * 4.
struct VideoFrame {
    int width = 0;
    int height = 0;
    int64_t time100ns = 0;
    std::vector<uint8_t> bgra;
};
// The window side of the video renderer: what a window that shows video
// registers for its handle. Present runs on the session's video thread.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    virtual void Present(const VideoFrame& frame) = 0;
};
void RegisterVideoSink(HWND window, std::shared_ptr<VideoSink> sink);
void UnregisterVideoSink(HWND window);

// Session options a benchmark or test may set before MFCreateMediaSession:
// free-running (no clock: every frame is presented as soon as decoded).
void SetFreeRunning(bool on);

// SDL's audio subsystem, once per process (safe to call again).
bool EnsureSdlAudio();
// The board players' start-up: SDL_AUDIO_ALSA_SET_BUFFER_SIZE "1" unless
// the environment sets it, SDL's audio started, window-manager and user
// events ignored. SDL is never shut down for it. False when SDL refused,
// with SDL's reason in error.
bool InitPlayerSdl(std::string* error = nullptr);

} // namespace platform::media
