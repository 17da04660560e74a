// Joining a meeting: by number, by invitation or chat-application start, by
// share code, into a scheduled meeting; the password prompt, the capacity
// refusal and the question about a meeting of the user's still running.
#include "appmsgids.h"
#include "confirmwidget3.h"
#include "cprocesshelper.h"
#include "mainui_messagebox.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QProcessEnvironment>

namespace {

const QString kTipIcon = QStringLiteral(":/Image/video/tishi_2x.png");
constexpr int kTipMs = 3000;
const QString kDefaultJoinName = QStringLiteral("电脑用户");

using Signal = CKoSignalHelper;

} // namespace

bool MeetingController::RefusedByProxy(QWidget* tipParent)
{
    // Linux form of the system proxy setting: the proxy variables of the
    // environment the client was started in.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool proxy = false;
    // One variable that is not blank is enough to count as a proxy. Both spellings are tested
    // because environment names are case-sensitive on Linux.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        proxy = proxy || !env.value(QString::fromLatin1(name)).trimmed().isEmpty();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    // A proxy stops only a client without a login; a signed-in user, or one logged in without a
    // user, goes on.
    if (!proxy || account.IsUserLogon() || account.IsLoginWithoutUser())
        return false;
    Toast::showTip(QStringLiteral("请关闭网络代理VPN服务后重试"), tipParent, kTipIcon, kTipMs);
    return true;
}

int64_t MeetingController::JoinCustomerId() const
{
    // A public-cloud room joined from a private-cloud login is signed with
    // the user's own customer id.
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    // Depends on m_qstrRoomNo, so the room number has to be stored before this is called. In all
    // other cases the id is 0.
    if (!CGlobal::Instance().IsPrivateRoom(m_qstrRoomNo) && account.GetSessionCloudType(1) == 2)
        return account.GetLoginUserIntCustomerID();
    return 0;
}

// Checks the input, stores it and starts the join. The result is 0 when the request was sent, -1
// when the join was refused or failed, and 1 when it stopped for a notice, a failed anonymous
// login or the login page.
int MeetingController::JoinMeeting(QString& qstrJoinName, QString& qstrRoomNo, bool micOn, bool bCamOpen,
                                   QWidget* pWidgetParent)
{
    qInfo() << "[APP]MeetingController::JoinMeeting room:" << qstrRoomNo << ",name:" << qstrJoinName
            << ",mic:" << micOn << ",camera:" << bCamOpen;
    CGlobal& g = CGlobal::Instance();
    // Common end of the failing paths; it also resets the global user type, so a failed attempt
    // leaves no session choice behind.
    auto errorEnd = [&g] {
        qWarning() << "[APP]MeetingController::JoinMeeting error";
        g.m_iUserType = 0;
        return -1;
    };

    if (RefusedByProxy(pWidgetParent))
        return errorEnd();
    // The room number is tested first, so with both fields empty the user is asked for the number.
    const QString emptyTip = qstrRoomNo.isEmpty()    ? QStringLiteral("请输入会议号")
                             : qstrJoinName.isEmpty() ? QStringLiteral("请设置入会名称")
                                                      : QString();
    if (!emptyTip.isEmpty()) {
        Toast::showTipNew(pWidgetParent, emptyTip, Toast::POS_BOTTOM_CENTER, 0, JoinTipOffsetY(pWidgetParent),
                          kTipIcon, kTipMs);
        return errorEnd();
    }

    // Everything is stored before the environment test, because a notice ends this call and its
    // answer starts MyJoinMeeting later from these members alone.
    m_qstrJoinName = qstrJoinName;
    m_bCamOn = bCamOpen;
    m_bMicOn = micOn;
    m_pWidgetParent = pWidgetParent;
    m_qstrRoomNo = qstrRoomNo;
    m_iCallType = bCamOpen ? Signal::MeetingType_Video : Signal::MeetingType_Audio;
    m_bAppointMeeting = false;

    if (!TestRoomNoOrShareCodeIsPrivateEnv(m_qstrRoomNo, false, false))
        return 1;
    Signal::GetInstance().SetPublicParam(g.m_iUserType);
    // A public meeting is not joined with the anonymous session; the login page is requested and
    // this join ends.
    if (!g.IsPrivateRoom(m_qstrRoomNo) && g.m_iUserType == 1) {
        emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_SHOW_LOGIN, reinterpret_cast<void*>(1));
        return 1;
    }
    if (MyJoinMeeting())
        return 0;
    return errorEnd();
}

