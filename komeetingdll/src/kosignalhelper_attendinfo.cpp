// Attendee information: the server's answers to our own 03xxxx requests and
// the 03xxxx broadcasts about any participant, one table row per event code.
// Both run on the adapter's callback thread.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <json/json.h>

#include <cstdlib>
#include <memory>

#include "kosignalhelper_internal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"
#include <komeetingdll/outsidejson.h>

namespace {

SDKSignal* Sig()
{
    return SDKSignal::GetInstance();
}

QString Param(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// ---- answers to our own requests ---------------------------------------------

struct ResponseRow {
    const char* code;
    // result: the numeric value of the result code text.
    void (*action)(CKoSignalHelper&, const CustomerInfoUpdateResponse&, int result);
};

void NoAnswer(CKoSignalHelper&, const CustomerInfoUpdateResponse&, int) {}

QString ShareBoardRefusal(int result)
{
    switch (result) {
    case 100025: return QStringLiteral("他人正在共享时您无法发起共享");
    case 100026: return QStringLiteral("会议现在不允许进行共享");
    case 100043: return QStringLiteral("当前版本不支持共享白板");
    default: return QStringLiteral("申请共享失败!");
    }
}

const ResponseRow kResponseRows[] = {
    {"030100", NoAnswer},
    {"030400", NoAnswer},
    {"030401",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse& r, int result) {
         if (r.result_code == "100037")
             emit Sig()->sigCustomerNoSubtitleRight();
         else if (result == 0)
             emit Sig()->sigCustomerYesSubtitleRight();
     }},
    {"030500",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse&, int) {
         qDebug() << "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_SCREEN";
     }},
    {"030501",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse& r, int result) {
         if (result == 0)
             h.OnApplyShareScreen();
         else if (r.result_code == "100020")
             h.OnRefuseShareScreen();
     }},
    {"030600", NoAnswer},
    {"030601",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse& r, int result) {
         if (result == 0)
             h.OnApplyShareWindow();
         else if (r.result_code == "100020")
             h.OnRefuseShareWindow();
     }},
    {"030700",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int result) {
         if (result == 0)
             h.SetBoardRoomCode(std::string());
     }},
    {"030701",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse& r, int result) {
         if (result == 0) {
             h.OnApplyShareBroad();
         } else if (r.result_code != "100020") {
             h.Toast(ShareBoardRefusal(result), 3000);
             h.OnRefuseShareBroad();
         }
     }},
    {"030800", NoAnswer},
    {"030900", [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int) { h.OnPutDownHandsSelf(); }},
    {"030901", [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int) { h.OnPutUpHandsSelf(); }},
    // The comment mode follows our own request whatever the server answered.
    {"030702",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int) { h.m_cur_meeting_info.current_edit_control = 0; }},
    {"030703",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int) { h.m_cur_meeting_info.current_edit_control = 1; }},
    {"030704",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int) { h.m_cur_meeting_info.current_edit_control = 2; }},
    {"032000",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse& r, int result) {
         if (result == 0)
             emit Sig()->sigSignInUpdateResp(Param(r.event_params));
         else if (result == 100056)
             h.Toast(QStringLiteral("重复签到"), 3000);
         else if (result == 100057)
             h.Toast(QStringLiteral("签到已过期"), 3000);
         else
             h.Toast(QStringLiteral("签到失败，请重新签到"), 3000);
     }},
    {"030721",
     [](CKoSignalHelper& h, const CustomerInfoUpdateResponse&, int result) {
         if (result == 0)
             emit Sig()->sigCommentsStartComents();
         else if (result == 100063)
             emit Sig()->sigCommentNoRight();
         else if (result == 100064)
             h.Toast(QStringLiteral("当前共享不支持批注"), 3000);
     }},
    {"030610",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse&, int result) {
         if (result == 0)
             emit Sig()->sigShareWndPause();
     }},
    {"030611",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse&, int result) {
         if (result == 0)
             emit Sig()->sigShareWndResume();
     }},
    {"032800",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse&, int result) {
         emit Sig()->sigSignalGetGroupMeetingInfoResponse(result);
     }},
    {"033300",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse& r, int result) {
         qDebug() << "[SIG] MEETING_PRIVILEGE_NOTIFY_CONNECT_NMAI return:" << r.result_detail.c_str();
         emit Sig()->sigUpdateSelfTranslateStatus(result);
     }},
    {"033400",
     [](CKoSignalHelper&, const CustomerInfoUpdateResponse& r, int result) {
         qDebug() << "[SIG] USER_INFO_UPDATE_GET_AI_SUMMARY return:" << r.result_detail.c_str();
         emit Sig()->sigGetAISummaryError(result); // also on success: the client clears its error state
     }},
};

