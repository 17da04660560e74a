#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace km::test {

// A second user of the machine: commands run as "nobody" through setpriv,
// so a test can show what another user can and cannot reach of ours.
constexpr uid_t kNobodyUid = 65534;

// Empty when commands can run as nobody, else why not (only root can switch
// users), for GTEST_SKIP.
std::string whyNoSecondUser();

struct SecondUserResult {
    int exitCode = -1; // -1 when it could not be started or did not end
    std::string output; // its standard output
};
// Runs program (an absolute path) with args as nobody, without a shell.
SecondUserResult runAsSecondUser(const std::string& program, const std::vector<std::string>& args);

// Lets others pass through path and its parents up to (not including) "/"
// (o+x), so that only the rights of what lies below them stand in the way.
void letOthersPass(const std::string& path);

} // namespace km::test
