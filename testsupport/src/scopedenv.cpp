/*
 * Changes environment variables for as long as an object lives: the first change of a name records
 * what it held, and the destructor puts the recorded names back.
 */
#include "testsupport/scopedenv.h"

#include <cstdlib>
#include <filesystem>

namespace km::test {

void ScopedEnv::set(const std::string& name, const std::string& value)
{
    // Only the first change saves: with a name at 1, then set to 2 and 3, the destructor restores
    // 1.
    if (!m_saved.count(name)) {
        const char* old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::setHome(const std::string& root)
{
    namespace fs = std::filesystem;
    const std::string runtime = root + "/run";
    std::error_code ec;
    fs::create_directories(runtime, ec);
    fs::permissions(runtime, fs::perms::owner_all, ec);
    set("HOME", root);
    set("XDG_CONFIG_HOME", root + "/.config");
    set("XDG_DATA_HOME", root + "/.local/share");
    set("XDG_CACHE_HOME", root + "/.cache");
    set("XDG_STATE_HOME", root + "/.local/state");
    set("XDG_RUNTIME_DIR", runtime);
}

ScopedEnv::~ScopedEnv()
{
    for (const auto& [name, value] : m_saved) {
        // A name that was unset before is removed, not left empty.
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace km::test