// ---- broadcasts about any participant -------------------------------------------

using Record = std::unique_ptr<stMsgContent>;

struct BroadcastRow {
    const char* code;
    void (*action)(CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&);
};

void Post(CKoSignalHelper& h, int msg, Record& record, uintptr_t lParam)
{
    kosignal::PostFrom(h, msg, reinterpret_cast<uintptr_t>(record.release()), lParam);
}

// An integer member read the lenient way (missing or another type reads as 0);
// ok is false when the text is not a JSON object.
int LenientInt(const std::string& text, const char* key, bool& ok)
{
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(QByteArray::fromStdString(text), doc);
    ok = parsed && doc.isObject();
    return ok ? doc.object().value(QLatin1String(key)).toInt(0) : 0;
}

// Every receiver reads the one record; it is freed after the last.
void DeviceSignal(void (SDKSignal::*signal)(bool, SharedEventRecord), bool present, Record& record)
{
    emit(Sig()->*signal)(present, SharedEventRecord(record.release()));
}

void CameraPresent(CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record& r)
{
    DeviceSignal(&SDKSignal::sigHasCameraBroadcast, true, r);
}
void CameraAbsent(CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record& r)
{
    DeviceSignal(&SDKSignal::sigHasCameraBroadcast, false, r);
}
void MicPresent(CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record& r)
{
    DeviceSignal(&SDKSignal::sigHasMicBroadcast, true, r);
}
void MicAbsent(CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record& r)
{
    DeviceSignal(&SDKSignal::sigHasMicBroadcast, false, r);
}

// The sharer changed who may annotate: the client is told first, then the
// mode is recorded (0 only the sharer, 2 everybody).
void OnlySharerComments(CKoSignalHelper& h, const CustomerInfoUpdateBroadcast&, Record& r)
{
    Post(h, WM_COMMENT_RIGHT_CHANGED, r, 0);
    h.m_cur_meeting_info.current_edit_control = 0;
}
void EveryoneComments(CKoSignalHelper& h, const CustomerInfoUpdateBroadcast&, Record& r)
{
    Post(h, WM_COMMENT_RIGHT_CHANGED, r, 1);
    h.m_cur_meeting_info.current_edit_control = 2;
}

void EndScreenOrWindow(CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r, bool screen)
{
    h.m_nShareType = 0;
    h.m_shareCustomer = CCustomerInfo();
    bool ok = false;
    const int notRemind = LenientInt(b.event_param, "not_remind", ok);
    if (!ok) {
        qDebug() << (screen ? "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_SCREEN json error, qstrParam:"
                            : "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_WINDOW json error, qstrParam:")
                 << b.event_param.c_str();
    }
    if (screen)
        qDebug() << "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_SCREEN param:" << b.event_param.c_str()
                 << ",iNotRemind:" << notRemind;
    const bool mine = h.IsTargetCustomer(b.customer);
    const int msg = screen ? (mine ? WM_ADMIN_CLOSE_MY_SHARESCREEN : WM_CLOSE_SHARESCREEN_BROADCAST)
                           : (mine ? WM_ADMIN_CLOSE_MY_SHAREWINDOW : WM_CLOSE_SHAREWINDOW_BROADCAST);
    Post(h, msg, r, uintptr_t(notRemind));
}

