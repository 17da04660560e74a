/*
 * Forwards a meeting's local audio and video, remote streams, recording, screen sharing and
 * network probes to the object that Engine() returns. Methods that need the engine test it for
 * null first; without one they do no engine work and give false, 0, null or an unknown quality
 * where a result is due. Microphone and camera changes are also told to CKoSignalHelper, so the
 * meeting's state follows the device. Calls run on the caller's thread, except that a sub-stream
 * start gets a thread of its own, kept in a list under m_subStreamMu until it is joined. Sharing
 * calls KeepOwnWindowsOut before the capture and ForgetOwnWindows when it stops.
 */
#include <QDebug>
#include <QThread>

#include <atomic>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/ckoassistanthelper.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "kortchelper_internal.h"
#include "ownwindowsout.h"

namespace {

// The id checks of the remote operations: a share tile's id is skipped
// silently, an empty one is logged; both leave the engine alone.
bool UsableRemoteId(const char* userId)
{
    // The share tile test comes before the null test, so a null id reaches IsShareTileId as well.
    // The order also keeps share tiles out of the log, since they return before the qDebug line.
    if (rtc::IsShareTileId(userId))
        return false;
    if (!userId || !*userId) {
        qDebug() << "strAUserID.empty()";
        return false;
    }
    return true;
}

// Turns a null id into an empty string, because building a std::string from a null pointer is
// undefined. The log lines rely on it, as they run before the id has been checked.
std::string Id(const char* userId) { return userId ? userId : ""; }

} // namespace

// Picks the picture format that a render callback is registered with: I420 where CGlobal reports
// YUV support, BGRA32 otherwise. The local, remote and sub-stream registrations ask again each
// time, so every registration also writes a log line, and for a sub-stream it does so on the start
// thread.
TagKoCloudRTCPixelFormat CKoRTCHelper::RenderFormat()
{
    const bool yuv = CGlobal::Instance().IsYUVSupport();
    WriteLog(std::string(yuv ? "Computer Support I420." : "Computer Not Support I420"));
    return yuv ? KoPixel_I420 : KoPixel_BGRA32;
}

void CKoRTCHelper::StartLocalAudio()
{
    qDebug() << "[APP]StartLocalAudio";
    CGlobal& g = CGlobal::Instance();
    // The permission comes before the engine test, so a user without microphone rights gets the
    // signal even when no engine exists yet.
    if (!g.CanOpenMic()) {
        emit g.sigSecurityCannotOpenMic();
        qDebug() << "[APP]没有打麦克风权限";
        return;
    }
    qDebug() << "[RTC]StartLocalAudio";
    WriteLog(std::string("RTC StartLocalAudio"));
    if (!Engine())
        return;
    Engine()->StartLocalAudio();
    // Publishing is started along with the microphone, and its result is logged there but does not
    // stop the steps below: the meeting is told the microphone is on either way.
    StartPublishVideoStream();
    CKoSignalHelper::GetInstance().UpdateMicStatus(true);
    CKoAssistantHelper::GetInstance().TestConnectAudio();
}

// Undoes the microphone part of StartLocalAudio and tells the meeting so. Publishing is left as it
// is; StopPublishVideoStream is the call that ends it.
void CKoRTCHelper::StopLocalAudio()
{
    qDebug() << "[RTC]StopLocalAudio";
    WriteLog(std::string("RTC StopLocalAudio"));
    if (!Engine())
        return;
    Engine()->StopLocalAudio();
    CKoSignalHelper::GetInstance().UpdateMicStatus(false);
    CKoAssistantHelper::GetInstance().DisconnectAudio();
}

