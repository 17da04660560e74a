// A tiny child program for process tests: it does what its arguments say.
//   echo <text>...      prints each argument on its own line, exits 0
//   exit <code>         exits with <code>
//   sleep <ms>          prints "ready", sleeps, exits 0
//   env <NAME>          prints the variable's value (or "<unset>")
//   upper               echoes each input line in capitals until end of input
//   stderr <text>       prints the text on standard error, exits 0
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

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