// Whiteboard share or annotation started ("030701" / "030721").
void OpenShareBoard(CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r)
{
    h.m_nShareType = 3;
    r->event_code = b.event_code;
    h.m_shareCustomer = b.customer;
    if (b.event_code == "030701")
        h.m_cur_meeting_info.board_share = b.customer;
    int switchShare = 0;
    if (b.event_param.empty()) {
        h.m_cur_meeting_info.board_sdk.clear();
    } else {
        Json::Value root;
        if (!kosignal::ParseObject(b.event_param, root)) {
            qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_BROAD json error";
            return;
        }
        // Members of another JSON type are skipped like missing ones.
        MeetingInfoRecord& info = h.m_cur_meeting_info;
        kosignal::ReadInt(root, "switch_share", switchShare);
        kosignal::ReadText(root, "board_sdk", info.board_sdk);
        std::string roomCode;
        if (kosignal::ReadText(root, "board_room_code", roomCode))
            h.SetBoardRoomCode(roomCode);
        kosignal::ReadInt(root, "en_board_edit", info.en_board_edit);
        if (kosignal::ReadInt(root, "edit_control_limit", info.edit_control_limit))
            qDebug() << "[SIG]edit_control_limit:" << info.edit_control_limit;
        if (kosignal::ReadInt(root, "current_edit_control", info.current_edit_control))
            qDebug() << "[SIG]current_edit_control0:" << info.current_edit_control;
        kosignal::ReadText(root, "ver", info.board_version);
    }
    Post(h, WM_SHARE_BOARD_BROADCAST, r, uintptr_t(switchShare));
}

const BroadcastRow kBroadcastRows[] = {
    {"030100",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) {
         Json::Value root;
         if (!kosignal::ParseObject(b.event_param, root)) {
             qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast USER_INFO_UPDATE_MODIFY_NICK 0";
             return;
         }
         std::string nick;
         if (!kosignal::ReadText(root, "meeting_nick_name", nick))
             return;
         if (h.IsTargetCustomer(b.customer))
             h.m_selfInfo.userName = nick;
         r->new_nickname = nick;
         r->nickname_changed = 1;
         Post(h, WM_SIGNAL_NICKNAME_CHANGED, r, 0);
     }},
    {"030400", [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&) {}},
    {"030401", [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&) {}},
    {"030500",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) { EndScreenOrWindow(h, b, r, true); }},
    {"030501",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) {
         h.m_nShareType = 1;
         h.m_shareCustomer = b.customer;
         h.m_cur_meeting_info.screen_share = b.customer;
         emit Sig()->sigUpdateCommentRights4Windows(Param(b.event_param), QString());
         if (h.IsTargetCustomer(b.customer))
             return;
         int switchShare = 0;
         if (!b.event_param.empty() && b.event_param != "0") {
             bool ok = false;
             switchShare = LenientInt(b.event_param, "switch_share", ok);
             if (!ok) {
                 qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_SCREEN json error";
                 return;
             }
             qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_SCREEN param:" << b.event_param.c_str()
                      << ",iSwitchShare:" << switchShare;
         }
         Post(h, WM_OPEN_SHARESCREEN_BROADCAST, r, uintptr_t(switchShare));
     }},
    {"030600",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) { EndScreenOrWindow(h, b, r, false); }},
    {"030601",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) {
         h.m_nShareType = 2;
         h.m_shareCustomer = b.customer;
         h.m_cur_meeting_info.window_share = b.customer;
         if (h.IsTargetCustomer(b.customer))
             return;
         bool ok = false;
         const int switchShare = LenientInt(b.event_param, "switch_share", ok);
         if (!ok)
             qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_WINDOW json error";
         qDebug() << "[SIG]USER_INFO_UPDATE_OPEN_SHARE_WINDOW param:" << b.event_param.c_str()
                  << ",iSwitchShare:" << switchShare;
         Post(h, WM_OPEN_SHAREWINDOW_BROADCAST, r, uintptr_t(switchShare));
     }},
    {"030700",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) {
         h.m_nShareType = 0; // the whiteboard sharer stays the share source
         bool ok = false;
         const int notRemind = LenientInt(b.event_param, "not_remind", ok);
         if (!ok)
             qDebug() << "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_BROAD json error, qstrJson:" << b.event_param.c_str();
         qDebug() << "[SIG]USER_INFO_UPDATE_CLOSE_SHARE_BROAD param:" << b.event_param.c_str()
                  << ",iNotRemind:" << notRemind;
         Post(h, WM_CLOSE_SHARE_BOARD_BROADCAST, r, uintptr_t(notRemind));
     }},
    {"030701", OpenShareBoard},
    {"030721", OpenShareBoard},
    {"030800", [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&) {}},
    {"030900",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast&, Record& r) { Post(h, WM_HANDS_DOWN_BROADCAST, r, 0); }},
    {"030901",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast&, Record& r) { Post(h, WM_HANDS_UP_BROADCAST, r, 0); }},
    {"030702", OnlySharerComments},
    {"030705", OnlySharerComments},
    {"030704", EveryoneComments},
    {"030706", EveryoneComments},
    {"032000",
     [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast& b, Record&) {
         emit Sig()->sigSignInUpdateBroadcast(Param(b.event_param));
     }},
    {"032001",
     [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast& b, Record&) {
         emit Sig()->sigSignInUpdateEventBroadcast(Param(b.event_param));
     }},
    {"031401", CameraPresent},
    {"031201", CameraPresent},
    {"031400", CameraAbsent},
    {"031301", MicPresent},
    {"031300", MicAbsent},
    {"030610", [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&) { emit Sig()->sigShareWndPause(); }},
    {"030611", [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&) { emit Sig()->sigShareWndResume(); }},
    {"030730",
     [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast& b, Record&) {
         const std::string uid = CKoAccountHelper::GetInstance().GetMeetingUserId(b.customer);
         qDebug() << "USER_INFO_UPDATE_MODIFY_COMMENTS_PRIVILEGE";
         emit Sig()->sigUpdateCommentRights4Windows(Param(b.event_param), QString::fromStdString(uid));
     }},
    // Group information answers only the device that asked.
    {"032800",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record&) {
         if (h.IsTargetCustomer(b.customer))
             emit Sig()->sigSignalGetGroupMeetingInfo(Param(b.event_param));
     }},
    {"032810",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record&) {
         if (h.IsTargetCustomer(b.customer))
             emit Sig()->sigSignalGetMasterPlaceInfo(Param(b.event_param));
     }},
    {"014201",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast& b, Record& r) {
         qDebug() << "MEETING_PRIVILEGE_NOTIFY_CONNECT_NMAI";
         r->event_param = b.event_param;
         r->on = false;
         Post(h, WM_SIGNAL_NOTIFY_CONNECT_NMAI, r, 0);
     }},
    {"014200",
     [](CKoSignalHelper& h, const CustomerInfoUpdateBroadcast&, Record&) {
         qDebug() << "MEETING_PRIVILEGE_NOTIFY_DISCONNECT_NMAI";
         kosignal::PostFrom(h, WM_SIGNAL_NOTIFY_DISCONNECT_NMAI, 0, 0);
     }},
    {"014300",
     [](CKoSignalHelper&, const CustomerInfoUpdateBroadcast&, Record&) {
         qDebug() << "MEETING_PRIVILEGE_NOTIFY_TRANSLATION_GROUP";
     }},
};

} // namespace

