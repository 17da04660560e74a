#include <QDebug>
#include <QThread>

#include <atomic>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/ckoassistanthelper.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "kortchelper_internal.h"

namespace {

// The id checks of the remote operations: a share tile's id is skipped
// silently, an empty one is logged; both leave the engine alone.
bool UsableRemoteId(const char* userId)
{
    if (rtc::IsShareTileId(userId))
        return false;
    if (!userId || !*userId) {
        qDebug() << "strAUserID.empty()";
        return false;
    }
    return true;
}

std::string Id(const char* userId) { return userId ? userId : ""; }

} // namespace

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
    if (!g.CanOpenMic()) {
        emit g.sigSecurityCannotOpenMic();
        qDebug() << "[APP]没有打麦克风权限";
        return;
    }
    qDebug() << "[RTC]StartLocalAudio";
    WriteLog(std::string("RTC StartLocalAudio"));
    if (!rtc_engine_)
        return;
    rtc_engine_->StartLocalAudio();
    StartPublishVideoStream();
    CKoSignalHelper::GetInstance().UpdateMicStatus(true);
    CKoAssistantHelper::GetInstance().TestConnectAudio();
}

void CKoRTCHelper::StopLocalAudio()
{
    qDebug() << "[RTC]StopLocalAudio";
    WriteLog(std::string("RTC StopLocalAudio"));
    if (!rtc_engine_)
        return;
    rtc_engine_->StopLocalAudio();
    CKoSignalHelper::GetInstance().UpdateMicStatus(false);
    CKoAssistantHelper::GetInstance().DisconnectAudio();
}

void CKoRTCHelper::StartLocalPreviewEx(IKoCloudRTCVideoRenderCallback* callback, bool a, bool b)
{
    qDebug() << "[App]StartLocalPreviewEx";
    if (!CGlobal::Instance().CanOpenCamera()) {
        qDebug() << "[APP]没有打开摄像头权限";
        return;
    }
    SetLocalPreviewCallback(callback);
    if (!rtc_engine_)
        return;
    const bool ret = rtc_engine_->StartLocalPreview(0);
    WriteLog(std::string("StartLocalPreviewEx bRet:") + rtc::Flag(ret));
    // A camera that did not start is not told to the meeting as open.
    if (a && b && ret) {
        CKoSignalHelper::GetInstance().UpdateCameraStatus(true);
        qDebug() << "[App]UpdateCameraStatus:true";
    }
}

void CKoRTCHelper::StopLocalPreviewEx(bool report)
{
    if (!rtc_engine_)
        return;
    const bool ret = rtc_engine_->StopLocalPreview();
    qDebug() << "[RTC]StopLocalPreviewEx bRet:" << ret;
    WriteLog(std::string("RTC StopLocalPreviewEx, bRet:") + rtc::Flag(ret));
    if (report)
        CKoSignalHelper::GetInstance().UpdateCameraStatus(false);
}

void CKoRTCHelper::SetLocalPreviewCallback(IKoCloudRTCVideoRenderCallback* callback)
{
    if (rtc_engine_)
        rtc_engine_->SetLocalVideoRenderCallback(RenderFormat(), callback);
}

bool CKoRTCHelper::StartPublishVideoStream()
{
    const bool ret = rtc_engine_ ? rtc_engine_->StartPublishVideoStream() : false;
    qDebug() << "[RTC]StartPublishVideoStream bRet:" << ret;
    WriteLog(std::string("RTC StartPublishVideoStream bRet:") + rtc::Flag(ret));
    return ret;
}

bool CKoRTCHelper::StopPublishVideoStream()
{
    const bool ret = rtc_engine_ ? rtc_engine_->StopPublishVideoStream() : false;
    qDebug() << "[RTC]StopPublishVideoStream bRet:" << ret;
    WriteLog(std::string("RTC StopPublishVideoStream bRet:") + rtc::Flag(ret));
    return ret;
}

void CKoRTCHelper::StartLocalSpeaker()
{
    qDebug() << "[RTC]StartLocalSpeaker";
    WriteLog(std::string("RTC StartLocalSpeaker"));
    if (rtc_engine_)
        rtc_engine_->SetAudioPlayoutVolume(100);
}

