#include "boardbuild.h"

#include "globals.h"
#include "mainctrl.h"
#include "menubar.h"
#include "sessioncontroller.h"
#include "startparams.h"
#include "startup.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <Service/accountapi.h>
#include <Service/serviceevent.h>

namespace kowb {

const BoardBuild kCurrentBoard{
    /*commonTimerMs*/ 200,
    /*boxOnBoardStopFailure*/ false,
    /*reconnectAsksStatusOrBox*/ false,
    /*reportsFold*/ true,
    /*endsSessionFromTimer*/ false,
    /*exitNoticeLetsGo*/ false,
    /*fixedToolDefaults*/ false,
    /*toolBarShowsNetwork*/ true,
    /*pageSaveToldToRoom*/ false,
    /*shortStartLog*/ false,
    /*reportsWindowsToRoom*/ true,
    /*plainLoginResults*/ false,
    /*navigatorOnMeetingDisplay*/ false,
    /*engineRectFromDisplay*/ false,
    /*hasImChannel*/ true,
    /*engineKeepsBoardSize*/ false,
    /*enginePageRequests*/ true,
    /*startLineNamesService*/ true,
};

const BoardBuild kOlderBoard{
    /*commonTimerMs*/ 500,
    /*boxOnBoardStopFailure*/ true,
    /*reconnectAsksStatusOrBox*/ true,
    /*reportsFold*/ false,
    /*endsSessionFromTimer*/ true,
    /*exitNoticeLetsGo*/ true,
    /*fixedToolDefaults*/ true,
    /*toolBarShowsNetwork*/ false,
    /*pageSaveToldToRoom*/ true,
    /*shortStartLog*/ true,
    /*reportsWindowsToRoom*/ false,
    /*plainLoginResults*/ true,
    /*navigatorOnMeetingDisplay*/ true,
    /*engineRectFromDisplay*/ true,
    /*hasImChannel*/ false,
    /*engineKeepsBoardSize*/ true,
    /*enginePageRequests*/ false,
    /*startLineNamesService*/ false,
};

const BoardBuild& ThisBoardBuild()
{
#if defined(KM_WB_V1)
    return kOlderBoard;
#else
    return kCurrentBoard;
#endif
}

#if defined(KM_WB_V1)

const std::string& SaveFolder(const KoBoardStartParm& p) { return p.strSaveFolder; }
HWND RoomWindow(const KoBoardStartParm& p) { return p.hMeetingWnd; }
const std::string& ClientMutexName(const KoBoardStartParm& p) { return p.strAppName; }
HWND UnderlayWindow(const KoBoardStartParm&) { return nullptr; }
int32_t PrivateDeployment(const KoBoardStartParm&) { return 0; }
int32_t AppEnvironment(const KoBoardStartParm&) { return 0; }
bool OlderBoardService(const KoBoardStartParm&) { return true; }
int32_t BoardVersionValue(const KoBoardStartParm&) { return 0; }
int32_t DeviceType(const KoBoardStartParm&) { return 0; }
const std::string& DeviceId(const KoBoardStartParm&)
{
    static const std::string kNone;
    return kNone;
}
const std::string& CustomerId(const KoBoardStartParm& p) { return DeviceId(p); }
bool StartsInSteps(const KoBoardStartParm&) { return false; }
void SetStartsInSteps(KoBoardStartParm&, bool) {}
RECT ShareRect(const KoBoardStartParm&) { return RECT{0, 0, 0, 0}; }
bool TvFlag(const WbSettings& s) { return s.bIsTV; }
void SetTvAndChatFlags(WbSettings& s, const KoBoardStartParm& p)
{
    s.bIsTV = p.isTV != 0;
    s.bIsKochat = p.bIsKochat;
}

void TellBasisTheService(const KoBoardStartParm&) {}
void UseNoImChannel() {}
void SetEngineBoardSize(uint32_t, uint32_t) {}

void SetEngineHandler(CMeetingHandler*) {}
void HandEngineSettings(const WbSettings&) {}
int SetEnginePresenter(CMeetingHub& hub, unsigned long long presenter, const WbSettings& s)
{
    return hub.SetPresenter(presenter, static_cast<const _WhiteboardSettings_&>(s));
}
void AddEngineStartPage(CMeetingHub&, const wid_t&, uint64_t, uint32_t, const wchar_t*, const wchar_t*,
                        MaterialFileType, uint32_t, uint32_t, int, int)
{
}
long ClearEngine(CMeetingHub& hub, int) { return hub.ClearContent(); }
void AskEnginePage(CMeetingHub&) {}
void StartEngineVectorTimer(CMeetingHub&, int, int) {}
void SetEngineStartPage(CMeetingHub&, int, int) {}
bool OperateEngineUnderlayDesktop(CMeetingHub&, bool) { return false; }
bool OperateEngineUnderlayWindow(CMeetingHub&, bool) { return false; }
void SetBarRedoEnabled(MenuBar&, bool) {}
void PlaceBarOnItsScreen(MenuBar&) {}
void RelayImSend(const char*, const char*, const char*, const char*, int, const char*, const char*) {}
void RelayImMessage(const char*, const char*, const char*) {}

unsigned GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding, int, int, bool)
{
    return AccountApi::GuestLogin(guid, serviceId, padding, AccountApi::DefaultCallback);
}

} // namespace kowb

