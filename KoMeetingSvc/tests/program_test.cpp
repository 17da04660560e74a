// The program as the client runs it: a separate process, the client's named
// mutex held by the test, report items written into the shared queue.

#include "ipchelper.h"
#include "queuewriter.h"
#include "svcfixture.h"
#include "svcsettings.h"
#include "uploadlogfiledb.h"

#include <Mishap/minidumpwriter.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <platform/win32.h>
#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace komeetingsvc {
namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real intervals divided by 50: a 5 s pass takes 100 ms.
        ::setenv(kTimeDivisorVariable, "50", 1);
        ASSERT_TRUE(server.start());
        settings = MakeSettings({"1"});
        fs::create_directories(settings.userDataFolder());
        WritePrivateProfileStringA("report", "deviceid", "dev-proc", settings.sysVerIni().c_str());
        WritePrivateProfileStringA("report", "meetingid", "m-42", settings.sysVerIni().c_str());
    }
    void TearDown() override
    {
        ::unsetenv(kTimeDivisorVariable);
        if (client)
            CloseHandle(client);
    }
    void startClient()
    {
        client = CreateMutexA(nullptr, FALSE, kChatClientMutex);
        ASSERT_NE(client, nullptr);
    }
    void stopClient()
    {
        CloseHandle(client);
        client = nullptr;
    }
    std::string program() const { return km::test::binDir() + "/KoMeetingSvc_testbuild"; }
    std::vector<std::string> readLines(km::test::ChildProcess& p, size_t n)
    {
        std::vector<std::string> lines;
        std::string line;
        while (lines.size() < n && p.readLine(line, 20000))
            lines.push_back(line);
        return lines;
    }
    static bool singleInstanceRuns()
    {
        HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, platform::Utf8ToWide(kSingleInstanceMutex).c_str());
        if (h)
            CloseHandle(h);
        return h != nullptr;
    }

    km::test::TempHome home;
    localcloud::LocalCloudServer server;
    SvcSettings settings;
    HANDLE client = nullptr;
};

TEST_F(ProgramTest, ReportsEachQueuedItemThenEndsWithTheClient)
{
    startClient();
    km::test::writeFile(settings.logFolder() + "/KoMeeting.log", "client log\n");
    // The client writes its items from a process of its own and keeps the
    // queue open.
    km::test::ChildProcess clientQueue(km::test::binDir() + "/KoMeetingSvc_queueclient",
                                       {"write", home.file("never"), "1", "2", "3:audio:echo:ref-7", "4"});
    std::string written;
    ASSERT_TRUE(clientQueue.readLine(written, 20000));
    ASSERT_EQ(written, "written");

    km::test::ChildProcess svc(program(), {"1", "2"});
    ASSERT_TRUE(svc.started());
    const auto lines = readLines(svc, 4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0 -> " + program());
    EXPECT_EQ(lines[1], "1 -> 1");
    EXPECT_EQ(lines[2], "2 -> 2");
    EXPECT_EQ(lines[3], "3");

    const std::string klog = settings.userDataFolder() + "/klogfile.db";
    ASSERT_TRUE(km::test::waitUntil([&] { return test::ReadStoredReports(klog).size() == 4; },
                                    std::chrono::seconds(120)));
    const auto reports = test::ReadStoredReports(klog);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"200000", "distributeid=windows"},
        {"208000", "feedbackresult=1"},
        {"208000", "feedbacklog=ref-7"},
        {"208000", "feedbackresult=0"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reports[i].eventCode, expected[i].first) << i;
        const auto& f = reports[i].fields;
        EXPECT_NE(std::find(f.begin(), f.end(), expected[i].second), f.end()) << i;
        EXPECT_NE(std::find(f.begin(), f.end(), "deviceid=dev-proc"), f.end()) << i;
    }

    // The meeting-end report packed the log folder; the retry thread uploads
    // the volume and drops its row.
    UploadLogfileDB db(settings.userDataFolder());
    auto uploadedNames = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        // The machine's own uploader has no session: its packages are "local".
        for (fs::directory_iterator it(server.dataFolder() + "/uploads/local", ec), end; !ec && it != end; ++it)
            names.push_back(it->path().filename().string());
        return names;
    };
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            std::vector<UploadRecord> rows;
            return db.SelectAll(rows) && rows.empty() && uploadedNames().size() == 1;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(uploadedNames()[0].rfind("dev-proc_m-42_", 0), 0u) << uploadedNames()[0];
    // The upload carried the public parameters set at start: the application
    // environment from the command line.
    localcloud::LocalCloudScript script;
    const auto uploadsSeen = script.requests("/meeting/uploadLogFile");
    ASSERT_EQ(uploadsSeen.size(), 1u);
    EXPECT_EQ(uploadsSeen[0]["body"]["public"]["app_env"].asInt(), 2) << uploadsSeen[0].toStyledString().substr(0, 400);

    // Still running while the client lives.
    EXPECT_EQ(svc.wait(300), -1);
    EXPECT_TRUE(singleInstanceRuns());
    stopClient();
    EXPECT_EQ(svc.wait(30000), 0);
    EXPECT_FALSE(singleInstanceRuns());
}

