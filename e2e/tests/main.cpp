// Runs each selected test in a process of its own. The accessibility
// library keeps the first bus it reached for the life of the process (its
// table of applications outlives atspi_exit, so a second init on another
// test's bus finds the first bus's dead entries), and every test starts a
// session bus of its own: a second test in the same process could never see
// its clients' widgets. A run of the whole program starts itself once per
// test, one after the other, and fails when any of them failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kChildVariable[] = "KM_E2E_ONE_TEST";

// The names the filter selects, as --gtest_list_tests prints them: a suite
// line "Suite." then indented "  Name" lines, each maybe followed by a
// comment ("  # GetParam() = ...").
std::vector<std::string> SelectedTests(const char* self, const std::vector<std::string>& flags)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& f : flags)
            argv.push_back(const_cast<char*>(f.c_str()));
        argv.push_back(const_cast<char*>("--gtest_list_tests"));
        argv.push_back(nullptr);
        ::setenv(kChildVariable, "1", 1);
        ::execv(self, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> names;
    std::string suite;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t comment = line.find("  #");
        if (comment != std::string::npos)
            line.resize(comment);
        if (line.empty())
            continue;
        if (line[0] != ' ') {
            suite = line;
            continue;
        }
        const std::string name = line.substr(line.find_first_not_of(' '));
        if (name.rfind("DISABLED_", 0) != 0 && suite.rfind("DISABLED_", 0) != 0)
            names.push_back(suite + name);
    }
    return names;
}

int RunOne(const char* self, const std::vector<std::string>& flags, const std::string& test)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string filter = "--gtest_filter=" + test;
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& f : flags)
            argv.push_back(const_cast<char*>(f.c_str()));
        argv.push_back(const_cast<char*>(filter.c_str()));
        argv.push_back(nullptr);
        ::setenv(kChildVariable, "1", 1);
        ::execv(self, argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    // The flags as given, the filter aside (each child gets its own).
    std::vector<std::string> flags;
    std::string filter;
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--gtest_filter=", 0) == 0)
            filter = arg;
        else
            flags.push_back(arg);
        listing = listing || arg == "--gtest_list_tests";
    }
    if (listing || std::getenv(kChildVariable)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    // The program's own path, for the children to start it again.
    char path[4096];
    const ssize_t len = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (len <= 0) {
        std::cerr << "cannot find this program's path\n";
        return 1;
    }
    path[len] = '\0';
    std::vector<std::string> listFlags = flags;
    if (!filter.empty())
        listFlags.push_back(filter);
    const std::vector<std::string> tests = SelectedTests(path, listFlags);
    if (tests.size() <= 1) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    std::vector<std::string> failed;
    for (const std::string& test : tests) {
        std::cout << "=== " << test << " in a process of its own" << std::endl;
        const int status = RunOne(path, flags, test);
        if (status != 0)
            failed.push_back(test + " (exit " + std::to_string(status) + ")");
    }
    std::cout << "=== " << tests.size() - failed.size() << " of " << tests.size() << " tests passed" << std::endl;
    for (const std::string& f : failed)
        std::cout << "=== FAILED " << f << std::endl;
    return failed.empty() ? 0 : 1;
}
