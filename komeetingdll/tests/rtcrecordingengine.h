#pragma once

// An RTC engine that records each call as a text line ("Name(arg,arg)") and
// answers from settable values; the tests put it in place of the engine's
// entry points and drive the helper's reports through IKoCloudRTCEngineCallback.
#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One class serves cameras, microphones and speakers; just the entries differ.
class RecordingDeviceCollection final : public IKoCloudRTCDeviceCollection {
public:
    // A plain aggregate, so a test can write {"Integrated Camera", "cam-1", {}}; the order of the
    // fields matters for that.
    struct Entry {
        std::string name;
        std::string id;
        std::vector<KoCloudRTCCameraCapability> caps;
    };
    std::vector<Entry> entries;
    ~RecordingDeviceCollection() override = default;
    uint32_t GetCount() override { return uint32_t(entries.size()); }
    // An index past the end gives an empty text and not null, so the result can be read as a
    // string without a check.
    const char* GetDeviceName(uint32_t i) override { return i < entries.size() ? entries[i].name.c_str() : ""; }
    const char* GetDeviceId(uint32_t i) override { return i < entries.size() ? entries[i].id.c_str() : ""; }
    // Looks the device up by id and not by index; of two entries with the same id the first one
    // answers. The id must not be null, as it is compared with a std::string.
    bool GetDeviceCaps(const char* id, uint32_t& count, const KoCloudRTCCameraCapability*& out) override
    {
        for (const Entry& e : entries) {
            if (e.id == id) {
                // A known device without capabilities returns true with a count of 0, which
                // differs from an unknown id, where the result is false.
                count = uint32_t(e.caps.size());
                out = e.caps.data();
                return true;
            }
        }
        // Both outputs are cleared on failure, so values from an earlier lookup cannot be taken
        // for this one's.
        count = 0;
        out = nullptr;
        return false;
    }
};

// Displays and windows to share, handed out as the engine's sources; the
// thumbnail renderer records each call as a line.
class RecordingDisplaySources final : public IKoCloudRTCDisplaySourceCollection {
public:
    // Has virtual functions and so is no aggregate: a test makes an entry first and then sets its
    // fields.
    struct Entry final : IKoCloudRTCDisplaySource {
        std::string name;
        std::vector<uint8_t> bmp;
        // Position and size in the form GetSourceRect reports them: left, top, width, height, not
        // right and bottom. A second display to the right of the default one would have x = 1920.
        int x = 0, y = 0, width = 1920, height = 1080;
        bool primary = false;
        const char* GetSourceName() override { return name.c_str(); }
        // Lends the vector's bytes without copying them. An empty bmp gives a length of 0, the
        // case of a source without a picture.
        KoCloudRTCImageBuffer GetSourceImage() override { return {bmp.data(), uint32_t(bmp.size())}; }
        bool GetSourceRect(int& ox, int& oy, int& w, int& h) override
        {
            ox = x, oy = y, w = width, h = height;
            return true;
        }
        bool IsPrimary() override { return primary; }
    };
    std::vector<Entry> entries;
    // Counts releases so that a test can compare them with the sources handed out. Nothing is
    // freed, as the entries belong to the vector.
    int released = 0;
    uint32_t GetCount() override { return uint32_t(entries.size()); }
    // The pointer leads into the vector, so adding entries while the helper holds one may leave it
    // dangling.
    IKoCloudRTCDisplaySource* GetSource(uint32_t i) override { return i < entries.size() ? &entries[i] : nullptr; }
    void ReleaseSource(IKoCloudRTCDisplaySource*) override { ++released; }
};

// Differs from the display collection in that it can report a window in its count and then fail to
// hand it out.
class RecordingWindowSources final : public IKoCloudRTCWindowSourceCollection {
public:
    struct Entry final : IKoCloudRTCWindowSource {
        KoWindowHandle window = 0;
        std::string title;
        std::string className;
        int attribute = 0;
        KoWindowHandle GetSourceWindow() override { return window; }
        const char* GetSourceTitle() override { return title.c_str(); }
        const char* GetSourceClassName() override { return className.c_str(); }
        int GetSourceAttribute() override { return attribute; }
    };
    std::vector<Entry> entries;
    // Indexes handed out as missing sources.
    std::vector<uint32_t> missing;
    int released = 0;
    uint32_t GetCount() override { return uint32_t(entries.size()); }
    // With three entries and missing = {1}, GetCount still says 3, index 1 gives null and index 2
    // gives the third entry. The caller must therefore skip a null and go on.
    IKoCloudRTCWindowSource* GetSource(uint32_t i) override
    {
        for (uint32_t m : missing)
            if (m == i)
                return nullptr;
        return i < entries.size() ? &entries[i] : nullptr;
    }
    // Counts the call whatever the pointer is, so releasing a null source shows up in the number
    // as well.
    void ReleaseSource(IKoCloudRTCWindowSource*) override { ++released; }
};

class RecordingThumbnails final : public IKoCloudRTCThumbnailRenderer {
public:
    // Holds the order of updates, ends and clears in one list, so a test can check the sequence.
    // It is not locked and has to be cleared by the test itself.
    std::vector<std::string> calls;
    bool UpdateThumbnail(KoWindowHandle target, const KoCloudRTCRect* rect, KoWindowHandle source) override;
    void EndUpdate() override { calls.push_back("EndUpdate"); }
    void ClearThumbnails() override { calls.push_back("ClearThumbnails"); }
};

