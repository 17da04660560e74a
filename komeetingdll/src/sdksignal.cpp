/*
 * Creates the shared signal object on demand; after Release old pointers dangle and GetInstance
 * builds a new one.
 */
#include "komeetingdll/sdksignal.h"

SDKSignal* SDKSignal::s_pInst = nullptr;

SDKSignal* SDKSignal::GetInstance()
{
    if (!s_pInst) {
        qRegisterMetaType<SharedEventRecord>("SharedEventRecord");
        s_pInst = new SDKSignal();
    }
    return s_pInst;
}

void SDKSignal::Release()
{
    if (s_pInst) {
        delete s_pInst;
        s_pInst = nullptr;
    }
}