// Starts the camera picture with callback as its receiver. The meeting hears of an open camera
// when both flags are set and the engine reports success; with a or b false the preview runs
// without that report.
void CKoRTCHelper::StartLocalPreviewEx(IKoCloudRTCVideoRenderCallback* callback, bool a, bool b)
{
    qDebug() << "[App]StartLocalPreviewEx";
    if (!CGlobal::Instance().CanOpenCamera()) {
        qDebug() << "[APP]没有打开摄像头权限";
        return;
    }
    // The receiver is registered before the preview starts, so the first frames already have
    // somewhere to go. The callback is passed on as a raw pointer and has to stay valid while it
    // is registered.
    SetLocalPreviewCallback(callback);
    if (!Engine())
        return;
    const bool ret = Engine()->StartLocalPreview(0);
    WriteLog(std::string("StartLocalPreviewEx bRet:") + rtc::Flag(ret));
    // A camera that did not start is not told to the meeting as open.
    if (a && b && ret) {
        CKoSignalHelper::GetInstance().UpdateCameraStatus(true);
        qDebug() << "[App]UpdateCameraStatus:true";
    }
}

// With report set, the meeting is told the camera is closed whatever the engine returned, unlike
// the start, which reports on success alone. Without an engine nothing is reported.
void CKoRTCHelper::StopLocalPreviewEx(bool report)
{
    if (!Engine())
        return;
    const bool ret = Engine()->StopLocalPreview();
    qDebug() << "[RTC]StopLocalPreviewEx bRet:" << ret;
    WriteLog(std::string("RTC StopLocalPreviewEx, bRet:") + rtc::Flag(ret));
    if (report)
        CKoSignalHelper::GetInstance().UpdateCameraStatus(false);
}

void CKoRTCHelper::SetLocalPreviewCallback(IKoCloudRTCVideoRenderCallback* callback)
{
    if (Engine())
        Engine()->SetLocalVideoRenderCallback(RenderFormat(), callback);
}

// A missing engine gives false just as a refusal does, and both are logged in the same way, so the
// caller cannot tell the two apart from the result.
bool CKoRTCHelper::StartPublishVideoStream()
{
    const bool ret = Engine() ? Engine()->StartPublishVideoStream() : false;
    qDebug() << "[RTC]StartPublishVideoStream bRet:" << ret;
    WriteLog(std::string("RTC StartPublishVideoStream bRet:") + rtc::Flag(ret));
    return ret;
}

bool CKoRTCHelper::StopPublishVideoStream()
{
    const bool ret = Engine() ? Engine()->StopPublishVideoStream() : false;
    qDebug() << "[RTC]StopPublishVideoStream bRet:" << ret;
    WriteLog(std::string("RTC StopPublishVideoStream bRet:") + rtc::Flag(ret));
    return ret;
}

// The speaker is switched through the playout volume, 100 for on and 0 in StopLocalSpeaker. Remote
// audio stays subscribed meanwhile, so switching back needs no new streams. A volume set elsewhere
// in between is overwritten with 100.
void CKoRTCHelper::StartLocalSpeaker()
{
    qDebug() << "[RTC]StartLocalSpeaker";
    WriteLog(std::string("RTC StartLocalSpeaker"));
    if (Engine())
        Engine()->SetAudioPlayoutVolume(100);
}

void CKoRTCHelper::StopLocalSpeaker()
{
    qDebug() << "[RTC]StopLocalSpeaker";
    WriteLog(std::string("RTC StopLocalSpeaker"));
    if (Engine())
        Engine()->SetAudioPlayoutVolume(0);
}

int CKoRTCHelper::SetAudioFrameCallback(unsigned a, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback)
{
    return Engine() ? Engine()->SetAudioFrameCallback(a, sampleRate, callback) : 0;
}

// True means that an engine was there to take the message. It says nothing about delivery, as no
// outcome of the engine's call is looked at.
bool CKoRTCHelper::SendMessageW(const char* message, const char* receiver, bool flag)
{
    if (!Engine())
        return false;
    Engine()->SendMessage(message, receiver, flag);
    return true;
}

void CKoRTCHelper::StartRecord(int screen, const wchar_t* path)
{
    if (Engine())
        Engine()->StartRecord(screen, path);
}

void CKoRTCHelper::PauseRecord()
{
    if (Engine())
        Engine()->PauseRecord();
}

void CKoRTCHelper::ResumeRecord()
{
    if (Engine())
        Engine()->ResumeRecord();
}

