// What the room hands the whiteboard host: the 25 values, the program's
// name, the save folder, the key's rules and the snapshot path check.
#include "whiteboardlaunch.h"

#include <Slatehost/roomprotocol.h>
#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fills in what a board share by a plain member needs and leaves the three flags, annotate,
// secondScreen and isPrivate at their defaults. Tests change one field of a fresh copy and compare
// the one position that field should move.
WhiteboardStartValues SampleValues()
{
    WhiteboardStartValues v;
    v.saveFolder = QStringLiteral("/home/u/store/whiteboard/725001_20261218054000");
    v.tvBuild = false;
    v.roomWindow = (uint64_t(4242) << 32) | 0x9000000Fu; // above 2^32: the owner's pid in the high half
    v.roomCode = "rc-77";
    v.serviceId = "svc-1";
    v.isSharable = true;
    v.nickname = "ab";
    v.userId = "user-9";
    v.versionName = "3.1.0";
    v.version = "310";
    v.boardVersion = "v2";
    v.deviceId = "dev-5";
    v.customerId = "1001";
    v.appEnv = 2;
    return v;
}

TEST(WhiteboardLaunchTest, TwentyFiveValuesInOrder)
{
    WhiteboardStartValues v = SampleValues();
    const std::string window = std::to_string(v.roomWindow);
    // Worked out: 4242 * 2^32 = 18219251269632, plus 0x9000000F = 2415919119, gives
    // 18221667188751. The literal proves that the field kept its high half; the list below then
    // demands the same decimal text from the builder.
    ASSERT_EQ(window, "18221667188751");
    // Position is the only thing that tells the values apart, so a value added or moved in the
    // middle shifts the meaning of all that follow. Counting from 0, the window stands at 2 and
    // again at 24, and the nickname "ab" at 10 as hex.
    const std::vector<std::string> expected = {
        "/home/u/store/whiteboard/725001_20261218054000", "0", window, "rc-77", "svc-1", "-", "0", "0", "1", "0",
        "6162", "0", "0", "no", "user-9", "3.1.0", "310", "KoMeeting", "0", "0", "31", "dev-5", "1001", "2", window,
    };
    EXPECT_EQ(BuildWhiteboardArguments(v), expected);

    // With all three flags set, positions 6, 7 and 9 turn from 0 to 1. Position 24 turns from the
    // window into 0, while 8 keeps the 1 it already had from isSharable.
    v.flags = WhiteboardFlags{true, true, true};
    const std::vector<std::string> initiator = BuildWhiteboardArguments(v);
    EXPECT_EQ(initiator[6], "1");
    EXPECT_EQ(initiator[7], "1");
    EXPECT_EQ(initiator[9], "1");
    EXPECT_EQ(initiator[24], "0") << "an initiator sends no meeting window";
    EXPECT_EQ(initiator[8], "1") << "sharing follows the board-edit flag";
}

