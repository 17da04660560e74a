// Test helper: finds or starts the local cloud of the current data folder and
// prints its port, as a client library in another process would.
#include "wire/cloudlocator.h"

#include <cstdio>
#include <string>

int main()
{
    std::string error;
    const int port = localcloud::EnsureRunning(&error);
    if (port <= 0) {
        std::printf("error %s\n", error.c_str());
        return 1;
    }
    std::printf("port %d\n", port);
    return 0;
}
