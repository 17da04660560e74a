// Packing with the 7-Zip command line, and the crash text of a dump.

#include "kologreporthelper.h"
#include "logpacker.h"
#include "rollinglog.h"
#include "svcfixture.h"
#include "uploadlogfiledb.h"

#include <Mishap/minidumpwriter.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace komeetingsvc {
namespace {

// The names inside a 7-Zip archive, listed by 7-Zip itself.
std::vector<std::string> archiveNames(const std::string& sevenZip, const std::string& archive)
{
    platform::ProcessOptions options;
    options.captureOutput = true;
    platform::Process p = platform::StartProcess(platform::Utf8ToWide(sevenZip),
                                                 {L"l", L"-slt", platform::Utf8ToWide(archive)}, options);
    std::string out;
    p.readOutput(out);
    WaitForSingleObject(p.handle(), INFINITE);
    std::vector<std::string> names;
    size_t pos = 0;
    while ((pos = out.find("\nPath = ", pos)) != std::string::npos) {
        pos += 8;
        names.push_back(out.substr(pos, out.find('\n', pos) - pos));
    }
    if (!names.empty())
        names.erase(names.begin()); // the archive itself
    std::sort(names.begin(), names.end());
    return names;
}

std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(gen());
    return bytes;
}

class PackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (fx.settings.sevenZipPath.empty())
            GTEST_SKIP() << "no 7-Zip command line installed";
    }
    test::SvcFixture fx;
    RollingLog log {fx.settings.logFolder()};
    UploadLogfileDB db {fx.settings.userDataFolder()};
    LogPacker packer {fx.settings, log, db};
};

TEST_F(PackerTest, OneVolumeHoldsTheLogFolderAndTheDumps)
{
    km::test::writeFile(fx.dataFile("log/KoMeeting.log"), "line\n");
    fs::create_directories(fx.dataFile("log/sub"));
    km::test::writeFile(fx.dataFile("log/sub/inner.log"), "inner\n");
    km::test::writeFile(fx.dataFile("log/old.DMP"), "left out: dumps come only from the list");
    km::test::writeFile(fx.dataFile("log/.dmp"), "four characters: a plain file");
    km::test::writeFile(fx.dataFile("log/crash1.dmp"), "MDMP one");
    fs::create_symlink("/etc/hostname", fx.dataFile("log/link.log"));
    fs::create_symlink("/etc/hostname", fx.dataFile("log/link.dmp"));
    const std::vector<FoundFile> dumps = FindFiles(fx.settings.logFolder(), ".dmp");
    ASSERT_EQ(dumps.size(), 3u); // ".dmp", "crash1.dmp", "old.DMP"; no link

    const std::vector<FoundFile> crash = {dumps[1]};
    const auto volumes = packer.Pack("pkg", &crash);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "pkg.7z");
    EXPECT_EQ(volumes[0].path, fx.settings.uploadFolder() + "/pkg.7z");
    EXPECT_TRUE(fs::exists(volumes[0].path));
    // No link is followed, no dump of the folder is taken unless listed.
    const std::vector<std::string> expected = {".dmp", "KoMeeting.log", "crash1.dmp", "sub", "sub/inner.log"};
    EXPECT_EQ(archiveNames(fx.settings.sevenZipPath, volumes[0].path), expected);
    EXPECT_FALSE(fs::exists(dumps[1].path)); // packed dumps are deleted
    EXPECT_TRUE(fs::exists(dumps[2].path));  // others stay
    // Only the package is left in the upload folder: the temporary folder is gone.
    EXPECT_EQ(FindFiles(fx.settings.uploadFolder(), "").size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(fx.settings.uploadFolder()), fs::directory_iterator()), 1);

    ASSERT_TRUE(packer.Save7zFilesRec(volumes));
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].segments, platform::Utf8ToWide(volumes[0].path));
    EXPECT_EQ(rows[0].oks, L"0");
    EXPECT_NE(km::test::readFile(log.filePath(1)).find("Add logfile to db OK: " + volumes[0].path),
              std::string::npos);
}

TEST_F(PackerTest, LargePackagesSplitIntoTenMegabyteVolumes)
{
    // Random bytes do not compress: 11 MiB make two volumes.
    km::test::writeFile(fx.dataFile("log/big.log"), randomBytes(11u << 20, 7));
    const auto volumes = packer.Pack("big", nullptr);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].name, "big.7z.001");
    EXPECT_EQ(volumes[1].name, "big.7z.002");
    EXPECT_EQ(volumes[0].size, 10u * 1024 * 1024);
    ASSERT_TRUE(packer.Save7zFilesRec(volumes));
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].segments, platform::Utf8ToWide(volumes[0].path + "|" + volumes[1].path));
    EXPECT_EQ(rows[0].oks, L"0|0");
}

