#pragma once

#include <map>
#include <optional>
#include <string>

namespace km::test {

// Sets environment variables for what starts meanwhile (child processes,
// libraries that read them once); each goes back to what it was before the
// first set, unset if it was unset.
class ScopedEnv final {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value);
    // HOME and the XDG folders into root; the runtime folder, root + "/run",
    // is made and kept to this user.
    void setHome(const std::string& root);

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace km::test
