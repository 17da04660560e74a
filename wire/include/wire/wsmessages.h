#pragma once
// WebSocket messages out of Poco's frames, for every reader of ours, client
// or server: fragments joined up to a cap, pings answered, pongs ignored,
// a close answered with its own status. The joining is kept apart from the
// socket so that it can be driven frame by frame.

#include <cstddef>
#include <mutex>
#include <string>

namespace Poco::Net {
class WebSocket;
}

namespace localcloud {

// Close statuses the layer sends itself.
constexpr int kCloseNormal = 1000;
constexpr int kCloseProtocol = 1002;
constexpr int kCloseMessageTooBig = 1009;

// Joins frames (flags as Poco's receiveFrame gives them) into messages.
class WsFrameJoiner final {
public:
    enum class Step {
        More,    // a fragment taken, the message goes on
        Text,    // a whole text message (an empty one too)
        Binary,  // a whole binary message
        Ping,    // payload() is what the pong must carry
        Pong,    // nothing to do
        Close,   // closeCode() is the peer's status (1005: none given)
        Broken,  // a frame the protocol does not allow: close with 1002
        TooBig,  // the message grew past the cap: close with 1009
    };

    explicit WsFrameJoiner(size_t maxMessageBytes) : m_max(maxMessageBytes) {}

    Step add(int flags, const char* data, size_t size);
    // The message after Text or Binary (moved out).
    std::string takeMessage();
    // The payload of the last ping or close.
    const std::string& control() const { return m_control; }
    int closeCode() const { return m_closeCode; }
    // Whether a fragmented message is under way.
    bool partial() const { return m_opcode != 0; }
    size_t maxMessageBytes() const { return m_max; }
    // A new cap for the messages from here on (a socket whose login was
    // accepted takes larger ones than before).
    void setMaxMessageBytes(size_t maxMessageBytes) { m_max = maxMessageBytes; }

private:
    size_t m_max;
    int m_opcode = 0; // the opcode of the message under way, 0 for none
    std::string m_message;
    std::string m_control;
    int m_closeCode = 1005;
};

// Reads whole messages from one WebSocket and answers its control frames
// under the caller's send mutex (the one every other send of that socket
// takes).
class WsMessageReader final {
public:
    enum class Result {
        Text,
        Binary,
        Idle,   // no frame began within the wait
        Closed, // the peer closed; its close was answered
        Ended,  // the connection went without a close, or a frame stalled
        Broken, // a protocol error; closed with 1002
        TooBig, // over the cap; closed with 1009
    };

    WsMessageReader(Poco::Net::WebSocket& ws, std::mutex& sendMutex, size_t maxMessageBytes);

    // The next message into `message`. With waitMs >= 0 a frame must begin
    // within that long (else Idle, a message under way kept); with -1 it
    // waits as long as the socket's receive time-out lets it. Never throws.
    Result next(std::string& message, int waitMs = -1);
    // Changes the cap, the largest frame included; a message under way is
    // held to the new cap.
    void setMaxMessageBytes(size_t maxMessageBytes);
    size_t maxMessageBytes() const { return m_joiner.maxMessageBytes(); }
    // The peer's close status after Closed.
    int closeCode() const { return m_joiner.closeCode(); }

private:
    void sendControl(int opcodeFlags, const std::string& payload);
    void sendClose(int status, const std::string& reason);

    Poco::Net::WebSocket& m_ws;
    std::mutex& m_sendMutex;
    WsFrameJoiner m_joiner;
};

} // namespace localcloud