// The older library exports the count itself.
const int KoWhiteBoard::TOASTWND_NUM;

// The toast the older engine looks up.
void toast(const std::string& peer_name, const std::string& text, int x, int y, int ms)
{
    KoWhiteBoard::instance().toast(peer_name, text, x, y, ms);
}

#else

const std::string& SaveFolder(const KoBoardStartParm& p) { return p.strSavePath; }
HWND RoomWindow(const KoBoardStartParm& p) { return p.hwndRoom; }
const std::string& ClientMutexName(const KoBoardStartParm& p) { return p.strClientMutex; }
HWND UnderlayWindow(const KoBoardStartParm& p) { return p.hwndUnderlay; }
int32_t PrivateDeployment(const KoBoardStartParm& p) { return p.isPrivate; }
int32_t AppEnvironment(const KoBoardStartParm& p) { return p.appenv; }
bool OlderBoardService(const KoBoardStartParm& p) { return p.isV1 != 0; }
int32_t BoardVersionValue(const KoBoardStartParm& p) { return p.isV1; }
int32_t DeviceType(const KoBoardStartParm& p) { return p.deviceType; }
const std::string& DeviceId(const KoBoardStartParm& p) { return p.deviceId; }
const std::string& CustomerId(const KoBoardStartParm& p) { return p.customerId; }
bool StartsInSteps(const KoBoardStartParm& p) { return p.isStartupByMultiSteps; }
void SetStartsInSteps(KoBoardStartParm& p, bool steps) { p.isStartupByMultiSteps = steps; }
RECT ShareRect(const KoBoardStartParm& p) { return p.rcShare; }
bool TvFlag(const WbSettings& s) { return s.bIs4KScreen; }
void SetTvAndChatFlags(WbSettings& s, const KoBoardStartParm& p) { s.bIs4KScreen = p.isTV != 0; }

void TellBasisTheService(const KoBoardStartParm& p)
{
    Util::Path::SetKoCustomerId(p.customerId);
    Util::Path::SetKoDeviceId(p.deviceId);
    Util::Path::SetKoDeviceType(p.deviceType);
    SetSkinIndex(0);

    if (UsesImChannel(p)) {
        Util::Path::SetIsKoIMChannel(true);
        Util::Log::Info(L"KoWhiteBoard", L"USE V2 CHANNAL");
        Util::Path::SetKoIsPrivate(p.isPrivate != 0);
        Util::Log::Info(L"KoWhiteBoard", p.isPrivate != 0 ? L"USE V2 CHANNAL private" : L"USE V2 CHANNAL public");
    } else {
        Util::Path::SetIsKoIMChannel(false);
        Util::Log::Info(L"KoWhiteBoard", L"USE V1 CHANNAL");
    }
}

void UseNoImChannel() { Util::Path::SetIsKoIMChannel(false); }

void SetEngineBoardSize(uint32_t width, uint32_t height)
{
    SetAxisWidth(width);
    SetAxisHeight(height);
}

