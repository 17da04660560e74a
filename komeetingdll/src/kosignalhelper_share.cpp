// Share permission and share state: screen and window share requests, their
// answers, the start and end broadcasts and the share record.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <json/json.h>

#include <cstdlib>
#include <memory>

#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

// An integer member of a JSON object text; ok false when the text does not parse.
int JsonInt(const std::string& text, const char* key, bool& ok)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &err);
    ok = err.error == QJsonParseError::NoError && doc.isObject();
    return ok ? doc.object().value(QLatin1String(key)).toInt(0) : 0;
}

} // namespace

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
    for (const CCustomerInfo* c :
         {&m_cur_meeting_info.screen_share, &m_cur_meeting_info.window_share, &m_cur_meeting_info.board_share}) {
        if (IsCustomerValid(*c))
            m_shareCustomer = *c;
    }
}

bool CKoSignalHelper::HandleShareResponse(const CustomerInfoUpdateResponse& resp)
{
    const std::string& code = resp.event_code;
    const int result = std::atoi(resp.result_code.c_str());
    const bool refused = resp.result_code == "100020";
    if (code == "030501") {
        if (result == 0)
            OnApplyShareScreen();
        else if (refused)
            OnRefuseShareScreen();
    } else if (code == "030601") {
        if (result == 0)
            OnApplyShareWindow();
        else if (refused)
            OnRefuseShareWindow();
    } else if (code == "030610") {
        if (result == 0)
            emit SDKSignal::GetInstance()->sigShareWndPause();
    } else if (code == "030611") {
        if (result == 0)
            emit SDKSignal::GetInstance()->sigShareWndResume();
    } else if (code == "030500") {
        qDebug() << "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_SCREEN";
    } else if (code != "030600" && code != "030800") {
        return false;
    }
    return true;
}

bool CKoSignalHelper::HandleShareBroadcast(const CustomerInfoUpdateBroadcast& bc)
{
    const std::string& code = bc.event_code;
    auto record = [&bc] {
        auto* r = new SignalEventRecord;
        r->acting = bc.customer;
        return r;
    };
    bool ok = false;
    if (code == "030501") {
        m_nShareType = 1;
        m_shareCustomer = bc.customer;
        m_cur_meeting_info.screen_share = bc.customer;
        emit SDKSignal::GetInstance()->sigUpdateCommentRights4Windows(QString::fromUtf8(bc.event_param.c_str()),
                                                                      QString());
        if (IsTargetCustomer(bc.customer))
            return true;
        int switchShare = 0;
        if (!bc.event_param.empty() && bc.event_param != "0") {
            switchShare = JsonInt(bc.event_param, "switch_share", ok);
            if (!ok) {
                qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_SCREEN json error";
                return true;
            }
            qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_SCREEN param:" << bc.event_param.c_str()
                     << ",iSwitchShare:" << switchShare;
        }
        PostMsg(WM_OPEN_SHARESCREEN_BROADCAST, reinterpret_cast<uintptr_t>(record()), uintptr_t(switchShare));
        return true;
    }
    if (code == "030601") {
        m_nShareType = 2;
        m_shareCustomer = bc.customer;
        m_cur_meeting_info.window_share = bc.customer;
        if (IsTargetCustomer(bc.customer))
            return true;
        int switchShare = JsonInt(bc.event_param, "switch_share", ok);
        if (!ok)
            qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_WINDOW json error";
        qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_WINDOW param:" << bc.event_param.c_str()
                 << ",iSwitchShare:" << switchShare;
        PostMsg(WM_OPEN_SHAREWINDOW_BROADCAST, reinterpret_cast<uintptr_t>(record()), uintptr_t(switchShare));
        return true;
    }
    if (code == "030500" || code == "030600") {
        const bool screen = code == "030500";
        m_nShareType = 0;
        m_shareCustomer = CCustomerInfo();
        const int notRemind = JsonInt(bc.event_param, "not_remind", ok);
        if (!ok) {
            qDebug() << (screen ? "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_SCREEN json error, qstrParam:"
                                : "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_WINDOW json error, qstrParam:")
                     << bc.event_param.c_str();
        }
        if (screen) {
            qDebug() << "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_SCREEN param:" << bc.event_param.c_str()
                     << ",iNotRemind:" << notRemind;
        }
        const bool mine = IsTargetCustomer(bc.customer);
        const int msg = screen ? (mine ? WM_ADMIN_CLOSE_MY_SHARESCREEN : WM_CLOSE_SHARESCREEN_BROADCAST)
                               : (mine ? WM_ADMIN_CLOSE_MY_SHAREWINDOW : WM_CLOSE_SHAREWINDOW_BROADCAST);
        PostMsg(msg, reinterpret_cast<uintptr_t>(record()), uintptr_t(notRemind));
        return true;
    }
    if (code == "030610") {
        emit SDKSignal::GetInstance()->sigShareWndPause();
        return true;
    }
    if (code == "030611") {
        emit SDKSignal::GetInstance()->sigShareWndResume();
        return true;
    }
    return code == "030800";
}
