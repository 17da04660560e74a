/*
 * Turns bus messages, replies and taken reports into length-prefixed byte strings and back. The
 * encoders append fields in wire order behind a zero length that finish() fills in. For reading,
 * NextFrameSize finds a whole frame in a buffer, and DecodeBusFrame parses its bytes after the
 * length. Nothing ties the two sides together, so a changed field order or width must be changed
 * in both.
 */
#include "busframe.h"

#include <cstring>

namespace platform::detail {

namespace {

struct Writer {
    std::string bytes;
    // The argument's type sets the width on the wire.
    template <typename T>
    void put(T v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // Needs the four placeholder bytes put first, since it overwrites them; a message without data
    // is 54 bytes, so its length reads 50.
    std::string finish()
    {
        const auto length = static_cast<uint32_t>(bytes.size() - 4);
        std::memcpy(bytes.data(), &length, 4);
        return std::move(bytes);
    }
};

struct Reader {
    const char* p;
    size_t left;
    template <typename T>
    bool get(T& v)
    {
        if (left < sizeof v)
            return false;
        // Copied because fields sit unaligned in the frame.
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        left -= sizeof v;
        return true;
    }
};

} // namespace

std::string EncodeBusMessage(uint8_t type, const BusMessage& m)
{
    Writer w;
    w.bytes.reserve(kMessageFrameOverhead + m.data.size()); // one allocation, not one per growth
    w.put<uint32_t>(0);
    w.put(type);
    w.put(m.id);
    w.put(m.hwnd);
    w.put(m.msg);
    w.put(m.wParam);
    w.put(m.lParam);
    w.put<uint8_t>(m.hasCopy ? 1 : 0);
    w.put(m.dwData);
    w.put(static_cast<uint32_t>(m.data.size()));
    w.bytes += m.data;
    return w.finish();
}

std::string EncodeBusReply(const BusReply& r)
{
    Writer w;
    w.put<uint32_t>(0);
    w.put(kFrameReply);
    w.put(r.id);
    w.put(r.status);
    w.put(r.result);
    return w.finish();
}

std::string EncodeBusTaken(const BusTaken& t)
{
    Writer w;
    w.put<uint32_t>(0);
    w.put(kFrameTaken);
    w.put(t.hwnd);
    w.put(t.count);
    return w.finish();
}

// On false the outputs may be partly filled.
bool DecodeBusFrame(const char* body, size_t length, uint8_t& type, BusMessage& message, BusReply& reply,
                    BusTaken& taken)
{
    Reader r{body, length};
    if (!r.get(type))
        return false;
    if (type == kFrameReply)
        return r.get(reply.id) && r.get(reply.status) && r.get(reply.result) && r.left == 0;
    if (type == kFrameTaken)
        return r.get(taken.hwnd) && r.get(taken.count) && taken.count != 0 && r.left == 0;
    if (type != kFramePost && type != kFrameSend && type != kFrameSendUnlessHung)
        return false;
    uint8_t hasCopy = 0;
    uint32_t cb = 0;
    // The bytes left must equal cb exactly, which keeps the assign below inside the body.
    if (!r.get(message.id) || !r.get(message.hwnd) || !r.get(message.msg) || !r.get(message.wParam) ||
        !r.get(message.lParam) || !r.get(hasCopy) || !r.get(message.dwData) || !r.get(cb) || r.left != cb ||
        hasCopy > 1 || (!hasCopy && cb != 0))
        return false;
    message.hasCopy = hasCopy != 0;
    message.data.assign(r.p, cb);
    return true;
}

long long NextFrameSize(const std::string& buffer)
{
    if (buffer.size() < 4)
        return 0;
    uint32_t length;
    std::memcpy(&length, buffer.data(), 4);
    if (length == 0 || length > kMaxFrame)
        return -1;
    // With length 50, 53 buffered bytes give 0 and 54 or more give 54.
    const auto total = 4 + static_cast<long long>(length);
    return static_cast<long long>(buffer.size()) >= total ? total : 0;
}

} // namespace platform::detail