// The defaults describe an engine where everything succeeds: bool operations return true, int
// operations 0, and the device lists exist but are empty. A test changes just what its case needs.
class RecordingEngine final : public IKoCloudRTCEngine {
public:
    // The engine the helper holds now (null when none).
    static RecordingEngine*& Current();
    // Installs recording engines as the helper's engine source.
    static void Install();

    ~RecordingEngine() override = default;

    std::vector<std::string> Calls();
    std::vector<std::string> CallsStartingWith(const std::string& prefix);
    void ClearCalls();
    // The last call whose line starts with the prefix; empty when none.
    std::string LastCall(const std::string& prefix);
    // Null until the helper has called SetCallback. Tests send the engine's reports through this
    // pointer, from a thread of their own where the thread matters.
    IKoCloudRTCEngineCallback* callback() const { return m_callback; }

    // Answers
    bool answer = true; // of every bool operation
    // Shared by every operation that returns an int, Init included.
    int intAnswer = 0;
    uint32_t probeId = 0;
    // Makes the device getters return null, as opposed to an empty collection with a count of 0.
    bool noCollections = false;
    RecordingDeviceCollection cameras, mics, speakers;
    // Share sources: handed out only when set to.
    bool shareSources = false;
    RecordingDisplaySources displays;
    RecordingWindowSources windows;
    RecordingThumbnails thumbnails;
    // Both differ from the empty string, so a default device is reported even while the device
    // lists are empty.
    std::string defaultMic = "def-mic", defaultSpeaker = "def-spk";
    // What QueryInterface hands out for ids 0..2 while `answer` holds.
    void* interfaces[3] = {nullptr, nullptr, nullptr};
    // Runs inside Init, after the call is recorded (a start held up).
    std::function<void()> onInit;

    // Runs onInit on the calling thread and returns only after it, so a hook that waits holds up
    // the start.
    int Init(const char* appId, const char* productId, int mode, const char* logFolder) override;
    void SetServerEnv(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f,
                      const char* g, const char* h, const char* i) override;
    void SetCallback(IKoCloudRTCEngineCallback* callback) override;
    void Uninit() override;
    void EnterRoom(const char* roomId, const char* userId, int role, const char* userName) override;
    void ExitRoom(int reason) override;
    bool EnableEncodeDualStreamMode(int layers) override;
    void SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& p) override;
    void SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char* text) override;
    void UpdateUserName(const char* name) override;
    void WriteLog(const char* text) override;
    IKoCloudRTCDeviceCollection* GetCameraDevices() override;
    IKoCloudRTCDeviceCollection* GetMicDevices() override;
    IKoCloudRTCDeviceCollection* GetSpeakerDevices() override;
    void SetCurrentCameraDevice(const char* id) override;
    void SetCurrentMicDevice(const char* id) override;
    void SetCurrentSpeakerDevice(const char* id) override;
    const char* GetDefaultDeviceId(int kind) override;
    void UseDefaultMic() override;
    void UseDefaultSpeaker() override;
    void NotifyDeviceChange(uint64_t w, int64_t l) override;
    void StartMicDeviceTest() override;
    void StopMicDeviceTest() override;
    void StartSpeakerDeviceTest(const char* file) override;
    void StopSpeakerDeviceTest() override;
    void StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* cb) override;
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
    void SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat format, IKoCloudRTCVideoRenderCallback* cb) override;
    void SetLocalVideoMirror(bool mirror) override;
    bool StartPublishVideoStream() override;
    bool StopPublishVideoStream() override;
    bool StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle window) override;
    void StopRemoteView(const char* userId) override;
    void SetRemoteVideoRenderCallback(const char* userId, TagKoCloudRTCStreamType streamType, TagKoCloudRTCPixelFormat format,
                                      IKoCloudRTCVideoRenderCallback* cb) override;
    bool SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality) override;
    void MuteRemoteAudio(const char* userId, bool mute) override;
    void MuteRemoteVideoStream(const char* userId, bool mute) override;
    void MuteAllRemoteAudio(bool mute) override;
    bool StartRemoteSubStreamView(const char* userId, KoWindowHandle window) override;
    bool StopRemoteSubStreamView(const char* userId) override;
    int SetAudioFrameCallback(unsigned format, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* cb) override;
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
    void SetNetworkQosParam(const KoCloudRTCNetworkQosParam& p) override;
    void ReduceScreenCastResoluion() override;
    void AddExcludeShareWindow(KoWindowHandle window) override;
    void RemoveExcludeShareWindow(KoWindowHandle window) override;
    bool QueryInterface(KoCloudRTCInterfaceID id, void** out) override;
    TagKoCloudRTCNetworkQuality GetNetLevelStatus() override;
    uint32_t TestNetworkReachable(const char* host, bool flag, int value) override;

private:
    // The one place that adds to m_calls; a new recorded operation should go through it to stay
    // under the lock.
    void Rec(std::string line);
    std::mutex m_mu;
    std::vector<std::string> m_calls;
    // Not owned. It stays as last set until SetCallback is called again.
    IKoCloudRTCEngineCallback* m_callback = nullptr;
};
