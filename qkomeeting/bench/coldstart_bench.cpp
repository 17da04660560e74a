// Cold start to the first painted frame: the client beside a bare Qt Widgets
// window with the client's application style sheet, each started as a new
// process. Run under a display (Xvfb):
//   cmake/run-under-xvfb.sh build/bin/KoMeeting_coldstart_bench
// Both count from their start until the first paint of their window after it
// was mapped has gone to the X server: the client's log shows "[APP]start-up
// window painted" (the log is polled every millisecond), the bare window
// prints "painted". The medians' ratio is printed at the end.

#include <testsupport/childprocess.h>
#include <testsupport/ports.h>
#include <testsupport/temphome.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// KM_BIN_DIR wins if set. Otherwise /b/bin/some_bench gives /b/bin; if the link cannot be read the
// result is empty.
std::string BinDir()
{
    const char* dir = std::getenv("KM_BIN_DIR");
    if (dir)
        return dir;
    // Beside this program.
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

// Copying through streams carries no permission bits, so the copy is made executable afterwards.
void Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    ::chmod(to.c_str(), 0755);
}

// A file that does not exist yet reads as empty and gives false, so polling may begin before the
// client has created its log.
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
        // Started inside the timed part, since creating the process belongs to a cold start.
        km::test::ChildProcess child(program, {});
        std::string line;
        if (!child.readLine(line, 20000) || line != "painted") {
            state.SkipWithError("the bare window did not paint");
            return;
        }
        // The window's shutdown is not part of the figure, so the clock stands still while the
        // child ends by itself.
        state.PauseTiming();
        child.wait(10000);
        state.ResumeTiming();
    }
}

// The client runs as a copy in a temporary folder with a temporary home, so it neither reads nor
// changes the user's own settings. One iteration per repetition means this set-up is done anew for
// each measured start, outside the timed loop.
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
    // Several levels are missing below the new home, which a single mkdir call could not create.
    std::system(("mkdir -p '" + ini + "'").c_str());
    km::test::writeFile(ini + "/KoMeeting.ini", "[Channel]\nPort=" + std::to_string(km::test::freeUdpPort()) + "\n");
    km::test::ChildProcess::Options options;
    // The copy no longer sits beside its libraries, so the loader is pointed back to the build's
    // folder.
    options.environment = {{"LD_LIBRARY_PATH", bin},
                           {"HOME", home.path()},
                           {"XDG_CONFIG_HOME", home.path() + "/.config"},
                           {"XDG_DATA_HOME", home.path() + "/.local/share"},
                           {"XDG_RUNTIME_DIR", home.path() + "/run"}};
    ::mkdir((home.path() + "/run").c_str(), 0700);
    const std::string log = dir + "/log/KoMeeting_" + Today() + ".txt";
    for (auto _ : state) {
        state.PauseTiming();
        // A log left from an earlier iteration would already hold the awaited line and end the
        // wait at once.
        std::remove(log.c_str());
        state.ResumeTiming();
        km::test::ChildProcess child(dir + "/KoMeeting", {}, options);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool shown = false;
        // The log is read before the clock is checked, so a line that appears just before the 20
        // second limit still counts.
        while (!(shown = FileHas(log, "[APP]start-up window painted")) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Ending the client is not timed. It is stopped before the result is looked at, so a
        // failed start is also told to end.
        state.PauseTiming();
        child.kill(SIGTERM);
        child.wait(10000);
        if (!shown) {
            state.SkipWithError("the client did not paint its start-up window");
            return;
        }
        // The loop expects a running timer when an iteration ends.
        state.ResumeTiming();
    }
}

// One iteration is one process start, and ten repetitions give the median its samples. Real time
// is used because the work happens in another process, which this one's CPU time would not show.
BENCHMARK(BM_BareQtWindow)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KoMeetingColdStart)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints, after the table, the client's median over the bare window's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keyed by the bare function name, without the suffixes for iterations and repetitions
        // that the full run name carries. The values are in milliseconds, the unit set at
        // registration.
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A filter on the command line may leave one benchmark out, and a failed one has no
        // median; then no ratio is printed. Medians of 450 and 150 ms would give 3.00.
        const auto a = m_medians.find("BM_KoMeetingColdStart"), b = m_medians.find("BM_BareQtWindow");
        if (a != m_medians.end() && b != m_medians.end() && b->second > 0)
            std::printf("ratio client / bare window, start to first painted frame: %.2f (%.0f / %.0f ms)\n",
                        a->second / b->second, a->second, b->second);
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, so whatever is left over is unknown and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Written out instead of using BENCHMARK_MAIN so that this reporter can be passed in.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
