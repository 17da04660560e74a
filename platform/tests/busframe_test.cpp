// The bus's wire frames: round trips and malformed frames from a peer.

#include "busframe.h"

#include "platform/msgbus.h"
#include "platform/named.h"

#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace platform::detail;

// Encodes a message, a reply and a taken frame and decodes them into the same output objects,
// where the type byte tells which one to read. The field values sit at awkward spots: a handle
// wider than 32 bits, a wParam with all 64 bits set and a negative lParam.
TEST(BusFrame, MessagesAndRepliesRoundTrip)
{
    BusMessage m;
    m.id = 77;
    m.hwnd = 0x1234500000001ULL;
    m.msg = WM_COPYDATA;
    m.wParam = ~0ULL;
    m.lParam = -5;
    m.hasCopy = true;
    m.dwData = 9;
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // end after "a".
    m.data = std::string("a\0b", 3);
    const std::string frame = EncodeBusMessage(kFrameSend, m);
    // The size counts the four-byte length prefix too, so it equals the whole encoded string.
    ASSERT_EQ(NextFrameSize(frame), static_cast<long long>(frame.size()));
    uint8_t type = 0;
    BusMessage back;
    BusReply reply;
    BusTaken taken;
    // The decoder takes the body alone, hence the step of four bytes past the length prefix.
    ASSERT_TRUE(DecodeBusFrame(frame.data() + 4, frame.size() - 4, type, back, reply, taken));
    EXPECT_EQ(type, kFrameSend);
    EXPECT_EQ(back.id, m.id);
    EXPECT_EQ(back.hwnd, m.hwnd);
    EXPECT_EQ(back.msg, m.msg);
    EXPECT_EQ(back.wParam, m.wParam);
    EXPECT_EQ(back.lParam, m.lParam);
    EXPECT_TRUE(back.hasCopy);
    EXPECT_EQ(back.dwData, m.dwData);
    EXPECT_EQ(back.data, m.data);

    const std::string r = EncodeBusReply(BusReply{5, kReplyNoWindow, -42});
    ASSERT_TRUE(DecodeBusFrame(r.data() + 4, r.size() - 4, type, back, reply, taken));
    EXPECT_EQ(type, kFrameReply);
    EXPECT_EQ(reply.id, 5u);
    EXPECT_EQ(reply.status, kReplyNoWindow);
    EXPECT_EQ(reply.result, -42);

    const std::string t = EncodeBusTaken(BusTaken{m.hwnd, 512});
    ASSERT_EQ(NextFrameSize(t), static_cast<long long>(t.size()));
    ASSERT_TRUE(DecodeBusFrame(t.data() + 4, t.size() - 4, type, back, reply, taken));
    EXPECT_EQ(type, kFrameTaken);
    EXPECT_EQ(taken.hwnd, m.hwnd);
    EXPECT_EQ(taken.count, 512u);
}

TEST(BusFrame, MalformedFramesAreRefused)
{
    BusMessage m;
    m.hasCopy = true;
    m.data = "xyz";
    // Cutting the prefix leaves the type at index 0, which the edits below rely on.
    const std::string good = EncodeBusMessage(kFramePost, m).substr(4);
    std::string unknownType = good;
    unknownType[0] = 9;
    std::string badFlag = good;
    // The flag sits at body offset 37: one type byte, then fields of 8, 8, 4, 8 and 8 bytes.
    badFlag[1 + 8 + 8 + 4 + 8 + 8] = 2; // hasCopyData must be 0 or 1
    BusMessage plain;
    std::string bytesWithoutCopy = EncodeBusMessage(kFramePost, plain).substr(4);
    // The data length is the last four bytes of a message without data, lowest byte first, so
    // setting the first of them makes it 1.
    bytesWithoutCopy[bytesWithoutCopy.size() - 4] = 1; // cbData 1 ...
    bytesWithoutCopy += 'x';                           // ... and a byte, but no copy data
    const std::string reply = EncodeBusReply(BusReply{}).substr(4);
    const std::string taken = EncodeBusTaken(BusTaken{1, 3}).substr(4);
    const std::string cases[] = {
        std::string(),
        unknownType,
        badFlag,
        bytesWithoutCopy,
        good.substr(0, good.size() - 1), // a byte short
        good + "!",                      // a byte too many
        reply.substr(0, reply.size() - 1),
        reply + "?",
        taken.substr(0, taken.size() - 1),
        taken + "!",
        EncodeBusTaken(BusTaken{1, 0}).substr(4), // nothing taken is no frame
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint8_t type;
        BusMessage msg;
        BusReply r;
        BusTaken t;
        EXPECT_FALSE(DecodeBusFrame(cases[i].data(), cases[i].size(), type, msg, r, t)) << "case " << i;
    }
    // Zero means wait for more bytes, while -1 means the stream can't be continued. Three bytes
    // can't hold the length; a length of 5 with three body bytes is still unfinished.
    EXPECT_EQ(NextFrameSize(std::string("\0\0\0", 3)), 0);            // length incomplete
    EXPECT_EQ(NextFrameSize(std::string("\x05\0\0\0abc", 7)), 0);     // body incomplete
    EXPECT_EQ(NextFrameSize(std::string("\0\0\0\0", 4)), -1);         // empty frame
    EXPECT_EQ(NextFrameSize(std::string("\xFF\xFF\xFF\x7F", 4)), -1); // beyond the limit
}

// Garbage from a peer of our own user closes its connection and nothing
// else: the next sender is served.
TEST(BusFrame, GarbageOnTheSocketCutsOnlyThatPeer)
{
    km::test::TempHome home;
    int seen = 0;
    HWND mine = platform::RegisterMessageWindow(L"KmFrames", L"frames", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 3)
            ++seen;
        return 0;
    });
    ASSERT_NE(mine, nullptr);
    const std::string path = platform::RuntimeFolder() + "/km-bus/p-" + std::to_string(getpid()) + ".sock";
    auto connectBus = [&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // An ASSERT would not compile here, since it returns without a value and this lambda
        // returns the descriptor.
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    BusMessage post;
    post.hwnd = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mine));
    post.msg = WM_USER + 3;
    const std::string valid = EncodeBusMessage(kFramePost, post);
    // In order: a zero length, a length over the limit, a two-byte body of unknown type 9, and a
    // three-byte body too short for a message's fields.
    const std::string garbage[] = {
        std::string("\0\0\0\0", 4),
        std::string("\xFF\xFF\xFF\xFF", 4),
        std::string("\x02\0\0\0\x09\x00", 6),
        std::string("\x03\0\0\0\x01\x00\x00", 7),
    };
    for (const auto& bad : garbage) {
        const int fd = connectBus();
        // With MSG_NOSIGNAL a connection already closed gives an error instead of a SIGPIPE that
        // would end the test program.
        ASSERT_EQ(send(fd, bad.data(), bad.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bad.size()));
        // The bus closes the connection (a read sees the end or a reset).
        char c;
        // The read blocks while no messages are pumped, so the close has to come without help from
        // this thread's loop.
        EXPECT_LE(read(fd, &c, 1), 0);
        close(fd);
    }
    const int fd = connectBus();
    ASSERT_EQ(send(fd, valid.data(), valid.size(), MSG_NOSIGNAL), static_cast<ssize_t>(valid.size()));
    // The handler runs from the pump, so the wait must keep pumping for the posted message to be
    // counted.
    EXPECT_TRUE(km::test::waitUntil([&] {
        platform::PumpMessages(10);
        return seen == 1;
    }));
    close(fd);
    // The handler holds a reference to seen, so the window goes before that variable does.
    DestroyWindow(mine);
}

} // namespace
