#pragma once

// What the host's two builds do differently, one object per build: the
// functions read it instead of ending early in build blocks. Where the builds
// differ by type or by the library's exports, the forms below stand between
// (both defined in hostbuild.cpp, the only place that knows the build).

#include <KoWhiteBoard/kowhiteboard.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace slatehost {

struct HostBuild {
    // Up to this many arguments (the program's own path included): the test window.
    size_t testFormArgs;
    // The room's values read (the rest of its line is ignored).
    size_t values;
    // A line with fewer values is read with the missing ones empty (else refused).
    bool readsMissingValues;
    // Qt's plug-in path variables are emptied before the application starts.
    bool clearsPluginPaths;
    // The log and the argument lines even for the test window.
    bool logsTestWindowStart;
    // The argument log shows value 6 as "***" (else leaves it out).
    bool marksKeyPlace;
    // The room's WM_COPYDATA records are taken.
    bool takesRecords;
    // The room's commands to show the board or the nicknames, move or fold
    // the tool bar and answer a page capture are taken (else only stop,
    // update and bring forward).
    bool takesSettingsCommands;
    // The room's values 19 to 25 (and the private addresses after them) are read.
    bool readsServiceValues;
    // Each of the room's commands is logged, an unknown one as an error.
    bool logsCommands;
    // The host's loop ends on the library's exit notice (else the library ends the process).
    bool endsOnExitNotice;
    // The host ends itself once the client's mutex is gone while the library
    // holds no controller (else the library watches the client itself).
    bool watchesClient;
};

// The start record's fields the two builds' records name differently or
// only the newer one has, and the calls only the newer board library
// exports: the rest of the host goes through these, one program for both
// builds. The older build's forms write nothing and read an empty value;
// its host never makes the newer calls (its build object says so).
const std::string& ClientMutexOf(const KoBoardStartParm& p);
void SetClientMutex(KoBoardStartParm& p, const std::string& name);
HWND RoomWindowOf(const KoBoardStartParm& p);
void SetRoomWindow(KoBoardStartParm& p, HWND room);
void SetSaveFolder(KoBoardStartParm& p, const std::string& folder);
void SetShareRect(KoBoardStartParm& p, const RECT& rect);

// The newer service's start values (the room's values 19 on, or the test window's).
struct ServiceValues {
    int32_t isPrivate = 0;
    int32_t isV1 = 0;
    int32_t deviceType = 0;
    std::string deviceId;
    std::string customerId;
    int32_t appenv = 0;
    HWND underlay = nullptr;
    std::string privateAddr;
};
void SetServiceValues(KoBoardStartParm& p, const ServiceValues& values);
void SetStartsInSteps(KoBoardStartParm& p, bool steps);
int32_t PrivateDeploymentOf(const KoBoardStartParm& p);
const std::string& PrivateAddressOf(const KoBoardStartParm& p);

// The private deployment's server addresses in the basis's configuration.
void ClearPrivateServer();
void SetPrivateServer(const std::wstring& address);
void SetPrivateCdn(const std::wstring& address);

// The library's copy of the start record, which the room's records change.
KoBoardStartParm StartRecordOf(KoWhiteBoard& board);
void SetStartRecord(KoWhiteBoard& board, const KoBoardStartParm& p);
void ContinueSignal(KoWhiteBoard& board, const std::wstring& roomCode);
void UpdateNickname(KoWhiteBoard& board, const std::string& name);
void SnapshotResult(KoWhiteBoard& board, int ok);
// Whether the library holds no session controller (the older one never says).
bool HoldsNoController(KoWhiteBoard& board);
void ShowBoard(KoWhiteBoard& board, bool show);
void ShowNicknames(KoWhiteBoard& board, bool show);
void MoveToolbar(KoWhiteBoard& board, int position);
void FoldToolbar(KoWhiteBoard& board, bool fold);
// The shared screen's rectangle in the library's settings record.
void SetSettingsShareRect(KoWhiteBoard& board, const RECT& rect);
// Hands the library its own settings again, so its windows are laid out anew.
void RefreshSettings(KoWhiteBoard& board);

// The newer host and the older one.
extern const HostBuild kCurrentHost;
extern const HostBuild kOlderHost;
// The build this program is.
const HostBuild& ThisHostBuild();

} // namespace slatehost
