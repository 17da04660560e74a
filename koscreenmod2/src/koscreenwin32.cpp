// The module's C interface: thin functions that check their handles and hand
// the work to the screen dialog or the configuration's signals.

#include <KOScreenMod2/koscreenwin32.h>
#include <KOScreenMod2/qdlgmain.h>
#include <KOScreenMod2/qdlgscreen.h>

#include "framehandover.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qkoscreenconfig.h"
#include "screenhandles.h"
#include "uimsgcallback.h"

#include <QThread>
#include <QtDebug>

namespace {

QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }

QString utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// The full module test: a live module record whose window holds a screen.
QDlgScreen* screenOf(void* hScreen)
{
    // The registry is asked before the cast, so a released handle is rejected by its pointer value
    // without being dereferenced. The lock covers the lookup and ends on return, so it does not
    // protect the screen pointer while the caller uses it.
    std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
    if (!ScreenHandles::instance().isModule(hScreen))
        return nullptr;
    auto* hdl = static_cast<ST_ScreenHdl*>(hScreen);
    return hdl->pDlgMain ? hdl->pDlgMain->GetDlgScreenPtr() : nullptr;
}

// A live person handle of this module, or none.
ST_KOPlayHdl* personOf(void* hScreen, void* hPlay)
{
    std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
    ST_KOPlayHdl* hdl = ScreenHandles::instance().findPerson(hPlay);
    // The pScreen comparison stops a person added to one module from being driven through another
    // module's handle. A record without person data counts as absent, so callers can pass
    // pPlayData on without a test.
    return (hdl && hdl->pScreen == hScreen && hdl->pPlayData) ? hdl : nullptr;
}

} // namespace

