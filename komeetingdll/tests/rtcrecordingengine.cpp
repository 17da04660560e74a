/*
 * Turns calls on the engine interface into text lines that tests can compare, and gives back
 * answers the test has set beforehand. A recorded call formats its arguments with S, B and N and
 * passes the line to Rec, which appends it to one list under a lock; the query methods read copies
 * of that list. Getters for devices, share sources and the network level leave no line. Install
 * must run before the helper asks for an engine, since it supplies the functions that make and
 * delete the one Current points to.
 */
#include "rtcrecordingengine.h"

#include "kortchelper_internal.h"

namespace {
// A null pointer becomes "<null>", because building a std::string from null is undefined; it also
// keeps null apart from an empty text, which adds nothing between the commas. Commas inside a text
// are not escaped.
std::string S(const char* t) { return t ? std::string(t) : std::string("<null>"); }
std::string B(bool b) { return b ? "1" : "0"; }
// Enum arguments reach this through their implicit conversion to an integer, so lines hold their
// numbers and not their names.
std::string N(long long v) { return std::to_string(v); }
} // namespace

// Returned by reference so that an engine source can assign the pointer as well as read it. The
// static lives for the whole process, so it carries over from one test to the next unless the
// source's second function clears it.
RecordingEngine*& RecordingEngine::Current()
{
    static RecordingEngine* current = nullptr;
    return current;
}

// Replaces whichever engine source was set before, so a test with a source of its own calls this
// again when it ends. No engine is made here, only when the first function runs.
void RecordingEngine::Install()
{
    komeeting_test::SetRtcEngineSource(
        [] {
            Current() = new RecordingEngine();
            return static_cast<IKoCloudRTCEngine*>(Current());
        },
        [] {
            // The recorded lines and the device lists go with the engine, so a test must read them
            // before this runs. The pointer is cleared so that nobody finds the deleted engine
            // through Current.
            delete Current();
            Current() = nullptr;
        });
}

// Takes the lock because calls may come from several threads at once. The mutex is not recursive,
// so no caller may hold it already.
void RecordingEngine::Rec(std::string line)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_calls.push_back(std::move(line));
}

// Returns a copy, so the caller can walk the lines while other threads go on recording.
std::vector<std::string> RecordingEngine::Calls()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_calls;
}

// Takes no lock itself, as Calls does so; locking here too would deadlock.
std::vector<std::string> RecordingEngine::CallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : Calls()) {
        // Searching backwards from position 0 can match only at the start of the line. With the
        // bracket, "Init(" finds just that call, while "EnableAudioA" finds the AGC, AEC and AiNs
        // lines together. Calls without recorded arguments have no bracket, so "StopRecord(" finds
        // nothing.
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    }
    return out;
}

std::string RecordingEngine::LastCall(const std::string& prefix)
{
    const std::vector<std::string> calls = CallsStartingWith(prefix);
    return calls.empty() ? std::string() : calls.back();
}

void RecordingEngine::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_calls.clear();
}

