#include "boardbuild.h"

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
};

const BoardBuild& ThisBoardBuild()
{
#if defined(KM_WB_V1)
    return kOlderBoard;
#else
    return kCurrentBoard;
#endif
}

} // namespace kowb
