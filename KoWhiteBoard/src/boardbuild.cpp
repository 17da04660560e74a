#include "boardbuild.h"

namespace kowb {

const BoardBuild kCurrentBoard{
    /*commonTimerMs*/ 200,
    /*boxOnBoardStopFailure*/ false,
    /*reconnectAsksStatusOrBox*/ false,
    /*reportsFold*/ true,
};

const BoardBuild kOlderBoard{
    /*commonTimerMs*/ 500,
    /*boxOnBoardStopFailure*/ true,
    /*reconnectAsksStatusOrBox*/ true,
    /*reportsFold*/ false,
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