// The line is written, and the lock released, before the hook runs. A test that blocks in the hook
// can therefore already see the call, and other threads can still record.
int RecordingEngine::Init(const char* a, const char* p, int mode, const char* folder)
{
    Rec("Init(" + S(a) + "," + S(p) + "," + N(mode) + "," + S(folder) + ")");
    if (onInit)
        onInit();
    return intAnswer;
}
void RecordingEngine::SetServerEnv(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f,
                                   const char* g, const char* h, const char* i)
{
    Rec("SetServerEnv(" + S(a) + "," + S(b) + "," + S(c) + "," + S(d) + "," + S(e) + "," + S(f) + "," + S(g) + "," + S(h) +
        "," + S(i) + ")");
}
// The line does not tell setting from clearing; callback() does.
void RecordingEngine::SetCallback(IKoCloudRTCEngineCallback* cb)
{
    m_callback = cb;
    Rec("SetCallback");
}
// Leaves the callback pointer in place, so a test can still send reports through it after this
// call.
void RecordingEngine::Uninit() { Rec("Uninit"); }
void RecordingEngine::EnterRoom(const char* r, const char* u, int role, const char* n)
{
    Rec("EnterRoom(" + S(r) + "," + S(u) + "," + N(role) + "," + S(n) + ")");
}
void RecordingEngine::ExitRoom(int reason) { Rec("ExitRoom(" + N(reason) + ")"); }
// Shares its answer with the other bool operations: setting it to false makes them all report
// failure, not just this one.
bool RecordingEngine::EnableEncodeDualStreamMode(int layers)
{
    Rec("EnableEncodeDualStreamMode(" + N(layers) + ")");
    return answer;
}
// Writes seven numbers in a fixed order, the three reserved fields last, so a test can check that
// those were filled in too.
void RecordingEngine::SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& p)
{
    Rec("SetVideoEncoderParam(" + N(p.resolution) + "," + N(p.resolutionMode) + "," + N(p.fps) + "," + N(p.minBitrateLevel) +
        "," + N(p.reserved1) + "," + N(p.reserved2) + "," + N(p.reserved3) + ")");
}
void RecordingEngine::SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char* text)
{
    Rec("SetLogReportItem(" + N(item) + "," + N(value) + "," + S(text) + ")");
}
void RecordingEngine::UpdateUserName(const char* n) { Rec("UpdateUserName(" + S(n) + ")"); }
void RecordingEngine::WriteLog(const char* t) { Rec("WriteLog(" + S(t) + ")"); }
// Hands out a member of the engine: the caller must not delete it, and it ends with the engine.
// With noCollections set, the three device getters return null, which lets a test take the
// helper's path without lists.
IKoCloudRTCDeviceCollection* RecordingEngine::GetCameraDevices() { return noCollections ? nullptr : &cameras; }
IKoCloudRTCDeviceCollection* RecordingEngine::GetMicDevices() { return noCollections ? nullptr : &mics; }
IKoCloudRTCDeviceCollection* RecordingEngine::GetSpeakerDevices() { return noCollections ? nullptr : &speakers; }
void RecordingEngine::SetCurrentCameraDevice(const char* id) { Rec("SetCurrentCameraDevice(" + S(id) + ")"); }
void RecordingEngine::SetCurrentMicDevice(const char* id) { Rec("SetCurrentMicDevice(" + S(id) + ")"); }
void RecordingEngine::SetCurrentSpeakerDevice(const char* id) { Rec("SetCurrentSpeakerDevice(" + S(id) + ")"); }
// Kind 0 is the microphone and every other value the speaker. The pointer holds until that string
// is changed or the engine is deleted.
const char* RecordingEngine::GetDefaultDeviceId(int kind) { return kind == 0 ? defaultMic.c_str() : defaultSpeaker.c_str(); }
void RecordingEngine::UseDefaultMic() { Rec("UseDefaultMic"); }
void RecordingEngine::UseDefaultSpeaker() { Rec("UseDefaultSpeaker"); }
void RecordingEngine::NotifyDeviceChange(uint64_t w, int64_t l) { Rec("NotifyDeviceChange(" + N(w) + "," + N(l) + ")"); }
void RecordingEngine::StartMicDeviceTest() { Rec("StartMicDeviceTest"); }
void RecordingEngine::StopMicDeviceTest() { Rec("StopMicDeviceTest"); }
void RecordingEngine::StartSpeakerDeviceTest(const char* f) { Rec("StartSpeakerDeviceTest(" + S(f) + ")"); }
void RecordingEngine::StopSpeakerDeviceTest() { Rec("StopSpeakerDeviceTest"); }
void RecordingEngine::StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* cb)
{
    // The std::string is needed here, since both operands would otherwise be plain character
    // pointers, which cannot be added. A callback is noted as "cb" or "null", because its address
    // would differ between runs.
    Rec(std::string("StartCameraDeviceTest(") + (cb ? "cb" : "null") + ")");
}
void RecordingEngine::StopCameraDeviceTest() { Rec("StopCameraDeviceTest"); }
bool RecordingEngine::EnableAudioAGC(bool on)
{
    Rec("EnableAudioAGC(" + B(on) + ")");
    return answer;
}
bool RecordingEngine::EnableAudioAEC(bool on)
{
    Rec("EnableAudioAEC(" + B(on) + ")");
    return answer;
}
bool RecordingEngine::EnableAudioNS(bool on)
{
    Rec("EnableAudioNS(" + B(on) + ")");
    return answer;
}
bool RecordingEngine::EnableAudioAiNs(bool on)
{
    Rec("EnableAudioAiNs(" + B(on) + ")");
    return answer;
}
void RecordingEngine::SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel l) { Rec("SetAudioEnhancementLevel(" + N(l) + ")"); }
void RecordingEngine::EnableSysAudioEnhance(bool on) { Rec("EnableSysAudioEnhance(" + B(on) + ")"); }
// Returns the same intAnswer as Init, SetVideoOption and SetAudioFrameCallback, so a value set for
// one of them reaches the others.
int RecordingEngine::SetAudioOption(TagKoCloudAudioOption o, const char* t, int v)
{
    Rec("SetAudioOption(" + N(o) + "," + S(t) + "," + N(v) + ")");
    return intAnswer;
}
int RecordingEngine::SetVideoOption(TagKoCloudVideoOption o, const char* t, int v)
{
    Rec("SetVideoOption(" + N(o) + "," + S(t) + "," + N(v) + ")");
    return intAnswer;
}
void RecordingEngine::SetAudioPlayoutVolume(int v) { Rec("SetAudioPlayoutVolume(" + N(v) + ")"); }
void RecordingEngine::StartLocalAudio() { Rec("StartLocalAudio"); }
void RecordingEngine::StopLocalAudio() { Rec("StopLocalAudio"); }
bool RecordingEngine::StartLocalPreview(KoWindowHandle w)
{
    Rec("StartLocalPreview(" + N(w) + ")");
    return answer;
}
bool RecordingEngine::StopLocalPreview()
{
    Rec("StopLocalPreview");
    return answer;
}
void RecordingEngine::SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat f, IKoCloudRTCVideoRenderCallback* cb)
{
    Rec("SetLocalVideoRenderCallback(" + N(f) + "," + (cb ? "cb" : "null") + ")");
}
void RecordingEngine::SetLocalVideoMirror(bool m) { Rec("SetLocalVideoMirror(" + B(m) + ")"); }
bool RecordingEngine::StartPublishVideoStream()
{
    Rec("StartPublishVideoStream");
    return answer;
}
bool RecordingEngine::StopPublishVideoStream()
{
    Rec("StopPublishVideoStream");
    return answer;
}
// User "u", type 1 and window 5 give "StartRemoteStream(u,1,5)".
bool RecordingEngine::StartRemoteStream(const char* u, TagKoCloudRTCSubscribeStreamType t, KoWindowHandle w)
{
    Rec("StartRemoteStream(" + S(u) + "," + N(t) + "," + N(w) + ")");
    return answer;
}
void RecordingEngine::StopRemoteView(const char* u) { Rec("StopRemoteView(" + S(u) + ")"); }
void RecordingEngine::SetRemoteVideoRenderCallback(const char* u, TagKoCloudRTCStreamType s, TagKoCloudRTCPixelFormat f,
                                                   IKoCloudRTCVideoRenderCallback* cb)
{
    Rec("SetRemoteVideoRenderCallback(" + S(u) + "," + N(s) + "," + N(f) + "," + (cb ? "cb" : "null") + ")");
}
bool RecordingEngine::SetRemoteVideoStreamType(const char* u, TagKoCloudRemoteVideoStreamQualityType q)
{
    Rec("SetRemoteVideoStreamType(" + S(u) + "," + N(q) + ")");
    return answer;
}
void RecordingEngine::MuteRemoteAudio(const char* u, bool m) { Rec("MuteRemoteAudio(" + S(u) + "," + B(m) + ")"); }
void RecordingEngine::MuteRemoteVideoStream(const char* u, bool m) { Rec("MuteRemoteVideoStream(" + S(u) + "," + B(m) + ")"); }
void RecordingEngine::MuteAllRemoteAudio(bool m) { Rec("MuteAllRemoteAudio(" + B(m) + ")"); }
bool RecordingEngine::StartRemoteSubStreamView(const char* u, KoWindowHandle w)
{
    Rec("StartRemoteSubStreamView(" + S(u) + "," + N(w) + ")");
    return answer;
}
bool RecordingEngine::StopRemoteSubStreamView(const char* u)
{
    Rec("StopRemoteSubStreamView(" + S(u) + ")");
    return answer;
}
int RecordingEngine::SetAudioFrameCallback(unsigned f, unsigned r, IKoCloudRTCAudioFrameCallback* cb)
{
    Rec("SetAudioFrameCallback(" + N(f) + "," + N(r) + "," + (cb ? "cb" : "null") + ")");
    return intAnswer;
}
// A message "a,b" to "u" with the flag on reads "SendMessage(a,b,u,1)", so a test should expect
// the whole line and not split it at commas.
void RecordingEngine::SendMessage(const char* m, const char* r, bool f) { Rec("SendMessage(" + S(m) + "," + S(r) + "," + B(f) + ")"); }
// The path is left out of the line; a test can check the kind but not the file.
void RecordingEngine::StartRecord(int k, const wchar_t*) { Rec("StartRecord(" + N(k) + ")"); }
void RecordingEngine::PauseRecord() { Rec("PauseRecord"); }
void RecordingEngine::ResumeRecord() { Rec("ResumeRecord"); }
void RecordingEngine::StopRecord() { Rec("StopRecord"); }
// Null unless the test sets shareSources, and the same switch covers windows and thumbnails.
IKoCloudRTCDisplaySourceCollection* RecordingEngine::GetDisplaySources() { return shareSources ? &displays : nullptr; }
IKoCloudRTCWindowSourceCollection* RecordingEngine::GetWindowSources() { return shareSources ? &windows : nullptr; }
IKoCloudRTCThumbnailRenderer* RecordingEngine::GetThumbnailRenderer() { return shareSources ? &thumbnails : nullptr; }

