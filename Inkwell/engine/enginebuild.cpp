#include "engine/enginebuild.h"

namespace inkwell {

const EngineBuild kCurrentEngine{
    /*windowLibrary*/ L"libKoWhiteBoard.so",
    /*clearNoticeToRoom*/ false,
    /*clearKeepsLaser*/ false,
    /*storesTextSize*/ true,
    /*reportsPopupsToRoom*/ true,
    /*shapesTakeReplayedTicks*/ true,
};

const EngineBuild kOlderEngine{
    /*windowLibrary*/ L"libKoWhiteBoardV1.so",
    /*clearNoticeToRoom*/ true,
    /*clearKeepsLaser*/ true,
    /*storesTextSize*/ false,
    /*reportsPopupsToRoom*/ false,
    /*shapesTakeReplayedTicks*/ false,
};

const EngineBuild& ThisEngineBuild()
{
#if defined(KM_WB_V1)
    return kOlderEngine;
#else
    return kCurrentEngine;
#endif
}

} // namespace inkwell