void CKoRTCHelper::StopRecord()
{
    if (Engine())
        Engine()->StopRecord();
}

// Passes the id on without the UsableRemoteId check, so the caller answers for it. Id() is used in
// the log line alone; the engine receives the pointer as given.
bool CKoRTCHelper::StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type)
{
    const bool ret = Engine() ? Engine()->StartRemoteStream(userId, type, 0) : false;
    qDebug().noquote() << "[RTC]StartRemoteStream, userID:" << QString::fromStdString(Id(userId)) << ",iSubType:" << int(type)
                       << ",bRet:" << ret;
    return ret;
}

// Subscribes to the sound of one user. The check here covers null and empty ids but not share
// tiles, so a share tile's id goes on to the engine, unlike in StartRemoteViewEx.
void CKoRTCHelper::StartRemoteAudio(const char* userId)
{
    if (!userId || !*userId) {
        qDebug() << "strAUserID.empty()";
        return;
    }
    if (!Engine())
        return;
    const bool ret = Engine()->StartRemoteStream(userId, KoSubscribe_Audio, 0);
    qDebug().noquote() << "[RTC]StartRemoteAudio, userID:" << userId << ",bRet:" << ret;
    WriteLog("RTC StartRemoteAudio userID:" + Id(userId));
}

// Subscribes to the main picture of one user. Where the frames go is set apart from this, through
// SetRemoteVideoRenderCallback.
void CKoRTCHelper::StartRemoteViewEx(const char* userId)
{
    if (!UsableRemoteId(userId) || !Engine())
        return;
    const bool ret = Engine()->StartRemoteStream(userId, KoSubscribe_Video, 0);
    qDebug().noquote() << "[RTC]StartRemoteViewEx, userID:" << userId << ",bRet:" << ret;
    WriteLog("RTC StartRemoteViewEx userID:" + Id(userId));
}

// Logs first and checks afterwards, so a call for a share tile or an empty id still leaves a trace
// although the engine is not touched. This is why the log lines go through Id().
void CKoRTCHelper::StopRemoteViewEx(const char* userId)
{
    qDebug().noquote() << "[RTC]StopRemoteViewEx userID:" << QString::fromStdString(Id(userId));
    WriteLog("RTC StopRemoteViewEx userID:" + Id(userId));
    if (!UsableRemoteId(userId) || !Engine())
        return;
    // The callback goes first, so no frame reaches a view being torn down.
    Engine()->SetRemoteVideoRenderCallback(userId, KoStream_Main, KoPixel_I420, nullptr);
    // Ends the main picture. The sub-stream of the same user has its own callback slot and is
    // ended by StopRemoteSubStreamView.
    Engine()->StopRemoteView(userId);
}

// Sets the receiver of a user's main picture, in the format RenderFormat picks. The result is 0 on
// each path, whether a callback was set or not, so it carries no news for the caller. The id
// checks are written out here instead of using UsableRemoteId; share tiles are skipped silently in
// both.
int CKoRTCHelper::SetRemoteVideoRenderCallback(const char* userId, IKoCloudRTCVideoRenderCallback* callback)
{
    if (!userId || !*userId) {
        qDebug() << "trAUserID.empty";
        return 0;
    }
    if (rtc::IsShareTileId(userId) || !Engine())
        return 0;
    Engine()->SetRemoteVideoRenderCallback(userId, KoStream_Main, RenderFormat(), callback);
    qDebug().noquote() << "[RTC]SetRemoteVideoRenderCallback userID:" << userId;
    return 0;
}

bool CKoRTCHelper::SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality)
{
    if (!UsableRemoteId(userId) || !Engine())
        return false;
    // With two layers there is no separate low one to ask for, so a low request goes out as
    // medium. For example, Low with m_iLayerCount 2 sends Medium, while Low with 3 layers and High
    // with 2 are sent unchanged. The log holds both the wanted and the sent value.
    const TagKoCloudRemoteVideoStreamQualityType sent =
        (quality == KoRemoteQuality_Low && m_iLayerCount == 2) ? KoRemoteQuality_Medium : quality;
    const bool ret = Engine()->SetRemoteVideoStreamType(userId, sent);
    qDebug().noquote() << "[RTC]SetRemoteVideoStreamType userID:" << userId << ",streamType:" << int(quality)
                       << ",n_stream_type:" << int(sent);
    WriteLog("RTC SetRemoteVideoStreamType useID:" + Id(userId) + ",streamType:" + std::to_string(int(quality)) +
             ",n_stream_type:" + std::to_string(int(sent)));
    return ret;
}

