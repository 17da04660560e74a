/*
 * Holds two constant tables of build differences and two sets of the same free functions, of which
 * the KM_WB_V1 macro compiles exactly one. Callers take their table from ThisHostBuild() and go
 * through the functions for the start record, the server configuration and the board library, so
 * they need not test the macro themselves. In the KM_WB_V1 set, functions without a counterpart do
 * nothing or return a fixed value; in the other set they forward to the record, ServerConfig or
 * the board. Both sets must keep the same signatures, since the header declares them once for
 * both.
 */
#include "hostbuild.h"

#include <Common/serverconfig.h>

namespace slatehost {

// The initialisers are positional, so they must follow the member order of HostBuild. The compiler
// does not check the names in the comments, and two swapped bools would still compile.
const HostBuild kCurrentHost{
    /*testFormArgs*/ 7,
    /*values*/ 25,
    /*readsMissingValues*/ false,
    /*clearsPluginPaths*/ true,
    /*logsTestWindowStart*/ true,
    /*marksKeyPlace*/ true,
    /*takesRecords*/ true,
    /*takesSettingsCommands*/ true,
    /*readsServiceValues*/ true,
    /*logsCommands*/ true,
    /*endsOnExitNotice*/ false,
    /*watchesClient*/ true,
};

// Seven values or fewer show the test window, with no log; 18 values are
// read; the room's records and commands beyond the first three go unheard.
const HostBuild kOlderHost{
    /*testFormArgs*/ 8,
    /*values*/ 18,
    /*readsMissingValues*/ true,
    /*clearsPluginPaths*/ false,
    /*logsTestWindowStart*/ false,
    /*marksKeyPlace*/ false,
    /*takesRecords*/ false,
    /*takesSettingsCommands*/ false,
    /*readsServiceValues*/ false,
    /*logsCommands*/ false,
    /*endsOnExitNotice*/ true,
    /*watchesClient*/ false,
};

// Both tables exist in either build and only this choice depends on the macro. The result refers
// to an object that lives as long as the program, so a caller may keep the reference.
const HostBuild& ThisHostBuild()
{
#if defined(KM_WB_V1)
    return kOlderHost;
#else
    return kCurrentHost;
#endif
}

#if defined(KM_WB_V1)

// The older record: its own names, no share rectangle, no newer service.
const std::string& ClientMutexOf(const KoBoardStartParm& p) { return p.strAppName; }
void SetClientMutex(KoBoardStartParm& p, const std::string& name) { p.strAppName = name; }
HWND RoomWindowOf(const KoBoardStartParm& p) { return p.hMeetingWnd; }
void SetRoomWindow(KoBoardStartParm& p, HWND room) { p.hMeetingWnd = room; }
void SetSaveFolder(KoBoardStartParm& p, const std::string& folder) { p.strSaveFolder = folder; }
void SetShareRect(KoBoardStartParm&, const RECT&) {}
void SetServiceValues(KoBoardStartParm&, const ServiceValues&) {}
void SetStartsInSteps(KoBoardStartParm&, bool) {}
int32_t PrivateDeploymentOf(const KoBoardStartParm&) { return 0; }
const std::string& PrivateAddressOf(const KoBoardStartParm&)
{
    // Static because the function returns a reference; a plain local would be gone before the
    // caller could read it.
    static const std::string kNone;
    return kNone;
}

// The older basis knows no private deployment.
void ClearPrivateServer() {}
void SetPrivateServer(const std::wstring&) {}
void SetPrivateCdn(const std::wstring&) {}

// The older library exports none of these.
KoBoardStartParm StartRecordOf(KoWhiteBoard&) { return KoBoardStartParm(); }
void SetStartRecord(KoWhiteBoard&, const KoBoardStartParm&) {}
void ContinueSignal(KoWhiteBoard&, const std::wstring&) {}
void UpdateNickname(KoWhiteBoard&, const std::string&) {}
void SnapshotResult(KoWhiteBoard&, int) {}
// The fixed false means that a caller waiting for the controller to be gone never acts on it in
// this build.
bool HoldsNoController(KoWhiteBoard&) { return false; }
void ShowBoard(KoWhiteBoard&, bool) {}
void ShowNicknames(KoWhiteBoard&, bool) {}
void MoveToolbar(KoWhiteBoard&, int) {}
void FoldToolbar(KoWhiteBoard&, bool) {}
void SetSettingsShareRect(KoWhiteBoard&, const RECT&) {}
void RefreshSettings(KoWhiteBoard&) {}

#else

const std::string& ClientMutexOf(const KoBoardStartParm& p) { return p.strClientMutex; }
void SetClientMutex(KoBoardStartParm& p, const std::string& name) { p.strClientMutex = name; }
HWND RoomWindowOf(const KoBoardStartParm& p) { return p.hwndRoom; }
void SetRoomWindow(KoBoardStartParm& p, HWND room) { p.hwndRoom = room; }
void SetSaveFolder(KoBoardStartParm& p, const std::string& folder) { p.strSavePath = folder; }
void SetShareRect(KoBoardStartParm& p, const RECT& rect) { p.rcShare = rect; }

// Overwrites all eight fields, so a member the caller left unset resets its field to zero, null or
// empty.
void SetServiceValues(KoBoardStartParm& p, const ServiceValues& values)
{
    p.isPrivate = values.isPrivate;
    p.isV1 = values.isV1;
    p.deviceType = values.deviceType;
    p.deviceId = values.deviceId;
    p.customerId = values.customerId;
    p.appenv = values.appenv;
    p.hwndUnderlay = values.underlay;
    p.strPrivateAddr = values.privateAddr;
}

void SetStartsInSteps(KoBoardStartParm& p, bool steps) { p.isStartupByMultiSteps = steps; }
int32_t PrivateDeploymentOf(const KoBoardStartParm& p) { return p.isPrivate; }
const std::string& PrivateAddressOf(const KoBoardStartParm& p) { return p.strPrivateAddr; }

// Only the flag is written here; this function passes no address.
void ClearPrivateServer() { ServerConfig::SetIsPrivateIpAndPort(0); }

// One address serves HTTP, WSS and CDN alike. A separate CDN address must be set with
// SetPrivateCdn after this call, because this one would overwrite it. The flag is raised last,
// once the addresses are in place.
void SetPrivateServer(const std::wstring& address)
{
    ServerConfig::SetPrivateHttpIpAndPort(address.c_str());
    ServerConfig::SetPrivateWssIpAndPort(address.c_str());
    ServerConfig::SetPrivateCdnIpAndPort(address.c_str());
    ServerConfig::SetIsPrivateIpAndPort(1);
}

// Leaves HTTP and WSS alone but still raises the flag, so a CDN address by itself is enough to
// switch it on.
void SetPrivateCdn(const std::wstring& address)
{
    ServerConfig::SetPrivateCdnIpAndPort(address.c_str());
    ServerConfig::SetIsPrivateIpAndPort(1);
}

// Returns a copy: a change to it reaches the library only when it is handed back through
// SetStartRecord.
KoBoardStartParm StartRecordOf(KoWhiteBoard& board) { return board.GetWhiteboardStartParam(); }
void SetStartRecord(KoWhiteBoard& board, const KoBoardStartParm& p) { board.SetWhiteboardStartParam(p); }
void ContinueSignal(KoWhiteBoard& board, const std::wstring& roomCode) { board.ContinueSignal(roomCode.c_str()); }
void UpdateNickname(KoWhiteBoard& board, const std::string& name) { board.updateNickName(name); }
void SnapshotResult(KoWhiteBoard& board, int ok) { board.snapshotResult(ok); }
bool HoldsNoController(KoWhiteBoard& board) { return board.IsMainControlEmpty(); }
void ShowBoard(KoWhiteBoard& board, bool show) { board.show(show); }

// The library takes the settings as a whole record, so the current one is fetched first to keep
// its other fields, and only then is the one field changed and the record handed back.
void ShowNicknames(KoWhiteBoard& board, bool show)
{
    _WhiteboardSettings_ s = board.GetWhiteboardSettings();
    s.bShowNickname = show;
    board.SetWhiteboardSettings(s, false);
    board.updateSettings(s);
}

void MoveToolbar(KoWhiteBoard& board, int position)
{
    _WhiteboardSettings_ s = board.GetWhiteboardSettings();
    s.nToolbarPos = position;
    board.SetWhiteboardSettings(s, false);
    board.updateSettings(s);
}

void FoldToolbar(KoWhiteBoard& board, bool fold) { board.foldToolbar(fold); }

// Unlike the nickname and tool bar setters, this passes true as the second argument and does not
// call updateSettings.
void SetSettingsShareRect(KoWhiteBoard& board, const RECT& rect)
{
    _WhiteboardSettings_ s = board.GetWhiteboardSettings();
    s.shareRect = rect;
    board.SetWhiteboardSettings(s, true);
}

void RefreshSettings(KoWhiteBoard& board) { board.SetWhiteboardSettings(board.GetWhiteboardSettings(), false); }

#endif

} // namespace slatehost
