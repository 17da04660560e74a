// Errors and warnings of the RTC engine: tips, boxes and the local devices.
#include "meetingroomdialog.h"

#include "chatwidget.h"
#include "dlgsharetoolbar.h"
#include "dlgtormsgbox.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "quality/recordfloatbar.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <map>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

const char kWarningIcon[] = ":/Image/video/tishi_2x.png";

// The permission boxes: at most one of each kind is open.

} // namespace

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

int MeetingRoomDialog::OnWebRtcError(int code, const QString& text)
{
    qInfo() << "[APP]iCode:" << code << ",msg:" << text;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const bool report = me && me->GetIdentity() != 0;
    const QString ok = Tr("我知道了");
    switch (code) {
    case 4007:
    case 3003:
    case 3017:
        m_announce->Tip(RtcErrorRoomTip(code));
        break;
    case 3000:
        rtc.StopLocalPreviewEx(report);
        if (rtc.HasCamera() && me) {
            m_media->Toggles().EngineClosedCamera();
            m_announce->Tip(Tr("打开摄像头失败，请检查摄像头"));
        }
        break;
    case 3004:
        if (rtc.HasMic() && me) {
            m_announce->Tip(Tr("打开麦克风失败，请检查麦克风"));
            m_media->Toggles().EngineClosedMicrophone();
        }
        break;
    case 3019: {
        m_media->Toggles().EngineClosedMicrophone();
        QPointer<MeetingRoomDialog> room(this);
        DlgTORMsgBox::ShowSingleMsgBoxOn(Tr("麦克风异常"), Tr("检测到您的麦克风异常，请切换其他麦克风设备保障音频正常"),
                                         [room](int result, void*) {
                                             qInfo() << "[APP]microphone fault box result:" << result;
                                             if (result == 1 && room)
                                                 room->onMoreAudioSetting();
                                         },
                                         this, true, Tr("设置"), Tr("取消"));
        break;
    }
    case 3005:
        m_media->RefuseMicrophoneLater();
        emit QGlobalData::Instance()->sigRtcErrAudio();
        break;
    case 3001:
        m_media->RefuseCameraLater();
        break;
    case 3020:
        // The room's tool bar closes the microphone as for its own button,
        // and only when it holds it open.
        emit DlgShareToolBar::GetInstance()->sigShareToolClickMic(true);
        // The engine has closed it either way; the local entry says so too.
        if (me)
            me->SetOpenMic(false);
        DlgTORMsgBox::ShowTypedMsgBox(1, QString(), Tr("您的通话发生异常错误，已自动关闭，请重新开启"), nullptr, this,
                                      true, ok, QString());
        break;
    case 3021:
        emit DlgShareToolBar::GetInstance()->sigShareToolClickCamera(true);
        rtc.StopLocalPreviewEx(report);
        if (me)
            me->SetOpenCamera(false);
        DlgTORMsgBox::ShowTypedMsgBox(0, QString(), Tr("您的视频发生异常错误，已自动关闭，请重新开启"), nullptr, this,
                                      true, ok, QString());
        break;
    case 3022:
    case 3023:
    case 3103:
        ui->toolbarWidget->StopOwnShare();
        DlgTORMsgBox::ShowTypedMsgBox(2, QString(), Tr("您的共享发生异常错误，已自动关闭，请重新开启"), nullptr, this,
                                      true, ok, QString());
        break;
    default:
        break;
    }
    if (code == 1011)
        qInfo() << "[APP]OnWebRtcError==ERR_ROOM_REQUEST_TOKEN_INVALID_PARAMETER";
    else if (code == 3000 && me)
        me->SetHasCamera(false);
    else if (code == 3016)
        m_sharing->OnSharedWindowClosed();
    else if (code == 3018 || code == 3101)
        m_sharing->OnShareAudioFailed();
    const QString warning = RtcErrorWarningTip(code);
    if (!warning.isEmpty())
        Toast::showTip(warning, nullptr, QString::fromLatin1(kWarningIcon), 3000);
    return 0;
}

int MeetingRoomDialog::OnWebrtcWarning(int code, const QString& text)
{
    qInfo() << "[APP]OnWebrtcWarning code:" << code << ",msg:" << text;
    switch (code) {
    case 2108:
        Toast::showTipMeetingRoom(Tr("启动录制失败，请重新再试"), this, m_peopleArea->ChatView(), QString(), 3000, true);
        m_media->Recording().OnEngineStopped();
        break;
    case 2109:
        m_media->Recording().OnEngineStopped();
        break;
    case 6101:
        DlgTORMsgBox::ShowSingleMsgBoxOn(Tr("提示"), Tr("当前系统资源占用过高，是否降低共享分辨率保障共享流畅？"),
                                         [](int result, void*) {
                                             qInfo() << "[APP]share resolution box result:" << result;
                                             if (result == 1)
                                                 CKoRTCHelper::GetInstance().ReduceScreenCastResoluion();
                                         },
                                         m_sharing->BoxParent(), true, Tr("降分辨率"), Tr("保持现状"));
        break;
    default:
        break;
    }
    return 0;
}

