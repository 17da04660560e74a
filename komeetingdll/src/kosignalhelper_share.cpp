// Share permission and share state: screen and window share requests, the
// grant and refusal reports and the share record. The answers and broadcasts
// are dispatched with the other attendee information.
#include <QDebug>

#include <json/json.h>

#include <cstdlib>
#include <memory>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

int CKoSignalHelper::RequestpermissionShareScreen(int screenW, int screenH, int iEditControl, int iEditName)
{
    qDebug().noquote() << QStringLiteral("screenW=%1, screenH=%2, iEditControl=%3, iEditName=%4")
                              .arg(screenW)
                              .arg(screenH)
                              .arg(iEditControl)
                              .arg(iEditName);
    Json::Value root(Json::objectValue);
    root["current_edit_control"] = iEditControl;
    root["editor_name"] = iEditName;
    root["wb_h"] = screenH;
    root["wb_w"] = screenW;
    Json::FastWriter writer;
    return SendInfoUpdate("030501", writer.write(root));
}

int CKoSignalHelper::RequestpermissionShareWindow() { return SendInfoUpdate("030601", ""); }
int CKoSignalHelper::RequestpermissionPauseShareWindow() { return SendInfoUpdate("030610", ""); }
int CKoSignalHelper::RequestRecoverShareWindow() { return SendInfoUpdate("030611", ""); }

int CKoSignalHelper::CloseShareScreen()
{
    qDebug() << "[SIG]CloseShareScreen";
    return SendInfoUpdate("030500", "");
}

int CKoSignalHelper::CloseShareWindow() { return SendInfoUpdate("030600", ""); }
int CKoSignalHelper::QueryShareCode() { return SendInfoUpdate("030800", ""); }

int CKoSignalHelper::EnterMeetingWithShareCode(QString shareCode, QString joinName)
{
    // The share code opens the meeting's screen: only its length is logged.
    qDebug() << "[SIG]EnterMeetingWithShareCode, shareCode: (" << shareCode.size() << "chars)"
             << ", qstrJoinName:" << joinName;
    if (!IsUserValid()) {
        Toast(QStringLiteral("您的账号已被禁用,不能进入会议"), 3000);
        return 1;
    }
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    MTGSharedRequestParam p;
    kosignal::CopyText(p.app_version_code, sizeof(p.app_version_code), global.GetKoMeetingVerCode().toStdString());
    kosignal::CopyText(p.app_version_name, sizeof(p.app_version_name), global.GetKoMeetingVerName());
    kosignal::CopyText(p.device_msg, sizeof(p.device_msg), global.GetSystemName(false).toStdString());
    kosignal::CopyText(p.token, sizeof(p.token), account.GetAppToken());
    p.customer_id = std::atoi(account.GetCustomerId().c_str());
    p.device_id = account.DeviceId();
    p.device_type = global.GetDeviceType();
    p.subscriber_id = std::atoi(account.GetSubscriberId().c_str());
    const QString roomName = joinName.isEmpty() ? QStringLiteral("电脑用户") : joinName;
    kosignal::CopyText(p.nick_name, sizeof(p.nick_name), roomName.toStdString());
    kosignal::CopyText(p.share_code, sizeof(p.share_code), shareCode.toStdString());
    if (!m_pSignal)
        return -1;
    return m_pSignal->RequestSharedMeeting(&p) ? 1 : 0;
}

int CKoSignalHelper::CloseCurrentRemoteShare()
{
    qDebug() << "[SIG]CloseCurrentRemoteShare m_nShareType:" << m_nShareType;
    CCustomerInfo source = m_shareCustomer;
    if (m_nShareType == 1)
        CloseOtherShareScreen(source);
    else if (m_nShareType == 2)
        CloseOtherShareWindow(source);
    else if (m_nShareType == 3)
        CloseOtherShareBroad(source);
    return 0;
}

void CKoSignalHelper::OnApplyShareScreen()
{
    qDebug() << "[SIG]OnApplyShareScreen";
    PostMsg(WM_APPLY_SHARE_SCREEN, 0, 0);
}

void CKoSignalHelper::OnRefuseShareScreen()
{
    qDebug() << "[SIG]OnRefuseShareScreen";
    PostMsg(WM_REFUSE_SHARE_SCREEN, 0, 0);
}

void CKoSignalHelper::OnApplyShareWindow()
{
    qDebug() << "[SIG]OnApplyShareWindow";
    PostMsg(WM_APPLY_SHARE_WINDOW, 0, 0);
}

void CKoSignalHelper::OnRefuseShareWindow()
{
    qDebug() << "[SIG]OnRefuseShareWindow";
    PostMsg(WM_REFUSE_SHARE_WINDOW, 0, 0);
}

void CKoSignalHelper::OnApplyShareBroad()
{
    qDebug() << "[SIG]OnApplyShareBroad";
    PostMsg(WM_APPLY_SHARE_BOARD, 0, 0);
}

void CKoSignalHelper::OnRefuseShareBroad()
{
    qDebug() << "[SIG]OnRefuseShareBroad";
    PostMsg(WM_REFUSE_SHARE_BOARD, 0, 0);
}

void CKoSignalHelper::SetBoardRoomCode(const std::string& code)
{
    m_strBoardRoomCode = code;
    qDebug() << "board_room_code=" << code.c_str();
}

void CKoSignalHelper::SetShareType(int type, CCustomerInfo source)
{
    if (type < 0 || type > 3)
        return;
    m_nShareType = type;
    m_shareCustomer = source;
}

void CKoSignalHelper::SetShareCustomerInfo()
{
    std::lock_guard<std::recursive_mutex> lock(m_meetingStateLock);
    for (const CCustomerInfo* c :
         {&m_cur_meeting_info.screen_share, &m_cur_meeting_info.window_share, &m_cur_meeting_info.board_share}) {
        if (IsCustomerValid(*c))
            m_shareCustomer = *c;
    }
}
