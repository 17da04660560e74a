/*
 * Checks the helpers that deal with the program's arguments and with leftover crash markers. A
 * start address is parsed into an invitation flag, a room id and a password, and the parsed values
 * go on into a log line that must not show the password. The argument count and the second
 * argument decide the start type. The cases are tables of inputs and expected results, and the
 * crash marker test works in a temporary directory of its own.
 */
#include "logmask.h"
#include "qmyglobalapplication.h"
#include "startup.h"
#include "common/utility.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// One address and the values expected from it; when invite is false both texts are expected empty.
struct UrlCase {
    const char* arg;
    bool invite;
    const char* roomId;
    const char* password;
};

TEST(StartParams, StartUrlTable)
{
    const UrlCase cases[] = {
        {"zuzurezir:id=123456;password=AbC9;", true, "123456", "AbC9"},
        // Scheme in capitals is accepted; the values keep their case.
        {"ZUZUREZIR:ID=88;PASSWORD=MiXeD;", true, "88", "MiXeD"},
        // Password named first, text between and after.
        {"zuzurezir:x=1;password=p1;foo;id=42;tail", true, "42", "p1"},
        // Room id not followed by ";": empty, invitation still set.
        {"zuzurezir:password=p;id=77", true, "", "p"},
        // The last "id=" followed by ";" counts.
        {"zuzurezir:id=1;id=2;", true, "2", ""},
        {"zuzurezir", false, "", ""},
        {"http://id=1;", false, "", ""},
        {"", false, "", ""},
    };
    for (const UrlCase& c : cases) {
        const StartUrlValues v = ParseStartUrl(QString::fromUtf8(c.arg));
        EXPECT_EQ(v.invite, c.invite) << c.arg;
        EXPECT_EQ(v.roomId, QString::fromUtf8(c.roomId)) << c.arg;
        EXPECT_EQ(v.password, QString::fromUtf8(c.password)) << c.arg;
    }
}

TEST(StartParams, StartTypeNeedsExactlyThreeArguments)
{
    char prog[] = "KoMeeting", start[] = "-KoChat Start", join[] = "-KoChat Join", data[] = "e30=", more[] = "x",
         lower[] = "-kochat start";
    // "-KoChat Start" is one argument with a space inside, so program, switch and data make three.
    // Two or four arguments give type 0, as does a switch in lower case. The arrays have no
    // closing null pointer, so the count passed along is the only bound.
    struct {
        std::vector<char*> argv;
        int type;
    } cases[] = {
        {{prog, start, data}, 1},
        {{prog, join, data}, 2},
        {{prog, start}, 0},
        {{prog, start, data, more}, 0},
        {{prog, lower, data}, 0},
        {{prog}, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(StartTypeOf(static_cast<int>(c.argv.size()), c.argv.data()), c.type) << c.argv.size();
}

TEST(StartParams, CredentialsAreMaskedInLogLines)
{
    // A value ends at "&" or ";", not at "=", so all of "a+b=c" is hidden. Keys match in any case
    // and keep their spelling, and an empty value stays empty instead of turning into stars.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"torqkomeeting://?roomid=1&pwd=secret&launchtype=2", "torqkomeeting://?roomid=1&pwd=***&launchtype=2"},
        {"kolo://meeting?type=1&meetingpwd=a+b=c&sign=XYZ", "kolo://meeting?type=1&meetingpwd=***&sign=***"},
        {"zuzurezir:id=5;PASSWORD=Top;", "zuzurezir:id=5;PASSWORD=***;"},
        {"pwd=&roomid=2", "pwd=&roomid=2"},
        {"nothing here", "nothing here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskCredentials(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // The password reaches the log line twice, in the raw argument and in the parsed values, and
    // both must be masked.
    char prog[] = "KoMeeting", url[] = "zuzurezir:id=9;password=hidden;";
    char* argv[] = {prog, url};
    const QString line = StartArgumentsLogLine(2, argv, ParseStartUrl(QString::fromUtf8(url)));
    EXPECT_FALSE(line.contains(QStringLiteral("hidden"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("isInvate=1, roomid=9, roomPwd=***"))) << line.toStdString();
}

TEST(StartParams, CrashMarkersKeepTheLastTwo)
{
    // Two markers are within the limit and both stay; of five, 00 to 04, only 03 and 04 remain.
    // The names sort by age, so the last name is the newest.
    for (int count : {2, 3, 5}) {
        km::test::TempDir dir;
        const QString base = QString::fromStdString(dir.path());
        for (int i = 0; i < count; ++i)
            km::test::writeFile(dir.file("20260101_0" + std::to_string(i) + ".crash"), "x");
        km::test::writeFile(dir.file("notes.txt"), "x");
        QMyGlobalApplication::DelCrashFileIn(base);
        const QStringList left = QDir(base).entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
        ASSERT_EQ(left.size(), std::min(count, 2)) << count;
        EXPECT_EQ(left.last(), QStringLiteral("20260101_0%1.crash").arg(count - 1));
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("/notes.txt")));
    }
}

} // namespace
