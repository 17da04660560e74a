// The older host's command line: the first 18 of the room's 25 values, read
// with the newer host's codec; the newer service's values never read.
#include "commandlinecases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace slatehost;

namespace {

using namespace cltest;

// The older host's own copy of the room's line.
std::vector<std::string> RoomLine()
{
    // The keys are argv positions, with the program at 0, so 25 names the last value. Places 19,
    // 20 and 25 lie past the eighteen this host reads; they are filled so that a parser reading
    // too far would show it.
    return RoomLineOf("/opt/km/SlatehostV1", {{2, "1"}, {4, "no_room_code"}, {8, "0"}, {9, "1"}, {13, "1"},
                                             {19, "1"}, {20, "1"}, {25, "77"}});
}

} // namespace

TEST(CommandLineV1, EighteenValuesReadTheRestIgnored)
{
    const CommandLine cl = Parse(RoomLine());
    ASSERT_EQ(cl.mode, StartMode::Board) << cl.error;
    const KoBoardStartParm& p = cl.parm;
    EXPECT_EQ(p.strSaveFolder, "record/whiteboard");
    EXPECT_EQ(p.isTV, 1);
    // Value 3 is the whole 64-bit bus handle (its owner's pid in the high half).
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.hMeetingWnd), kLiveRoom);
    EXPECT_EQ(p.strRoomCode, "") << "no_room_code becomes empty";
    EXPECT_EQ(p.strServiceId, "svc-1");
    EXPECT_TRUE(cl.keyPlaceholder);
    EXPECT_TRUE(p.strPadding.empty()) << "the key never comes from the command line";
    EXPECT_EQ(p.isInitiator, 1);
    EXPECT_EQ(p.isCommentable, 0);
    EXPECT_EQ(p.isSharable, 1);
    EXPECT_EQ(p.isExitable, 1);
    EXPECT_EQ(p.nickname, "706331");
    EXPECT_EQ(p.isAnnotate, 0);
    EXPECT_EQ(p.screenNo, 1);
    EXPECT_EQ(p.bIsKochat, 1);
    EXPECT_EQ(p.strUserId, "") << "guid becomes empty";
    EXPECT_EQ(p.version, "5.2.1");
    EXPECT_EQ(p.versionName, "5021");
    EXPECT_EQ(p.strAppName, "KoMeeting");
    // The flag no value sets keeps its 1.
    EXPECT_EQ(p.reservedFlag, 1);
    // Both flags stay false although the line carries all 25 values.
    EXPECT_FALSE(cl.hasPrivateAddr);
    EXPECT_FALSE(cl.hasCdnAddr);
}

TEST(CommandLineV1, LineLengthsAndBadValues)
{
    // Each case changes at most one value of a good line and then cuts it to length. Bad text at
    // place 12 makes the line invalid, while the same text at place 20 does no harm, because
    // reading stops after 18.
    const struct {
        const char* name;
        size_t count;  // values kept after the program
        size_t pos;    // value changed, 0 none
        std::string value;
        StartMode mode;
    } cases[] = {
        {"seven values: the test form", 7, 0, "", StartMode::TestForm},
        {"eight values: a board line, the rest missing", 8, 0, "", StartMode::Board},
        {"eighteen values", 18, 0, "", StartMode::Board},
        {"a twentieth value that is no number", 25, 20, "x", StartMode::Board},
        {"value 3 not a handle", 25, 3, "abc", StartMode::Invalid},
        {"value 3 negative", 25, 3, "-1", StartMode::Invalid},
        {"value 3 no live window", 25, 3, "4242", StartMode::Invalid},
        {"value 12 not a number", 25, 12, "x", StartMode::Invalid},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto args = RoomLine();
        // The change is made on the full line, before the cut, so the index is in range whatever
        // count is.
        if (tc.pos)
            args[tc.pos] = tc.value;
        // One more than count, as element 0 is the program: seven values leave eight entries.
        args.resize(tc.count + 1);
        EXPECT_EQ(Parse(args).mode, tc.mode) << Parse(args).error;
    }
}

TEST(CommandLineV1, ShortLineReadsMissingValuesAsEmpty)
{
    auto args = RoomLine();
    args.resize(11); // ten values: up to isExitable
    const CommandLine cl = Parse(args);
    ASSERT_EQ(cl.mode, StartMode::Board) << cl.error;
    EXPECT_EQ(cl.parm.isExitable, 1);
    // From here on the values are missing, not malformed: texts read as empty and numbers as 0. An
    // isAnnotate that is present but no number is refused instead, as the table above shows.
    EXPECT_EQ(cl.parm.nickname, "");
    EXPECT_EQ(cl.parm.isAnnotate, 0);
    EXPECT_EQ(cl.parm.screenNo, 0);
    EXPECT_EQ(cl.parm.bIsKochat, 0);
    EXPECT_EQ(cl.parm.strAppName, "");
}

TEST(CommandLineV1, KeyPlaceIsLeftOutOfTheLog)
{
    auto args = RoomLine();
    args[6] = "secret-key-bytes";
    const std::vector<std::string> lines = ArgumentLogLines(args);
    // The program's own entry and the key's are the two left out: 26 entries give 24 lines.
    ASSERT_EQ(lines.size(), args.size() - 2);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret-key-bytes"), std::string::npos) << line;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_NE(line.rfind("argv[6]=", 0), 0u) << line;
    }
    // The lines begin with argv[1], so index 4 holds argv[5]. The next index holds argv[7], which
    // shows that the numbering keeps its gap and later values are not renumbered.
    EXPECT_EQ(lines[4], "argv[5]=svc-1");
    EXPECT_EQ(lines[5], "argv[7]=1");
}
