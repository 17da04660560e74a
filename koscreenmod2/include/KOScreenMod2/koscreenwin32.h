#pragma once

// The screen module's C interface. Every function but KOScreen_PlayFrame is
// called on the host's GUI thread; notifications come synchronously on that
// thread, also from inside the host's own calls (code 20 inside
// KOScreen_AddPerson). KOScreen_PlayFrame runs on the engine's render threads.
//
// Results: 1 done, 0 refused, unless a function returns a value. Strings are
// UTF-8. The module handle is the address of an ST_ScreenHdl; the host may read
// its pDlgMain. A person handle is an opaque value that is never handed out
// twice in a process, so a late call with a removed person's handle is refused
// even after another person has been added.

#include <KOScreenMod2/koscreentypes.h>

#include <QImage>
#include <QMap>
#include <QRect>
#include <QVector>
#include <QString>

class QWidget;
class QDlgMain;
class CWin32UICallback;

// Module record. The field order is part of the contract with the host.
struct ST_ScreenHdl {
    KOScreenNotify pfnNotify = nullptr;
    QDlgMain* pDlgMain = nullptr;
    CWin32UICallback* pUICallback = nullptr;
    QMap<void*, void*> mapHadDelPlay;   // removed person handles
};

extern "C" {

KOSCREEN_EXPORT void* KOScreen_Init(QWidget* parent, const char* szIniPath, KOScreenNotify pfnNotify);
KOSCREEN_EXPORT void KOScreen_Release(void* hScreen);
KOSCREEN_EXPORT int KOScreen_SetParent(void* hScreen, QWidget* parent);
KOSCREEN_EXPORT int KOScreen_MoveWindow(void* hScreen, QRect rc, int iUnused);

KOSCREEN_EXPORT void* KOScreen_AddPerson(void* hScreen, char* szUserID, char* szExtra, char* szUserName,
                                         int64_t joinTime, int iFaceColor, void* pUserData, int iStatus);
KOSCREEN_EXPORT int KOScreen_DelPerson(void* hScreen, void* hPlay);
KOSCREEN_EXPORT int KOScreen_PlayFrame(void* hScreen, void* hPlay, KoCloudRTCVideoFrameQT* pFrame);
KOSCREEN_EXPORT int KOScreen_Preview(void* hScreen, void* hPlay, bool bPreview);
KOSCREEN_EXPORT int KOScreen_SetMute(void* hScreen, void* hPlay, int bMute);
KOSCREEN_EXPORT int KOScreen_SetHasMic(void* hScreen, void* hPlay, bool bHasMic);
KOSCREEN_EXPORT int KOScreen_SetVolume(void* hScreen, void* hPlay, int iVolume);
KOSCREEN_EXPORT int KOScreen_SetPersonInfo(void* hScreen, void* hPlay, bool bSelf, int iRoleType, char* szName);
KOSCREEN_EXPORT int KOScreen_SetPersonHeadImg(void* hScreen, void* hPlay, const QImage& image);
KOSCREEN_EXPORT int KOScreen_SetUnjoinedPersonInfo(void* hScreen, void* hPlay, char* szName, int iStatus,
                                                   const QImage& image);
KOSCREEN_EXPORT int KOScreen_MoreInHide(void* hScreen, void* hPlay);
KOSCREEN_EXPORT int KOScreen_LockLook(void* hScreen, void* hPlay, int bOn);
KOSCREEN_EXPORT int KOScreen_AllLook(void* hScreen, void* hPlay, int bOn);
KOSCREEN_EXPORT int KOScreen_JoinMeetingFinish(void* hScreen);

KOSCREEN_EXPORT int KOScreen_SetCurMode(void* hScreen, int iMode);
KOSCREEN_EXPORT int KOScreen_GetCurMode(void* hScreen);
KOSCREEN_EXPORT int KOScreen_IsIconic(void* hScreen);
KOSCREEN_EXPORT int KOScreen_IsUserShare(void* hScreen);
KOSCREEN_EXPORT QWidget* KOScreen_GetPicInPicWidgetPtr(void* hScreen);
KOSCREEN_EXPORT int KOScreen_ShowPicInPic(void* hScreen, bool bShow);
KOSCREEN_EXPORT void KOScreen_SetMeetingRoomMinimized(void* hScreen, bool bMinimized);
KOSCREEN_EXPORT int KOScreen_SetIsNewSkin(void* hScreen, bool bNewSkin);
KOSCREEN_EXPORT int KOScreen_SetDPIs(void* hScreen, double dScale1, double dScale2);

KOSCREEN_EXPORT int KOScreen_FocusByUserID(void* hScreen, char* szUserID);
KOSCREEN_EXPORT int KOScreen_SetVoiceActivateByUserID(void* hScreen, const char* szUserID);
KOSCREEN_EXPORT int KOScreen_CancelVoiceActivate(void* hScreen);
KOSCREEN_EXPORT int KOScreen_SetCurSpeakPerson(void* hScreen, const char* szUserID);
KOSCREEN_EXPORT int KOScreen_UpdateNetWeak(void* hScreen, const char* szUserID, bool bNetWeak, int iNetLevel);

KOSCREEN_EXPORT int KOScreen_StartLocalShare(void* hScreen, int iShareType, bool bDulMode);
KOSCREEN_EXPORT int KOScreen_StopLocalShare(void* hScreen);
KOSCREEN_EXPORT int KOScreen_ShareWhiteBoard(void* hScreen, const char* szUserID, bool bShare, bool bDulMode);
KOSCREEN_EXPORT void KOScreen_SetSharePaush(void* hScreen, bool bPause);
KOSCREEN_EXPORT int KOScreen_SetShareWatermark(void* hScreen, QString qstrWatermark, bool bShow);
KOSCREEN_EXPORT KORect KOScreen_GetShareWgtPos(void* hScreen);
// The shown tiles' rectangles in screen coordinates; none without a module.
KOSCREEN_EXPORT QVector<QRect> KOScreen_GetTileRects(void* hScreen);
KOSCREEN_EXPORT void KOScreen_ReposShareWgtForAnnonate(void* hScreen);
KOSCREEN_EXPORT int KOScreen_ChangePrimaryScreen(void* hScreen, bool bPrimary);
KOSCREEN_EXPORT QString KOScreen_GetShareUserID(void* hScreen);
KOSCREEN_EXPORT QString KOScreen_GetLockLookUserID(void* hScreen);
KOSCREEN_EXPORT QString KOScreen_GetAllLookUserID(void* hScreen);

KOSCREEN_EXPORT int KOScreen_AddSentence(void* hScreen, int iId, int iValue, char* szText1, char* szText2);
KOSCREEN_EXPORT int KOScreen_ClearSubtitles(void* hScreen);
KOSCREEN_EXPORT int KOScreen_OpenSubtitle(void* hScreen, bool bOpen);

} // extern "C"
