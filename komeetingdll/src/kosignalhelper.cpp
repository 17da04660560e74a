#include "komeetingdll/kosignalhelper.h"

#include <QDebug>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/ikomsglistener.h"

CKoSignalHelper& CKoSignalHelper::GetInstance()
{
    static CKoSignalHelper helper;
    return helper;
}

CKoSignalHelper::CKoSignalHelper()
{
    HandleSDKSignal::GetInstance();
}

void CKoSignalHelper::SetListener(IKoMsgListener* listener)
{
    m_pListener = listener;
}

void CKoSignalHelper::Toast(QString text, uint timeout)
{
    if (m_pListener)
        m_pListener->ToastMsg(text, int(timeout), 1);
}

void CKoSignalHelper::SetPublicParam(int userType)
{
    // Without the signalling adapter there is nobody to hand the public
    // parameters to; the choice is kept so callers can be checked.
    m_iLastPublicParamUserType = userType;
    qDebug() << "[SIG]SetPublicParam userType:" << userType << "(no signalling adapter attached)";
}

int CKoSignalHelper::UpdateDualScreenStatus(bool open)
{
    qDebug() << "[SIG]UpdateDualScreenStatus, bOpenDualScreen:" << open;
    return -1; // no adapter is set
}

std::string CKoSignalHelper::GetTranslaterKey() const
{
    return CGlobal::Instance().GetSignalSysCfgMSTranslatorKey().toStdString();
}

std::string CKoSignalHelper::GetTranslateRegion() const
{
    return CGlobal::Instance().GetSignalSysCfgMSTranslatorRegion().toStdString();
}

bool CKoSignalHelper::GetSysConfig2(bool, bool)
{
    qWarning("[SIG]GetSysConfig2: no web API attached, request refused");
    return false;
}

void CKoSignalHelper::HandleGetSysConfig(int, int iRet)
{
    qDebug() << "[SIG]HandleGetSysConfig iRet:" << iRet << "(no configuration to process)";
}

void CKoSignalHelper::HandleGetUserInfo(void*)
{
    qWarning("[SIG]HandleGetUserInfo: no signalling adapter attached");
}

void CKoSignalHelper::HandleGetSysConfig(void*)
{
    qWarning("[SIG]HandleGetSysConfig: no signalling adapter attached");
}

void CKoSignalHelper::HandleOnJoinMeeting(void*)
{
    qWarning("[SIG]HandleOnJoinMeeting: no signalling adapter attached");
}

void CKoSignalHelper::HandleOnJoinMeetingBroadcast(void*)
{
    qWarning("[SIG]HandleOnJoinMeetingBroadcast: no signalling adapter attached");
}
