#pragma once

// The setup's file work: the payload into <folder>/<version>, the desktop
// entry (the program of invitation links), the replaced version and its
// server rows in the program's settings, the install-root marker. An earlier installation stays whole until the copy has succeeded.

#include "payload.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace setup {

constexpr const char* kMarkerName = ".komeeting-install";
constexpr const char* kProgramName = "KoMeeting";
// The scheme of invitation links the client opens ("zuzurezir:id=…;").
constexpr const char* kLinkScheme = "zuzurezir";

struct InstallRequest {
    std::string folder;          // the install folder (…/KoMeeting)
    std::string version;         // the version folder's name
    std::string replacedVersion; // folder of the version this one replaces, or empty
    std::string applicationsDir; // where the desktop entry goes
    std::string mimeAppsList;    // the desktop's mimeapps.list naming the link's program ("": left alone)
};

struct InstallResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;
    std::string programFolder; // <folder>/<version>
};

// percent: 0..99 while copying (by bytes); the caller reports 100 itself.
InstallResult RunInstall(const InstallRequest& request, Payload& payload, const std::function<void(int)>& percent,
                         const std::atomic<bool>& cancel);

// Disk checks for a picked install folder.
struct FolderInfo {
    bool writable = false;
    int64_t freeMb = -1; // -1: the picked folder (the install folder's parent) is gone
};
// picked: the user chose the folder, so its parent must exist; the default
// folder's parents are created by the installation.
FolderInfo InspectFolder(const std::string& installFolder, bool picked);
// MB needed for the payload, rounded up.
uint32_t NeededMb(const Payload& payload);

// The version recorded in <folder>/.komeeting-install, or empty.
std::string InstalledVersion(const std::string& installFolder);
// Desktop entry text for the installed program.
std::string DesktopEntry(const std::string& programFolder);
// One argument of a desktop entry's Exec key: quoted with the quoting rule's
// escapes and a literal percent doubled (the string escapes come on top).
std::string QuoteExecArgument(const std::string& path);
// A desktop entry's string value with its escapes (\\, \n, \t, \r, a leading \s).
std::string EscapeDesktopString(const std::string& value);

} // namespace setup
