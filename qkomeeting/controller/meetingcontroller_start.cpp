// Starting an instant meeting in the user's own room, or a scheduled one.
#include "meetingcontroller.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include "qglobalfunc.h"

#include <QDebug>

namespace {

const QString kTipIcon = QStringLiteral(":/Image/video/tishi_2x.png");
constexpr int kTipMs = 3000;

using Signal = CKoSignalHelper;

} // namespace

void MeetingController::StartMeeting(QString& qstrJoinName, QString& pwd, int iMeetingScope, QWidget* pWidgetParent,
                                     bool micOn, bool camOn)
{
    qInfo() << "[APP]MeetingController::StartMeeting name:" << qstrJoinName << ",scope:" << iMeetingScope
            << ",mic:" << micOn << ",camera:" << camOn;
    const bool chatStart = CGlobal::m_startType != 0;
    auto errorTail = [this, chatStart] {
        qWarning() << "[APP]MeetingController::StartMeeting error";
        if (chatStart)
            AppExit();
    };

    if (RefusedByProxy(nullptr))
        return;
    if (qstrJoinName.isEmpty()) {
        Toast::showTip(QStringLiteral("请设置入会名称"), pWidgetParent, kTipIcon, kTipMs);
        return errorTail();
    }
    if (!pwd.isEmpty() && (pwd.size() < 4 || pwd.size() > 6)) {
        Toast::showTip(QStringLiteral("请设置4～6位数字密码!"), pWidgetParent, kTipIcon, kTipMs);
        return errorTail();
    }

    CGlobal& g = CGlobal::Instance();
    Signal& signal = Signal::GetInstance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    g.m_strRoomId = signal.GetUserRoomID();
    // The sponsor request asks for the current meeting id: the personal room.
    g.m_strACurMeetingID = g.m_strRoomId;
    g.m_strMeetingUserId = account.GetMeetingUserId();
    g.m_qstrRoomPwd = pwd;
    g.SetCurKeepMute(false);
    g.SetCurKeepCameraOff(false);

    if (account.IsUserLogon() && !signal.IsGetUserInfoSuccess()) {
        const QString text = QStringLiteral("网络异常，请检查网络");
        if (pWidgetParent && pWidgetParent->inherits("MainUIMeetingStartWgt"))
            Toast::showTipNew(pWidgetParent, text, Toast::POS_BOTTOM_CENTER, 0, -120, kTipIcon, kTipMs);
        else
            Toast::showTip(text, pWidgetParent, kTipIcon, kTipMs);
        return errorTail();
    }

    m_qstrJoinName = qstrJoinName;
    m_qstrPwd = pwd;
    m_pWidgetParent = pWidgetParent;
    m_bAppointMeeting = false;
    m_iAppointID = 0;
    m_iMeetingScope = iMeetingScope;
    m_bMicOn = micOn;
    m_bCamOn = camOn;

    if (chatStart) {
        qInfo() << "MicOn:" << g.m_kochatMicOn << ",Camera On:" << g.m_iKochatCameraOn;
        m_bMicOn = g.m_kochatMicOn != 0;
        m_bCamOn = g.m_iKochatCameraOn != 0;
        const QString customer = QString::number(account.GetLoginUserIntCustomerID());
        g.SetJoinCloseCamera(true, customer);
        g.SetShareWatermark(false, customer);
        m_iMeetingScope = g.m_iKochatMeetingScope;
    } else if (!TestRoomNoOrShareCodeIsPrivateEnv(QString::fromStdString(g.m_strRoomId), false, true)) {
        Toast::showTip(QStringLiteral("切换云环境失败"), pWidgetParent, kTipIcon, kTipMs);
        return;
    }

    g.SetCurrentEnableMeetingMinutes(g.IsEnableMeetingMinutes());
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_START);

    // Chat-application starts use fixed meeting options.
    const int joinMute = chatStart ? Signal::JoinMute_Over6 : g.GetEnterMeetingMode();
    const int remind = chatStart ? 0 : int(g.IsOpenMeetingTips());
    const int shareDirectly = chatStart ? 1 : g.GetOpenAllShareDesktop();
    const int removeAudioMute = chatStart ? 1 : int(g.IsOpenAllowCancelMute());
    const int removeVideoMute = chatStart ? 0 : 1;
    const bool sent = signal.SponsorMeetingReg(
        m_qstrJoinName.toStdString(), pwd.toStdString(), g.IsEnableMeetingMinutes(), iMeetingScope, 0, std::string(),
        Signal::LanchType_Normal, Signal::MeetingType_Video, Signal::MeetingType_Video,
        Signal::JoinMeetingMute(joinMute), Signal::JoinAndLeaveMind(remind), Signal::JoinAndLeaveMind(shareDirectly),
        Signal::JoinAndLeaveMind(removeAudioMute), Signal::JoinAndLeaveMind(removeVideoMute));
    if (sent)
        return;
    Toast::showTip(QStringLiteral("发起请求信令失败"), pWidgetParent, kTipIcon, kTipMs);
    errorTail();
}

void MeetingController::StartScheduleMeeting(QString& pwd, int appointID, std::string appointCode, int scope,
                                             QString& roomID, int isMute, QWidget* pWidgetparent)
{
    qInfo() << "[APP]MeetingController::StartScheduleMeeting appointID:" << appointID
            << ",code:" << QString::fromStdString(appointCode) << ",scope:" << scope << ",room:" << roomID
            << ",isMute:" << isMute;
    QString name = QGlobalFunc::GetLastJoinName();
    m_qstrPwd = pwd;
    m_pWidgetParent = pWidgetparent;
    m_bAppointMeeting = true;
    m_iAppointID = appointID;
    m_bMicOn = isMute == 0;
    m_iMeetingScope = scope;
    if (name.isEmpty())
        name = QStringLiteral("电脑用户");

    CGlobal& g = CGlobal::Instance();
    g.m_strRoomId = roomID.toStdString();
    g.m_strACurMeetingID = g.m_strRoomId;
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_START);
    const bool sent = Signal::GetInstance().SponsorMeetingReg(
        name.toStdString(), pwd.toStdString(), g.IsEnableMeetingMinutes(), scope, appointID, appointCode,
        Signal::LanchType_Appointment, Signal::MeetingType_Video, Signal::MeetingType_Video,
        Signal::JoinMeetingMute(isMute), Signal::JoinAndLeaveMind(g.IsOpenMeetingTips()),
        Signal::JoinAndLeaveMind(g.GetOpenAllShareDesktop()), Signal::JoinAndLeaveMind(g.IsOpenAllowCancelMute()),
        Signal::Mind_On);
    if (sent) {
        g.SetCurrentEnableMeetingMinutes(g.IsEnableMeetingMinutes());
        return;
    }
    qWarning() << "[APP]StartScheduleMeeting SponsorMeetingReg refused";
    Toast::showTip(QStringLiteral("发起会议信令请求失败"), pWidgetparent, kTipIcon, kTipMs);
}
