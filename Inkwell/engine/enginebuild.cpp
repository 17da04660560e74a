/*
 * Holds the behaviour tables of both builds and picks one at compile time by KM_WB_V1. Both tables
 * are compiled into either build, but the functions after ThisEngineBuild() come in two sets with
 * the same signatures, of which the preprocessor keeps one. Other code reads a flag from
 * ThisEngineBuild(), or calls one of these functions where a record field or a basis call differs
 * between the builds. A function added here needs a body in both sets, or the build without it
 * fails to link as soon as something calls it.
 */
#include "engine/enginebuild.h"

#include "channels/timchannel.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/xdata/recordjson.h>
#include <Common/xdata/recordops.h>
#include <Service/serviceevent.h>
#include <ZedUdidudOre/zedudidudore.h>

namespace inkwell {

// The values go to EngineBuild's members by position; the names beside them are only comments.
// Swapping two flags, or adding a bool in the middle of the struct, still compiles and shifts the
// meanings, so the struct and both tables have to change together.
const EngineBuild kCurrentEngine{
    /*windowLibrary*/ L"libKoWhiteBoard.so",
    /*clearNoticeToRoom*/ false,
    /*clearKeepsLaser*/ false,
    /*storesTextSize*/ true,
    /*reportsPopupsToRoom*/ true,
    /*shapesTakeReplayedTicks*/ true,
    /*keepsPeerNicks*/ false,
    /*nickKeptBySender*/ false,
    /*channelAlwaysEnabled*/ false,
    /*anyWaitingActionCounts*/ false,
    /*recoverAndSelTravel*/ true,
    /*metaTakenAsItComes*/ false,
    /*oneToastExport*/ false,
    /*toastsOnBoardWindow*/ false,
    /*firstEntryFetchesOnce*/ false,
    /*olderHistory*/ false,
    /*settingsPerBoardThread*/ false,
    /*notifiesThroughHub*/ false,
};

const EngineBuild kOlderEngine{
    /*windowLibrary*/ L"libKoWhiteBoardV1.so",
    /*clearNoticeToRoom*/ true,
    /*clearKeepsLaser*/ true,
    /*storesTextSize*/ false,
    /*reportsPopupsToRoom*/ false,
    /*shapesTakeReplayedTicks*/ false,
    /*keepsPeerNicks*/ true,
    /*nickKeptBySender*/ true,
    /*channelAlwaysEnabled*/ true,
    /*anyWaitingActionCounts*/ true,
    /*recoverAndSelTravel*/ false,
    /*metaTakenAsItComes*/ true,
    /*oneToastExport*/ true,
    /*toastsOnBoardWindow*/ true,
    /*firstEntryFetchesOnce*/ true,
    /*olderHistory*/ true,
    /*settingsPerBoardThread*/ true,
    /*notifiesThroughHub*/ true,
};

const EngineBuild& ThisEngineBuild()
{
#if defined(KM_WB_V1)
    return kOlderEngine;
#else
    return kCurrentEngine;
#endif
}

#if defined(KM_WB_V1)

bool Is4KScreen(const _WhiteboardSettings_&) { return false; }
bool ThemeTint(const _WhiteboardSettings_&) { return false; }
bool ShowsNicknameTip(const _WhiteboardSettings_&) { return true; }
HWND CanvasHost(const _WhiteboardSettings_&) { return nullptr; }
HWND UnderlayWindow(const _WhiteboardSettings_&) { return nullptr; }
// False leaves the caller's rectangle as it was, so the answer has to be tested before the
// rectangle is read.
bool ShareRectOf(const _WhiteboardSettings_&, RECT&) { return false; }

IntermediateObjectID NewObjectId() { return ::GetAutoIncrID(); }

void SetBasisPeerNick(const std::string& utf8_name, uint32_t) { Util::Path::SetPeerNickNameUtf8(utf8_name); }
std::wstring BasisPeerNick(uint32_t) { return Util::Path::GetPeerNickNameW(); }
// The record is not looked at here: a page switch from any non-zero sender counts as naming the
// sender's own object.
bool RecordIsSenders(const IntermediateJsonValue&, uint32_t from_uid) { return from_uid != 0; }

void ListenToImService(CTIMChannel*) {}
void StopListeningToImService(CTIMChannel*) {}

bool PrivateHttpAddress(std::wstring&) { return false; }
int ServiceHoldsPackages() { return Aux::CSCenter::HasPackage2Send(); }

#else

bool Is4KScreen(const _WhiteboardSettings_& s) { return s.bIs4KScreen; }
bool ThemeTint(const _WhiteboardSettings_& s) { return s.bThemeTint; }
bool ShowsNicknameTip(const _WhiteboardSettings_& s) { return s.bShowNickname; }
HWND CanvasHost(const _WhiteboardSettings_& s) { return s.hWndCanvasHost; }
HWND UnderlayWindow(const _WhiteboardSettings_& s) { return s.hWndUnderlay; }

bool ShareRectOf(const _WhiteboardSettings_& s, RECT& out)
{
    out = s.shareRect;
    return true;
}

IntermediateObjectID NewObjectId() { return GetAutoElemID(nullptr); }

void SetBasisPeerNick(const std::string& utf8_name, uint32_t uid) { Util::Path::SetPeerNickNameUtf8(utf8_name, uid); }
std::wstring BasisPeerNick(uint32_t uid) { return Util::Path::GetPeerNickNameW(uid); }

bool RecordIsSenders(const IntermediateJsonValue& record, uint32_t from_uid)
{
    const IntermediateObjectID id = ParseObjID(record);
    // The zero test keeps an id without a user from matching sender 0: user 7 from sender 7 is
    // true, 7 from 8 is false, and 0 from 0 is false too.
    return id.uid != 0 && id.uid == from_uid;
}

void ListenToImService(CTIMChannel* channel)
{
    ServiceEvent::OnSend().connect(channel, &CTIMChannel::OnSend);
    ServiceEvent::OnMessage().connect(channel, &CTIMChannel::OnMessage);
    Util::Log::Info(L"CTIMChannel", L"ServiceEvent connect to [CTIMChannel::OnSend, CTIMChannel::OnMessage]");
}

void StopListeningToImService(CTIMChannel* channel)
{
    // Both connections are dropped by the channel's address, so this needs the same pointer that
    // ListenToImService was given.
    ServiceEvent::OnSend().disconnect(channel);
    ServiceEvent::OnMessage().disconnect(channel);
    Util::Log::Info(L"CTIMChannel", L"ServiceEvent disconnect from [CTIMChannel::OnSend, CTIMChannel::OnMessage]");
}

bool PrivateHttpAddress(std::wstring& address)
{
    // Without a private address the caller's string is left unchanged.
    if (!ServerConfig::GetIsPrivateIpAndPort())
        return false;
    address = ServerConfig::GetPrivateHttpIpAndPort().GetString();
    return true;
}

int ServiceHoldsPackages() { return 0; }

#endif

} // namespace inkwell
