#include "uimsgcallback.h"

#include <KOScreenMod2/koscreenwin32.h>

#include <QtDebug>

bool CWin32UICallback::UIMsgNotify(unsigned int dwMsg, uint64_t wParam, uint64_t lParam)
{
    qInfo().nospace() << "dwMsg:" << dwMsg << ",wParam:" << wParam << ",lParam:" << lParam;
    // A module created without a notify function still runs; it reports nothing.
    if (m_pScreenHdl && m_pScreenHdl->pfnNotify)
        m_pScreenHdl->pfnNotify(dwMsg, wParam, lParam);
    return true;
}
