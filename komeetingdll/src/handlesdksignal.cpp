#include "komeetingdll/handlesdksignal.h"

#include <QDebug>

#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"
#include "queuedcalls.h"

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
    : m_calls(new QueuedCalls(this))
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
    // The signals are taken on the emitting thread and the handler hops to
    // this object's thread through m_calls: the records they carry were
    // written on library threads, and only a hand-over thread checkers can
    // see shows that order (Qt's own queue locks where they cannot look).
    SDKSignal* s = SDKSignal::GetInstance();
    QueuedCalls* calls = m_calls;
    connect(
        s, &SDKSignal::sigSignalGetSysConfiguration, calls,
        [this, calls](int iType, int iRet) {
            calls->runHere([this, iType, iRet] {
                qDebug() << "sigSignalGetSysConfiguration";
                Handlers()->HandleGetSysConfig(iType, iRet);
                emit SDKSignal::GetInstance()->sigSignalGetSysCfgFinish();
            });
        },
        Qt::DirectConnection);
    connect(
        s, &SDKSignal::sigSignalGetUserInfo, calls,
        [this, calls](void* p) {
            calls->runHere([this, p] {
                qDebug() << "sigSignalGetUserInfo";
                Handlers()->HandleGetUserInfo(p);
            });
        },
        Qt::DirectConnection);
    connect(
        s, &SDKSignal::sigSignalGetSysConfig, calls,
        [this, calls](void* p) { calls->runHere([this, p] { Handlers()->HandleGetSysConfig(p); }); },
        Qt::DirectConnection);
    connect(
        s, &SDKSignal::sigSignalHandleOnJoinMeeting, calls,
        [this, calls](void* p) { calls->runHere([this, p] { Handlers()->HandleOnJoinMeeting(p); }); },
        Qt::DirectConnection);
    connect(
        s, &SDKSignal::sigSignalHandleOnJoinMeetingBroadcast, calls,
        [this, calls](void* p) { calls->runHere([this, p] { Handlers()->HandleOnJoinMeetingBroadcast(p); }); },
        Qt::DirectConnection);
    connect(
        s, &SDKSignal::sigSignalGetSysConfig2, calls,
        [this, calls]() {
            calls->runHere([this] {
                qDebug() << "sigSignalGetSysConfig2";
                Handlers()->GetSysConfig2(true, false);
            });
        },
        Qt::DirectConnection);
}