extern "C" {

void* KOScreen_Init(QWidget* parent, const char* szIniPath, KOScreenNotify pfnNotify)
{
    qInfo() << "thread:" << QThread::currentThread() << ",IniPath:" << szIniPath;
    auto* hdl = new ST_ScreenHdl;
    hdl->pfnNotify = pfnNotify;
    // The callback is given the record it serves, which is why KOScreen_Release deletes the
    // callback before the record.
    hdl->pUICallback = new CWin32UICallback(hdl);
    hdl->pDlgMain = new QDlgMain(parent);
    hdl->pDlgMain->show();
    QKOScreenConfig* c = cfg();
    c->addCallback(hdl->pUICallback);
    {
        std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
        // Registration waits until the record has its callback and dialog, because from here on
        // screenOf accepts the handle.
        ScreenHandles::instance().addModule(hdl);
    }
    // A null path leaves the earlier base path in place. A new one is stored before the loading
    // parameters are requested.
    if (szIniPath)
        c->m_qstrBasePath = utf8(szIniPath);
    c->getLoadingParam();
    return hdl;
}

void KOScreen_Release(void* hScreen)
{
    qInfo() << "current thread:" << QThread::currentThread();
    if (!hScreen)
        return;
    auto* hdl = static_cast<ST_ScreenHdl*>(hScreen);
    QKOScreenConfig* c = cfg();
    {
        std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
        // A second release of the same handle finds no module and returns, so nothing is deleted
        // twice.
        if (!ScreenHandles::instance().isModule(hdl))
            return;
        // Frames in flight finish first; later ones find no module.
        ScreenHandles::instance().removeModule(hdl);
        ScreenHandles::instance().dropPersonsOf(hdl);
    }
    if (hdl->pDlgMain) {
        // The callback is unregistered while it and the dialog still exist, so the configuration
        // is not left holding a deleted object. All this runs after the mutex scope above has
        // closed, so the dialog is not destroyed under the play mutex.
        c->removeCallback(hdl->pUICallback);
        delete hdl->pDlgMain;
        hdl->pDlgMain = nullptr;
    }
    delete hdl->pUICallback;
    delete hdl;
}

int KOScreen_SetParent(void* hScreen, QWidget* parent)
{
    qInfo() << "current thread:" << QThread::currentThread();
    // A non-null screen also proves that the record is live and has a dialog, which makes the cast
    // and the pDlgMain access below valid. The other functions rely on the same test.
    if (!screenOf(hScreen))
        return 0;
    QDlgMain* dlg = static_cast<ST_ScreenHdl*>(hScreen)->pDlgMain;
    // The current flags are passed along because setParent without them resets the window flags.
    // Reparenting hides a widget, hence the show() that follows.
    dlg->setParent(parent, dlg->windowFlags());
    dlg->show();
    return 1;
}

int KOScreen_MoveWindow(void* hScreen, QRect rc, int)
{
    qInfo() << "thread:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    qInfo() << "rcParent:" << rc;
    static_cast<ST_ScreenHdl*>(hScreen)->pDlgMain->setGeometry(rc);
    return 1;
}

void* KOScreen_AddPerson(void* hScreen, char* szUserID, char* szExtra, char* szUserName, int64_t joinTime,
                         int iFaceColor, void* pUserData, int iStatus)
{
    qInfo() << "thead:" << QThread::currentThread();
    QDlgScreen* screen = screenOf(hScreen);
    if (!screen)
        return nullptr;
    auto* hdl = new ST_KOPlayHdl;
    hdl->qstrUserID = utf8(szUserID);
    hdl->qstrUserName = utf8(szUserName);
    hdl->pScreen = static_cast<ST_ScreenHdl*>(hScreen);
    // The person data is filled in before the record is registered, since personOf treats a record
    // without it as missing. This call runs outside the play mutex.
    hdl->pPlayData = static_cast<tagPersonInfo*>(screen->AddMeetingPerson(
        hdl->qstrUserID, utf8(szExtra), hdl->qstrUserName, joinTime, iFaceColor, pUserData, iStatus));
    void* handle;
    {
        std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
        // Callers get the value addPerson returns, and later calls resolve it through the registry
        // instead of casting it.
        handle = ScreenHandles::instance().addPerson(hdl);
    }
    qInfo() << "before emit update personInfo, userID:" << hdl->qstrUserID << ",userName:" << hdl->qstrUserName;
    // Emitted after registration and outside the lock, so a directly connected slot can already
    // use the handle in calls back into this interface.
    emit cfg()->notifyUpdatePersonInfo(handle, hdl->pPlayData);
    qInfo() << "after emit update personInfo, userID:" << hdl->qstrUserID << ",userName:" << hdl->qstrUserName;
    return handle;
}

int KOScreen_DelPerson(void* hScreen, void* hPlay)
{
    QKOScreenConfig* c = cfg();
    // Held for the whole removal, so lookup and deletion form one step for other holders of this
    // mutex. It has to be recursive: screenOf and personOf lock it again, and directly connected
    // slots run with it held.
    std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
    qInfo() << "thread,hPlay:" << QThread::currentThread() << hPlay;
    if (!screenOf(hScreen) || !hPlay)
        return 0;
    ST_KOPlayHdl* hdl = personOf(hScreen, hPlay);
    if (!hdl)
        return 0;
    // The marker may stand anywhere in the ID, so "sharescreen_42" matches. Removing such a person
    // also clears the share pause.
    if (hdl->qstrUserID.contains(QLatin1String("sharescreen_")))
        emit c->modSignalSetSharePause(false);
    // Receivers are told while the record is still registered and its person data pointer is at
    // hand. Only the handle record is deleted below; the person data is not freed here.
    emit c->modSignalDelPerson(hdl->pPlayData);
    qInfo() << "thread,pPerson:" << QThread::currentThread() << hdl->pPlayData;
    // The record leaves the registry before it is deleted, so no later lookup can return a
    // dangling pointer.
    ScreenHandles::instance().takePerson(hPlay);
    // The old handle value is kept as a mere key, which lets KOScreen_Preview recognise a removed
    // person.
    static_cast<ST_ScreenHdl*>(hScreen)->mapHadDelPlay.insert(hPlay, hPlay);
    delete hdl;
    return 1;
}

int KOScreen_PlayFrame(void* hScreen, void* hPlay, KoCloudRTCVideoFrameQT* pFrame)
{
    // Render thread, once per frame: no play mutex. The record is read under
    // the handles' and the registry's leaf locks, the copy holds none.
    if (!hPlay) {
        qInfo() << "hPlay == nullptr";
        return 0;
    }
    if (!pFrame) {
        qInfo() << "pWin32Frame == nullptr";
        return 0;
    }
    // Carries what delivery needs out of the locked section, so the person pointer is not used
    // after the lambda returns.
    koscreen::PersonFrameTarget target;
    // Two outcomes are kept apart: withPerson returning false means the handle did not resolve,
    // while this flag means the record resolved but capturePersonTarget refused the person.
    bool removed = false;
    const bool found = ScreenHandles::instance().withPerson(hScreen, hPlay, [&](tagPersonInfo* person) {
        removed = !koscreen::capturePersonTarget(person, *pFrame, target);
        return true;
    });
    if (!found) {
        qInfo() << "IsBadReadPtr(pPlay, sizeof(ST_KOPlayHdl))";
        return 0;
    }
    if (removed) {
        qInfo() << "xxxx playFrame pPerson had del";
        return 0;
    }
    // The copy comes after withPerson has returned, so a large frame does not hold up threads that
    // add or remove people. A failed delivery is reported as 0, like the refusals above.
    return koscreen::deliverPersonFrame(target, *pFrame) ? 1 : 0;
}

int KOScreen_Preview(void* hScreen, void* hPlay, bool bPreview)
{
    qInfo() << "thread:" << QThread::currentThread() << ",hPlay:" << hPlay << ",bPreview:" << bPreview;
    QDlgScreen* screen = screenOf(hScreen);
    if (!screen || !hPlay)
        return 0;
    // A handle recorded by KOScreen_DelPerson is turned away here, before the person lookup.
    if (static_cast<ST_ScreenHdl*>(hScreen)->mapHadDelPlay.contains(hPlay)) {
        qInfo() << "iter != pScreen->mapHadDelPlay.end()";
        return 0;
    }
    ST_KOPlayHdl* hdl = personOf(hScreen, hPlay);
    if (!hdl)
        return 0;
    screen->onModPreview(hdl->pPlayData, bPreview);
    return 1;
}

int KOScreen_SetMute(void* hScreen, void* hPlay, int bMute)
{
    qInfo() << "thread:" << QThread::currentThread();
    // The module is tested first, and personOf runs only if that succeeds. The same guard opens
    // the other calls that take a person handle.
    ST_KOPlayHdl* hdl = screenOf(hScreen) ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    // Receivers are given the person data, not the handle, so they can compare it with the pointer
    // announced in KOScreen_AddPerson.
    emit cfg()->modSignalAudioMute(hdl->pPlayData, bMute != 0);
    return 1;
}

int KOScreen_SetHasMic(void* hScreen, void* hPlay, bool bHasMic)
{
    qInfo() << "thread:" << QThread::currentThread();
    ST_KOPlayHdl* hdl = screenOf(hScreen) ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    emit cfg()->modSignalHasMic(hdl->pPlayData, bHasMic);
    return 1;
}

int KOScreen_SetVolume(void* hScreen, void* hPlay, int iVolume)
{
    ST_KOPlayHdl* hdl = screenOf(hScreen) ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    emit cfg()->modSignalVolume(hdl->pPlayData, iVolume);
    return 1;
}

int KOScreen_SetPersonInfo(void* hScreen, void* hPlay, bool bSelf, int iRoleType, char* szName)
{
    qInfo() << "thread:" << QThread::currentThread();
    ST_KOPlayHdl* hdl = screenOf(hScreen) ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    // The handle's record is updated first and the signal carries that same string, so both agree.
    // A null name clears the stored one.
    hdl->qstrUserName = utf8(szName);
    emit cfg()->modSignalPersonInfo(hdl->pPlayData, bSelf, iRoleType, hdl->qstrUserName);
    return 1;
}

int KOScreen_SetPersonHeadImg(void* hScreen, void* hPlay, const QImage& image)
{
    QDlgScreen* screen = screenOf(hScreen);
    ST_KOPlayHdl* hdl = screen ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    // Goes straight to this module's screen, unlike the calls that emit through the shared
    // configuration.
    screen->updatePersonHeadImg(hdl->pPlayData, image);
    return 1;
}

int KOScreen_SetUnjoinedPersonInfo(void* hScreen, void* hPlay, char* szName, int iStatus, const QImage& image)
{
    qInfo() << "thread:" << QThread::currentThread();
    QDlgScreen* screen = screenOf(hScreen);
    ST_KOPlayHdl* hdl = screen ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    // As in KOScreen_SetPersonInfo, the stored name is replaced before it is passed on, and null
    // clears it.
    hdl->qstrUserName = utf8(szName);
    screen->updateUnJoinedPersonInfo(hdl->pPlayData, hdl->qstrUserName, iStatus, image);
    return 1;
}

int KOScreen_MoreInHide(void* hScreen, void* hPlay)
{
    qInfo() << "thread:" << QThread::currentThread();
    ST_KOPlayHdl* hdl = screenOf(hScreen) ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    emit cfg()->modSignalMoreInHide(hdl->pPlayData);
    return 1;
}

int KOScreen_LockLook(void* hScreen, void* hPlay, int bOn)
{
    qInfo() << "thread:" << QThread::currentThread();
    QDlgScreen* screen = screenOf(hScreen);
    ST_KOPlayHdl* hdl = screen ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    // The int is reduced to a bool, so any non-zero value switches the lock on.
    screen->onModLookLock(hdl->pPlayData, bOn != 0);
    return 1;
}

int KOScreen_AllLook(void* hScreen, void* hPlay, int bOn)
{
    qInfo() << "thread:" << QThread::currentThread();
    QDlgScreen* screen = screenOf(hScreen);
    ST_KOPlayHdl* hdl = screen ? personOf(hScreen, hPlay) : nullptr;
    if (!hdl)
        return 0;
    screen->onModAllLook(hdl->pPlayData, bOn != 0);
    return 1;
}

int KOScreen_JoinMeetingFinish(void* hScreen)
{
    qInfo() << "KOScreen_JoinMeetingFinish thead:" << QThread::currentThread();
    QDlgScreen* screen = screenOf(hScreen);
    if (!screen)
        return 0;
    screen->setJoinMeetingFinish(true);
    return 1;
}

int KOScreen_SetCurMode(void* hScreen, int iMode)
{
    if (!screenOf(hScreen))
        return 0;
    // The mode is only announced here; m_iCurScreenMode, which KOScreen_GetCurMode reads, is not
    // written by this function.
    emit cfg()->modSignalSetScreenMode(iMode);
    return 1;
}

int KOScreen_GetCurMode(void* hScreen)
{
    // An invalid handle also gives 0, so the result alone cannot tell it from a mode of 0.
    return screenOf(hScreen) ? cfg()->m_iCurScreenMode : 0;
}

int KOScreen_IsIconic(void* hScreen)
{
    // Asks the registry directly instead of going through screenOf, so the dialog and its screen
    // need their own null tests below.
    if (!hScreen || !ScreenHandles::instance().isModule(hScreen))
        return 0;
    QDlgMain* dlg = static_cast<ST_ScreenHdl*>(hScreen)->pDlgMain;
    return dlg && dlg->GetDlgScreenPtr() && dlg->GetDlgScreenPtr()->isMinimized() ? 1 : 0;
}

int KOScreen_IsUserShare(void* hScreen)
{
    qInfo() << "KOScreen_IsShareUserShare thead:" << QThread::currentThread();
    // The && binds tighter than ?:, so both the live module and the flag are needed for 1.
    return screenOf(hScreen) && cfg()->m_bUserShare ? 1 : 0;
}

QWidget* KOScreen_GetPicInPicWidgetPtr(void* hScreen)
{
    QDlgScreen* screen = screenOf(hScreen);
    return screen ? screen->GetPicInPicWidgetPtr() : nullptr;
}

int KOScreen_ShowPicInPic(void* hScreen, bool bShow)
{
    qInfo() << "current thread:" << QThread::currentThread();
    if (!hScreen)
        return 0;
    // The flag is stored for any non-null handle, even one that is no longer a live module, and
    // the call still returns 1. Only refreshing the dialog needs the screen, and it reads the flag
    // after it was set.
    cfg()->m_bShowPicInPic = bShow;
    if (QDlgScreen* screen = screenOf(hScreen))
        screen->testShowPicInPicDialog();
    return 1;
}

void KOScreen_SetMeetingRoomMinimized(void*, bool bMinimized)
{
    qInfo() << "[ScreenMod]KOScreen_SetMeetingRoomMinimized, bMinimized:" << bMinimized;
    // The handle is ignored, so the signal goes out even when no module is registered.
    emit cfg()->modSignalMeetingRoomMinimized(bMinimized);
}

int KOScreen_SetIsNewSkin(void*, bool bNewSkin)
{
    cfg()->m_bNewSkin = bNewSkin;
    return 1;
}

int KOScreen_SetDPIs(void* hScreen, double dScale1, double dScale2)
{
    qInfo() << "[ScreenMod]KOScreen_SetDPIs dpi1=:" << dScale1 << ";dpi2=" << dScale2;
    if (!screenOf(hScreen))
        return 0;
    cfg()->setDPIs(dScale1, dScale2);
    return 1;
}

int KOScreen_FocusByUserID(void* hScreen, char* szUserID)
{
    qInfo() << "thead:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    // The person is named by ID here, so finding the matching tile is left to the receivers. A
    // null ID is passed on as an empty string.
    emit cfg()->modSignalFocusByUserID(utf8(szUserID));
    return 1;
}

int KOScreen_SetVoiceActivateByUserID(void* hScreen, const char* szUserID)
{
    if (!screenOf(hScreen))
        return 0;
    emit cfg()->modSignalVoiceActivate(utf8(szUserID));
    return 1;
}

int KOScreen_CancelVoiceActivate(void* hScreen)
{
    if (!screenOf(hScreen))
        return 0;
    emit cfg()->modSignalCancelVoiceActivate();
    return 1;
}

int KOScreen_SetCurSpeakPerson(void* hScreen, const char* szUserID)
{
    // A null ID is refused here, unlike in the neighbouring calls, where it turns into an empty
    // string.
    if (!screenOf(hScreen) || !szUserID)
        return 0;
    emit cfg()->modSignalSetSpeakList(utf8(szUserID));
    return 1;
}

int KOScreen_UpdateNetWeak(void* hScreen, const char* szUserID, bool bNetWeak, int iNetLevel)
{
    qInfo() << "[ScreenMod]KOScreen_UpdateNetWeak thread:" << QThread::currentThread() << ", szUserID:" << szUserID
            << ", iNetLevel:" << iNetLevel;
    if (!screenOf(hScreen))
        return 0;
    emit cfg()->modSignalUpdateNetWeak(utf8(szUserID), bNetWeak, iNetLevel);
    return 1;
}

int KOScreen_StartLocalShare(void* hScreen, int iShareType, bool bDulMode)
{
    qInfo() << "[ScreenMod]KOScreen_StartLocalShare thread:" << QThread::currentThread();
    qInfo() << "[ScreenMod] iShareType:" << iShareType << ",bDulMode:" << bDulMode;
    if (!screenOf(hScreen))
        return 0;
    emit cfg()->modSignalStartLocalShare(iShareType, bDulMode);
    return 1;
}

int KOScreen_StopLocalShare(void* hScreen)
{
    qInfo() << "[ScreenMod]KOScreen_StopLocalShare thread:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    emit cfg()->modSignalStopLoaclShare();
    return 1;
}

int KOScreen_ShareWhiteBoard(void* hScreen, const char* szUserID, bool bShare, bool bDulMode)
{
    qInfo() << "[ScreenMod]KOScreen_ShareWhiteBoard, threa:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    emit cfg()->modSignalShareWhiteBoard(utf8(szUserID), bShare, bDulMode);
    return 1;
}

void KOScreen_SetSharePaush(void*, bool bPause)
{
    // The same signal that KOScreen_DelPerson emits with false when a shared screen is removed;
    // the handle plays no part.
    emit cfg()->modSignalSetSharePause(bPause);
}

int KOScreen_SetShareWatermark(void* hScreen, QString qstrWatermark, bool)
{
    qInfo() << "[ScreenMod]KOScreen_SetShareWatermark thread:" << QThread::currentThread()
            << ", qstrWatermark:" << qstrWatermark;
    if (!screenOf(hScreen))
        return 0;
    // The text must be stored before the signal, which carries no argument: a slot that runs at
    // once has to find the new text in the configuration.
    cfg()->m_qstrWatermark = qstrWatermark;
    emit cfg()->modSignalSetShareWatermark();
    return 1;
}

KORect KOScreen_GetShareWgtPos(void* hScreen)
{
    QDlgScreen* screen = hScreen ? screenOf(hScreen) : nullptr;
    // Without a live screen the caller gets an all-zero rectangle, so it should check for an empty
    // size before using the position.
    return screen ? screen->GetShareWgtPos() : KORect{0, 0, 0, 0};
}

QVector<QRect> KOScreen_GetTileRects(void* hScreen)
{
    QDlgScreen* screen = hScreen ? screenOf(hScreen) : nullptr;
    // An empty list can mean an invalid handle as well as a screen that shows no tiles.
    return screen ? screen->ShownTileRects() : QVector<QRect>{};
}

void KOScreen_ReposShareWgtForAnnonate(void*)
{
    emit cfg()->modSignalReposShareWgtPos();
}

int KOScreen_ChangePrimaryScreen(void* hScreen, bool bPrimary)
{
    qInfo() << "[ScreenMod]KOScreen_ChangePrimaryScreen thread:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    // Set before the signal for the same reason as the watermark text: the signal does not carry
    // the new value.
    cfg()->m_bPrimaryScreen = bPrimary;
    emit cfg()->modSignalPrimaryScreenChanged();
    return 1;
}

QString KOScreen_GetShareUserID(void* hScreen)
{
    qInfo() << "thread:" << QThread::currentThread() << hScreen;
    return QString();
}

QString KOScreen_GetLockLookUserID(void* hScreen)
{
    qInfo() << "thread:" << QThread::currentThread() << hScreen;
    return QString();
}

QString KOScreen_GetAllLookUserID(void* hScreen)
{
    qInfo() << "thread:" << QThread::currentThread() << hScreen;
    return QString();
}

int KOScreen_AddSentence(void* hScreen, int iId, int iValue, char* szText1, char* szText2)
{
    qInfo() << "current thread:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    // Both texts are converted to QStrings here, so the caller may reuse its buffers after the
    // call. Subtitles are kept by the shared configuration, not by the module's record.
    cfg()->addSubtitle(iId, iValue, utf8(szText1), utf8(szText2));
    return 1;
}

int KOScreen_ClearSubtitles(void* hScreen)
{
    qInfo() << "current thread:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    qInfo() << "KOScreen_ClearSubtitles";
    cfg()->clearSubtitles();
    return 1;
}

int KOScreen_OpenSubtitle(void* hScreen, bool bOpen)
{
    qInfo() << "current thread:" << QThread::currentThread();
    if (!screenOf(hScreen))
        return 0;
    // Announces the switch alone; the stored sentences are left as they are, and
    // KOScreen_ClearSubtitles is the call that empties them.
    emit cfg()->modSignalOpenSubtitle(bOpen);
    return 1;
}

} // extern "C"
