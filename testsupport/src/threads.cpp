/*
 * Counts this process's threads by exact kernel name; Linux keeps at most 15 characters of it, so
 * a longer name matches none.
 */
#include "testsupport/threads.h"

#include <filesystem>
#include <fstream>

namespace km::test {

int ThreadsNamed(const std::string& name)
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++n;
    }
    return n;
}

} // namespace km::test