TEST_F(ProgramTest, CrashDumpIsReportedPackedAndUploaded)
{
    startClient();
    const std::string dump = settings.logFolder() + "/KoMeeting20270115093000-0badf00d.dmp";
    {
        fs::create_directories(settings.logFolder());
        km::minidump::ExceptionRecord record {};
        record.exceptionCode = 0xC0000094;
        record.exceptionAddress = 0x0000555500001234ull;
        km::minidump::CrashDescription crash;
        crash.threadId = static_cast<uint32_t>(::gettid());
        crash.exception = &record;
        static km::minidump::MinidumpWriter writer;
        const int fd = ::open(dump.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writer.write(fd, ::getpid(), crash, km::minidump::WriterKind::CrashService, 1800000000));
        ::close(fd);
    }

    km::test::ChildProcess svc(program(), {"2", "1"});
    ASSERT_TRUE(svc.started());
    const std::string klog = settings.userDataFolder() + "/klogfile.db";
    ASSERT_TRUE(km::test::waitUntil([&] { return test::ReadStoredReports(klog).size() == 1; },
                                    std::chrono::seconds(120)));
    const auto report = test::ReadStoredReports(klog)[0];
    EXPECT_EQ(report.eventCode, "099999");
    const auto& f = report.fields;
    EXPECT_NE(std::find(f.begin(), f.end(), "extramessage=code: 0xC0000094, addr: 0x0000555500001234; "), f.end());
    EXPECT_NE(std::find(f.begin(), f.end(), "operationname=1"), f.end());

    ASSERT_TRUE(km::test::waitUntil([&] { return fs::exists(server.dataFolder() + "/uploads") &&
                                                 !fs::is_empty(server.dataFolder() + "/uploads"); },
                                    std::chrono::seconds(120)));
    EXPECT_FALSE(fs::exists(dump));
    stopClient();
    EXPECT_EQ(svc.wait(30000), 0);
    UploadLogfileDB db(settings.userDataFolder());
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(ProgramTest, SecondCopyEndsAtOnceWhileTheFirstRuns)
{
    startClient();
    km::test::ChildProcess first(program(), {"7"});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(km::test::waitUntil([] { return singleInstanceRuns(); }, std::chrono::seconds(20)));

    km::test::ChildProcess second(program(), {});
    const auto lines = readLines(second, 3);
    const std::vector<std::string> expected = {"0 -> " + program(), "1", "One instance is running, exit."};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(second.wait(20000), 255); // -1

    stopClient();
    EXPECT_EQ(first.wait(30000), 0);
}

TEST_F(ProgramTest, EndsByItselfWhenTheClientIsAlreadyGone)
{
    km::test::ChildProcess svc(program(), {"1", "0"});
    ASSERT_TRUE(svc.started());
    EXPECT_EQ(svc.wait(30000), 0);
    // It made its folders on the way.
    EXPECT_TRUE(fs::is_directory(settings.logFolder() + "/uploadfile"));
    EXPECT_TRUE(fs::is_directory(settings.uploadFolder()));
}

} // namespace
} // namespace komeetingsvc