// Sends the join request from the stored members; called by JoinMeeting and, after a notice, by
// onEndDlgMsg. True means that the request was accepted for sending, not that the meeting has been
// entered.
bool MeetingController::MyJoinMeeting()
{
    // Must come before the request, as it may change the user type and wait for that type's system
    // configuration.
    ReSetMeetingEnv(m_qstrRoomNo, false);
    const int64_t customerId = JoinCustomerId();
    CGlobal& g = CGlobal::Instance();
    Signal& signal = Signal::GetInstance();

    // An invitation brings its own room number and password in the global state, so m_qstrRoomNo
    // is not used for the request. The name comes from the last join, or from the default when
    // there is none.
    if (g.m_bInviteJoin) {
        QString name = QGlobalFunc::GetLastJoinName();
        if (name.isEmpty())
            name = kDefaultJoinName;
        m_qstrJoinName = name;
        // A refused request is reported as such (it used to count as sent).
        const bool sent = signal.EnterMeetingReg(g.m_strRoomId, name.toStdString(), g.m_qstrRoomPwd.toStdString(),
                                                 customerId, Signal::MeetingType_Video);
        if (!sent)
            qWarning() << "[APP]MyJoinMeeting invitation join refused";
        return sent;
    }

    g.m_strRoomId = m_qstrRoomNo.toStdString();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    g.m_strMeetingUserId = account.GetMeetingUserId();
    // A signed-in user whose user information has not been fetched yet is treated as a network
    // problem, and no request is sent.
    if (account.IsUserLogon() && !signal.IsGetUserInfoSuccess()) {
        Toast::showTipNew(m_pWidgetParent, QStringLiteral("网络异常，请检查网络"), Toast::POS_BOTTOM_CENTER, 0, -35,
                          kTipIcon, kTipMs);
        return false;
    }
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_JOIN);
    // No password is sent on this first request; OnSignalNeedpwd asks for one and sends the
    // request again.
    if (!signal.EnterMeetingReg(m_qstrRoomNo.toStdString(), m_qstrJoinName.toStdString(), std::string(), customerId,
                                Signal::MeetingType(m_iCallType))) {
        qWarning() << "[APP]MyJoinMeeting EnterMeetingReg refused";
        return false;
    }
    // The stored choices are "on" and these settings are "off", hence the negation: a microphone
    // choice of true gives keep-mute false. They are written only after the request was accepted.
    g.SetCurKeepMute(!m_bMicOn);
    g.SetCurKeepCameraOff(!m_bCamOn);
    return true;
}

// Counterpart of MyJoinMeeting for a share code, also reached from the answers to tags 22 and 23.
// Only a result above zero counts as sent.
bool MeetingController::MyJoinByShareCode()
{
    ReSetMeetingEnv(m_qstrShareCode, true);
    const QString name = QGlobalFunc::GetLastJoinName();
    QGlobalData* ui = QGlobalData::Instance();
    // Set before the request so that it already holds when an answer arrives, and taken back below
    // if the request fails.
    ui->m_bShareCodeSharing = true;
    // Negative: the request could not be made at all.
    if (Signal::GetInstance().EnterMeetingWithShareCode(m_qstrShareCode, name) > 0) {
        EnterMeetingManager& enter = EnterMeetingManager::GetInstance();
        enter.SetEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
        enter.SetEnableShareAudio(m_bShareAudio);
        return true;
    }
    ui->m_bShareCodeSharing = false;
    qWarning() << "[APP]EnterMeetingWithShareCode failed, shareCode:" << m_qstrShareCode;
    return false;
}

