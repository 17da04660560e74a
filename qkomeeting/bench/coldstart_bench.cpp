// Cold start to the start-up window: the client beside a bare Qt Widgets
// window, each started as a new process. Run under a display (Xvfb):
//   cmake/run-under-xvfb.sh build/bin/KoMeeting_coldstart_bench
// The client counts from its start until its log shows the start-up window
// (the log is polled every millisecond); the bare window until it prints.

#include <testsupport/childprocess.h>
#include <testsupport/ports.h>
#include <testsupport/temphome.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string BinDir()
{
    const char* dir = std::getenv("KM_BIN_DIR");
    if (dir)
        return dir;
    // Beside this program.
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

void Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    ::chmod(to.c_str(), 0755);
}

bool FileHas(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str().find(text) != std::string::npos;
}

std::string Today()
{
    const std::time_t t = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&t));
    return day;
}

void BM_BareQtWindow(benchmark::State& state)
{
    const std::string program = BinDir() + "/KoMeeting_bare_window";
    for (auto _ : state) {
        km::test::ChildProcess child(program, {});
        std::string line;
        if (!child.readLine(line, 20000) || line != "shown") {
            state.SkipWithError("the bare window did not show");
            return;
        }
        state.PauseTiming();
        child.wait(10000);
        state.ResumeTiming();
    }
}

void BM_KoMeetingColdStart(benchmark::State& state)
{
    km::test::TempDir home;
    km::test::TempDir folder;
    const std::string dir = folder.path();
    const std::string bin = BinDir();
    Copy(bin + "/KoMeeting", dir + "/KoMeeting");
    Copy(bin + "/KoMeetingSvc", dir + "/KoMeetingSvc");
    ::mkdir((dir + "/user_data").c_str(), 0755);
    km::test::writeFile(dir + "/user_data/start.ini", "[version]\nfirst_start=false\n");
    const std::string ini = home.path() + "/.local/share/ProgramData/KoMeeting";
    std::system(("mkdir -p '" + ini + "'").c_str());
    km::test::writeFile(ini + "/KoMeeting.ini", "[Channel]\nPort=" + std::to_string(km::test::freeUdpPort()) + "\n");
    km::test::ChildProcess::Options options;
    options.environment = {{"LD_LIBRARY_PATH", bin},
                           {"HOME", home.path()},
                           {"XDG_CONFIG_HOME", home.path() + "/.config"},
                           {"XDG_DATA_HOME", home.path() + "/.local/share"},
                           {"XDG_RUNTIME_DIR", home.path() + "/run"}};
    ::mkdir((home.path() + "/run").c_str(), 0700);
    const std::string log = dir + "/log/KoMeeting_" + Today() + ".txt";
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(log.c_str());
        state.ResumeTiming();
        km::test::ChildProcess child(dir + "/KoMeeting", {}, options);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool shown = false;
        while (!(shown = FileHas(log, "[APP]start-up window shown")) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.PauseTiming();
        child.kill(SIGTERM);
        child.wait(10000);
        if (!shown) {
            state.SkipWithError("the client did not show its start-up window");
            return;
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BareQtWindow)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KoMeetingColdStart)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
