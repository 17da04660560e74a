/*
 * Turns the RTC engine's numeric errors and warnings into steps of the room. OnError and OnWarning
 * log the code, then Run looks it up in the error or the warning table and calls the handler in
 * the matching row. The handlers keep no state of their own: they act through the host and, for
 * camera and microphone, on the local participant's entry, which may be missing. An error code can
 * also have a text of the engine's own, shown separately after the handler.
 */
#include "roomrtcerrors.h"
#include "roomwords.h"

#include "meetingroomrules.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace {

// Fetched afresh by each handler rather than kept; the result can be null, so the handlers test it
// before use.
CVideoCtrl* Me()
{
    return QGlobalData::Instance()->GetMyVideoCtrl();
}

// Only a participant with a tile reports its camera to the server.
bool Reports(const CVideoCtrl* me)
{
    return me && me->GetIdentity() != 0;
}

} // namespace

// The codes here are the ones kErrors sends to RoomTip. A further row for RoomTip needs its case
// here too, or the host is handed an empty tip.
QString RtcErrorRoomTip(int code)
{
    switch (code) {
    case 4007:
        return Tr("RTC订阅用户失败");
    case 3003:
        return Tr("打开摄像头失败");
    case 3017:
        return Tr("共享已暂停，请将共享的窗口置于最上方");
    default:
        return QString();
    }
}

// Empty for a code without a text, which OnError takes as nothing to show. The map is built once,
// on the first call, and holds source texts; Tr is applied at each lookup.
QString RtcErrorWarningTip(int code)
{
    static const std::map<int, const char*> tips = {
        {1012, "[RTCSDK]进房参数为空"},
        {1013, "[RTCSDK]进房参数 sdkAppId 错误"},
        {1014, "[RTCSDK]进房参数 userSig 不正确"},
        {2001, "[RTCSDK]后台错误"},
        {2002, "[RTCSDK]进房参数 roomId 错误"},
        {2003, "[RTCSDK]进房参数 userID 不正确"},
        {2004, "[RTCSDK]无效的房间 Id"},
        {2005, "[RTCSDK]创建房间失败"},
        {2006, "[RTCSDK]房间不存在"},
        {2007, "[RTCSDK]房间添加用户失败"},
        {2008, "[RTCSDK]查找用户失败"},
        {2009, "[RTCSDK]没有权限创建房间"},
        {2010, "[RTCSDK]没有权限进入房间"},
        {2012, "[RTCSDK]没有权限上视频"},
        {2013, "[RTCSDK]没有空闲路由表"},
        {2014, "[RTCSDK]没有权限上行辅流"},
        {2015, "[RTCSDK]其他用户正在上行辅路"},
        {2016, "[RTCSDK]当前用户没有上行辅路"},
        {4002, "[RTCSDK]  录屏失败"},
        {4003, "[RTCSDK] 设置的 pixel format 不支持"},
        {4008, "[RTCSDK] 信令断连！正在重新连接..."},
        {4009, "[RTCSDK] 直播，网络断连"},
        {4010, "[RTCSDK] 播放的文件不存在"},
        {4011, "[RTCSDK] 直播，切流失败"},
        {4012, "[RTCSDK]直播，服务器拒绝连接请求"},
        {4013, "[RTCSDK]心跳失败"},
        {4014, "[RTCSDK]请求进房超时"},
        {4015, "[RTCSDK]请求视频数据超时"},
        {4016, "[RTCSDK]请求修改视频能力项超时"},
        {4017, "[RTCSDK]请求状态上报超时"},
        {4018, "[RTCSDK]请求关闭视频超时"},
        {4019, "[RTCSDK]请求接收视频项超时"},
    };
    const auto it = tips.find(code);
    return it == tips.end() ? QString() : Tr(it->second);
}

// Several codes may share a handler: 3022, 3023 and 3103 all end the own share. Run takes the
// first row that matches, so a second row for the same code would never be reached.
const RoomRtcErrors::Row RoomRtcErrors::kErrors[] = {
    {4007, &RoomRtcErrors::RoomTip},
    {3003, &RoomRtcErrors::RoomTip},
    {3017, &RoomRtcErrors::RoomTip},
    {3000, &RoomRtcErrors::CameraFailed},
    {3004, &RoomRtcErrors::MicrophoneFailed},
    {3019, &RoomRtcErrors::MicrophoneFault},
    {3005, &RoomRtcErrors::MicrophoneRefused},
    {3001, &RoomRtcErrors::CameraRefused},
    {3020, &RoomRtcErrors::CallAudioBroken},
    {3021, &RoomRtcErrors::CallVideoBroken},
    {3022, &RoomRtcErrors::CallShareBroken},
    {3023, &RoomRtcErrors::CallShareBroken},
    {3103, &RoomRtcErrors::CallShareBroken},
    {1011, &RoomRtcErrors::TokenRefused},
    {3016, &RoomRtcErrors::SharedWindowGone},
    {3018, &RoomRtcErrors::ShareAudioBroken},
    {3101, &RoomRtcErrors::ShareAudioBroken},
};

const RoomRtcErrors::Row RoomRtcErrors::kWarnings[] = {
    {2108, &RoomRtcErrors::RecordingFailed},
    {2109, &RoomRtcErrors::RecordingEnded},
    {6101, &RoomRtcErrors::ShareTooHeavy},
};

