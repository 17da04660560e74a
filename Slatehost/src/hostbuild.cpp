#include "hostbuild.h"

namespace slatehost {

const HostBuild kCurrentHost{
    /*testFormArgs*/ 7,
    /*values*/ 25,
    /*readsMissingValues*/ false,
    /*clearsPluginPaths*/ true,
    /*logsTestWindowStart*/ true,
    /*marksKeyPlace*/ true,
    /*takesRecords*/ true,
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
    /*logsCommands*/ false,
    /*endsOnExitNotice*/ true,
    /*watchesClient*/ false,
};

const HostBuild& ThisHostBuild()
{
#if defined(KM_WB_V1)
    return kOlderHost;
#else
    return kCurrentHost;
#endif
}

} // namespace slatehost