// Joins with a complete set of room, name and password, as an invitation or a start by the chat
// application provides. There is no result: refusals by the checks simply end the call.
void MeetingController::EnterMeeting(std::string roomID, std::string nickName, std::string pwd)
{
    qInfo() << "[APP]MeetingController::EnterMeeting room:" << QString::fromStdString(roomID)
            << ",name:" << QString::fromStdString(nickName);
    if (RefusedByProxy(nullptr))
        return;
    CGlobal& g = CGlobal::Instance();
    // The room and password are kept both globally and in members because OnSignalNeedpwd and
    // MyJoinMeeting read from both places.
    g.m_strRoomId = roomID;
    g.m_qstrRoomPwd = QString::fromStdString(pwd);
    m_qstrRoomNo = QString::fromStdString(roomID);
    m_qstrJoinName = QString::fromStdString(nickName);
    m_qstrPwd = QString::fromStdString(pwd);
    // Clears the choices of an earlier join, so that a scheduled meeting's id or a previous parent
    // window does not carry over into this one.
    m_bCamOn = false;
    m_bMicOn = false;
    m_bAppointMeeting = false;
    m_iAppointID = 0;
    m_iCallType = 0;
    m_pWidgetParent = nullptr;

    const bool chatStart = CGlobal::m_startType != 0;
    // A start by the chat application skips the cloud test and the login page and enters with the
    // microphone on and the camera off.
    if (chatStart) {
        m_bMicOn = true;
        g.SetCurKeepMute(false);
        g.SetCurKeepCameraOff(true);
    } else {
        // A false result ends this call, but an open notice can still continue through
        // MyJoinMeeting with the members set above.
        if (!TestRoomNoOrShareCodeIsPrivateEnv(m_qstrRoomNo, false, false))
            return;
        if (!g.IsPrivateRoom(m_qstrRoomNo) && g.m_iUserType == 1) {
            emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_SHOW_LOGIN, reinterpret_cast<void*>(1));
            return;
        }
    }
    Signal& signal = Signal::GetInstance();
    signal.SetPublicParam(0);
    // The request is the left operand, so it is sent in both cases; the program exits only when it
    // is refused and the chat application started it.
    if (!signal.EnterMeetingReg(roomID, nickName, pwd, 0, Signal::MeetingType_Video) && chatStart)
        AppExit();
}

// Joins a scheduled meeting directly with its password, under the account's nickname or the
// default name. The two times do not prevent the request; they only choose the message when it is
// refused.
void MeetingController::EnterScheduleMeeting(QDateTime& endTime, QDateTime& startTime, QString& roomID, QString& pwd,
                                             int appointID, QWidget* pWidgetParent)
{
    qInfo() << "[APP]MeetingController::EnterScheduleMeeting room:" << roomID << ",appointID:" << appointID;
    const QDateTime now = QDateTime::currentDateTime();
    // 900 seconds, a quarter of an hour, is the margin used for the refusal text.
    const QDateTime soon = now.addSecs(900);
    m_qstrPwd = pwd;
    m_qstrRoomNo = roomID;
    m_pWidgetParent = pWidgetParent;
    m_bAppointMeeting = true;
    m_iAppointID = appointID;
    QString name = CKoAccountHelper::GetInstance().GetNickName();
    if (name.isEmpty())
        name = kDefaultJoinName;
    m_qstrJoinName = name;

    CGlobal::Instance().m_strRoomId = roomID.toStdString();
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_JOIN);
    if (Signal::GetInstance().EnterMeetingReg(roomID.toStdString(), name.toStdString(), pwd.toStdString(), 0,
                                              Signal::MeetingType_Video))
        return;
    // At 10:00 the margin reaches 10:15, so a meeting starting at 10:30 is reported as not
    // started, while one starting at 10:10 gets the general failure text.
    const bool notStarted = now > endTime || startTime > soon;
    Toast::showTip(notStarted ? QStringLiteral("会议未开始，请与会议发起人确认")
                              : QStringLiteral("加入会议失败，请与会议发起人确认"),
                   pWidgetParent, kTipIcon, kTipMs);
}

// Asks for the password and repeats the join with it; if the user gives none, the attempt is left
// and the signed-in state restored.
void MeetingController::OnSignalNeedpwd(uint64_t, uint64_t)
{
    // The main window's grey cover comes with the main window.
    QString password;
    CGlobal& g = CGlobal::Instance();
    Signal& signal = Signal::GetInstance();
    if (AskPassword(password)) {
        g.m_qstrRoomPwd = password;
        m_qstrPwd = password;
        // Brings the two copies of the room number together: the member wins when it is filled,
        // otherwise it is taken from the global one. JoinCustomerId below needs it.
        if (m_qstrRoomNo.isEmpty())
            m_qstrRoomNo = QString::fromStdString(g.m_strRoomId);
        else
            g.m_strRoomId = m_qstrRoomNo.toStdString();
        signal.EnterMeetingReg(m_qstrRoomNo.toStdString(), m_qstrJoinName.toStdString(), password.toStdString(),
                               JoinCustomerId(), Signal::MeetingType_Video);
        signal.SetMeetingPwd(password.toStdString());
        return;
    }
    // Without a password the join is given up. A signed-in user then gets the parameters of user
    // type 2 and a new configuration request, since the attempt may have used another session.
    signal.LeaveMeetingReq();
    if (CKoAccountHelper::GetInstance().IsUserLogon()) {
        signal.SetPublicParam(2);
        signal.GetSysConfig2(true, false);
    }
    // Otherwise the next MyJoinMeeting would take the invitation branch and ignore the room number
    // typed by the user.
    g.m_bInviteJoin = false;
}