void CKoRTCHelper::MuteRemoteAudio(const char* userId, bool mute)
{
    qDebug().noquote() << "[RTC]MuteRemoteAudio userID:" << QString::fromStdString(Id(userId)) << ",mute:" << mute;
    WriteLog("RTC MuteRemoteAudio userID:" + Id(userId) + ",mute:" + rtc::Flag(mute));
    // The id is tested before the engine, so an empty id is logged even while there is no engine.
    if (UsableRemoteId(userId) && Engine())
        Engine()->MuteRemoteAudio(userId, mute);
}

void CKoRTCHelper::MuteRemoteVideoStream(const char* userId, bool mute)
{
    qDebug().noquote() << "[RTC]MuteRemoteVideoStream userID:" << QString::fromStdString(Id(userId)) << ",mute:" << mute;
    WriteLog("RTC MuteRemoteVideoStream userID:" + Id(userId) + ",mute:" + rtc::Flag(mute));
    if (!UsableRemoteId(userId))
        return;
    qDebug().noquote() << "xxxxx MuteRemoteVideoStream userID:" << userId;
    if (Engine())
        Engine()->MuteRemoteVideoStream(userId, mute);
}

// Applies to all remote users in one engine call and needs no id. It does not go through
// MuteRemoteAudio, so no per-user log lines appear.
void CKoRTCHelper::MuteAllRemoteAudio(bool mute)
{
    qDebug() << "[RTC]MuteAllRemoteAudio mute:" << mute;
    WriteLog(std::string("RTC MuteAllRemoteAudio mute:") + rtc::Flag(mute));
    if (Engine())
        Engine()->MuteAllRemoteAudio(mute);
}

bool CKoRTCHelper::StartRemoteSubStreamView(const char* userId, KoWindowHandle window)
{
    qDebug().noquote() << "[RTC]StartRemoteSubStreamView userID:" << QString::fromStdString(Id(userId));
    return Engine() ? Engine()->StartRemoteSubStreamView(userId, window) : false;
}

// One sub-stream start: the thread that runs it and a flag the thread sets as its last act. The
// thread holds a plain pointer to the flag, so the object has to live until the thread is joined;
// the entry in m_subStreamStarts sees to that.
struct CKoRTCHelper::SubStreamStart {
    std::thread thread;
    // Atomic because the start thread writes it while a later StartRemoteSubStreamViewEx reads it
    // from another thread.
    std::atomic<bool> done{false};
};

// Starts a user's sub-stream without holding up the caller: the engine calls are made on a new
// thread. The result is false in every case and is not the outcome of the start. The callback and
// this object are used from that thread, so both have to outlive it; JoinSubStreamStarts waits for
// it.
bool CKoRTCHelper::StartRemoteSubStreamViewEx(const char* userId, IKoCloudRTCVideoRenderCallback* callback)
{
    // A copy, because the caller's text may be gone by the time the thread reads it. A null id
    // becomes empty here and is turned down by UsableRemoteId on the thread.
    const std::string id = Id(userId);
    qDebug().noquote() << "[RTC]StartRemoteSubStreamViewEx userID:" << QString::fromStdString(id);
    WriteLog("RTC StartRemoteSubStreamViewEx userID:" + id);
    auto start = std::make_shared<SubStreamStart>();
    // Held until the new entry is in the list, so JoinSubStreamStarts cannot run between the
    // creation of a thread and its listing and miss it.
    std::lock_guard<std::mutex> lock(m_subStreamMu);
    // Finished starts are joined here, so the list stays short.
    for (auto it = m_subStreamStarts.begin(); it != m_subStreamStarts.end();) {
        // With done set the thread has no work left, so the join is short. Threads still at work
        // are passed over, as waiting for them would block the caller. The join has to precede the
        // erase: destroying a joinable std::thread ends the process.
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_subStreamStarts.erase(it);
        } else {
            ++it;
        }
    }
    start->thread = std::thread([this, id, callback, done = &start->done] {
        if (UsableRemoteId(id.c_str()) && Engine()) {
            // The receiver is set before the stream is started, so early frames are not lost. The
            // start below passes window 0, which leaves the callback as the way the frames are
            // delivered.
            Engine()->SetRemoteVideoRenderCallback(id.c_str(), KoStream_Sub, RenderFormat(), callback);
            StartRemoteSubStreamView(id.c_str(), 0);
        }
        *done = true;
    });
    m_subStreamStarts.push_back(std::move(start));
    return false;
}

