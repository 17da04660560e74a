/*
 * Checks the CPU and memory figures of the sampler against a made-up proc directory with known
 * counters. Each call of GetProcessConsumeMemory reads the files anew and measures CPU use against
 * the counters of the call before, so one sampler has to be kept across the steps of a test. The
 * last test reads the real machine, where only positive values can be expected.
 */
#include "systeminfomanager.h"

#include <testsupport/temphome.h>

#include <QDir>

#include <gtest/gtest.h>

namespace {

class Proc {
public:
    // The self directory must exist before files can be written into it.
    Proc() { QDir().mkpath(QString::fromStdString(m_dir.file("self"))); }
    void set(const std::string& stat, const std::string& self, const std::string& meminfo, const std::string& smaps)
    {
        km::test::writeFile(m_dir.file("stat"), stat);
        km::test::writeFile(m_dir.file("self/stat"), self);
        km::test::writeFile(m_dir.file("meminfo"), meminfo);
        km::test::writeFile(m_dir.file("self/smaps_rollup"), smaps);
    }
    QString root() const { return QString::fromStdString(m_dir.path()); }

private:
    km::test::TempDir m_dir;
};

// The process name holds blanks and brackets on purpose. Splitting the line at blanks from the
// start would count the name as several fields and read the wrong times.
std::string SelfStat(uint64_t utime, uint64_t stime)
{
    // pid (comm with blanks) state ppid ... utime stime ...
    return "4242 (Ko Meeting (x)) S 1 2 3 4 5 6 7 8 9 10 " + std::to_string(utime) + " " + std::to_string(stime)
        + " 0 0 20 0 1 0 100\n";
}

// 16384000 kB / 1024 is 16000 MB. Used memory is the total less MemAvailable, 12288000 kB or 12000
// MB, which is 75 %; MemFree would give another result.
const std::string kMem = "MemTotal:       16384000 kB\nMemFree:  1000 kB\nMemAvailable:    4096000 kB\n";
// The process figure is the sum of the two private lines, 2048 + 8192 = 10240 kB or 10 MB. Rss is
// there to show that it does not count.
const std::string kSmaps = "Rss: 90000 kB\nPrivate_Clean:     2048 kB\nPrivate_Dirty:    8192 kB\n";

TEST(Sampler, CpuAndMemoryArithmetic)
{
    Proc proc;
    SystemInfoManager sampler(proc.root());
    // user nice system idle iowait irq softirq steal
    proc.set("cpu  100 0 50 800 50 0 0 0\ncpu0 1 1 1 1\n", SelfStat(30, 20), kMem, kSmaps);
    ASSERT_TRUE(sampler.GetProcessConsumeMemory());
    // First sample: since boot. busy 150 of 1000.
    EXPECT_EQ(sampler.quality().iSysCpu, 15);
    // User and system time of the process are added: (30 + 20) of 1000 ticks is 5 %.
    EXPECT_EQ(sampler.quality().iAppCpu, 5);
    EXPECT_EQ(sampler.quality().iMemTotalMB, 16000);
    EXPECT_EQ(sampler.quality().iMemUsedMB, 12000);
    EXPECT_EQ(sampler.quality().iAppMemMB, 10);
    EXPECT_EQ(sampler.lastLine(), QStringLiteral("Usage CPU(%): 15.000000PROCESS_CPU(%): 5 SYS_MEM(%): 75 PROCESS_MEM: 10"));

    // Next: +200 user, +100 system (irq), +700 idle; the process used 100.
    proc.set("cpu  300 0 120 1450 100 10 10 10\n", SelfStat(100, 50), kMem, kSmaps);
    ASSERT_TRUE(sampler.GetProcessConsumeMemory());
    // Waiting for I/O counts as idle, so 650 + 50 ticks are idle and 300 of the 1000 new ones are
    // busy.
    EXPECT_EQ(sampler.quality().iSysCpu, 30);
    EXPECT_EQ(sampler.quality().iAppCpu, 10);

    // Nothing moved: both figures 0.
    ASSERT_TRUE(sampler.GetProcessConsumeMemory());
    // The files are unchanged, so the total difference is 0 as well and must not be used as a
    // divisor.
    EXPECT_EQ(sampler.quality().iSysCpu, 0);
    EXPECT_EQ(sampler.quality().iAppCpu, 0);
}

TEST(Sampler, UnreadableProcessMemorySkipsTheSample)
{
    Proc proc;
    SystemInfoManager sampler(proc.root());
    proc.set("cpu  100 0 50 800 50 0 0 0\n", SelfStat(1, 1), kMem, "Rss: 1 kB\n");
    // The rollup has no private lines, so the process memory cannot be told. The whole sample
    // fails and no log line is left, although the other files are readable.
    EXPECT_FALSE(sampler.GetProcessConsumeMemory());
    EXPECT_TRUE(sampler.lastLine().isEmpty());
}

TEST(Sampler, ReadsThisMachine)
{
    SystemInfoManager sampler;
    ASSERT_TRUE(sampler.GetProcessConsumeMemory());
    EXPECT_GT(sampler.quality().iMemTotalMB, 0);
    EXPECT_GT(sampler.quality().iAppMemMB, 0);
}

} // namespace
