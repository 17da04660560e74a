#include "crashhandlerbridge.h"
#include "testhooks.h"

#include <Mishap/mishap.h>

#include <mutex>

namespace {
std::mutex g_lock;
CrashHandlerStarter g_starter;
} // namespace

bool StartCrashHandler(const std::wstring& appName, const std::wstring& dumpDir, int dumpType)
{
    CrashHandlerStarter starter;
    {
        std::lock_guard<std::mutex> g(g_lock);
        starter = g_starter;
    }
    if (starter)
        return starter(appName, dumpDir, dumpType);
    InitCrashHandler(appName.c_str(), dumpDir.c_str(), CrashDumpType(dumpType));
    return true;
}

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::SetCrashHandlerStarter(CrashHandlerStarter starter)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_starter = std::move(starter);
}
#endif // KOMEETINGDLL_TEST_HOOKS