TEST(WhiteboardLaunchTest, PlaceholdersAndSwitches)
{
    struct Case {
        const char* what;
        // Takes only lambdas that capture nothing, since those convert to a plain function
        // pointer; a row can therefore use nothing but the values it is handed.
        void (*change)(WhiteboardStartValues&);
        size_t index;
        const char* value;
    };
    const Case cases[] = {
        {"no room code", [](WhiteboardStartValues& v) { v.roomCode.clear(); }, 3, "no_room_code"},
        {"no user id", [](WhiteboardStartValues& v) { v.userId.clear(); }, 14, "guid"},
        {"empty nickname", [](WhiteboardStartValues& v) { v.nickname.clear(); }, 10, "756E6B6E6F77"},
        {"annotation", [](WhiteboardStartValues& v) { v.annotate = true; }, 11, "1"},
        {"annotation on the second display",
         [](WhiteboardStartValues& v) {
             // Position 12 needs both switches: annotation alone moves position 11, and the second
             // display alone leaves 12 at 0, as the next row checks.
             v.annotate = true;
             v.secondScreen = true;
         },
         12, "1"},
        {"board share on the second display", [](WhiteboardStartValues& v) { v.secondScreen = true; }, 12, "0"},
        {"private cloud", [](WhiteboardStartValues& v) { v.isPrivate = true; }, 18, "1"},
        {"board version V2", [](WhiteboardStartValues& v) { v.boardVersion = "V2"; }, 19, "1"},
        {"no board version", [](WhiteboardStartValues& v) { v.boardVersion.clear(); }, 19, "1"},
        {"TV build", [](WhiteboardStartValues& v) { v.tvBuild = true; }, 1, "1"},
        {"a blank stays inside its value",
         [](WhiteboardStartValues& v) { v.roomCode = "a b\"c"; }, 3, "a b\"c"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so one row's change cannot leak into the next.
        WhiteboardStartValues v = SampleValues();
        c.change(v);
        const std::vector<std::string> args = BuildWhiteboardArguments(v);
        // Ends the test on a wrong count, before the indexing below could read past the end of the
        // vector.
        ASSERT_EQ(args.size(), 25u) << c.what;
        EXPECT_EQ(args[c.index], c.value) << c.what;
        // Positions 5, 13 and 17 are fixed text that none of the rows may disturb.
        EXPECT_EQ(args[5], "-") << c.what;
        EXPECT_EQ(args[13], "no") << c.what;
        EXPECT_EQ(args[17], "KoMeeting") << c.what;
    }
}

TEST(WhiteboardLaunchTest, NicknameIsUpperCaseHex)
{
    // Each byte becomes two digits, so the three UTF-8 bytes E5 BC A0 give six. The row with 00
    // and FF passes its length because a plain literal would end at the zero byte; it also checks
    // that a leading zero digit is kept and that a byte above 7F is not sign-extended.
    const std::pair<std::string, std::string> cases[] = {
        {"ab", "6162"},
        {"", "756E6B6E6F77"},
        {"\xE5\xBC\xA0", "E5BCA0"},
        {std::string("\x00\xFF", 2), "00FF"},
        {"a b", "612062"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexEncodeNickname(c.first), c.second) << c.second;
    EXPECT_EQ(StringToHex(""), "") << "only the nickname has a stand-in for nothing";
    EXPECT_EQ(StringToHex(std::string("\x00\xFF", 2)), "00FF");
}

TEST(WhiteboardLaunchTest, ProgramByKindAndBoardVersion)
{
    struct Case {
        bool annotate;
        const char* version;
        const char* program;
    };
    // The version must equal "v2" exactly: a capital V, a trailing blank or an empty text selects
    // SlatehostV1. Annotation selects Slatehost whatever the version says.
    const Case cases[] = {
        {false, "v2", "Slatehost"}, {false, "V2", "SlatehostV1"}, {false, "", "SlatehostV1"},
        {false, "v1", "SlatehostV1"}, {false, "v2 ", "SlatehostV1"}, {true, "V2", "Slatehost"},
        {true, "", "Slatehost"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhiteboardProgramName(c.annotate, c.version), QString::fromLatin1(c.program))
            << c.annotate << " '" << c.version << "'";
}

TEST(WhiteboardLaunchTest, FlagsFromShareStateAndRights)
{
    struct Case {
        bool own;
        int prepare;
        bool otherBoard;
        int edit;
        bool boardEdit;
        int role;
        WhiteboardFlags want;
    };
    // Another's board clears the share state's effect. Otherwise an own share, or a prepare status
    // of 5 to 7, sets all three flags; 4 lies just below that range. Without a share, edit control
    // 2 sets the middle flag by itself and 1 only together with boardEdit, while role 1 or 2 sets
    // the last flag.
    const Case cases[] = {
        {true, 0, false, 0, false, 3, {true, true, true}},
        {false, 5, false, 0, false, 3, {true, true, true}},
        {false, 6, false, 0, false, 3, {true, true, true}},
        {false, 7, false, 0, false, 3, {true, true, true}},
        {false, 4, false, 0, false, 3, {false, false, false}},
        {true, 0, true, 0, false, 3, {false, false, false}}, // another's board on show wins
        {false, 0, false, 2, false, 3, {false, true, false}},
        {false, 0, false, 1, true, 3, {false, true, false}},
        {false, 0, false, 1, false, 3, {false, false, false}},
        {false, 0, false, 0, true, 1, {false, false, true}},
        {false, 0, false, 0, false, 2, {false, false, true}},
        {false, 0, false, 0, false, 0, {false, false, false}},
    };
    // Counts by index because the rows carry no name: the number in a failure message is the row,
    // from 0.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        WhiteboardFlagInputs in;
        in.ownShareActive = c.own;
        in.prepareShareStatus = c.prepare;
        in.otherShareBoard = c.otherBoard;
        in.editControl = c.edit;
        in.boardEdit = c.boardEdit;
        in.role = c.role;
        const WhiteboardFlags f = ComputeWhiteboardFlags(in);
        EXPECT_EQ(f.isInitiator, c.want.isInitiator) << i;
        EXPECT_EQ(f.isCommentable, c.want.isCommentable) << i;
        EXPECT_EQ(f.isExitable, c.want.isExitable) << i;
    }
}

TEST(WhiteboardLaunchTest, SaveFolderKeepsOnlySafeCharactersOfTheMeetingId)
{
    // A fixed time makes the suffix predictable; each part is padded to its full width, so 5:06:07
    // on 4 March 2026 becomes 20260304050607.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Letters, digits, '-' and '_' survive and the rest is dropped, so "../../etc" shrinks to
    // "etc" and cannot climb out of the whiteboard folder. An id with nothing left becomes
    // "meeting". The base's trailing slash is not doubled.
    const std::pair<std::string, QString> cases[] = {
        {"725001", "/s/whiteboard/725001_20260304050607"},
        {"../../etc", "/s/whiteboard/etc_20260304050607"},
        {"a/b\\c d", "/s/whiteboard/abcd_20260304050607"},
        {"A-z_9", "/s/whiteboard/A-z_9_20260304050607"},
        {"", "/s/whiteboard/meeting_20260304050607"},
        {"..", "/s/whiteboard/meeting_20260304050607"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhiteboardSaveFolder(QStringLiteral("/s/"), c.first, at), c.second) << c.first;
}

TEST(WhiteboardLaunchTest, KeyRules)
{
    // The length must be 1 to 1024 bytes, both ends included. Line feed, carriage return and zero
    // bytes are refused, but blanks, 7F and bytes above it pass. The explicit 5 keeps the zero
    // byte inside the string.
    const std::pair<std::string, bool> cases[] = {
        {"5e1f0c2d", true},
        {"", false},
        {std::string(1024, 'k'), true},
        {std::string(1025, 'k'), false},
        {"ab\ncd", false},
        {"ab\rcd", false},
        {std::string("ab\0cd", 5), false},
        {"with blank", true},
        {"\x7F\xC3\xA4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slatehost::room::IsBoardKeyAcceptable(c.first), c.second) << c.first.size();
}

TEST(WhiteboardLaunchTest, SnapshotPathMustLieInsideTheFolder)
{
    km::test::TempDir tmp;
    const QString folder = QString::fromStdString(tmp.path()) + QStringLiteral("/whiteboard/m_1");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QString outside = QString::fromStdString(tmp.path()) + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The link lies inside the folder but leads outside it, so comparing path text alone would
    // accept "/link/a.png"; the check has to resolve the directories that exist.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));

    // A folder that does not exist yet, as "/new", is still accepted. The folder itself is not
    // inside itself, and "m_1x" merely shares its prefix. Paths with "..", "." or a doubled slash
    // are refused as written, even where they would end up inside.
    const std::pair<QString, bool> cases[] = {
        {folder + "/a.png", true},
        {folder + "/sub/b.png", true},
        {folder + "/new/c.png", true},
        {folder, false},
        {folder + "/", false},
        {folder + "/../x.png", false},
        {folder + "/sub/../../x.png", false},
        {folder + "/./a.png", false},
        {folder + "//a.png", false},
        {folder + "x/a.png", false},
        {folder + "/link/a.png", false},
        {"relative/a.png", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInsideFolder(folder, c.first), c.second) << c.first.toStdString();
    // An empty folder contains nothing, although an empty prefix would match every path.
    EXPECT_FALSE(IsPathInsideFolder(QString(), folder + "/a.png"));
}

} // namespace
