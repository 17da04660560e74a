#include "komeetingdll/handlesdksignal.h"

#include <QDebug>

#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {
HandleSDKSignal* g_handleSdkSignal = nullptr;
}

HandleSDKSignal* HandleSDKSignal::GetInstance()
{
    if (!g_handleSdkSignal)
        g_handleSdkSignal = new HandleSDKSignal();
    return g_handleSdkSignal;
}

HandleSDKSignal::HandleSDKSignal()
{
    InitSDKSlotMap();
}

void HandleSDKSignal::SetHandlers(ISDKSignalHandlers* handlers)
{
    m_handlers = handlers;
}

ISDKSignalHandlers* HandleSDKSignal::Handlers()
{
    if (m_handlers)
        return m_handlers;
    return &CKoSignalHelper::GetInstance();
}

void HandleSDKSignal::InitSDKSlotMap()
{
    SDKSignal* s = SDKSignal::GetInstance();
    connect(s, &SDKSignal::sigSignalGetSysConfiguration, this, [this](int iType, int iRet) {
        qDebug() << "sigSignalGetSysConfiguration";
        Handlers()->HandleGetSysConfig(iType, iRet);
        emit SDKSignal::GetInstance()->sigSignalGetSysCfgFinish();
    });
    connect(s, &SDKSignal::sigSignalGetUserInfo, this, [this](void* p) {
        qDebug() << "sigSignalGetUserInfo";
        Handlers()->HandleGetUserInfo(p);
    });
    connect(s, &SDKSignal::sigSignalGetSysConfig, this, [this](void* p) { Handlers()->HandleGetSysConfig(p); });
    connect(s, &SDKSignal::sigSignalHandleOnJoinMeeting, this, [this](void* p) { Handlers()->HandleOnJoinMeeting(p); });
    connect(s, &SDKSignal::sigSignalHandleOnJoinMeetingBroadcast, this,
            [this](void* p) { Handlers()->HandleOnJoinMeetingBroadcast(p); });
    connect(s, &SDKSignal::sigSignalGetSysConfig2, this, [this]() {
        qDebug() << "sigSignalGetSysConfig2";
        Handlers()->GetSysConfig2(true, false);
    });
}
