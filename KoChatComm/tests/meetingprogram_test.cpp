/*
 * Pins the exact texts and paths used to start and address the meeting program. The functions are
 * called directly with fixed values, so no program is started and no state is shared between the
 * tests.
 */
#include "meetingprogram.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(MeetingProgram, StartParameterFields)
{
    struct Case {
        const char* first;
        const char* second;
        const char* third;
        const char* host;
        const char* param;
    };
    // An empty field keeps its separator, so four empty ones leave four @ signs and the position
    // of a field never shifts. Blanks and quotes pass through unescaped.
    const Case cases[] = {
        {"", "", "5f3c2a9b8e7d6c1f0a4b3e2d", "KoChatCommTest", "CKoChatComm::Init@@@5f3c2a9b8e7d6c1f0a4b3e2d@KoChatCommTest"},
        {"a", "b", "c", "host", "CKoChatComm::Init@a@b@c@host"},
        {"", "", "", "", "CKoChatComm::Init@@@@"},
        {"two words", "say \"hi\"", "会议", "chat app", "CKoChatComm::Init@two words@say \"hi\"@会议@chat app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        EXPECT_EQ(kochat::BuildInitParam(c.first, c.second, c.third, c.host), c.param);
    }
}

TEST(MeetingProgram, TheProgramLiesInTheFolderOfTheCodeThatLooksForIt)
{
    // Linked statically into this test program, the code finds the test's
    // own folder; inside the library it finds the library's (see the bridge
    // tests, which start the program from there).
    EXPECT_EQ(QDir(kochat::ModuleFolder()).canonicalPath(), QDir(QString::fromStdString(km::test::binDir())).canonicalPath());
    // The folder need not exist: the path is put together from the given text.
    EXPECT_EQ(kochat::MeetingProgramPath(QStringLiteral("/opt/km")), QStringLiteral("/opt/km/MeetingManager"));
}

TEST(MeetingProgram, AssistantMessageText)
{
    // The sixth field is unsigned and 64 bits wide; this is its largest value, 2^64 - 1. A zero is
    // written as 0, whereas an empty text leaves nothing between its semicolons.
    EXPECT_EQ(kochat::AssistantMessageText("a1", "a2", "", "a4", "会议", 18446744073709551615ull, "a7"),
              QStringLiteral("CKoChatComm::OnAssistantMessage;a1;a2;;a4;会议;18446744073709551615;a7"));
    EXPECT_EQ(kochat::AssistantMessageText("", "", "", "", "", 0, ""),
              QStringLiteral("CKoChatComm::OnAssistantMessage;;;;;;0;"));
}
