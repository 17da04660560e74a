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
    /*deploymentServerTypes=*/true,
    /*onePeerNickName=*/false,
};

const BasisBuild kOlderBasis{
    /*recoverAndSelRecords=*/false,
    /*timeInSeconds=*/true,
    /*skipsUnreadableActions=*/true,
    /*removedIdKey=*/"rmID",
    /*clearOperatorAndSystemIds=*/false,
    /*endpointsFromFile=*/true,
    /*axisWidthFallback=*/false,
    /*deploymentServerTypes=*/false,
    /*onePeerNickName=*/true,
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
