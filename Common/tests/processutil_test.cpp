#include "Common/processutil.h"
#include "Common/wformat.h"

#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>

#include <platform/process.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace Util::Process;

namespace {

std::string selfPath()
{
    return Util::Format::WideToUtf8(platform::CurrentImagePath());
}

// Runs this test program as a second process of the same program; it takes
// the token and reports the result.
int tokenResultInChild()
{
    km::test::ChildProcess child(selfPath(), {"--gtest_filter=TokenChild.DISABLED_Report",
                                              "--gtest_also_run_disabled_tests"});
    std::string line;
    int result = -1;
    while (child.readLine(line)) {
        if (line.rfind("token=", 0) == 0)
            result = std::atoi(line.c_str() + 6);
    }
    child.wait();
    return result;
}

} // namespace

TEST(TokenChild, DISABLED_Report)
{
    std::cout << "token=" << AllocCurrentProcessUniqueToken() << std::endl;
}

TEST(ProcessToken, OnePerProgramAcrossProcesses)
{
    ASSERT_EQ(0, FreeCurrentProcessUniqueToken()) << "nothing held: still 0";
    ASSERT_EQ(0, AllocCurrentProcessUniqueToken());
    EXPECT_EQ(kErrAlreadyExists, AllocCurrentProcessUniqueToken());
    EXPECT_EQ(kErrAlreadyExists, tokenResultInChild()) << "another copy of the program is refused";
    EXPECT_EQ(0, FreeCurrentProcessUniqueToken());
    EXPECT_EQ(0, tokenResultInChild()) << "free again after the holder gave it back";
    {
        CCurrentProcessUniqueTokenLifeWrap holder;
        EXPECT_EQ(0, holder.GetLastError());
        {
            // A holder that failed to take the token, and a copy of the one
            // that did, must leave the token where it is when they go.
            CCurrentProcessUniqueTokenLifeWrap second;
            EXPECT_EQ(kErrAlreadyExists, second.GetLastError());
            CCurrentProcessUniqueTokenLifeWrap copy(holder);
            EXPECT_EQ(0, copy.GetLastError());
        }
        EXPECT_EQ(kErrAlreadyExists, tokenResultInChild()) << "the first holder still holds it";
    }
    EXPECT_EQ(0, AllocCurrentProcessUniqueToken()) << "the holder gave it back";
    EXPECT_EQ(0, FreeCurrentProcessUniqueToken());
}

TEST(ProcessHelpers, CommandLineSplittingAndMasking)
{
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> argv;
    } table[] = {
        {L"a b  c", {L"a", L"b", L"c"}},
        {L"\"C:\\Program Files\\x.exe\" -k", {L"C:\\Program Files\\x.exe", L"-k"}},
        {L"a\\\"b \"c d\"e", {L"a\"b", L"c de"}},
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"   ", {}},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.argv, SplitCommandLine(row.line)) << Util::Format::WideToUtf8(row.line);

    EXPECT_EQ(L"--autostart token=*** ***", MaskForLog(L"--autostart token=abc123 s3cr3t"));
    EXPECT_EQ(L"https://h/p?a=***&b=***#f", MaskForLog(L"https://h/p?a=1&b=secret#f"));
}

TEST(ProcessHelpers, PipeListKillRealChildren)
{
    CStringW out(L"stale");
    wchar_t quiet[] = L"true";
    EXPECT_EQ(0, PipeCmdLine(quiet, out));
    EXPECT_TRUE(out.IsEmpty());
    wchar_t longer[] = L"seq 1 200";
    EXPECT_EQ(1, PipeCmdLine(longer, out));
    EXPECT_GT(out.GetLength(), 259) << "more than one read's worth arrives whole";
    EXPECT_EQ(0, out.Find(L"1\n2\n3\n"));
    EXPECT_NE(-1, out.Find(L"\n200\n"));
    wchar_t missing[] = L"/no/such/program";
    EXPECT_EQ(0, PipeCmdLine(missing, out));

    platform::Process sleeper = platform::StartProcess(L"sleep", {L"30"});
    ASSERT_TRUE(sleeper.valid());
    const auto found = IsProcessExist(L"SLEEP");
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), sleeper.pid())) << "found in any letter case";
    EXPECT_TRUE(IsProcessExist(L"no-such-image-name").empty());
    EXPECT_NE(0, KillProcess(sleeper.pid()));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sleeper.handle(), 10000));
    EXPECT_EQ(0, KillProcess(0x7FFFFFF0u)) << "no such process";

    EXPECT_EQ(1, CreateProcessEx(L"true"));
    EXPECT_EQ(0, CreateProcessEx(L"/no/such/program"));
    EXPECT_GT(GetCurProcMemUser(), 0u);
}

TEST(ProcessHelpers, NoElevationHere)
{
    EXPECT_EQ(0, GetProcessLevel());
    EXPECT_EQ(0, IsExplorerAdmin());
    EXPECT_EQ(0, IsRunasAdmin(nullptr));
    wchar_t app[] = L"/bin/true";
    wchar_t cmd[] = L"/bin/true";
    EXPECT_EQ(0, CreateProcessWithExplorerIL(app, cmd)) << "started directly as the user";
    wchar_t missing[] = L"/no/such/program";
    EXPECT_NE(0, CreateProcessWithExplorerIL(missing, nullptr));
    EXPECT_EQ(nullptr, GetWindowsHandleByPid(1, L"NoSuchClass", nullptr));
}