void CKoRTCHelper::StopLocalSpeaker()
{
    qDebug() << "[RTC]StopLocalSpeaker";
    WriteLog(std::string("RTC StopLocalSpeaker"));
    if (rtc_engine_)
        rtc_engine_->SetAudioPlayoutVolume(0);
}

int CKoRTCHelper::SetAudioFrameCallback(unsigned a, unsigned sampleRate, IKoCloudRTCAudioFrameCallback* callback)
{
    return rtc_engine_ ? rtc_engine_->SetAudioFrameCallback(a, sampleRate, callback) : 0;
}

bool CKoRTCHelper::SendMessageW(const char* message, const char* receiver, bool flag)
{
    if (!rtc_engine_)
        return false;
    rtc_engine_->SendMessage(message, receiver, flag);
    return true;
}

void CKoRTCHelper::StartRecord(int screen, const wchar_t* path)
{
    if (rtc_engine_)
        rtc_engine_->StartRecord(screen, path);
}

void CKoRTCHelper::PauseRecord()
{
    if (rtc_engine_)
        rtc_engine_->PauseRecord();
}

void CKoRTCHelper::ResumeRecord()
{
    if (rtc_engine_)
        rtc_engine_->ResumeRecord();
}

void CKoRTCHelper::StopRecord()
{
    if (rtc_engine_)
        rtc_engine_->StopRecord();
}

bool CKoRTCHelper::StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type)
{
    const bool ret = rtc_engine_ ? rtc_engine_->StartRemoteStream(userId, type, 0) : false;
    qDebug().noquote() << "[RTC]StartRemoteStream, userID:" << QString::fromStdString(Id(userId)) << ",iSubType:" << int(type)
                       << ",bRet:" << ret;
    return ret;
}

void CKoRTCHelper::StartRemoteAudio(const char* userId)
{
    if (!userId || !*userId) {
        qDebug() << "strAUserID.empty()";
        return;
    }
    if (!rtc_engine_)
        return;
    const bool ret = rtc_engine_->StartRemoteStream(userId, KoSubscribe_Audio, 0);
    qDebug().noquote() << "[RTC]StartRemoteAudio, userID:" << userId << ",bRet:" << ret;
    WriteLog("RTC StartRemoteAudio userID:" + Id(userId));
}

void CKoRTCHelper::StartRemoteViewEx(const char* userId)
{
    if (!UsableRemoteId(userId) || !rtc_engine_)
        return;
    const bool ret = rtc_engine_->StartRemoteStream(userId, KoSubscribe_Video, 0);
    qDebug().noquote() << "[RTC]StartRemoteViewEx, userID:" << userId << ",bRet:" << ret;
    WriteLog("RTC StartRemoteViewEx userID:" + Id(userId));
}

void CKoRTCHelper::StopRemoteViewEx(const char* userId)
{
    qDebug().noquote() << "[RTC]StopRemoteViewEx userID:" << QString::fromStdString(Id(userId));
    WriteLog("RTC StopRemoteViewEx userID:" + Id(userId));
    if (!UsableRemoteId(userId) || !rtc_engine_)
        return;
    // The callback goes first, so no frame reaches a view being torn down.
    rtc_engine_->SetRemoteVideoRenderCallback(userId, KoStream_Main, KoPixel_I420, nullptr);
    rtc_engine_->StopRemoteView(userId);
}

int CKoRTCHelper::SetRemoteVideoRenderCallback(const char* userId, IKoCloudRTCVideoRenderCallback* callback)
{
    if (!userId || !*userId) {
        qDebug() << "trAUserID.empty";
        return 0;
    }
    if (rtc::IsShareTileId(userId) || !rtc_engine_)
        return 0;
    rtc_engine_->SetRemoteVideoRenderCallback(userId, KoStream_Main, RenderFormat(), callback);
    qDebug().noquote() << "[RTC]SetRemoteVideoRenderCallback userID:" << userId;
    return 0;
}

bool CKoRTCHelper::SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality)
{
    if (!UsableRemoteId(userId) || !rtc_engine_)
        return false;
    const TagKoCloudRemoteVideoStreamQualityType sent =
        (quality == KoRemoteQuality_High && m_iLayerCount == 2) ? KoRemoteQuality_Medium : quality;
    const bool ret = rtc_engine_->SetRemoteVideoStreamType(userId, sent);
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
    if (UsableRemoteId(userId) && rtc_engine_)
        rtc_engine_->MuteRemoteAudio(userId, mute);
}