// Waits for the sub-stream starts that are listed at this moment. The threads use this object, so
// this has to be done before it is destroyed. It must not be called from a start thread, which
// would then wait for itself.
void CKoRTCHelper::JoinSubStreamStarts()
{
    std::vector<std::shared_ptr<SubStreamStart>> starts;
    {
        std::lock_guard<std::mutex> lock(m_subStreamMu);
        // The list is emptied under the lock and joined outside it, so a slow start does not block
        // a new StartRemoteSubStreamViewEx. A start added after the swap is left for the next
        // call.
        starts.swap(m_subStreamStarts);
    }
    for (const auto& start : starts)
        start->thread.join();
}

bool CKoRTCHelper::StopRemoteSubStreamView(const char* userId)
{
    qDebug().noquote() << "[RTC]StopRemoteSubStreamView userID:" << QString::fromStdString(Id(userId));
    WriteLog("RTC StopRemoteSubStreamView userid:" + Id(userId));
    if (!UsableRemoteId(userId) || !Engine())
        return false;
    // As with the main picture, the receiver is removed before the stream is stopped.
    Engine()->SetRemoteVideoRenderCallback(userId, KoStream_Sub, KoPixel_I420, nullptr);
    return Engine()->StopRemoteSubStreamView(userId);
}

// sharing

IKoCloudRTCDisplaySourceCollection* CKoRTCHelper::GetDisplaySourceCollection()
{
    return Engine() ? Engine()->GetDisplaySources() : nullptr;
}

IKoCloudRTCWindowSourceCollection* CKoRTCHelper::GetWindowSourceCollection()
{
    return Engine() ? Engine()->GetWindowSources() : nullptr;
}

IKoCloudRTCThumbnailRenderer* CKoRTCHelper::GetThumbnailRenderer()
{
    return Engine() ? Engine()->GetThumbnailRenderer() : nullptr;
}

bool CKoRTCHelper::StartDisplayShare(int displayIndex, KoWindowHandle)
{
    qDebug() << "[RTC]StartDisplayShare, display_index:" << displayIndex;
    qDebug() << "thredID:" << QThread::currentThreadId();
    WriteLog(std::string("RTC StartDisplayShare"));
    if (!Engine()) {
        qDebug() << "Engine() is null";
        return false;
    }
    // Before the first picture: nothing of this process's own is in it.
    rtc::KeepOwnWindowsOut(this);
    // The engine's answer is passed on as it stands: a refused capture is
    // reported as refused.
    const bool ret = Engine()->StartDisplayShare(displayIndex);
    if (!ret)
        qDebug().noquote() << QStringLiteral("StartDisplayShare(%1) return false").arg(displayIndex);
    return ret;
}

bool CKoRTCHelper::StopDisplayShare()
{
    qDebug() << "[RTC]StopDisplayShare";
    WriteLog(std::string("RTC StopDisplayShare"));
    // Done before the engine test, so the record of own windows is dropped even when the engine is
    // already gone.
    rtc::ForgetOwnWindows(this);
    return Engine() ? Engine()->StopDisplayShare() : false;
}