void CKoSignalHelper::OnCustomerInfoUpdateResponse(CustomerInfoUpdateResponse* resp)
{
    qDebug() << "[SIG]OnCustomerInfoUpdateResponse Begin";
    if (!resp) {
        NullRecordToast("OnCustomerInfoUpdateResponse");
        qDebug() << "[SIG]OnCustomerInfoUpdateResponse result==nullptr";
        return;
    }
    qDebug() << "[SIG]CKoSignalHelper::OnCustomerInfoUpdateResponse event_code:" << resp->event_code.c_str()
             << ",event_param:" << resp->event_params.c_str() << ",result_code:" << resp->result_code.c_str()
             << ",result_detail:" << resp->result_detail.c_str();
    const int result = std::atoi(resp->result_code.c_str());
    for (const ResponseRow& row : kResponseRows) {
        if (resp->event_code == row.code) {
            Guarded([&] { row.action(*this, *resp, result); });
            break;
        }
    }
    qDebug() << "[SIG]OnCustomerInfoUpdateResponse End";
}

void CKoSignalHelper::OnCustomerInfoUpdateBroadcast(CustomerInfoUpdateBroadcast* bc, CCustomerInfo*)
{
    qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast begin";
    if (!bc) {
        NullRecordToast("OnCustomerInfoUpdateBroadcast");
        qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast nullptr == broadcast";
        return;
    }
    qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast eventCode:" << bc->event_code.c_str()
             << ",eventParam:" << bc->event_param.c_str() << ",applyCustomerID:" << bc->customer.customer_id
             << ",applyDevID:" << bc->customer.device_id.c_str() << ",applyDevType:" << bc->customer.device_type;
    Record record(new stMsgContent);
    record->acting = bc->customer;
    for (const BroadcastRow& row : kBroadcastRows) {
        if (bc->event_code == row.code) {
            Guarded([&] { row.action(*this, *bc, record); });
            break;
        }
    }
    // A record no row handed on is freed here.
    qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast End";
}
