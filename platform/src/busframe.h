#pragma once

// Wire frames of the message bus (host byte order; both ends are on this
// machine):
//   u32 length of the rest, u8 type, then
//   message (type 1 post, 2 send, 4 send unless the receiver is hung): u64 id,
//     u64 hwnd, u32 msg, u64 wParam, i64 lParam, u8 hasCopyData, u64 dwData,
//     u32 cbData, cbData bytes
//   reply (type 3): u64 id, u32 status (0 handled or queued, 1 no such
//     window, 2 queue full, 3 receiver hung), i64 result
//   taken (type 5): u64 hwnd, u32 count: the receiver took (or dropped)
//     that many posts to hwnd from the connection it arrives on
// Every send is answered. Posts are one-way: the poster counts what it has
// posted to each window and not yet seen taken, and refuses a post beyond
// the receiver's queue bound itself (the answer a full queue gives).

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

constexpr uint8_t kFramePost = 1;
constexpr uint8_t kFrameSend = 2;
constexpr uint8_t kFrameReply = 3;
constexpr uint8_t kFrameSendUnlessHung = 4;
constexpr uint8_t kFrameTaken = 5;
constexpr uint32_t kReplyOk = 0;
constexpr uint32_t kReplyNoWindow = 1;
constexpr uint32_t kReplyQuota = 2;
constexpr uint32_t kReplyHung = 3;
constexpr uint32_t kMaxFrame = 64u * 1024 * 1024; // anything larger breaks the protocol
// Bytes of a message frame besides its copy data (length field included).
constexpr uint32_t kMessageFrameOverhead = 4 + 1 + 8 + 8 + 4 + 8 + 8 + 1 + 8 + 4;
// The most copy data one message can carry.
constexpr uint32_t kMaxCopyData = kMaxFrame + 4 - kMessageFrameOverhead;

struct BusMessage {
    uint64_t id = 0;
    uint64_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool hasCopy = false;
    uint64_t dwData = 0;
    std::string data;
};

struct BusReply {
    uint64_t id = 0;
    uint32_t status = kReplyOk;
    int64_t result = 0;
};

struct BusTaken {
    uint64_t hwnd = 0;
    uint32_t count = 0;
};

std::string EncodeBusMessage(uint8_t type, const BusMessage& m);
std::string EncodeBusReply(const BusReply& r);
std::string EncodeBusTaken(const BusTaken& t);

// One frame body (the bytes after the length): false when malformed (short,
// unknown type, byte count not matching). A reply fills reply, a taken
// frame taken, the others message.
bool DecodeBusFrame(const char* body, size_t length, uint8_t& type, BusMessage& message, BusReply& reply,
                    BusTaken& taken);

// Length of the next complete frame at the start of buffer including its
// length field: 0 while incomplete, -1 for a length that is never valid.
long long NextFrameSize(const std::string& buffer);

} // namespace platform::detail
