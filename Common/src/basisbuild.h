#pragma once

// What the common library's two builds do differently by behaviour, one
// object per build: the functions read it instead of ending early in build
// blocks. The one type that differs (the scaling's result) is chosen in
// <Common/basisforms.h>; the exports the older library leaves out (the
// private addresses among them) are left out by its link map.

namespace basis {

struct BasisBuild {
    // Records: the "recover" and "sel" types are known.
    bool recoverAndSelRecords;
    // Records: "ts" counts seconds (integer, fraction or decimal text), read
    // as whole milliseconds (else milliseconds).
    bool timeInSeconds;
    // Records: an action without a time or of an unknown type is passed over
    // (else the list fails); so is a remove record without its removed id.
    bool skipsUnreadableActions;
    // Records: the removed object's key in remove records.
    const char* removedIdKey;
    // Records: clear records carry "clearType" and "op_uid", and an id may be
    // the user "system" named by "userId".
    bool clearOperatorAndSystemIds;
    // Server endpoints: read from "ServerConfig.ini" (else built from the
    // IM-channel and private-deployment settings).
    bool endpointsFromFile;
    // An axis width of 0 falls back on the process-wide axis width.
    bool axisWidthFallback;
    // Server types: the IM channel's, the public and the private service's
    // are known (else only the current and the default).
    bool deploymentServerTypes;
    // One peer nick name for the whole process, whichever user it names.
    bool onePeerNickName;
};

extern const BasisBuild kCurrentBasis;
extern const BasisBuild kOlderBasis;
// The build this library is.
const BasisBuild& ThisBasisBuild();

} // namespace basis