void CKoRTCHelper::MuteRemoteVideoStream(const char* userId, bool mute)
{
    qDebug().noquote() << "[RTC]MuteRemoteVideoStream userID:" << QString::fromStdString(Id(userId)) << ",mute:" << mute;
    WriteLog("RTC MuteRemoteVideoStream userID:" + Id(userId) + ",mute:" + rtc::Flag(mute));
    if (!UsableRemoteId(userId))
        return;
    qDebug().noquote() << "xxxxx MuteRemoteVideoStream userID:" << userId;
    if (rtc_engine_)
        rtc_engine_->MuteRemoteVideoStream(userId, mute);
}

void CKoRTCHelper::MuteAllRemoteAudio(bool mute)
{
    qDebug() << "[RTC]MuteAllRemoteAudio mute:" << mute;
    WriteLog(std::string("RTC MuteAllRemoteAudio mute:") + rtc::Flag(mute));
    if (rtc_engine_)
        rtc_engine_->MuteAllRemoteAudio(mute);
}

bool CKoRTCHelper::StartRemoteSubStreamView(const char* userId, KoWindowHandle window)
{
    qDebug().noquote() << "[RTC]StartRemoteSubStreamView userID:" << QString::fromStdString(Id(userId));
    return rtc_engine_ ? rtc_engine_->StartRemoteSubStreamView(userId, window) : false;
}

struct CKoRTCHelper::SubStreamStart {
    std::thread thread;
    std::atomic<bool> done{false};
};

bool CKoRTCHelper::StartRemoteSubStreamViewEx(const char* userId, IKoCloudRTCVideoRenderCallback* callback)
{
    const std::string id = Id(userId);
    qDebug().noquote() << "[RTC]StartRemoteSubStreamViewEx userID:" << QString::fromStdString(id);
    WriteLog("RTC StartRemoteSubStreamViewEx userID:" + id);
    auto start = std::make_shared<SubStreamStart>();
    std::lock_guard<std::mutex> lock(m_subStreamMu);
    // Finished starts are joined here, so the list stays short.
    for (auto it = m_subStreamStarts.begin(); it != m_subStreamStarts.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_subStreamStarts.erase(it);
        } else {
            ++it;
        }
    }
    start->thread = std::thread([this, id, callback, done = &start->done] {
        if (UsableRemoteId(id.c_str()) && rtc_engine_) {
            rtc_engine_->SetRemoteVideoRenderCallback(id.c_str(), KoStream_Sub, RenderFormat(), callback);
            StartRemoteSubStreamView(id.c_str(), 0);
        }
        *done = true;
    });
    m_subStreamStarts.push_back(std::move(start));
    return false;
}

void CKoRTCHelper::JoinSubStreamStarts()
{
    std::vector<std::shared_ptr<SubStreamStart>> starts;
    {
        std::lock_guard<std::mutex> lock(m_subStreamMu);
        starts.swap(m_subStreamStarts);
    }
    for (const auto& start : starts)
        start->thread.join();
}

bool CKoRTCHelper::StopRemoteSubStreamView(const char* userId)
{
    qDebug().noquote() << "[RTC]StopRemoteSubStreamView userID:" << QString::fromStdString(Id(userId));
    WriteLog("RTC StopRemoteSubStreamView userid:" + Id(userId));
    if (!UsableRemoteId(userId) || !rtc_engine_)
        return false;
    rtc_engine_->SetRemoteVideoRenderCallback(userId, KoStream_Sub, KoPixel_I420, nullptr);
    return rtc_engine_->StopRemoteSubStreamView(userId);
}

// sharing

IKoCloudRTCDisplaySourceCollection* CKoRTCHelper::GetDisplaySourceCollection()
{
    return rtc_engine_ ? rtc_engine_->GetDisplaySources() : nullptr;
}

IKoCloudRTCWindowSourceCollection* CKoRTCHelper::GetWindowSourceCollection()
{
    return rtc_engine_ ? rtc_engine_->GetWindowSources() : nullptr;
}

IKoCloudRTCThumbnailRenderer* CKoRTCHelper::GetThumbnailRenderer()
{
    return rtc_engine_ ? rtc_engine_->GetThumbnailRenderer() : nullptr;
}

