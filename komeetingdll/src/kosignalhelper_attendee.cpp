// Attendee control: the host's 02xxxx requests on one participant, their
// answers to the requester and the broadcasts every participant receives.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <memory>

#include "kosignalhelper_internal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include <komeetingdll/outsidejson.h>

namespace {

using Record = std::unique_ptr<stMsgContent>;

// ---- answers: one row per code and result --------------------------------------------

const int kAnyFailure = -2;

struct AttendeeResponseRow {
    const char* code;
    int result;        // a result value or kAnyFailure
    const char* toast; // null: none
    int msg;           // 0: none
    uintptr_t lParam;
};

const AttendeeResponseRow kAttendeeResponses[] = {
    // "020100" with 100048 chooses its toast by who asked; see the handler.
    {"020101", 100049, "该参会者不能被设置管理员", 0, 0},
    {"020101", kAnyFailure, "设置管理员失败，请重试", 0, 0},
    {"020201", 0, nullptr, WM_OPEN_MIC_APPLY_RESULT, 0},
    {"020201", 100040, nullptr, WM_OPEN_MIC_APPLY_RESULT, 1},
    {"020301", 0, nullptr, WM_OPEN_OTHER_CAMERA_APPLY_RESULT, 0},
    {"020301", 100040, nullptr, WM_OPEN_OTHER_CAMERA_APPLY_RESULT, 1},
    {"021001", 100041, "请设置一个嘉宾为观众后再执行此操作", 0, 0},
    {"020700", kAnyFailure, "取消全员看TA失败", 0, 0},
    {"020701", kAnyFailure, "设置全员看TA失败", 0, 0},
    {"020900", 0, nullptr, WM_INVITE_SPEAK_APPLY, 0},
    {"020900", 100040, nullptr, WM_INVITE_SPEAK_APPLY, 1},
};

bool ResultMatches(int want, int result)
{
    if (want == kAnyFailure)
        return result != 0;
    return want == result;
}

// ---- broadcasts -----------------------------------------------------------------------

// Returns the message to post (0: none) and sets its lParam.
using AttendeeBroadcastAction = int (*)(CKoSignalHelper&, const CustomerPrivilegeBroadcast&, const CCustomerInfo*,
                                        Record&, uintptr_t& lParam);

struct AttendeeBroadcastRow {
    const char* code;
    int msg; // posted when the action is null
    AttendeeBroadcastAction action;
};

bool IsLocal(CKoSignalHelper& h, const CCustomerInfo* target)
{
    return target && h.IsTargetCustomer(*target);
}

void ResetShare(CKoSignalHelper& h)
{
    h.m_nShareType = 0;
    h.m_shareCustomer = CCustomerInfo();
}

const AttendeeBroadcastRow kAttendeeBroadcasts[] = {
    {"020100", WM_SIGNAL_ASSIGN_HOST,
     [](CKoSignalHelper&, const CustomerPrivilegeBroadcast& b, const CCustomerInfo*, Record&, uintptr_t& lParam) {
         QJsonDocument doc;
         OutsideJson::Parse(QByteArray::fromStdString(b.event_param), doc);
         const QJsonValue retrieve = doc.isObject() ? doc.object().value(QStringLiteral("retrieve")) : QJsonValue();
         lParam = (retrieve.isDouble() && retrieve.toDouble() != 0) ? 1 : 0;
         return int(WM_SIGNAL_ASSIGN_HOST);
     }},
    {"020101", WM_SET_ADMIN_BROADCAST, nullptr},
    {"020200", WM_OPEN_MIC_BROADCAST,
     [](CKoSignalHelper&, const CustomerPrivilegeBroadcast&, const CCustomerInfo*, Record& r, uintptr_t&) {
         r->on = false;
         return int(WM_OPEN_MIC_BROADCAST);
     }},
    {"020201", WM_OPEN_MIC_BROADCAST,
     [](CKoSignalHelper& h, const CustomerPrivilegeBroadcast& b, const CCustomerInfo* t, Record& r, uintptr_t&) {
         // Only a request aimed at this device is one the local user answers.
         if (IsLocal(h, t))
             h.m_strMicRequestId = b.request_id;
         r->on = true;
         return int(WM_OPEN_MIC_BROADCAST);
     }},
    {"020300", WM_CLOSE_CAMERA_BROADCAST,
     [](CKoSignalHelper&, const CustomerPrivilegeBroadcast&, const CCustomerInfo*, Record& r, uintptr_t&) {
         r->on = false;
         return int(WM_CLOSE_CAMERA_BROADCAST);
     }},
    {"020301", WM_CLOSE_CAMERA_BROADCAST,
     [](CKoSignalHelper& h, const CustomerPrivilegeBroadcast& b, const CCustomerInfo* t, Record& r, uintptr_t&) {
         if (IsLocal(h, t))
             h.m_strCameraRequestId = b.request_id;
         r->on = true;
         return int(WM_CLOSE_CAMERA_BROADCAST);
     }},
    {"020401", 0,
     [](CKoSignalHelper& h, const CustomerPrivilegeBroadcast&, const CCustomerInfo* t, Record&, uintptr_t&) {
         qDebug() << "[SIG]主持人或管理员结束他人共享屏幕";
         ResetShare(h);
         return int(IsLocal(h, t) ? WM_ADMIN_CLOSE_MY_SHARESCREEN : WM_ADMIN_CLOSE_SHARESCREEN_BROADCAST);
     }},
    {"020402", 0,
     [](CKoSignalHelper& h, const CustomerPrivilegeBroadcast&, const CCustomerInfo* t, Record&, uintptr_t&) {
         qDebug() << "[SIG]主持人或管理员结束他人共享窗口";
         ResetShare(h);
         return int(IsLocal(h, t) ? WM_ADMIN_CLOSE_MY_SHAREWINDOW : WM_ADMIN_CLOSE_SHARE_BROADCAST);
     }},
    {"020403", WM_CLOSE_SHARE_BOARD_BROADCAST, nullptr},
    {"020500", WM_KICKOUT_BROADCAST, nullptr},
    {"020600", 0,
     [](CKoSignalHelper& h, const CustomerPrivilegeBroadcast& b, const CCustomerInfo* t, Record& r, uintptr_t&) {
         qDebug() << "[SIG]USER_PRIVILEGE_MODIFY_OTHER_NICK";
         Json::Value root;
         std::string name;
         if (!kosignal::ParseObject(b.event_param, root) || !kosignal::ReadText(root, "meeting_nick_name", name))
             return 0;
         if (IsLocal(h, t)) {
             h.m_strNickName = name;
             h.m_qstrNickName = QString::fromUtf8(name.c_str());
             h.m_selfInfo.userName = name;
         }
         r->new_nickname = name;
         r->nickname_changed = 0;
         return int(WM_SIGNAL_NICKNAME_CHANGED);
     }},
    {"020700", 0,
     [](CKoSignalHelper&, const CustomerPrivilegeBroadcast&, const CCustomerInfo* t, Record&, uintptr_t&) {
         return t ? int(WM_CLOSE_ALL_LOOK_BROADCAST) : 0;
     }},
    {"020701", 0,
     [](CKoSignalHelper&, const CustomerPrivilegeBroadcast&, const CCustomerInfo* t, Record&, uintptr_t&) {
         return t ? int(WM_SET_ALL_LOOK_BROADCAST) : 0;
     }},
    {"020800", WM_PUT_DOWN_HANDS_BROADCAST, nullptr},
    {"021001", WM_SET_GUEST_BROADCAST, nullptr},
    {"021000", WM_REMOVE_GUEST_BROADCAST, nullptr},
    {"020900", WM_INVITE_SPEAK, nullptr},
    {"021200", 0,
     [](CKoSignalHelper&, const CustomerPrivilegeBroadcast& b, const CCustomerInfo*, Record& r, uintptr_t&) {
         r->publisher_param = b.event_param;
         return int(WM_SIGNAL_SET_PUBLISHER);
     }},
    {"020202", WM_HOST_OPEN_MIC, nullptr},
    {"020302", WM_HOST_OPEN_CAMERA, nullptr},
};

void LogCustomer(const char* what, const CCustomerInfo* c)
{
    if (!c) {
        qDebug() << "[SIG]" << what << "is null";
        return;
    }
    qDebug() << "[SIG]" << what << "customer_id:" << c->customer_id << ",device_id:" << c->device_id.c_str()
             << ",device_type:" << c->device_type;
}

} // namespace

