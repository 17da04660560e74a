#include "basisbuild.h"

namespace basis {

const BasisBuild kCurrentBasis{
    /*recoverAndSelRecords=*/true,
    /*timeInSeconds=*/false,
    /*skipsUnreadableActions=*/false,
    /*removedIdKey=*/"rmId",
    /*clearOperatorAndSystemIds=*/true,
    /*endpointsFromFile=*/false,
    /*axisWidthFallback=*/true,
};

const BasisBuild kOlderBasis{
    /*recoverAndSelRecords=*/false,
    /*timeInSeconds=*/true,
    /*skipsUnreadableActions=*/true,
    /*removedIdKey=*/"rmID",
    /*clearOperatorAndSystemIds=*/false,
    /*endpointsFromFile=*/true,
    /*axisWidthFallback=*/false,
};

const BasisBuild& ThisBasisBuild()
{
#if defined(KM_WB_V1)
    return kOlderBasis;
#else
    return kCurrentBasis;
#endif
}

} // namespace basis