RoomRtcErrors::RoomRtcErrors(std::unique_ptr<RoomRtcErrorsHost> host) : m_host(std::move(host)) {}

// A code without a row is simply passed over, so the tables list only what the room reacts to. The
// row holds a pointer to a member function, which is why the object comes in as `self`.
void RoomRtcErrors::Run(RoomRtcErrors& self, const Row* rows, int count, int code)
{
    const Row* end = rows + count;
    const Row* row = std::find_if(rows, end, [code](const Row& r) { return r.code == code; });
    if (row != end)
        (self.*(row->step))(code);
}

int RoomRtcErrors::OnError(int code, const QString& text)
{
    qInfo() << "[APP]iCode:" << code << ",msg:" << text;
    // The table and the engine's texts have no code in common at present. Code 3000 runs
    // CameraFailed and finds no text; code 2001 finds no row and only shows its text.
    Run(*this, kErrors, static_cast<int>(std::size(kErrors)), code);
    // The engine's own words come on top of whatever the room did.
    const QString warning = RtcErrorWarningTip(code);
    if (!warning.isEmpty())
        m_host->EngineTip(warning);
    return 0;
}

int RoomRtcErrors::OnWarning(int code, const QString& text)
{
    qInfo() << "[APP]OnWebrtcWarning code:" << code << ",msg:" << text;
    Run(*this, kWarnings, static_cast<int>(std::size(kWarnings)), code);
    return 0;
}

void RoomRtcErrors::RoomTip(int code)
{
    m_host->Tip(RtcErrorRoomTip(code));
}

void RoomRtcErrors::CameraFailed(int)
{
    CVideoCtrl* me = Me();
    // The preview stops even without a local entry; Reports then gives false, as it does for
    // identity 0, and the server is not told.
    m_host->StopLocalPreview(Reports(me));
    if (m_host->HasCamera() && me) {
        m_host->EngineClosedCamera();
        m_host->Tip(Tr("打开摄像头失败，请检查摄像头"));
    }
    // Whether or not the engine still lists one, the camera counts as missing.
    if (me)
        me->SetHasCamera(false);
}

void RoomRtcErrors::MicrophoneFailed(int)
{
    // Without a microphone or a local entry nothing happens, neither the tip nor the switch.
    if (m_host->HasMicrophone() && Me()) {
        m_host->Tip(Tr("打开麦克风失败，请检查麦克风"));
        m_host->EngineClosedMicrophone();
    }
}

void RoomRtcErrors::MicrophoneFault(int)
{
    // Unlike MicrophoneFailed this asks for no device first: the switch follows and the question
    // comes in every case.
    m_host->EngineClosedMicrophone();
    m_host->AskAboutMicrophoneFault();
}

void RoomRtcErrors::MicrophoneRefused(int)
{
    m_host->RefuseMicrophoneLater();
    m_host->AudioFailed();
}

void RoomRtcErrors::CameraRefused(int)
{
    m_host->RefuseCameraLater();
}

void RoomRtcErrors::CallAudioBroken(int)
{
    // The share tool bar closes the microphone as for its own button, and
    // only when it holds it open.
    m_host->CloseMicrophoneAsShareBar();
    // The engine has closed it either way; the local entry says so too.
    if (CVideoCtrl* me = Me())
        me->SetOpenMic(false);
    // The text says the microphone is already closed, so the box comes after the steps that close
    // it. Kind 1 stands for audio.
    m_host->BrokenBox(1, Tr("您的通话发生异常错误，已自动关闭，请重新开启"));
}

void RoomRtcErrors::CallVideoBroken(int)
{
    m_host->CloseCameraAsShareBar();
    CVideoCtrl* me = Me();
    // Reports needs the entry fetched above, while the null test below guards only the camera
    // flag: with no entry the preview still stops and the box still shows.
    m_host->StopLocalPreview(Reports(me));
    if (me)
        me->SetOpenCamera(false);
    m_host->BrokenBox(0, Tr("您的视频发生异常错误，已自动关闭，请重新开启"));
}

void RoomRtcErrors::CallShareBroken(int)
{
    m_host->StopOwnShare();
    m_host->BrokenBox(2, Tr("您的共享发生异常错误，已自动关闭，请重新开启"));
}

void RoomRtcErrors::TokenRefused(int)
{
    // Leaves a log line only; 1011 has no engine text either, so nothing is shown for it from
    // here.
    qInfo() << "[APP]OnWebRtcError==ERR_ROOM_REQUEST_TOKEN_INVALID_PARAMETER";
}

void RoomRtcErrors::SharedWindowGone(int)
{
    m_host->SharedWindowClosed();
}

void RoomRtcErrors::ShareAudioBroken(int)
{
    m_host->ShareAudioFailed();
}

void RoomRtcErrors::RecordingFailed(int)
{
    // A failed start differs from RecordingEnded only by this tip; the room then takes the same
    // step for both.
    m_host->ChatTip(Tr("启动录制失败，请重新再试"));
    m_host->RecordingStopped();
}

void RoomRtcErrors::RecordingEnded(int)
{
    m_host->RecordingStopped();
}

void RoomRtcErrors::ShareTooHeavy(int)
{
    m_host->AskToLowerShareResolution();
}
