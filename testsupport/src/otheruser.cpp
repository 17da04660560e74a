/*
 * Runs a program as nobody by handing it to setpriv in a ChildProcess, and opens folders so that
 * this user can pass through them.
 */
#include "testsupport/otheruser.h"
#include "testsupport/childprocess.h"

#include <sys/stat.h>
#include <unistd.h>

namespace km::test {

namespace {
const char* const kSetpriv = "/usr/bin/setpriv";
}

std::string whyNoSecondUser()
{
    if (geteuid() != 0)
        return "needs root to act as a second user";
    if (access(kSetpriv, X_OK) != 0)
        return "needs setpriv (util-linux) to act as a second user";
    return {};
}

SecondUserResult runAsSecondUser(const std::string& program, const std::vector<std::string>& args)
{
    const std::string id = std::to_string(kNobodyUid);
    // Root's supplementary groups are cleared too, or their rights would remain; "--" keeps
    // setpriv from reading the program's arguments as its own options.
    std::vector<std::string> all = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess child(kSetpriv, all);
    SecondUserResult result;
    if (!child.started())
        return result;
    std::string line;
    // Output is drained before wait(), since a child blocked on a full pipe would not end.
    while (child.readLine(line))
        result.output += line + "\n";
    result.exitCode = child.wait();
    return result;
}

void letOthersPass(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1) {
        struct stat st{};
        // The mask strips the file type and keeps the mode bits, so 0700 becomes 0701.
        if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH);
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        p.resize(slash);
    }
}

} // namespace km::test
