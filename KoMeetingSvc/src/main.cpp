// KoMeetingSvc: reports the client's events, packs and uploads its logs and
// crash dumps, and ends once nothing is pending and the client is gone.

#include "svcsettings.h"
#include "uploadfiles.h"

#include <platform/win32.h>

#include <cstdio>
#include <string>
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
        komeetingsvc::UploadFiles uploads(komeetingsvc::MakeSettings(args));
        uploads.Start();
        uploads.Wait();
    }
    if (instance)
        CloseHandle(instance);
    return 0;
}
