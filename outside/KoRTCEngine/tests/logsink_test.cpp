#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/temphome.h>

#include "engine.h"
#include "testsettings.h"
#include "logsink.h"

namespace {

std::vector<std::string> LinesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The file is opened once: a log moved away (as a rotation does) keeps
// getting the engine's lines, and no new file appears where it was.
TEST(EngineLog, LinesGoToTheFileOpenedAtInitEvenAfterItWasMoved)
{
    km::test::TempDir dir;
    kortc::Engine engine{kortc::test::TestSettings()};
    ASSERT_EQ(engine.Init("app", "", 3, dir.file("logs").c_str()), 0);
    engine.WriteLog("first line");
    engine.Shutdown(); // writes what is queued; the file stays open
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("logs")))
        files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    const std::string moved = dir.file("moved.log");
    std::filesystem::rename(files[0], moved);
    engine.WriteLog("second line");
    engine.Log("third line");
    engine.Shutdown();
    EXPECT_FALSE(std::filesystem::exists(files[0])) << "no file opened again for a line";
    const std::vector<std::string> lines = LinesOf(moved);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[lines.size() - 2].find("second line"), std::string::npos);
    EXPECT_NE(lines.back().find("third line"), std::string::npos);
    EXPECT_EQ(lines.back().rfind("[", 0), 0u) << "each line carries its time";
}

// Lines from several threads arrive whole, each thread's in its order; a
// file named anew takes the lines from then on; without a file none is kept.
TEST(EngineLog, ThreadsLinesArriveWholeAndInTheirOrder)
{
    km::test::TempDir dir;
    kortc::LogSink sink;
    sink.Write("before any file");
    sink.Open(dir.file("a.log"));
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < kLines; ++i)
                sink.Write("t" + std::to_string(t) + " " + std::to_string(i));
        });
    for (std::thread& t : threads)
        t.join();
    sink.Open(dir.file("b.log"));
    sink.Write("t9 0");
    sink.Open("");
    sink.Write("after the file");
    sink.Flush();
    std::vector<int> next(kThreads, 0);
    const std::vector<std::string> a = LinesOf(dir.file("a.log"));
    ASSERT_EQ(a.size(), size_t(kThreads * kLines));
    for (const std::string& line : a) {
        const size_t at = line.find("] t");
        ASSERT_NE(at, std::string::npos) << line;
        std::istringstream in(line.substr(at + 3));
        int t = -1, i = -1;
        in >> t >> i;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[size_t(t)]++) << line;
    }
    const std::vector<std::string> b = LinesOf(dir.file("b.log"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("t9 0"), std::string::npos);
}

} // namespace
