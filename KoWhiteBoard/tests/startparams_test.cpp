// The decisions of a board start: nickname, channel, defaults, settings
// record, move bounds, room codes and the start log line.

#include "startparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace kowb;

TEST(StartParams, NicknameHexDecoding)
{
    // Digits are read in pairs, and a pair stops at its first non-hex character: "4Z" gives 4 and
    // "ZZ" gives 0. The expected "\x04" "A" is split because the escape would otherwise take the A
    // as another hex digit, and the last case needs its length to keep the zero byte.
    const struct {
        const char* hex;
        std::string text;
    } cases[] = {
        {"414243", "ABC"},
        {"", ""},
        {"4142434", std::string("ABC\x04")},   // a last single digit is read alone
        {"e799bde69dbf", "\xe7\x99\xbd\xe6\x9d\xbf"}, // UTF-8 bytes of a Chinese name
        {"4Z41", std::string("\x04" "A")},      // only the leading hex digits count
        {"ZZ41", std::string("\0A", 2)},         // a pair without any gives 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(DecodeNicknameHex(c.hex), c.text);
    }
}

TEST(StartParams, ChannelChoice)
{
    // Only a whiteboard with isV1 set uses the board socket; an annotation goes over the IM
    // channel whatever isV1 says.
    const struct {
        int annotate, v1;
        bool im;
    } cases[] = {{0, 1, false}, {0, 0, true}, {1, 1, true}, {1, 0, true}};
    for (const auto& c : cases) {
        KoBoardStartParm p;
        p.isAnnotate = c.annotate;
        p.isV1 = c.v1;
        EXPECT_EQ(UsesImChannel(p), c.im) << c.annotate << c.v1;
    }
}

TEST(StartParams, RecordDefaultsAndVersionDefaults)
{
    KoBoardStartParm p;
    EXPECT_EQ(p.isPrivate, 1);
    EXPECT_EQ(p.isV1, 1);
    EXPECT_EQ(p.reservedFlag, 1);
    EXPECT_TRUE(p.isStartupByMultiSteps);
    EXPECT_EQ(p.isAnnotate, 0);
    EXPECT_EQ(p.hwndRoom, nullptr);
    EXPECT_EQ(p.rcShare.right, 0);
    ApplyVersionDefaults(p);
    EXPECT_EQ(p.version, "2.8.0.1");
    EXPECT_EQ(p.versionName, "2080001");
    // Values already set must survive the call; the defaults only go into a record that has none.
    p.version = "3.0";
    p.versionName = "30";
    ApplyVersionDefaults(p);
    EXPECT_EQ(p.version, "3.0");
    EXPECT_EQ(p.versionName, "30");
}

TEST(StartParams, SettingsRecordFromStartAtItsOffsets)
{
    KoBoardStartParm p;
    p.isAnnotate = 5; // any non-zero value is stored as 1
    p.reservedFlag = 1;
    p.isTV = 0;
    p.isInitiator = 1;
    // Not a real window: eight different bytes, so a handle that is truncated or stored at a wrong
    // offset is noticed.
    p.hwndRoom = reinterpret_cast<HWND>(0x1122334455667788ull);
    p.hwndUnderlay = reinterpret_cast<HWND>(0x99ull);
    p.rcShare = RECT{10, 20, 1930, 1100};
    const _WhiteboardSettings_ s = SettingsFromStart(p);
    unsigned char bytes[72];
    // The record is checked as raw bytes at fixed offsets, so reordering its fields or changing
    // their padding fails here even though the code still compiles.
    std::memcpy(bytes, &s, sizeof bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 1);
    // canvas starts at 1, and bottom below at -1, so that the zeros expected of them can only come
    // from the record.
    uint64_t room = 0, underlay = 0, canvas = 1;
    std::memcpy(&room, bytes + 8, 8);
    std::memcpy(&canvas, bytes + 16, 8);
    std::memcpy(&underlay, bytes + 32, 8);
    EXPECT_EQ(room, 0x1122334455667788ull);
    EXPECT_EQ(canvas, 0u);
    EXPECT_EQ(underlay, 0x99u);
    EXPECT_EQ(bytes[24], 0); // accent flag
    int32_t rect[4];
    std::memcpy(rect, bytes + 40, 16);
    EXPECT_EQ(rect[0], 10);
    EXPECT_EQ(rect[1], 20);
    EXPECT_EQ(rect[2], 1930);
    EXPECT_EQ(rect[3], 1100);
    EXPECT_EQ(bytes[56], 1); // names shown by default
    int32_t bottom = -1;
    std::memcpy(&bottom, bytes + 60, 4);
    EXPECT_EQ(bottom, 0);
}

TEST(StartParams, MoveBounds)
{
    // Width and height must both be from 1 to 9999. The limit is on the size, not the position:
    // -5000 to 4999 is 9999 wide and passes. Empty and reversed rectangles are refused, unlike in
    // IsShareRectValid.
    const struct {
        RECT r;
        bool movable;
    } cases[] = {
        {{0, 0, 1, 1}, true},
        {{0, 0, 9999, 9999}, true},
        {{0, 0, 10000, 100}, false},
        {{0, 0, 100, 10000}, false},
        {{0, 0, 0, 100}, false},
        {{100, 0, 50, 100}, false},
        {{-5000, -5000, 4999, 4999}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMovableRect(c.r), c.movable) << c.r.left << "," << c.r.right << "," << c.r.bottom;
}

TEST(StartParams, RandomRoomCodesHaveNineDigitsAndDiffer)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i) {
        const std::wstring code = RandomRoomCode();
        ASSERT_EQ(code.size(), 9u);
        // Nine characters with a value of at least 100000000 can only be nine digits: stoul stops
        // at the first other character, and the shorter number would fall below the bound.
        const unsigned long value = std::stoul(code);
        EXPECT_GE(value, 100000000ul);
        EXPECT_LE(value, 999999998ul);
        seen.insert(code);
    }
    // Seeded from the system: 200 draws out of 9e8 practically never repeat.
    EXPECT_GT(seen.size(), 195u);
}

TEST(StartParams, StartLogMasksTheServiceKey)
{
    KoBoardStartParm p;
    p.strPadding = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    p.strRoomCode = "123456789";
    p.nickname = "ABC";
    const std::wstring line = DescribeStart(p);
    // Searches for just the first eight characters of the key, so a line that masks only the rest
    // of it fails too.
    EXPECT_EQ(line.find(L"0f1e2d3c"), std::wstring::npos);
    EXPECT_NE(line.find(L"strPadding: *************"), std::wstring::npos);
    EXPECT_NE(line.find(L"strRoomCode: 123456789"), std::wstring::npos);
    EXPECT_NE(line.find(L"nickname: ABC"), std::wstring::npos);
    EXPECT_EQ(BoardTypeName(p), QStringLiteral("白板"));
    p.isAnnotate = 1;
    EXPECT_EQ(BoardTypeName(p), QStringLiteral("批注"));
}
