// KoMeetingSvc: reports the client's events, packs and uploads its logs and
// crash dumps, and ends once nothing is pending and the client is gone.

#include "svcsettings.h"
#include "uploadfiles.h"

#include <platform/win32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        std::printf("%d -> %s\n", i, argv[i]);
    std::printf("%d\n", argc);
    std::fflush(stdout);

    std::vector<std::string> args(argv + 1, argv + argc);
    HANDLE instance = CreateMutexA(nullptr, FALSE, komeetingsvc::kSingleInstanceMutex);
    if (instance && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance);
        std::printf("One instance is running, exit.\n");
        std::fflush(stdout);
        return -1;
    }
    // When the mutex cannot be made at all the program goes on alone; the
    // handle otherwise stays open until the process ends.

    {
        komeetingsvc::SvcSettings settings = komeetingsvc::MakeSettings(args);
#ifdef KOMEETINGSVC_TEST_HOOKS
        // Test build only: shortened intervals for the process tests.
        if (const char* divisor = std::getenv(komeetingsvc::kTimeDivisorVariable))
            settings.timing = settings.timing.scaled(std::atoi(divisor));
#endif
        komeetingsvc::UploadFiles uploads(std::move(settings));
        uploads.Start();
        uploads.Wait();
    }
    if (instance)
        CloseHandle(instance);
    return 0;
}