// Writes to the renderer's own list, so the engine's Calls and ClearCalls do not cover it. The
// rectangle is read without a check and must not be null.
bool RecordingThumbnails::UpdateThumbnail(KoWindowHandle target, const KoCloudRTCRect* rect, KoWindowHandle source)
{
    // The target is noted only as present (1) or absent (0), but the source with its full value: a
    // target, the rectangle 0,0,160,90 and source 7 give "UpdateThumbnail(1,0,0,160,90,7)".
    calls.push_back("UpdateThumbnail(" + N(target != 0) + "," + N(rect->left) + "," + N(rect->top) + "," +
                    N(rect->right) + "," + N(rect->bottom) + "," + N((long long)source) + ")");
    return true;
}
bool RecordingEngine::StartDisplayShare(int i)
{
    Rec("StartDisplayShare(" + N(i) + ")");
    return answer;
}
bool RecordingEngine::StopDisplayShare()
{
    Rec("StopDisplayShare");
    return answer;
}
bool RecordingEngine::StartWindowShare(KoWindowHandle w)
{
    Rec("StartWindowShare(" + N(w) + ")");
    return answer;
}
bool RecordingEngine::StopWindowShare()
{
    Rec("StopWindowShare");
    return answer;
}
void RecordingEngine::EnableShareAudio(bool on) { Rec("EnableShareAudio(" + B(on) + ")"); }
void RecordingEngine::SetCaptureCursor(bool on) { Rec("SetCaptureCursor(" + B(on) + ")"); }
// Only the preference is noted; a change in another field would not show in the line.
void RecordingEngine::SetNetworkQosParam(const KoCloudRTCNetworkQosParam& p) { Rec("SetNetworkQosParam(" + N(p.preference) + ")"); }
void RecordingEngine::ReduceScreenCastResoluion() { Rec("ReduceScreenCastResoluion"); }
void RecordingEngine::AddExcludeShareWindow(KoWindowHandle w) { Rec("AddExcludeShareWindow(" + N(w) + ")"); }
void RecordingEngine::RemoveExcludeShareWindow(KoWindowHandle w) { Rec("RemoveExcludeShareWindow(" + N(w) + ")"); }
bool RecordingEngine::QueryInterface(KoCloudRTCInterfaceID id, void** out)
{
    Rec("QueryInterface(" + N(id) + ")");
    // A null out is allowed. Otherwise it is written in every case, with null when answer is false
    // or the id lies outside 0 to 2, so the caller never keeps an old pointer. Id 3 with answer
    // true gives null and still returns true.
    if (out)
        *out = answer && id >= 0 && id < 3 ? interfaces[id] : nullptr;
    return answer;
}
// Fixed at good and not recorded, so polling it adds nothing to the list.
TagKoCloudRTCNetworkQuality RecordingEngine::GetNetLevelStatus() { return KoNetQuality_Good; }
// The test picks the returned id through probeId and can then match a later report against it.
uint32_t RecordingEngine::TestNetworkReachable(const char* h, bool f, int v)
{
    Rec("TestNetworkReachable(" + S(h) + "," + B(f) + "," + N(v) + ")");
    return probeId;
}
