// A tiny child program for process tests: it does what its arguments say.
//   echo <text>...      prints each argument on its own line, exits 0
//   exit <code>         exits with <code>
//   sleep <ms>          prints "ready", sleeps, exits 0
//   env <NAME>          prints the variable's value (or "<unset>")
//   upper               echoes each input line in capitals until end of input
//   stderr <text>       prints the text on standard error, exits 0
//   reap                the folder reaper of a test program (temphome.cpp):
//                       leaves the program's process tree, reads "+<folder>"
//                       and "-<folder>" lines until end of input, then
//                       removes the folders still held
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// A test program killed whole (a time-out) has its process tree killed
// with it: the reaper runs on outside that tree, until the program's end
// closes its input.
int Reap()
{
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid > 0)
        return 0;
    setsid();
    if (chdir("/") != 0)
        return 1;
    std::set<std::string> held;
    char line[8192];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (text.size() < 2)
            continue;
        if (text[0] == '+')
            held.insert(text.substr(1));
        else if (text[0] == '-')
            held.erase(text.substr(1));
    }
    // Again while something still makes entries (a local cloud ends once
    // its data folder is gone, and may write as it goes).
    for (const std::string& folder : held) {
        for (int i = 0; i < 100; ++i) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            if (!std::filesystem::exists(folder, ec))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "echo") == 0) {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
        return 0;
    }
    if (std::strcmp(cmd, "exit") == 0 && argc > 2)
        return std::atoi(argv[2]);
    if (std::strcmp(cmd, "sleep") == 0 && argc > 2) {
        std::printf("ready\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (std::strcmp(cmd, "env") == 0 && argc > 2) {
        const char* v = std::getenv(argv[2]);
        std::printf("%s\n", v ? v : "<unset>");
        return 0;
    }
    if (std::strcmp(cmd, "stderr") == 0 && argc > 2) {
        std::fprintf(stderr, "%s\n", argv[2]);
        return 0;
    }
    if (std::strcmp(cmd, "reap") == 0)
        return Reap();
    if (std::strcmp(cmd, "upper") == 0) {
        char line[1024];
        while (std::fgets(line, sizeof line, stdin)) {
            for (char* c = line; *c; ++c)
                if (*c >= 'a' && *c <= 'z')
                    *c = char(*c - 'a' + 'A');
            std::fputs(line, stdout);
            std::fflush(stdout);
        }
        return 0;
    }
    return 2;
}
