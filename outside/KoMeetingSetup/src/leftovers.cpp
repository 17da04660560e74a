/*
 * Names a setup's path file and front-end folder after its pid, and removes those whose process no
 * longer exists. RemoveStaleLeftovers reads the pid back from the name, so its prefix and endings
 * must match what the two name functions build.
 */
#include "leftovers.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <signal.h>

namespace fs = std::filesystem;

namespace setup {

namespace {
constexpr const char* kPrefix = "komeeting-setup-";
} // namespace

std::string PathFileName(pid_t pid) { return kPrefix + std::to_string(pid) + ".path"; }
std::string FrontEndFolderName(pid_t pid) { return kPrefix + std::to_string(pid) + ".d"; }

void RemoveStaleLeftovers(const std::string& runtimeFolder)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(runtimeFolder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + std::char_traits<char>::length(kPrefix), &end, 10);
        // strtol gives 0 when no digits follow the prefix. The ending is compared whole, so
        // komeeting-setup-12.path.bak is kept.
        if (pid <= 0 || (std::string(end) != ".path" && std::string(end) != ".d"))
            continue;
        // Signal 0 sends nothing and only tests for the process; any error but ESRCH, such as
        // EPERM, keeps the entry.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // alive (or not ours to judge)
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
}

} // namespace setup