TEST_F(PackerTest, MissingPackerLeavesDumpsAndRecordsNothing)
{
    km::test::writeFile(fx.dataFile("log/c.dmp"), "MDMP");
    const auto dumps = FindFiles(fx.settings.logFolder(), ".dmp");
    for (const std::string& sevenZip : {std::string(), fx.dataFile("no-such-7z")}) {
        fx.settings.sevenZipPath = sevenZip;
        const auto volumes = packer.Pack("pkg", &dumps);
        EXPECT_TRUE(volumes.empty());
        EXPECT_FALSE(packer.Save7zFilesRec(volumes));
        EXPECT_TRUE(fs::exists(dumps[0].path));
        // The temporary folder is gone again.
        EXPECT_EQ(std::distance(fs::directory_iterator(fx.settings.uploadFolder()), fs::directory_iterator()), 0)
            << sevenZip;
    }
    const std::string own = km::test::readFile(log.filePath(1));
    EXPECT_NE(own.find("Create 7z process fail: [\""), std::string::npos);
    EXPECT_NE(own.find("Save7zFilesRec: file list is empty"), std::string::npos);
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_TRUE(rows.empty());
}

// 7-Zip writes its volumes and then fails: nothing of that run is kept for
// upload, and the dumps stay for the next try.
TEST_F(PackerTest, FailedPackerRunDiscardsItsVolumesAndKeepsTheDumps)
{
    km::test::writeFile(fx.dataFile("log/KoMeeting.log"), "line\n");
    km::test::writeFile(fx.dataFile("log/c.dmp"), "MDMP");
    const auto dumps = FindFiles(fx.settings.logFolder(), ".dmp");
    const std::string realPacker = fx.settings.sevenZipPath;
    for (int exitCode : {1, 2, 255}) {
        const std::string wrapper = fx.dataFile("7z-exit-" + std::to_string(exitCode));
        km::test::writeFile(wrapper, "#!/bin/sh\n\"" + realPacker + "\" \"$@\" >/dev/null\nexit "
                                         + std::to_string(exitCode) + "\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        fx.settings.sevenZipPath = wrapper;
        const auto volumes = packer.Pack("pkg", &dumps);
        EXPECT_TRUE(volumes.empty()) << exitCode;
        EXPECT_TRUE(fs::exists(dumps[0].path)) << exitCode;
        EXPECT_EQ(std::distance(fs::directory_iterator(fx.settings.uploadFolder()), fs::directory_iterator()), 0)
            << exitCode;
        EXPECT_NE(km::test::readFile(log.filePath(1)).find("7z failed, exitcode: " + std::to_string(exitCode)
                                                           + ", 1 volume(s) discarded"),
                  std::string::npos)
            << exitCode;
    }
    // The same packer succeeding keeps its volume and takes the dump.
    fx.settings.sevenZipPath = realPacker;
    const auto volumes = packer.Pack("pkg", &dumps);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_FALSE(fs::exists(dumps[0].path));
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(PackerTest, CrashReportWithoutPackerSendsNothing)
{
    fx.settings.sevenZipPath.clear();
    km::test::writeFile(fx.dataFile("log/c.dmp"), "MDMP");
    CKoLogReportHelper helper(fx.settings, log, db);
    helper.ReportDumpApp(FindFiles(fx.settings.logFolder(), ".dmp"), "text");
    EXPECT_NE(km::test::readFile(log.filePath(1)).find("7z compress error, try next time"), std::string::npos);
    EXPECT_TRUE(test::ReadStoredReports(fx.dataFile("user_data/klogfile.db")).empty());
    EXPECT_TRUE(fs::exists(fx.dataFile("log/c.dmp")));
}

TEST(DumpExceptionText, ReadsTheExceptionStreamOrNamesTheFailedStep)
{
    km::test::TempDir dir;
    const std::string dumpPath = dir.file("KoMeeting20261217-0000abcd.dmp");
    {
        km::minidump::ExceptionRecord record {};
        record.exceptionCode = 0xC0000005;
        record.exceptionAddress = 0x00007f12345678abull;
        km::minidump::CrashDescription crash;
        crash.threadId = static_cast<uint32_t>(::gettid());
        crash.exception = &record;
        static km::minidump::MinidumpWriter writer;
        const int fd = ::open(dumpPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writer.write(fd, ::getpid(), crash, km::minidump::WriterKind::CrashService, 1800000000));
        ::close(fd);
    }
    EXPECT_EQ(CKoLogReportHelper::GetDumpExceptionText(dumpPath, 1234), "code: 0xC0000005, addr: 0x00007F12345678AB; ");

    km::test::writeFile(dir.file("bad.dmp"), "not a dump at all");
    const std::pair<std::string, std::string> failures[] = {
        {dir.file("missing.dmp"), "missing.dmp: Open fail;size=17; "},
        {dir.file("bad.dmp"), "bad.dmp: ReadDumpStream fail;size=17; "},
    };
    for (const auto& [path, text] : failures)
        EXPECT_EQ(CKoLogReportHelper::GetDumpExceptionText(path, 17), text);
}

} // namespace
} // namespace komeetingsvc
