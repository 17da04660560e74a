// The second-screen window's C interface.

#include <KOScreenMod2/koscreenmodextscreen.h>

#include "cplaywidget.h"
#include "dlgextscreen.h"
#include "qkoscreenconfig.h"

#include <QThread>
#include <QtDebug>

namespace {

// What the void* handle points to. KOScreenExt_Init allocates it together with its dialog, and
// KOScreenExt_Release deletes both. The other calls test the handle for null alone, so callers
// must pass a pointer from Init that has not yet been released.
struct ExtScreenHdl {
    QDlgExtScreen* pDlg = nullptr;
};

QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
QString utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

} // namespace

extern "C" {

void* KOScreenExt_Init(QWidget* parent)
{
    qInfo() << "thread:" << QThread::currentThread();
    auto* hdl = new ExtScreenHdl;
    hdl->pDlg = new QDlgExtScreen(parent);
    cfg()->m_pDlgExtScreen = hdl->pDlg;
    return hdl;
}

void KOScreenExt_Release(void* hExt)
{
    qInfo() << "thread:" << QThread::currentThread();
    if (!hExt)
        return;
    auto* hdl = static_cast<ExtScreenHdl*>(hExt);
    delete hdl->pDlg;
    delete hdl;
}

void KOScreenExt_Move(void* hExt, QRect* rcScreen, int)
{
    qInfo() << "thread:" << QThread::currentThread();
    if (!hExt || !rcScreen)
        return;
    qInfo() << "rcScreen:" << *rcScreen;
    static_cast<ExtScreenHdl*>(hExt)->pDlg->setGeometry(*rcScreen);
}

// Returns the dialog's own result; a missing handle or frame gives 0.
int KOScreenExt_PlayFrame(void* hExt, void* pFrame)
{
    if (!hExt)
        return 0;
    if (!pFrame) {
        qInfo() << "pWin32Frame == nullptr";
        return 0;
    }
    return static_cast<ExtScreenHdl*>(hExt)->pDlg->playFrame(static_cast<KoCloudRTCVideoFrameQT*>(pFrame));
}

int KOScreenExt_SetPersonInfo(void* hExt, void* pUserData, const char* szUserID, bool bSelf, int iRoleType,
                              const char* szName, int iFaceColor)
{
    if (!hExt)
        return 0;
    // The handle only gates the call: the signal leaves through the shared configuration and does
    // not say which window it was meant for. The strings become QStrings first, so the caller's
    // buffers need not outlive the call, while pUserData travels as a bare pointer. The 1 means
    // the signal was emitted, not that a receiver acted on it.
    emit cfg()->sigExtSetPersonInfo(pUserData, utf8(szUserID), bSelf, iRoleType, utf8(szName), iFaceColor);
    return 1;
}

int KOScreenExt_SetAllLook(void* hExt, bool bLook)
{
    if (!hExt)
        return 0;
    emit cfg()->sigExtSetAllLook(bLook);
    return 1;
}

int KOScreenExt_SetLockLook(void* hExt, bool bLock)
{
    if (!hExt)
        return 0;
    emit cfg()->sigExtSetLockLook(bLock);
    return 1;
}

int KOScreenExt_SetMute(void* hExt, int bMute)
{
    if (!hExt)
        return 0;
    // Any non-zero value counts as muted.
    emit cfg()->sigExtSetMute(bMute != 0);
    return 1;
}

int KOScreenExt_SetVolume(void* hExt, const char* szUserID, int iVolume)
{
    if (!hExt)
        return 0;
    emit cfg()->sigExtSetVolume(utf8(szUserID), iVolume);
    return 1;
}

int KOScreenExt_Preview(void* hExt, bool bPreview)
{
    if (!hExt)
        return 0;
    emit cfg()->sigExtSetPreview(bPreview);
    return 1;
}

KORect KOScreenExt_GetShareWgtPos(void* hExt)
{
    if (!hExt)
        return KORect{0, 0, 0, 0};
    // The rectangle belongs to the dialog's tile, not to the whole window; a null handle yields
    // four zeros.
    return cfg()->getWidgetGlobalRect(static_cast<ExtScreenHdl*>(hExt)->pDlg->tile());
}

} // extern "C"
