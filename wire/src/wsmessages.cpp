/*
 * Reads whole WebSocket messages from a Poco socket that delivers single frames.
 * WsMessageReader::next receives a frame and passes it to WsFrameJoiner::add, which checks it,
 * collects fragments and says what to do next. The reader then answers pings and closes itself and
 * returns for a finished message, an idle wait or the end of the connection. What it sends goes
 * out under the mutex shared with the owner's own sends, so frames do not mix.
 */
#include "wire/wsmessages.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include <poll.h>

#include <algorithm>
#include <climits>

namespace localcloud {

namespace {
using WS = Poco::Net::WebSocket;
constexpr int kReservedBits = WS::FRAME_FLAG_RSV1 | WS::FRAME_FLAG_RSV2 | WS::FRAME_FLAG_RSV3;
// The protocol's limit for the payload of a ping, pong or close.
constexpr size_t kMaxControl = 125;

// Statuses a peer may put in a close frame (RFC 6455 7.4).
bool SendableStatus(int code)
{
    if (code >= 3000 && code <= 4999)
        return true;
    // 1005 and 1006 are reported locally for "no status given" and "connection lost", and may not
    // travel in a frame.
    return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}
} // namespace

// Takes one frame and keeps the state between fragments: m_opcode is 0 when no message is open,
// else the type of the open one. Control frames may arrive between fragments and leave that state
// alone. An unfinished text "he" gives More, a ping then gives Ping, and a final continuation
// "llo" gives Text with "hello".
WsFrameJoiner::Step WsFrameJoiner::add(int flags, const char* data, size_t size)
{
    const int opcode = flags & WS::FRAME_OP_BITMASK;
    const bool fin = (flags & WS::FRAME_FLAG_FIN) != 0;
    if (flags & kReservedBits)
        return Step::Broken; // no extension is ever agreed
    if (opcode >= WS::FRAME_OP_CLOSE) {
        if (!fin || size > kMaxControl)
            return Step::Broken;
        m_control.assign(data, size);
        switch (opcode) {
        case WS::FRAME_OP_PING:
            return Step::Ping;
        case WS::FRAME_OP_PONG:
            return Step::Pong;
        case WS::FRAME_OP_CLOSE:
            // A close payload is empty or starts with a two-byte status, so one byte is malformed.
            if (size == 1)
                return Step::Broken;
            m_closeCode = 1005;
            if (size >= 2) {
                // The status is big-endian: bytes 3 and 232 give 3 * 256 + 232 = 1000. Without the
                // unsigned casts a byte above 127 could turn negative and spoil the result.
                const int code = (static_cast<unsigned char>(data[0]) << 8) | static_cast<unsigned char>(data[1]);
                if (!SendableStatus(code))
                    return Step::Broken;
                m_closeCode = code;
            }
            return Step::Close;
        default:
            return Step::Broken;
        }
    }
    if (opcode == WS::FRAME_OP_CONT) {
        if (m_opcode == 0)
            return Step::Broken; // nothing to continue
    } else if (opcode == WS::FRAME_OP_TEXT || opcode == WS::FRAME_OP_BINARY) {
        if (m_opcode != 0)
            return Step::Broken; // a new message inside another
        m_opcode = opcode;
        m_message.clear();
    } else {
        return Step::Broken;
    }
    // Written as a subtraction so the sum cannot overflow; the first test keeps m_max - size from
    // wrapping. With a limit of 100, 50 bytes held and 60 arriving, 50 > 40 gives TooBig.
    if (size > m_max || m_message.size() > m_max - size) {
        m_opcode = 0;
        m_message.clear();
        m_message.shrink_to_fit();
        return Step::TooBig;
    }
    m_message.append(data, size);
    if (!fin)
        return Step::More;
    // The type is saved before the reset that lets a new message start. The text stays in
    // m_message until takeMessage(), or until the next message clears it.
    const int done = m_opcode;
    m_opcode = 0;
    return done == WS::FRAME_OP_TEXT ? Step::Text : Step::Binary;
}

std::string WsFrameJoiner::takeMessage()
{
    std::string out;
    out.swap(m_message);
    return out;
}

// sendMutex must be the one the owner locks for its own sends. The frame limit is just lowered
// here, never raised; setMaxMessageBytes sets it either way.
WsMessageReader::WsMessageReader(Poco::Net::WebSocket& ws, std::mutex& sendMutex, size_t maxMessageBytes)
    : m_ws(ws), m_sendMutex(sendMutex), m_joiner(maxMessageBytes)
{
    // No single frame may be larger than the whole message may be.
    const int cap = static_cast<int>(std::min<size_t>(maxMessageBytes, INT_MAX));
    if (m_ws.getMaxPayloadSize() > cap)
        m_ws.setMaxPayloadSize(cap);
}

void WsMessageReader::setMaxMessageBytes(size_t maxMessageBytes)
{
    m_joiner.setMaxMessageBytes(maxMessageBytes);
    m_ws.setMaxPayloadSize(static_cast<int>(std::min<size_t>(maxMessageBytes, INT_MAX)));
}

void WsMessageReader::sendControl(int opcodeFlags, const std::string& payload)
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    try {
        m_ws.sendFrame(payload.data(), static_cast<int>(payload.size()), opcodeFlags);
    } catch (...) {
        // A peer that cannot take the answer is gone; the next read says so.
    }
}

