// Check-in and the meeting-minutes switch, and the attendee information
// answers and broadcasts that carry check-in entries.
#include <QDateTime>
#include <QDebug>

#include <json/json.h>

#include <memory>
#include <mutex>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

std::mutex g_checkInClockLock;
std::function<int64_t()> g_checkInClock;

int64_t CheckInNowMs()
{
    std::lock_guard<std::mutex> lock(g_checkInClockLock);
    return g_checkInClock ? g_checkInClock() : QDateTime::currentMSecsSinceEpoch();
}

// E-mail for a private room, else the phone number; the other when empty.
std::string CheckInContact(const std::string& meetingId)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const bool privateRoom = CGlobal::Instance().IsPrivateRoom(QString::fromStdString(meetingId));
    QString contact = privateRoom ? account.GetMail() : account.GetPhone();
    if (contact.isEmpty())
        contact = privateRoom ? account.GetPhone() : account.GetMail();
    return contact.toStdString();
}

std::string WriteEntry(const Json::Value& entry)
{
    Json::FastWriter writer; // compact, keys sorted, ends with a line feed
    return writer.write(entry);
}

QString Param(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

} // namespace

void CKoSignalHelper::SetCheckInClockForTesting(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_checkInClockLock);
    g_checkInClock = std::move(clock);
}

int CKoSignalHelper::LaunchCheckIn(bool withOwnEntry, std::string nick)
{
    std::string param;
    if (withOwnEntry) {
        Json::Value entry(Json::objectValue);
        const Json::Int64 now = CheckInNowMs();
        entry["uuid"] = CKoAccountHelper::GetInstance().GetMeetingUserId();
        entry["device_type"] = CGlobal::Instance().GetDeviceType();
        entry["nick"] = nick;
        entry["contact"] = CheckInContact(m_strCurMeetingId);
        entry["time"] = now;
        param = WriteEntry(entry);
    }
    return SendMeetingEvent("011901", param);
}

int CKoSignalHelper::FinishCheckIn()
{
    return SendMeetingEvent("011900", "");
}

int CKoSignalHelper::UpdateCheckIn(std::string signCode, std::string nick)
{
    Json::Value entry(Json::objectValue);
    const Json::Int64 now = CheckInNowMs();
    entry["nick"] = nick;
    entry["sign_code"] = signCode;
    entry["contact"] = CheckInContact(m_strCurMeetingId);
    entry["time"] = now;
    return SendInfoUpdate("032000", WriteEntry(entry));
}

int CKoSignalHelper::OpenMeetingMinutes()
{
    qDebug() << "[SIG]OpenMeetingMinutes";
    return SendMeetingEvent("011301", "");
}

int CKoSignalHelper::CloseMeetingMinutes()
{
    qDebug() << "[SIG]CloseMeetingMinutes";
    return SendMeetingEvent("011300", "");
}

// ---- attendee information answers and broadcasts ---------------------------------
// Only the check-in rows are attached so far; other codes are logged and ignored.

void CKoSignalHelper::OnCustomerInfoUpdateResponse(CustomerInfoUpdateResponse* resp)
{
    if (!resp) {
        NullRecordToast("OnCustomerInfoUpdateResponse");
        return;
    }
    qDebug() << "[SIG]OnCustomerInfoUpdateResponse event_code:" << resp->event_code.c_str()
             << " ,result_code:" << resp->result_code.c_str() << " ,result_detail:" << resp->result_detail.c_str();
    if (HandleShareResponse(*resp))
        return;
    const int result = kosignal::LeadingInt(resp->result_code);
    if (resp->event_code == "032000") {
        if (result == 0)
            emit SDKSignal::GetInstance()->sigSignInUpdateResp(Param(resp->event_params));
        else if (result == 100056)
            Toast(QStringLiteral("重复签到"), 3000);
        else if (result == 100057)
            Toast(QStringLiteral("签到已过期"), 3000);
        else
            Toast(QStringLiteral("签到失败，请重新签到"), 3000);
        return;
    }
    if (resp->event_code == "032800") {
        emit SDKSignal::GetInstance()->sigSignalGetGroupMeetingInfoResponse(result);
        return;
    }
    if (resp->event_code == "033300") {
        qDebug() << "[SIG] MEETING_PRIVILEGE_NOTIFY_CONNECT_NMAI return:" << resp->result_detail.c_str();
        emit SDKSignal::GetInstance()->sigUpdateSelfTranslateStatus(result);
        return;
    }
    if (resp->event_code == "033400") {
        qDebug() << "[SIG] USER_INFO_UPDATE_GET_AI_SUMMARY return:" << resp->result_detail.c_str();
        emit SDKSignal::GetInstance()->sigGetAISummaryError(result);
        return;
    }
    qDebug() << "[SIG]OnCustomerInfoUpdateResponse: code not handled";
}

void CKoSignalHelper::OnCustomerInfoUpdateBroadcast(CustomerInfoUpdateBroadcast* bc, CCustomerInfo*)
{
    if (!bc) {
        NullRecordToast("OnCustomerInfoUpdateBroadcast");
        return;
    }
    qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast event_code:" << bc->event_code.c_str()
             << " ,apply_customer_id:" << bc->customer.customer_id;
    if (HandleShareBroadcast(*bc))
        return;
    if (bc->event_code == "032000") {
        emit SDKSignal::GetInstance()->sigSignInUpdateBroadcast(Param(bc->event_param));
        return;
    }
    if (bc->event_code == "032001") {
        emit SDKSignal::GetInstance()->sigSignInUpdateEventBroadcast(Param(bc->event_param));
        return;
    }
    // Group information answers only the device that asked.
    if (bc->event_code == "032800") {
        if (IsTargetCustomer(bc->customer))
            emit SDKSignal::GetInstance()->sigSignalGetGroupMeetingInfo(Param(bc->event_param));
        return;
    }
    if (bc->event_code == "032810") {
        if (IsTargetCustomer(bc->customer))
            emit SDKSignal::GetInstance()->sigSignalGetMasterPlaceInfo(Param(bc->event_param));
        return;
    }
    qDebug() << "[SIG]OnCustomerInfoUpdateBroadcast: code not handled";
}
