// The client's side of the report queue in a process of its own, for tests.
//   write <signalFile> <code>[:t1[:t2[:t3]]]...
//       writes the items, prints "written", waits until signalFile exists
//       (at most 60 s), then takes the queue's lock and ends without
//       releasing it, as a client that crashes while writing.
// The mapping lives while a holder has it open, so the process keeps it
// until the end.

#include "ipchelper.h"
#include "queuewriter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "write") != 0)
        return 2;
    const std::string signalFile = argv[2];
    komeetingsvc::test::QueueWriter writer;
    for (int i = 3; i < argc; ++i) {
        auto parts = split(argv[i]);
        parts.resize(4);
        if (!writer.WriteItem(std::atoi(parts[0].c_str()), parts[1], parts[2], parts[3])) {
            std::printf("failed %s\n", writer.lastError().c_str());
            return 1;
        }
    }
    std::printf("written\n");
    std::fflush(stdout);
    for (int waited = 0; ::access(signalFile.c_str(), F_OK) != 0; waited += 5) {
        if (waited > 60000)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const DWORD wait = WaitForSingleObject(writer.mutex(), 10000);
    std::printf("locked %u\n", static_cast<unsigned>(wait));
    std::fflush(stdout);
    _exit(wait == WAIT_OBJECT_0 ? 0 : 4); // the lock is never released
}
