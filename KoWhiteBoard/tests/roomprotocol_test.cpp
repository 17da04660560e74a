// The room <-> host records: golden byte layouts, length checks, rectangle
// bounds and the packing of the tool-bar position.

#include <Slatehost/roomprotocol.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace slatehost::room;

namespace {
// Builds the value from single bytes, lowest first, so the check depends on neither the host's
// byte order nor alignment: F6 FF FF FF reads as -10. The caller must make sure that at + 3 is
// inside the vector, since the index is not checked.
int32_t ReadI32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
} // namespace

// The numbers are written out as literals, so renumbering a constant on one side of the protocol
// fails here.
TEST(RoomProtocol, MessageNumbersAndCodes)
{
    EXPECT_EQ(kMsgMt2Wb, 0x1789u);
    EXPECT_EQ(kMsgWb2Mt, 0x1788u);
    EXPECT_EQ(WP_REQ_SNAPSHOT_RESULT, 8);
    EXPECT_EQ(WB2MT_CAPTURE_CURSOR, 9);
    EXPECT_EQ(CPDATA_UPDATE_NICKNAME, 3u);
    EXPECT_EQ(CPDATA_SNAPSHOT_REQUEST, 2u);
}

TEST(RoomProtocol, ContinueSignalGoldenBytes)
{
    const auto bytes = EncodeContinueSignal("123456789", ShareRect{-10, 20, 1930, 1100});
    // The record is a 128-byte code field followed by four 32-bit integers at 128, 132, 136 and
    // 140. The size is asserted because the reads below index up to byte 143.
    ASSERT_EQ(bytes.size(), 144u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "123456789");
    for (size_t i = 9; i < 128; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(ReadI32(bytes, 128), -10);
    EXPECT_EQ(ReadI32(bytes, 132), 20);
    EXPECT_EQ(ReadI32(bytes, 136), 1930);
    EXPECT_EQ(ReadI32(bytes, 140), 1100);
    const auto back = DecodeContinueSignal(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->roomCode, "123456789");
    EXPECT_EQ(back->rect.left, -10);
    EXPECT_EQ(back->rect.bottom, 1100);
}

TEST(RoomProtocol, ContinueSignalNeverReadsPastByte127)
{
    // A 127-byte code arrives whole; a field without terminator is cut at 127.
    const std::string code127(127, 'k');
    // The code passed in is 135 bytes long; the eight bytes past 127 must be dropped and not spill
    // into the rectangle at 128.
    auto bytes = EncodeContinueSignal(code127 + "overflow", ShareRect{});
    auto back = DecodeContinueSignal(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->roomCode, code127);
    // With the field's last byte filled there is no zero left in it, so the decoder has to stop by
    // length.
    bytes[127] = 'X';
    back = DecodeContinueSignal(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->roomCode, code127);
}

TEST(RoomProtocol, RecordsOfTheWrongLengthAreRefused)
{
    // The sizes lie one byte either side of the exact record length, 144 for the signal and 16 for
    // a move. A longer buffer is refused too, not read as a prefix.
    const std::vector<uint8_t> big(145, 0), small(143, 0), sixteen(16, 0), fifteen(15, 0);
    EXPECT_FALSE(DecodeContinueSignal(big.data(), big.size()));
    EXPECT_FALSE(DecodeContinueSignal(small.data(), small.size()));
    EXPECT_FALSE(DecodeContinueSignal(nullptr, 144));
    EXPECT_TRUE(DecodeMoveRecord(sixteen.data(), sixteen.size()));
    EXPECT_FALSE(DecodeMoveRecord(fifteen.data(), fifteen.size()));
    EXPECT_FALSE(DecodeMoveRecord(big.data(), 17));
}

TEST(RoomProtocol, ShareRectangleBounds)
{
    // Coordinates run from -9999 to 9999 and the width may be 9999 at most: -5000 to 4999 passes,
    // -5000 to 5000 does not. An empty rectangle is valid here, whereas IsMovableRect refuses one
    // without width.
    const struct {
        ShareRect r;
        bool valid;
    } cases[] = {
        {{0, 0, 0, 0}, true},
        {{0, 0, 9999, 9999}, true},
        {{0, 0, 10000, 100}, false},
        {{-9999, -9999, 0, 0}, true},
        {{-10000, 0, 0, 0}, false},
        {{-5000, 0, 5000, 10}, false}, // each coordinate fine, width 10000
        {{-5000, 0, 4999, 10}, true},
        {{100, 100, 50, 50}, true},    // negative width passes as the room sends it
        {{0, 9999, 0, 10000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom);
        EXPECT_EQ(IsShareRectValid(c.r), c.valid);
    }
}

TEST(RoomProtocol, MoveRecordRoundTrip)
{
    const auto bytes = EncodeMoveRecord(ShareRect{1, -2, 3, 4});
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(ReadI32(bytes, 4), -2);
    const auto r = DecodeMoveRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->right, 3);
}

TEST(RoomProtocol, NicknameAndToastText)
{
    EXPECT_EQ(DecodeNickname("abc", 3), "abc");
    // The length passed is only an upper limit: a zero byte inside it ends the name. A null
    // pointer gives an empty name whatever the length.
    EXPECT_EQ(DecodeNickname("ab\0cd", 5), "ab");
    EXPECT_EQ(DecodeNickname(nullptr, 4), "");
    const std::u16string text = u"白板连接异常，请稍后";
    const auto bytes = EncodeToastText(text);
    // Two bytes for each UTF-16 unit, with neither a terminator nor a length in front, so the
    // record's size alone tells where the text ends.
    ASSERT_EQ(bytes.size(), text.size() * 2);
    EXPECT_EQ(bytes[0], 0x7D); // U+767D little-endian
    EXPECT_EQ(bytes[1], 0x76);
    EXPECT_EQ(DecodeToastText(bytes.data(), bytes.size()), text);
}

TEST(RoomProtocol, SnapshotRequestLayout)
{
    SnapshotRequest req;
    req.option = 7;
    req.path = u"/home/u/save/白板_1.png";
    // The first id has eight different bytes, so a swapped order or a cut to 32 bits shows: 0x88
    // must come first at 528 and 0x11 last at 535.
    req.windows = {0x1122334455667788ull, 42};
    const auto bytes = EncodeSnapshotRequest(req);
    ASSERT_TRUE(bytes);
    // The fixed part is 528 bytes: the option at 0, the path's 256 units from 8 to 519 and the
    // window count at 520. The ids follow at eight bytes each, here 2 * 8 = 16.
    ASSERT_EQ(bytes->size(), 528u + 16u);
    EXPECT_EQ(ReadI32(*bytes, 0), 7);
    EXPECT_EQ(ReadI32(*bytes, 4), 0);
    EXPECT_EQ((*bytes)[8], '/');
    EXPECT_EQ((*bytes)[9], 0);
    EXPECT_EQ(ReadI32(*bytes, 520), 2);
    EXPECT_EQ((*bytes)[528], 0x88);
    EXPECT_EQ((*bytes)[535], 0x11);
    EXPECT_EQ((*bytes)[536], 42);
    const auto back = DecodeSnapshotRequest(bytes->data(), bytes->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, req.path);
    EXPECT_EQ(back->windows, req.windows);
}

TEST(RoomProtocol, SnapshotRequestRefusesPathsThatDoNotFitAndBadLengths)
{
    SnapshotRequest req;
    // 255 units and their terminator fill the field of 256 exactly; one unit more leaves no room
    // for the terminator.
    req.path = std::u16string(255, u'a');
    EXPECT_TRUE(EncodeSnapshotRequest(req));
    req.path = std::u16string(256, u'a');
    EXPECT_FALSE(EncodeSnapshotRequest(req));
    // The explicit length keeps the zero in the string; without it the constructor would stop
    // after "a" and the path would be a valid one.
    req.path = std::u16string(u"a\0b", 3);
    EXPECT_FALSE(EncodeSnapshotRequest(req));

    req.path = u"x";
    req.windows = {1, 2, 3};
    auto bytes = *EncodeSnapshotRequest(req);
    // The count still says three while only two ids are left in the buffer, so the count has to be
    // checked against the length.
    EXPECT_FALSE(DecodeSnapshotRequest(bytes.data(), bytes.size() - 8));
    // One byte short of the fixed part.
    EXPECT_FALSE(DecodeSnapshotRequest(bytes.data(), 527));
    // A path without terminator in its 256 units.
    for (size_t i = 8; i < 520; i += 2) {
        // Fills all 256 units, bytes 8 to 519, and leaves the count at 520 alone, so the missing
        // terminator is the only reason to refuse.
        bytes[i] = 'a';
        bytes[i + 1] = 0;
    }
    EXPECT_FALSE(DecodeSnapshotRequest(bytes.data(), bytes.size()));
}

TEST(RoomProtocol, MoveFloatPacking)
{
    const struct {
        int left, bottom;
    } cases[] = {{0, 0}, {100, 1080}, {-1920, 1040}, {32767, -32768}};
    for (const auto& c : cases) {
        // The left edge goes into bits 0 to 15 and the bottom into bits 16 to 31: 100 and 1080
        // give 1080 * 65536 + 100 = 70778980.
        const int64_t packed = PackMoveFloat(c.left, c.bottom);
        EXPECT_EQ(packed & 0xFFFF, c.left & 0xFFFF);
        EXPECT_EQ((packed >> 16) & 0xFFFF, c.bottom & 0xFFFF);
        // A bottom of -32768 sets bit 31, so a sign extended from 32 to 64 bits would show up
        // here.
        EXPECT_EQ(packed >> 32, 0);
        int l = 0, b = 0;
        // Each half must be read back as a signed 16-bit number: -1920 is stored as 63616 and has
        // to return as -1920.
        UnpackMoveFloat(packed, l, b);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(b, c.bottom);
    }
}