void MeetingController::OnSignalRightInsufficient(uint64_t, uint64_t)
{
    const int enterType = int(EnterMeetingManager::GetInstance().GetEnterMeetingType());
    const bool shared = enterType == 0 || enterType == 1;
    const QString text = shared ? QStringLiteral("加入会议失败，已达到最大共享会议容量")
                                : QStringLiteral("加入会议失败，当前会议已达到最大会议容量");
    // A chat application meeting has its message shown through the process helper, and no box is
    // opened here.
    if (CGlobal::Instance().IsKoChatMeeting()) {
        CProcessHelper::GetInstance()->DisplayKLMsg(text);
        return;
    }
    // Without a main window yet, a box of the other types has no parent
    // unless the flow gave one.
    MainUIMessageBox box(text, m_pWidgetParent);
    box.SetTipVisible(false);
    box.exec();
}

// Asks what to do about a meeting that is still running and acts on the answer: the main button
// starts a meeting again with the stored settings, the middle one returns to the running meeting,
// and any other result gives up.
void MeetingController::OnMeetingAlreadyExist(QString& meetingId, QString& theme)
{
    int result = 0;
    {
        // The inner scope destroys the dialog before the result is announced and a request is
        // sent.
        ConfirmWidget3 confirm(false, nullptr);
        confirm.SetMsgTip(meetingId, theme);
        confirm.SetModal();
        result = confirm.exec();
    }
    emit QGlobalData::Instance()->sigReturnMeetingExist(result);

    CGlobal& g = CGlobal::Instance();
    Signal& signal = Signal::GetInstance();
    // A scheduled join takes the last used name, other joins the name stored for this attempt.
    QString name = m_bAppointMeeting ? QGlobalFunc::GetLastJoinName() : m_qstrJoinName;
    if (result == ConfirmWidget3::ResultMain) {
        if (name.isEmpty())
            name = kDefaultJoinName;
        const bool appoint = m_bAppointMeeting;
        // For a scheduled meeting the mute mode follows the microphone choice, on giving 0 and off
        // giving 1; otherwise the configured entry mode is used.
        const int joinMute = appoint ? (m_bMicOn ? 0 : 1) : g.GetEnterMeetingMode();
        signal.OwnerReSponsorMeetingReg(
            m_iMeetingScope, name.toStdString(), m_qstrPwd.toStdString(), g.IsEnableMeetingMinutes(),
            appoint ? m_iAppointID : 0, appoint ? Signal::LanchType_Appointment : Signal::LanchType_Normal,
            Signal::MeetingType_Video, Signal::MeetingType_Video, Signal::JoinMeetingMute(joinMute),
            Signal::JoinAndLeaveMind(g.IsOpenMeetingTips()), Signal::JoinAndLeaveMind(g.GetOpenAllShareDesktop()),
            Signal::JoinAndLeaveMind(g.IsOpenAllowCancelMute()), Signal::Mind_On, theme.toStdString());
        return;
    }
    if (result == ConfirmWidget3::ResultMiddle) {
        g.m_strRoomId = meetingId.toStdString();
        if (!meetingId.isEmpty() && !name.isEmpty()) {
            EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_JOIN);
            signal.OwnerReEnterMeetingReg(meetingId.toStdString(), name.toStdString(), std::string(),
                                          Signal::MeetingType_Video);
        }
        QString file = g.LoadLocalConfigFilePath();
        // The devices follow the saved join settings here, not the choices of the interrupted
        // attempt. Without a saved value the microphone is off and the camera on, and any text
        // other than "0" means on.
        m_bMicOn = g.GetSettingStr(file, QStringLiteral("JoinMeeting/IsOpenMic"), QStringLiteral("0")) != "0";
        m_bCamOn = g.GetSettingStr(file, QStringLiteral("JoinMeeting/IsOpenCam"), QStringLiteral("1")) != "0";
        g.SetCurKeepMute(!m_bMicOn);
        g.SetCurKeepCameraOff(!m_bCamOn);
        if (CGlobal::m_startType != 0)
            CGlobal::m_startType = 2;
        return;
    }
    // When the user gives up, a client started by the chat application exits, while a normally
    // started one just stays open.
    if (CGlobal::m_startType != 0)
        AppExit();
}
