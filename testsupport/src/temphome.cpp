#include "testsupport/temphome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <chrono>

namespace fs = std::filesystem;

namespace km::test {

namespace {

std::string makeTempDir(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Removes the folder, and again while something still makes entries in it:
// a client whose cloud went with the folder may start another one there as
// the folder goes. Once the folder is gone nothing makes it again.
void removeFolder(const std::string& path)
{
    for (int i = 0; i < 100; ++i) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (!fs::exists(path, ec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

TempHome::TempHome() : m_root(makeTempDir("km-home-"))
{
    m_env.setHome(m_root);
}

// The folders go first; the variables are put back after.
TempHome::~TempHome()
{
    removeFolder(m_root);
}

std::string TempHome::file(const std::string& relative) const
{
    return m_root + "/" + relative;
}

TempDir::TempDir() : m_path(makeTempDir("km-test-")) {}

TempDir::~TempDir()
{
    removeFolder(m_path);
}

std::string TempDir::file(const std::string& relative) const
{
    return m_path + "/" + relative;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string binDir()
{
    if (const char* dir = std::getenv("KM_BIN_DIR"))
        return dir;
    // Fallback: the folder of the running test program.
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

} // namespace km::test
