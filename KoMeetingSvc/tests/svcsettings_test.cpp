// Start-up values: the variant chosen by the start type, the application
// environment, the program's folders.

#include "svcsettings.h"

#include <platform/win32.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

namespace komeetingsvc {
namespace {

TEST(SvcSettings, StartTypeChoosesTheVariant)
{
    km::test::TempHome home;
    // The meeting variant keeps its data beside the running program, here the test binary, so the
    // expected folder is computed from the current image.
    const std::string programFolder = FolderOfPath(platform::WideToUtf8(platform::CurrentImagePath()));
    const std::string chatFolder =
        platform::WideToUtf8(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData)) + "/KoChatMeeting";
    struct Case {
        std::vector<std::string> args;
        bool meeting;
        int appEnv;
    };
    // Only the exact text "0" selects the meeting variant: "00", " 0" and an empty argument all
    // give the chat variant. The second argument is read as a leading number, so "  -12x" gives
    // -12 and "abc" gives 0.
    const Case cases[] = {
        {{}, false, 0},
        {{"0"}, true, 0},
        {{"0", "3"}, true, 3},
        {{"00", "1"}, false, 1},
        {{"1", "  -12x"}, false, -12},
        {{" 0", "+7"}, false, 7},
        {{"", "abc"}, false, 0},
    };
    for (const auto& c : cases) {
        const SvcSettings s = MakeSettings(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(s.meetingVariant, c.meeting) << what;
        EXPECT_EQ(s.appEnv, c.appEnv) << what;
        EXPECT_EQ(s.dataFolder, c.meeting ? programFolder : chatFolder) << what;
        EXPECT_EQ(s.clientMutexName, c.meeting ? "KoMeeting" : "KoChatMeeting") << what;
        EXPECT_EQ(s.logFolder(), s.dataFolder + "/log");
        EXPECT_EQ(s.userDataFolder(), s.dataFolder + "/user_data");
    }
}

TEST(SvcSettings, AppEnvReadsLikeTheRuntimesAtoi)
{
    // Reading skips leading blanks, accepts a sign and stops at the first other character. Values
    // that do not fit are clamped to the limits of int instead of wrapping.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"5", 5}, {"  42", 42}, {"-3", -3}, {"+8z", 8}, {"x1", 0}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadAppEnv(text), value) << text;
}

TEST(SvcSettings, FolderOfPathTakesUpToTheLastSlash)
{
    EXPECT_EQ(FolderOfPath("/opt/km/bin/KoMeetingSvc"), "/opt/km/bin");
    // Without a slash the whole text comes back, not an empty folder.
    EXPECT_EQ(FolderOfPath("KoMeetingSvc"), "KoMeetingSvc");
}

TEST(SvcSettings, TimingDividesEveryInterval)
{
    // The settle time shows the division: 5000 / 50 = 100.
    const Timing t = Timing {}.scaled(50);
    EXPECT_EQ(t.watchTurnMs, 20);
    EXPECT_EQ(t.settleMs, 100);
    EXPECT_EQ(t.retryTickMs, 20);
    EXPECT_EQ(t.reportTurnMs, 2);
    EXPECT_EQ(t.backoffSecondMs, 20);
    // A huge divisor stops at 1 ms, so an interval never becomes 0.
    EXPECT_EQ(Timing {}.scaled(100000).reportTurnMs, 1);
    // A divisor of 0 leaves the value undivided.
    EXPECT_EQ(Timing {}.scaled(0).settleMs, 5000);
}

} // namespace
} // namespace komeetingsvc
