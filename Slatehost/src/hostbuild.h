#pragma once

// What the host's two builds do differently by behaviour, one object per
// build: the functions read it instead of ending early in build blocks. Where
// the builds differ by type or by the library's exports (the start record's
// fields, the records only the newer library takes), the code keeps its
// build blocks.

#include <KoWhiteBoard/kowhiteboard.h>

#include <cstddef>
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
    // Each of the room's commands is logged, an unknown one as an error.
    bool logsCommands;
    // The host's loop ends on the library's exit notice (else the library ends the process).
    bool endsOnExitNotice;
    // The host ends itself once the client's mutex is gone while the library
    // holds no controller (else the library watches the client itself).
    bool watchesClient;
};

// The start record's name of the client's mutex: the field is named
// differently in the two builds' records.
inline const std::string& ClientMutexOf(const KoBoardStartParm& p)
{
#if defined(KM_WB_V1)
    return p.strAppName;
#else
    return p.strClientMutex;
#endif
}

// The newer host and the older one.
extern const HostBuild kCurrentHost;
extern const HostBuild kOlderHost;
// The build this program is.
const HostBuild& ThisHostBuild();

} // namespace slatehost