void SetEngineHandler(CMeetingHandler* handler) { CMeetingHub::SetMeetingHandler(handler); }
void HandEngineSettings(const WbSettings& s) { CMeetingHub::SetWhiteboardSettings(s); }
int SetEnginePresenter(CMeetingHub& hub, unsigned long long presenter, const WbSettings&)
{
    return hub.SetPresenter(presenter);
}

void AddEngineStartPage(CMeetingHub& hub, const wid_t& sid, uint64_t materialId, uint32_t total, const wchar_t* url,
                        const wchar_t* thumb, MaterialFileType type, uint32_t width, uint32_t height, int boardId,
                        int pageNo)
{
    hub.AddPage(sid, materialId, total, url, thumb, type, width, height);
    hub.SetStartBoardIdAndPageNo(boardId, pageNo);
}

long ClearEngine(CMeetingHub& hub, int clearType) { return hub.ClearContent(clearType); }
void AskEnginePage(CMeetingHub& hub) { hub.SendPageGetRequest(); }
void StartEngineVectorTimer(CMeetingHub& hub, int periodMs, int runNow) { hub.StartVertorGetTimer(periodMs, runNow); }
void SetEngineStartPage(CMeetingHub& hub, int boardId, int pageNo) { hub.SetStartBoardIdAndPageNo(boardId, pageNo); }
bool OperateEngineUnderlayDesktop(CMeetingHub& hub, bool show) { return hub.OperateUnderlayDesktop(show); }
bool OperateEngineUnderlayWindow(CMeetingHub& hub, bool show) { return hub.OperateUnderlayWindow(show); }
void SetBarRedoEnabled(MenuBar& bar, bool enabled) { bar.setRedoEnabled(enabled); }
void PlaceBarOnItsScreen(MenuBar& bar) { bar.move2CurScreen(); }

void RelayImSend(const char* mid, const char* api, const char* gid, const char* guid, int code, const char* desc,
                 const char* msg)
{
    ServiceEvent::OnSend().emit(mid, api, gid, guid, code, desc, msg);
}

void RelayImMessage(const char* gid, const char* guid, const char* msg)
{
    ServiceEvent::OnMessage().emit("", "", "", gid, guid, 0, msg);
}

unsigned GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding, int annotate, int isPrivate,
                    bool hold)
{
    return AccountApi::GuestLogin(guid, serviceId, padding, annotate, isPrivate, hold, AccountApi::DefaultCallback);
}

} // namespace kowb

// The library's calls on the newer settings record, which the older library
// neither has nor exports.
int KoWhiteBoard::updateSettings(const _WhiteboardSettings_& settings)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter KoWhiteBoard::updateSettings");
    Q_EMIT Startup::Instance().sigUpdateSettings(settings.bShowNickname, settings.nToolbarPos);
    Util::Log::Flush();
    return 0;
}

int KoWhiteBoard::show(bool bShow)
{
    Util::Log::Info(L"KoWhiteBoard::show", L"bIsShow=%d", bShow ? 1 : 0);
    Q_EMIT Startup::Instance().ShowSignal(bShow);
    return 0;
}

int KoWhiteBoard::foldToolbar(bool fold)
{
    if (SessionController* control = Startup::Instance().MainControl())
        control->foldToolbar(fold);
    else
        CMainControl::SetMenuInitState(fold ? 2 : 1);
    return 0;
}

void KoWhiteBoard::SetWhiteboardSettings(const _WhiteboardSettings_& settings, bool move)
{
    if (move && kowb::IsMovableRect(settings.shareRect))
        SetWhiteboardRect(settings.shareRect);
    Globals::SetSettings(settings);
}

_WhiteboardSettings_ KoWhiteBoard::GetWhiteboardSettings()
{
    _WhiteboardSettings_ s;
    Globals::GetSettings(&s);
    return s;
}

// The toasts the newer engine looks up.
extern "C" {
void toast_common_wb(std::string& text, int ms)
{
    KoWhiteBoard::instance().toast(text, ms);
}
void toast_common(std::string& text, int x, int y, int ms)
{
    KoWhiteBoard::instance().toast(text, x, y, ms);
}
void toast_with_peername(std::string& peer, std::string& text, int x, int y, int ms)
{
    KoWhiteBoard::instance().toast(peer, text, x, y, ms);
}
}

#endif