// ---- senders ---------------------------------------------------------------------------

int CKoSignalHelper::AssignmentHost(CCustomerInfo target) { return SendCustomerEvent("020100", "3", target); }
int CKoSignalHelper::RetrieveHost(CCustomerInfo target) { return SendCustomerEvent("020100", "1", target); }
int CKoSignalHelper::AssignmentAdmin(CCustomerInfo target) { return SendCustomerEvent("020101", "4", target); }

int CKoSignalHelper::MuteCustomer(CCustomerInfo target, bool close)
{
    if (close)
        return SendCustomerEvent("020200", "1", target);
    return SendCustomerEvent("020201", "1", target, MakeRequestId());
}

int CKoSignalHelper::CloseCustomerCamera(CCustomerInfo target, bool close)
{
    if (close)
        return SendCustomerEvent("020300", "", target);
    return SendCustomerEvent("020301", "", target, MakeRequestId());
}

int CKoSignalHelper::Kickout(CCustomerInfo target) { return SendCustomerEvent("020500", "", target); }

int CKoSignalHelper::ModifyOtherNickName(CCustomerInfo target, std::string nickName)
{
    // The adapter wraps the name in its "meeting_nick_name" object.
    return SendCustomerEvent("020600", nickName, target);
}

int CKoSignalHelper::CloseFocusUserMeeting(CCustomerInfo target) { return SendCustomerEvent("020700", "", target); }
int CKoSignalHelper::SetFocusUserMeeting(CCustomerInfo target) { return SendCustomerEvent("020701", "", target); }
int CKoSignalHelper::LayDownOtherHand(CCustomerInfo& target) { return SendCustomerEvent("020800", "", target); }

