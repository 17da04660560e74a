// Applications to the host (04xxxx), the host's grant or refusal, and the
// participant's answer to a host's request to open the microphone or camera.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"

namespace {

// The two result codes of an application. ApplyCustPrivilege and RefuseCustPrivilege send them,
// and OnCustomerPrivilegeApplyResponse compares against them, so both directions have to stay in
// step.
const char kGranted[] = "000000";
const char kRefused[] = "100020";

// {"request_id", "customer_id", "device_id", "device_type"} of the request answered.
std::string AnswerParam(const std::string& requestId, const CCustomerInfo& requester)
{
    // QJsonObject keeps its keys sorted, so the text comes out in that order and not in the order
    // of insertion. Request "r9" from customer 7 on device "d1" of type 2 gives
    // {"customer_id":7,"device_id":"d1","device_type":2,"request_id":"r9"}.
    QJsonObject o;
    o.insert(QStringLiteral("request_id"), QString::fromStdString(requestId));
    o.insert(QStringLiteral("customer_id"), requester.customer_id);
    o.insert(QStringLiteral("device_id"), QString::fromStdString(requester.device_id));
    o.insert(QStringLiteral("device_type"), requester.device_type);
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Maps an event code to the message and lParam for a grant and for a refusal. A granted 040300
// posts lParam 1 while a granted 040200 posts 0, and 040500 uses a different message for each
// outcome.
struct ApplyResultRow {
    const char* code;
    int grantedMsg;
    uintptr_t grantedLParam;
    int refusedMsg;
    uintptr_t refusedLParam;
};

// The lParam sense differs per message; the client relies on each.
const ApplyResultRow kApplyResults[] = {
    {"040200", WM_RECORD_APPLY_RESULT, 0, WM_RECORD_APPLY_RESULT, 1},
    {"040300", WM_SHARE_APPLY_RESULT, 1, WM_SHARE_APPLY_RESULT, 0},
    {"040400", WM_SPEAK_APPLY_RESULT, 0, WM_SPEAK_APPLY_RESULT, 1},
    {"040500", WM_OPEN_CAMERA_APPLY_RESULT, 0, WM_OPEN_CAMERA_APPLY_REFUSED, 0},
};

} // namespace

// These four send an application that differs in its event code alone. The host's answer comes
// back through OnCustomerPrivilegeApplyResponse, where kApplyResults looks up the same codes, so a
// new code needs an entry in both places.
int CKoSignalHelper::RequestpermissionRecord() { return SendApply("040200", ""); }
int CKoSignalHelper::RequestpermissionShare() { return SendApply("040300", ""); }
int CKoSignalHelper::RequestpermissionSpeech() { return SendApply("040400", ""); }
int CKoSignalHelper::RequestpermissionOpenComera() { return SendApply("040500", ""); }

// The host's grant of the application with this id. A result of -1 means there is no adapter and
// nothing was sent.
int CKoSignalHelper::ApplyCustPrivilege(std::string applicationId)
{
    if (!m_pSignal)
        return -1;
    return SendReply(kGranted, "", applicationId);
}

int CKoSignalHelper::RefuseCustPrivilege(std::string applicationId)
{
    if (!m_pSignal)
        return -1;
    return SendReply(kRefused, "", applicationId);
}

int CKoSignalHelper::CustPrivilegeReply(RespParam* reply, std::string applicationId)
{
    if (!m_pSignal)
        return -1; // nothing was sent
    return m_pSignal->CustPrivilegeReply(reply, applicationId);
}

// Answers with the request id stored for the microphone. The camera answers use the same event
// codes, 031001 to agree and 031000 to refuse, so the request id is what tells the two apart in
// the message sent.
int CKoSignalHelper::AgreeHostOrAdminOpenMic(CCustomerInfo requester)
{
    return SendInfoUpdate("031001", AnswerParam(m_strMicRequestId, requester));
}

int CKoSignalHelper::RefuseHostOrAdminOpenMic(CCustomerInfo requester)
{
    return SendInfoUpdate("031000", AnswerParam(m_strMicRequestId, requester));
}

int CKoSignalHelper::AgreeHostOrAdminOpenCamera(CCustomerInfo requester)
{
    return SendInfoUpdate("031001", AnswerParam(m_strCameraRequestId, requester));
}

int CKoSignalHelper::RefuseHostOrAdminOpenCamera(CCustomerInfo requester)
{
    return SendInfoUpdate("031000", AnswerParam(m_strCameraRequestId, requester));
}

// Takes the request id from the caller instead of the stored one, so it can answer a particular
// request even after another has come in.
int CKoSignalHelper::AgreeOpenMic(std::string requestId, CCustomerInfo requester)
{
    const std::string param = AnswerParam(requestId, requester);
    qDebug() << "[SIG]AgreeOpenMic: " << param.c_str();
    return SendInfoUpdate("031001", param);
}

int CKoSignalHelper::RefuseOpenMic(std::string requestId, CCustomerInfo requester)
{
    const std::string param = AnswerParam(requestId, requester);
    qDebug() << "[SIG]RefuseOpenMic req.event_params:" << param.c_str();
    return SendInfoUpdate("031000", param);
}

void CKoSignalHelper::OnCustomerPrivilegeApply(CustPrivilegeApply* apply)
{
    if (!apply) {
        NullRecordToast("OnCustomerPrivilegeApply");
        return;
    }
    qDebug() << "[SIG]OnCustomerPrivilegeApply request_id:" << apply->request_id.c_str()
             << " ,event_code:" << apply->event_code.c_str() << " ,event_param:" << apply->event_param.c_str()
             << " ,apply_customer_id:" << apply->customer.customer_id
             << " ,apply_device_id:" << apply->customer.device_id.c_str()
             << " ,apply_device_type:" << apply->customer.device_type;
    // The values are copied into a heap record, which PostMsg takes over. The event parameter is
    // logged but not carried along.
    auto* record = new stMsgContent;
    record->request_id = apply->request_id;
    record->event_code = apply->event_code;
    record->acting = apply->customer;
    PostMsg(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(record), 0);
}

// Turns the answer to an application into a message for the client. A missing response is shown to
// the user, while a missing replying customer is just logged; neither posts a message.
void CKoSignalHelper::OnCustomerPrivilegeApplyResponse(PrivilegeResponse* resp, CCustomerInfo* reply)
{
    if (!resp) {
        NullRecordToast("OnCustomerPrivilegeApplyResponse");
        qDebug() << "[SIG]OnCustomerPrivilegeApplyResponse result==nulptr";
        return;
    }
    qDebug() << "[SIG]OnCustomerPrivilegeApplyResponse event_code:" << resp->event_code.c_str()
             << " ,event_param:" << resp->event_params.c_str() << " ,result_code:" << resp->result_code.c_str()
             << " ,result_detail:" << resp->result_detail.c_str();
    if (!reply) {
        qDebug() << "[SIG]OnCustomerPrivilegeApplyResponse reply_customer==nullptr";
        return;
    }
    // Held by a unique_ptr because some paths post nothing: an event code without a row, or a
    // result that is neither grant nor refusal. The record is then freed on return; the posting
    // paths hand it over with release().
    std::unique_ptr<stMsgContent> record(new stMsgContent);
    record->event_code = resp->event_code;
    record->acting = *reply;
    const bool granted = resp->result_code == kGranted;
    const bool refused = resp->result_code == kRefused;

    // These two codes go out as WM_PRIVILEGE_APPLY, the message that OnCustomerPrivilegeApply also
    // posts, so the receiver has to look at event_code. Anything other than a grant arrives with
    // on set to false.
    if (resp->event_code == "050101" || resp->event_code == "050100") {
        record->on = granted;
        PostMsg(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(record.release()), 0);
        return;
    }
    for (const ApplyResultRow& row : kApplyResults) {
        if (resp->event_code != row.code)
            continue;
        // For example, a refused 040500 posts WM_OPEN_CAMERA_APPLY_REFUSED with lParam 0, and a
        // refused 040200 posts WM_RECORD_APPLY_RESULT with lParam 1.
        if (granted)
            PostMsg(row.grantedMsg, reinterpret_cast<uintptr_t>(record.release()), row.grantedLParam);
        else if (refused)
            PostMsg(row.refusedMsg, reinterpret_cast<uintptr_t>(record.release()), row.refusedLParam);
        break;
    }
}

void CKoSignalHelper::OnCustomerPrivilegeApplyBroadcast(PrivilegeBroadcast* bc, CCustomerInfo* reply)
{
    qDebug() << "[SIG]OnCustomerPrivilegeApplyBroadcast begin";
    if (!bc) {
        NullRecordToast("OnCustomerPrivilegeApplyBroadcast");
        qDebug() << "[SIG]OnCustomerPrivilegeApplyBroadcast broadcast==nullptr";
        return;
    }
    qDebug() << "[SIG]OnCustomerPrivilegeApplyBroadcast event_code:" << bc->event_code.c_str()
             << " ,event_param:" << bc->event_param.c_str() << " ,apply_customer_id:" << bc->customer.customer_id
             << " ,apply_device_id:" << bc->customer.device_id.c_str()
             << " ,apply_device_type:" << bc->customer.device_type;
    auto* record = new stMsgContent;
    record->event_code = bc->event_code;
    record->event_param = bc->event_param;
    // With a replying customer the record names both sides: target is the one who applied, acting
    // the one who answered. Without one it carries the request's uuid instead and neither customer
    // is filled in.
    if (reply) {
        record->target = bc->customer;
        record->acting = *reply;
    } else {
        record->request_uuid = bc->req_uuid;
    }
    PostMsg(WM_PRIVILEGE_APPLY_BROADCAST, reinterpret_cast<uintptr_t>(record), 0);
    qDebug() << "[SIG]OnCustomerPrivilegeApplyBroadcast end";
}
