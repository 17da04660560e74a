#pragma once

#include "testsupport/scopedenv.h"

#include <string>

namespace km::test {

// A private home folder for one test: HOME and the XDG folders point into a
// fresh temporary directory for the object's lifetime and are restored after.
class TempHome final {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return m_root; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;

private:
    std::string m_root;
    ScopedEnv m_env;
};

// A fresh temporary directory, removed with its contents on destruction.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const;

private:
    std::string m_path;
};

// Whole-file helpers for fixtures.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Folder holding the built programs (KM_BIN_DIR, set by the test registration).
std::string binDir();

} // namespace km::test