int CKoSignalHelper::InviteSpeak(CCustomerInfo target)
{
    return SendCustomerEvent("020900", "", target, MakeRequestId());
}

int CKoSignalHelper::RemoveGuest(CCustomerInfo target) { return SendCustomerEvent("021000", "", target); }
int CKoSignalHelper::NameGuest(CCustomerInfo target) { return SendCustomerEvent("021001", "", target); }
int CKoSignalHelper::CloseOtherShareScreen(CCustomerInfo& target) { return SendCustomerEvent("020401", "", target); }
int CKoSignalHelper::CloseOtherShareWindow(CCustomerInfo& target) { return SendCustomerEvent("020402", "", target); }
int CKoSignalHelper::CloseOtherShareBroad(CCustomerInfo& target) { return SendCustomerEvent("020403", "", target); }

// ---- answers -----------------------------------------------------------------------------

void CKoSignalHelper::OnCustomerPrivilegeManageResponse(CustomerPrivilegeResponse* resp, CCustomerInfo* reply)
{
    if (!resp) {
        NullRecordToast("OnCustomerPrivilegeManageResponse");
        return;
    }
    qDebug() << "[SIG]OnCustomerPrivilegeManageResponse event_code:" << resp->event_code.c_str()
             << " ,event_param:" << resp->event_params.c_str() << " ,result_code:" << resp->result_code.c_str()
             << " ,result_detail:" << resp->result_detail.c_str();
    LogCustomer("replyCustomer", reply);

    Record record(new stMsgContent);
    if (reply)
        record->acting = *reply;
    const int result = std::atoi(resp->result_code.c_str());

    if (resp->event_code == "020100") {
        if (result == 100048) {
            if (IsCreaterSameAccount() && m_selfInfo.role != 1)
                Toast(QStringLiteral("回收主持人失败，请重试"), 3000);
            else
                Toast(QStringLiteral("该参会者不能被转让主持人"), 3000);
        }
        return;
    }
    for (const AttendeeResponseRow& row : kAttendeeResponses) {
        if (resp->event_code != row.code || !ResultMatches(row.result, result))
            continue;
        if (row.toast)
            Toast(QString::fromUtf8(row.toast), 3000);
        if (row.msg)
            PostMsg(row.msg, reinterpret_cast<uintptr_t>(record.release()), row.lParam);
        break;
    }
}

// ---- broadcasts ----------------------------------------------------------------------------

void CKoSignalHelper::OnCustomerPrivilegeManageBroadcast(CustomerPrivilegeBroadcast* bc, CCustomerInfo* target)
{
    qDebug() << "[SIG]CKoSignalHelper::OnCustomerPrivilegeManageBroadcast Begin";
    if (!bc) {
        NullRecordToast("OnCustomerPrivilegeManageBroadcast");
        qDebug() << "[SIG]CKoSignalHelper::OnCustomerPrivilegeManageBroadcast End";
        return;
    }
    qDebug() << "[SIG]OnCustomerPrivilegeManageBroadcast event_code:" << bc->event_code.c_str()
             << " ,event_param:" << bc->event_param.c_str() << " ,apply_customer_id:" << bc->customer.customer_id
             << " ,apply_device_id:" << bc->customer.device_id.c_str()
             << " ,apply_device_type:" << bc->customer.device_type;
    if (!target)
        qDebug() << "[SIG]targetCustomer is null";
    else
        LogCustomer("targetCustomer", target);

    Record record(new stMsgContent);
    record->acting = bc->customer;
    record->request_id = bc->request_id;
    if (target)
        record->target = *target;
    for (const AttendeeBroadcastRow& row : kAttendeeBroadcasts) {
        if (bc->event_code != row.code)
            continue;
        uintptr_t lParam = 0;
        const int msg = row.action ? row.action(*this, *bc, target, record, lParam) : row.msg;
        if (msg)
            PostMsg(msg, reinterpret_cast<uintptr_t>(record.release()), lParam);
        break;
    }
    qDebug() << "[SIG]CKoSignalHelper::OnCustomerPrivilegeManageBroadcast End";
}
