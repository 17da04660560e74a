// crash_service <dump folder> <application name>
//
// Our stand-in for the outside crash service: started by the crash handler
// library beside the program it guards. It closes its standard output once
// it listens (or when another instance already serves the application), which
// is what the starter waits for.

#include "crashservice.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_service <dump folder> <application name>\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    km::crash::CrashService service(argv[1], argv[2]);
    const auto result = service.listen();

    // Ready (or not needed): let the starter go on.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    } else {
        close(STDOUT_FILENO);
    }

    switch (result) {
    case km::crash::CrashService::ListenResult::AlreadyRunning:
        return 0;
    case km::crash::CrashService::ListenResult::Failed:
        return 1;
    case km::crash::CrashService::ListenResult::Listening:
        break;
    }
    return service.run();
}
