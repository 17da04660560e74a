// Public parameters: who calls the signalling service and the web API.
#include <QDebug>

#include <cstring>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kosignalhelper.h"

namespace {

const char kPackageName[] = "com.velmora.windowstv.videoconference";
const char kDeviceExt[] = "Windows";

const char* ClientKind()
{
    return CGlobal::Instance().IsKoChatMeeting() ? "kochat" : "meeting";
}

// The record's identity line; the token is never written.
void LogParams(const MTGPublicParams& p)
{
    qDebug().noquote() << QString::asprintf(
        "[SIG]CKoSignalHelper::SetPublicParam customer_id:%d subscriber_id:%d device_id:%s language:%d "
        "app_package_name:%s app_version_name:%s app_version_code:%s app_version:%s device_ext:%s",
        p.customer_id, p.subscriber_id, p.device_id, p.language, p.app_package_name, p.app_version_name,
        p.app_version_code, p.app_version, p.device_ext);
}

// Copies the bytes without their NUL into a zero-filled field; a text that
// does not fit together with a terminating NUL leaves the field empty.
void CopyWhole(char* field, size_t width, const std::string& text)
{
    if (text.size() + 1 > width)
        return;
    std::memcpy(field, text.data(), text.size());
}

} // namespace

void CKoSignalHelper::SetPublicParam(int userType)
{
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    m_iLastPublicParamUserType = userType;
    qDebug() << "[SIG]Enter SetPublicParam, netType:" << global.m_iNetType << ",iUserType:" << userType;

    const std::string version = global.GetKoMeetingVer().toStdString();
    const std::string versionName = global.GetKoMeetingVerName();
    const std::string versionCode = global.GetKoMeetingVerCode().toStdString();

    std::string customerId = account.GetCustomerId();
    std::string subscriberId = account.GetSubscriberId();
    std::string token = account.GetAppToken();
    int cloudType = 0;
    int netType = global.m_iNetType;
    if (userType == 1) {
        cloudType = account.GetSessionCloudType(0);
        customerId = account.GetAnonymousCustomerID();
        subscriberId = account.GetAnonymousSubscriberID();
        token = account.GetAnonymousToken();
    } else if (userType == 2) {
        cloudType = account.GetSessionCloudType(1);
        customerId = account.GetLoginUserCustomerID();
        subscriberId = account.GetLoginUserSubscriberID();
        token = account.GetLoginUserToken();
    }
    if (userType == 1 || userType == 2) {
        if (cloudType == 1 || cloudType == 2)
            netType = cloudType;
        global.m_iNetType = netType;
    }
    qDebug() << "[SIG]CKoSignalHelper::SetPublicParam iNetType:" << netType << ",iUserType:" << userType
             << ",iUserCloudType:" << cloudType << ",customerID:" << customerId.c_str()
             << ",subscribeID:" << subscriberId.c_str();

    MTGPublicParams params;
    std::memset(&params, 0, sizeof(params));
    params.net_flag = netType == 2 ? 1 : 0;
    params.app_env = global.GetAppEnv();
    params.customer_id = kosignal::LeadingInt(customerId);
    params.subscriber_id = kosignal::LeadingInt(subscriberId);
    kosignal::CopyText(params.device_id, sizeof(params.device_id), account.DeviceId());
    params.language = 0;
    kosignal::CopyText(params.app_package_name, sizeof(params.app_package_name), kPackageName);
    kosignal::CopyText(params.app_version_name, sizeof(params.app_version_name), versionName);
    kosignal::CopyText(params.app_version_code, sizeof(params.app_version_code), versionCode);
    kosignal::CopyText(params.app_version, sizeof(params.app_version), version);
    kosignal::CopyText(params.device_ext, sizeof(params.device_ext), kDeviceExt);
    kosignal::CopyText(params.token, sizeof(params.token), token);
    params.device_type = global.GetDeviceType();
    kosignal::CopyText(params.product_code, sizeof(params.product_code), ClientKind());
    LogParams(params);

    if (!m_pSignal)
        return;
    m_pSignal->SetPublicParametor(&params, 1);
}

void CKoSignalHelper::SetPublicParamForKochat(std::string customerId, std::string subscriberId, std::string token)
{
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    qDebug() << "[SIG]Enter SetPublicParamForKochat";
    const int oldNetType = global.m_iNetType;
    global.m_iNetType = 2;
    qDebug() << "[SIG]CKoSignalHelper::SetPublicParam iNetType:" << oldNetType << ",iUserCloudType:" << 0
             << ",customerID:" << customerId.c_str() << ",subscribeID:" << subscriberId.c_str();

    MTGPublicParams params;
    std::memset(&params, 0, sizeof(params));
    params.net_flag = oldNetType == 2 ? 1 : 0;
    params.customer_id = kosignal::LeadingInt(customerId);
    params.subscriber_id = kosignal::LeadingInt(subscriberId);
    params.language = 0;
    kosignal::CopyText(params.product_code, sizeof(params.product_code), ClientKind());
    CopyWhole(params.device_id, sizeof(params.device_id), account.DeviceId());
    CopyWhole(params.app_package_name, sizeof(params.app_package_name), kPackageName);
    CopyWhole(params.app_version_name, sizeof(params.app_version_name), global.GetKoMeetingVerName());
    CopyWhole(params.app_version_code, sizeof(params.app_version_code), global.GetKoMeetingVerCode().toStdString());
    CopyWhole(params.app_version, sizeof(params.app_version), global.GetKoMeetingVer().toStdString());
    CopyWhole(params.device_ext, sizeof(params.device_ext), kDeviceExt);
    CopyWhole(params.token, sizeof(params.token), token);
    LogParams(params);

    if (m_pSignal)
        m_pSignal->SetPublicParametor(&params, 1);
}
