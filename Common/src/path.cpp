#include "Common/path.h"

#include "Common/wformat.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Util::Path {

namespace {

std::mutex g_lock;
std::wstring g_moduleOverride;
std::atomic<bool> g_chatStart{false};

std::string narrow(const std::wstring& p)
{
    return Util::Format::WideToUtf8(p);
}

} // namespace

std::wstring GetExeFolder2()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_moduleOverride.empty())
            return g_moduleOverride;
    }
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::wstring();
    std::wstring path = Util::Format::Utf8ToWide(std::string(buf, static_cast<size_t>(n)));
    const size_t cut = path.find_last_of(L"/\\");
    return cut == std::wstring::npos ? path : path.substr(0, cut);
}

void SetModuleFolderForTesting(const std::wstring& folder)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_moduleOverride = folder;
}

void SetIsKoChatStart(bool chatStart)
{
    g_chatStart = chatStart;
}

bool GetIsKoChatStart()
{
    return g_chatStart;
}

std::wstring GetRoamingAppDataFolder()
{
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return Util::Format::Utf8ToWide(x);
    if (const char* h = std::getenv("HOME"); h && *h)
        return Util::Format::Utf8ToWide(h) + L"/.config";
    return std::wstring();
}

std::wstring GetLogFolder(int create)
{
    std::wstring folder = GetIsKoChatStart() ? GetRoamingAppDataFolder() + L"/KoChatMeeting/Log/WhiteBoard"
                                             : GetExeFolder2() + L"/Log/WhiteBoard";
    if (create)
        CreateDirectories(folder);
    return folder;
}

bool CreateDirectories(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::create_directories(narrow(path), ec);
    return !ec;
}

int IsFilePath(const std::wstring& path)
{
    struct stat st{};
    if (stat(narrow(path).c_str(), &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 0 : 1;
}

int IsFileExist(const std::wstring& path)
{
    struct stat st{};
    return stat(narrow(path).c_str(), &st) == 0 ? 1 : 0;
}

} // namespace Util::Path