bool CKoRTCHelper::StartDisplayShare(int displayIndex, KoWindowHandle)
{
    qDebug() << "[RTC]StartDisplayShare, display_index:" << displayIndex;
    qDebug() << "thredID:" << QThread::currentThreadId();
    WriteLog(std::string("RTC StartDisplayShare"));
    if (!rtc_engine_) {
        qDebug() << "rtc_engine_ is null";
        return false;
    }
    // The engine's answer is passed on as it stands: a refused capture is
    // reported as refused.
    const bool ret = rtc_engine_->StartDisplayShare(displayIndex);
    if (!ret)
        qDebug().noquote() << QStringLiteral("StartDisplayShare(%1) return false").arg(displayIndex);
    return ret;
}

bool CKoRTCHelper::StopDisplayShare()
{
    qDebug() << "[RTC]StopDisplayShare";
    WriteLog(std::string("RTC StopDisplayShare"));
    return rtc_engine_ ? rtc_engine_->StopDisplayShare() : false;
}

bool CKoRTCHelper::StartWindowShare(KoWindowHandle window, KoWindowHandle)
{
    qDebug() << "[RTC]StartWindowShare";
    WriteLog(std::string("RTC StartWindowShare"));
    return rtc_engine_ ? rtc_engine_->StartWindowShare(window) : false;
}

bool CKoRTCHelper::StopWindowShare()
{
    qDebug() << "[RTC]StopWindowShare";
    WriteLog(std::string("RTC StopWindowShare"));
    return rtc_engine_ ? rtc_engine_->StopWindowShare() : false;
}

void CKoRTCHelper::EnableShareAudio(bool on)
{
    qDebug() << "[RTC]EnableShareAudio";
    if (rtc_engine_)
        rtc_engine_->EnableShareAudio(on);
}

void CKoRTCHelper::SetCaptureCursor(bool on)
{
    if (rtc_engine_)
        rtc_engine_->SetCaptureCursor(on);
}

void CKoRTCHelper::SetQosPreference(bool flag)
{
    if (!rtc_engine_)
        return;
    KoCloudRTCNetworkQosParam p{};
    p.preference = flag ? 1 : 2;
    rtc_engine_->SetNetworkQosParam(p);
}

void CKoRTCHelper::ReduceScreenCastResoluion()
{
    qDebug() << "[RTC]ReduceScreenCastResoluion";
    WriteLog(std::string("RTC ReduceScreenCastResoluion"));
    if (rtc_engine_)
        rtc_engine_->ReduceScreenCastResoluion();
}

void CKoRTCHelper::SetWindowContentProtection(KoWindowHandle window, bool on)
{
    if (!rtc_engine_)
        return;
    // Switching the protection off takes the window out of the excluded set.
    if (!on) {
        qDebug().noquote() << QStringLiteral("call RemoveExcludeShareWindow(0x%1)").arg(qulonglong(window), 0, 16);
        rtc_engine_->RemoveExcludeShareWindow(window);
        return;
    }
    qDebug().noquote() << QStringLiteral("call AddExcludeShareWindow(0x%1)").arg(qulonglong(window), 0, 16);
    rtc_engine_->AddExcludeShareWindow(window);
}

bool CKoRTCHelper::CheckScreenRecordPermission()
{
    qDebug() << "[RTC]CheckScreenRecordPermission";
    WriteLog(std::string("CheckScreenRecordPermission"));
    return true;
}

bool CKoRTCHelper::QueryInterface(KoCloudRTCInterfaceID id, void** out)
{
    return rtc_engine_ ? rtc_engine_->QueryInterface(id, out) : false;
}

// statistics and the network check

TagKoCloudRTCNetworkQuality CKoRTCHelper::GetNetLevelStatus()
{
    return rtc_engine_ ? rtc_engine_->GetNetLevelStatus() : KoNetQuality_Unknown;
}

void CKoRTCHelper::SetEnvForNetworkCheck()
{
    if (rtc_engine_)
        ApplyServerEnv(CGlobal::Instance().m_iNetType, false);
}

unsigned CKoRTCHelper::TestNetworkReachable(const char* host, bool flag, int value)
{
    qDebug().noquote() << "szAHost=" << QString::fromStdString(Id(host));
    const unsigned id = rtc_engine_ ? rtc_engine_->TestNetworkReachable(host, flag, value) : 0;
    qDebug() << "iID=" << id << ",threadid:" << QThread::currentThreadId();
    return id;
}
