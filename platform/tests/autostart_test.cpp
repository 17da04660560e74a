/*
 * Checks that logon entries are written as .desktop files in the Startup folder, read back
 * unchanged and removed, and that Exec lines in other styles are split or refused. The tests that
 * write to disk first set up a TempHome, then compare what the platform calls report with the file
 * itself.
 */
#include "platform/autostart.h"
#include "platform/folders.h"
#include "platform/text.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::KnownFolder;

std::string StartupFile(const char* name)
{
    // Asks for the folder on each call, so the path is not fixed before a test has set up its
    // home.
    return platform::WideToUtf8(platform::GetKnownFolderPath(KnownFolder::Startup)) + "/" + name + ".desktop";
}

std::string ExecLineOf(const std::string& text)
{
    // The leading newline ties the match to the start of a line, so "TryExec=" is not taken. Those
    // six characters are skipped below.
    const size_t at = text.find("\nExec=");
    if (at == std::string::npos)
        return {};
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 6, end - at - 6);
}

TEST(LogonEntry, WrittenQuotedReadBackAndRemoved)
{
    km::test::TempHome home;
    struct Case {
        const char* name;
        std::wstring program;
        std::string execLine; // as it stands in the file
    };
    // Two layers of escaping meet in the file: quoting puts a backslash before ", `, $ and \, and
    // the desktop entry string rules then double each backslash. A quote in the path is thus
    // preceded by two backslashes, and a single backslash becomes four. A percent sign is doubled,
    // since alone it starts a field code.
    const Case cases[] = {
        {"plain", L"/opt/km/KoMeeting", "\"/opt/km/KoMeeting\" \"AutoStart\""},
        {"blank", L"/opt/Ko Meeting/bin/KoMeeting", "\"/opt/Ko Meeting/bin/KoMeeting\" \"AutoStart\""},
        // Shell-like characters stay inside the quotes, escaped.
        {"shell", L"/tmp/a\"b`c$d;e", "\"/tmp/a\\\\\"b\\\\`c\\\\$d;e\" \"AutoStart\""},
        {"backslash", L"/tmp/a\\b", "\"/tmp/a\\\\\\\\b\" \"AutoStart\""},
        {"percent", L"/tmp/100%/KoMeeting", "\"/tmp/100%%/KoMeeting\" \"AutoStart\""},
        {"wide", L"/tmp/会议/KoMeeting", "\"/tmp/会议/KoMeeting\" \"AutoStart\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round writes the same entry name, so each one after the first also checks that an
        // old entry is replaced.
        ASSERT_TRUE(platform::SetLogonEntry(L"KoMeeting", c.program, {L"AutoStart"}));
        const std::string text = km::test::readFile(StartupFile("KoMeeting"));
        // Searching backwards from position 0 can match only at the very start.
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
        EXPECT_EQ(ExecLineOf(text), c.execLine);
        std::wstring program;
        std::vector<std::wstring> args;
        ASSERT_TRUE(platform::ReadLogonEntry(L"KoMeeting", &program, &args));
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(args, std::vector<std::wstring>{L"AutoStart"});
    }
    EXPECT_TRUE(platform::RemoveLogonEntry(L"KoMeeting"));
    EXPECT_FALSE(std::filesystem::exists(StartupFile("KoMeeting")));
    // Both outputs may be null when only the entry's existence matters.
    EXPECT_FALSE(platform::ReadLogonEntry(L"KoMeeting", nullptr, nullptr));
    // Nothing to remove is no failure.
    EXPECT_TRUE(platform::RemoveLogonEntry(L"KoMeeting"));
}

TEST(LogonEntry, FollowsXdgConfigHomeAndRefusesNamesOutsideTheFolder)
{
    km::test::TempHome home;
    const std::string config = home.file("elsewhere");
    // Set after the home, so that the entry must follow this variable.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(platform::SetLogonEntry(L"KoMeeting", L"/opt/km/KoMeeting", {}));
    EXPECT_TRUE(std::filesystem::exists(config + "/autostart/KoMeeting.desktop"));
    // No temporary file may stay beside the finished entry.
    EXPECT_FALSE(std::filesystem::exists(config + "/autostart/KoMeeting.desktop.tmp"));
    for (const wchar_t* bad : {L"", L"..", L"../KoMeeting", L"a/b"}) {
        EXPECT_FALSE(platform::SetLogonEntry(bad, L"/opt/km/KoMeeting", {})) << platform::WideToUtf8(bad);
        EXPECT_FALSE(platform::RemoveLogonEntry(bad));
    }
    // A valid name does not help if the program is empty.
    EXPECT_FALSE(platform::SetLogonEntry(L"KoMeeting", L"", {}));
}

TEST(LogonEntry, ExecLinesOfOtherWritersAreSplitOrRefused)
{
    struct Case {
        const char* line;
        bool ok;
        std::vector<std::string> words;
    };
    // Field codes such as %U are refused even inside quotes, while %% is a plain percent sign. An
    // empty pair of quotes is a word of its own; an unclosed quote, a stray backslash and an empty
    // line are refused.
    const Case cases[] = {
        {"/usr/bin/km AutoStart", true, {"/usr/bin/km", "AutoStart"}},
        {"  /usr/bin/km   x  ", true, {"/usr/bin/km", "x"}},
        {"\"/a b/km\" \"\"", true, {"/a b/km", ""}},
        {"km 50%%", true, {"km", "50%"}},
        {"km %U", false, {}},
        {"\"km %f\"", false, {}},
        {"\"km 5%%\"", true, {"km 5%"}},
        {"\"/a b/km", false, {}},
        {"km \\q", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> words;
        EXPECT_EQ(platform::SplitExecLine(c.line, &words), c.ok);
        if (c.ok) {
            EXPECT_EQ(words, c.words);
        }
    }
}

TEST(LogonEntry, AnEntryWithoutExecReadsAsNone)
{
    km::test::TempHome home;
    // No entry has been written in this home yet, so the test makes the folder itself.
    std::filesystem::create_directories(platform::WideToUtf8(platform::GetKnownFolderPath(KnownFolder::Startup)));
    // The Exec key stands in another group and must not be taken for the entry's own.
    km::test::writeFile(StartupFile("KoMeeting"), "[Desktop Entry]\nType=Application\n[Other]\nExec=/bin/x\n");
    EXPECT_FALSE(platform::ReadLogonEntry(L"KoMeeting", nullptr, nullptr));
}

} // namespace