void WsMessageReader::sendClose(int status, const std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    try {
        // 1005 stands for a close that carried no status and may not be sent, so the answer is an
        // empty close frame.
        if (status == 1005)
            m_ws.sendFrame(nullptr, 0, WS::FRAME_FLAG_FIN | WS::FRAME_OP_CLOSE);
        else
            m_ws.shutdown(static_cast<Poco::UInt16>(status), reason);
    } catch (...) {
    }
}

// Returns the next whole message or the reason there is none. A negative waitMs blocks; otherwise
// Idle is returned if nothing arrives in time. The wait starts afresh after each ping, pong or
// fragment, so a call can last longer than waitMs.
WsMessageReader::Result WsMessageReader::next(std::string& message, int waitMs)
{
    Poco::Buffer<char> buffer(0);
    for (;;) {
        // Data already waiting is read without polling first.
        if (waitMs >= 0 && m_ws.available() <= 0) {
            bool ready = false;
            try {
                ready = m_ws.poll(Poco::Timespan(static_cast<long>(waitMs / 1000), (waitMs % 1000) * 1000),
                                  Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR);
            } catch (...) {
                return Result::Ended;
            }
            if (!ready)
                return Result::Idle;
        }
        int flags = 0;
        int n = 0;
        try {
            // receiveFrame appends to the buffer, so it has to be emptied or the previous frame
            // would be read again.
            buffer.resize(0);
            n = m_ws.receiveFrame(buffer, flags);
        } catch (const Poco::Net::WebSocketException& e) {
            if (e.code() == WS::WS_ERR_PAYLOAD_TOO_BIG) {
                sendClose(kCloseMessageTooBig, "message too big");
                return Result::TooBig;
            }
            return Result::Ended;
        } catch (...) {
            return Result::Ended; // lost, or silent inside a frame
        }
        // Both zero means the peer ended the connection. An empty final frame also has n of 0, but
        // its flags are set, so it goes on to the joiner.
        if (n <= 0 && flags == 0)
            return Result::Ended;
        switch (m_joiner.add(flags, buffer.begin(), buffer.size())) {
        case WsFrameJoiner::Step::More:
        case WsFrameJoiner::Step::Pong:
            continue;
        case WsFrameJoiner::Step::Ping:
            sendControl(WS::FRAME_FLAG_FIN | WS::FRAME_OP_PONG, m_joiner.control());
            continue;
        case WsFrameJoiner::Step::Text:
            message = m_joiner.takeMessage();
            return Result::Text;
        case WsFrameJoiner::Step::Binary:
            message = m_joiner.takeMessage();
            return Result::Binary;
        case WsFrameJoiner::Step::Close:
            // Echoes the peer's own status back, which completes the closing handshake.
            sendClose(m_joiner.closeCode(), "");
            return Result::Closed;
        case WsFrameJoiner::Step::Broken:
            sendClose(kCloseProtocol, "protocol error");
            return Result::Broken;
        case WsFrameJoiner::Step::TooBig:
            sendClose(kCloseMessageTooBig, "message too big");
            return Result::TooBig;
        }
    }
}

} // namespace localcloud