// The second handle is not used. Own windows are dealt with before the capture begins, and the
// engine's answer is returned as it is.
bool CKoRTCHelper::StartWindowShare(KoWindowHandle window, KoWindowHandle)
{
    qDebug() << "[RTC]StartWindowShare";
    WriteLog(std::string("RTC StartWindowShare"));
    if (!Engine())
        return false;
    // Over the shared window (a grab of its area) none of ours is shown.
    rtc::KeepOwnWindowsOut(this);
    return Engine()->StartWindowShare(window);
}

bool CKoRTCHelper::StopWindowShare()
{
    qDebug() << "[RTC]StopWindowShare";
    WriteLog(std::string("RTC StopWindowShare"));
    rtc::ForgetOwnWindows(this);
    return Engine() ? Engine()->StopWindowShare() : false;
}

void CKoRTCHelper::EnableShareAudio(bool on)
{
    qDebug() << "[RTC]EnableShareAudio";
    if (Engine())
        Engine()->EnableShareAudio(on);
}

void CKoRTCHelper::SetCaptureCursor(bool on)
{
    if (Engine())
        Engine()->SetCaptureCursor(on);
}

void CKoRTCHelper::SetQosPreference(bool flag)
{
    if (!Engine())
        return;
    // Value-initialised, so the fields that are not set here go to the engine as zero and not as
    // stray memory.
    KoCloudRTCNetworkQosParam p{};
    p.preference = flag ? 1 : 2;
    Engine()->SetNetworkQosParam(p);
}

void CKoRTCHelper::ReduceScreenCastResoluion()
{
    qDebug() << "[RTC]ReduceScreenCastResoluion";
    WriteLog(std::string("RTC ReduceScreenCastResoluion"));
    if (Engine())
        Engine()->ReduceScreenCastResoluion();
}

// Adds a window to the set the engine leaves out of shares, or removes it again. Handles are
// logged in hexadecimal: a handle of 255 appears as 0xff.
void CKoRTCHelper::SetWindowContentProtection(KoWindowHandle window, bool on)
{
    if (!Engine())
        return;
    // Switching the protection off takes the window out of the excluded set.
    if (!on) {
        qDebug().noquote() << QStringLiteral("call RemoveExcludeShareWindow(0x%1)").arg(qulonglong(window), 0, 16);
        Engine()->RemoveExcludeShareWindow(window);
        return;
    }
    qDebug().noquote() << QStringLiteral("call AddExcludeShareWindow(0x%1)").arg(qulonglong(window), 0, 16);
    Engine()->AddExcludeShareWindow(window);
}

// Reports the permission as given without asking the system or the engine, so callers can go
// straight on to sharing.
bool CKoRTCHelper::CheckScreenRecordPermission()
{
    qDebug() << "[RTC]CheckScreenRecordPermission";
    WriteLog(std::string("CheckScreenRecordPermission"));
    return true;
}

bool CKoRTCHelper::QueryInterface(KoCloudRTCInterfaceID id, void** out)
{
    return Engine() ? Engine()->QueryInterface(id, out) : false;
}

// statistics and the network check

TagKoCloudRTCNetworkQuality CKoRTCHelper::GetNetLevelStatus()
{
    return Engine() ? Engine()->GetNetLevelStatus() : KoNetQuality_Unknown;
}

void CKoRTCHelper::SetEnvForNetworkCheck()
{
    // Applies the server environment for the current network type so that a check can run. Without
    // an engine there is nothing to set up, and the call does nothing.
    if (Engine())
        ApplyServerEnv(CGlobal::Instance().m_iNetType, false);
}

unsigned CKoRTCHelper::TestNetworkReachable(const char* host, bool flag, int value)
{
    qDebug().noquote() << "szAHost=" << QString::fromStdString(Id(host));
    // The number returned is the engine's id for this test; 0 stands for no engine. The thread is
    // logged with it, which helps to match the call with its later report.
    const unsigned id = Engine() ? Engine()->TestNetworkReachable(host, flag, value) : 0;
    qDebug() << "iID=" << id << ",threadid:" << QThread::currentThreadId();
    return id;
}
