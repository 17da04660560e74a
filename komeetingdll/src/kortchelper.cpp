#include "komeetingdll/kortchelper.h"

#include <QDebug>

#include "komeetingdll/komsgpayload.h"

namespace {
CKoRTCHelper* g_rtcHelper = nullptr;
}

CKoRTCHelper& CKoRTCHelper::GetInstance()
{
    if (!g_rtcHelper)
        g_rtcHelper = new CKoRTCHelper();
    return *g_rtcHelper;
}

void CKoRTCHelper::Release()
{
    delete g_rtcHelper;
    g_rtcHelper = nullptr;
}

void CKoRTCHelper::SetListener(IKoMsgListener* listener)
{
    m_pListener = listener;
}

void CKoRTCHelper::RaiseMsg(int msg, uint64_t wParam, int64_t lParam)
{
    if (!m_pListener)
        qDebug() << "_Listener is null";
    KoPostMsg(m_pListener, msg, uintptr_t(wParam), uintptr_t(lParam));
}

void CKoRTCHelper::SetAudioEnhancementLevel(int level)
{
    qDebug() << "CKoRTCHelper::SetAudioEnhancementLevel = " << level;
    // No engine yet: the level is kept for the engine that attaches later.
    m_iAudioEnhancementLevel = level;
}

void CKoRTCHelper::WriteLog(const std::string&)
{
    // The engine's log is the only destination; no engine is attached.
}
