#pragma once

// The second-screen window: one tile that shows the participant the host
// chooses, fed with that participant's frames by the host itself. The handle
// is tested for null only; KOScreenExt_PlayFrame runs on render threads, the
// setters may be called from any thread, the rest on the GUI thread.

#include <KOScreenMod2/koscreentypes.h>

#include <QRect>

class QWidget;

extern "C" {

KOSCREEN_EXPORT void* KOScreenExt_Init(QWidget* parent);
KOSCREEN_EXPORT void KOScreenExt_Release(void* hExt);
KOSCREEN_EXPORT void KOScreenExt_Move(void* hExt, QRect* rcScreen, int iUnused);
KOSCREEN_EXPORT int KOScreenExt_PlayFrame(void* hExt, void* pFrame);
KOSCREEN_EXPORT int KOScreenExt_SetPersonInfo(void* hExt, void* pUserData, const char* szUserID, bool bSelf,
                                              int iRoleType, const char* szName, int iFaceColor);
KOSCREEN_EXPORT int KOScreenExt_SetAllLook(void* hExt, bool bLook);
KOSCREEN_EXPORT int KOScreenExt_SetLockLook(void* hExt, bool bLock);
KOSCREEN_EXPORT int KOScreenExt_SetMute(void* hExt, int bMute);
KOSCREEN_EXPORT int KOScreenExt_SetVolume(void* hExt, const char* szUserID, int iVolume);
KOSCREEN_EXPORT int KOScreenExt_Preview(void* hExt, bool bPreview);
KOSCREEN_EXPORT KORect KOScreenExt_GetShareWgtPos(void* hExt);

} // extern "C"
