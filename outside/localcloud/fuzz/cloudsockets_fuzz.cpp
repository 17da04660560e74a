// libFuzzer entry for what a client may send on the cloud's websockets
// (signalling, message channel, IM, board, assistant, RTC room, the SFU gate,
// speech, the assistant's audio): the first
// byte picks the socket; then either the rest goes out as raw bytes after the
// upgrade (the frame reader's input), or it is cut into messages (two bytes
// of length each, high bit: binary) sent as masked frames (the dispatch's
// input). Each input ends with the connection closed and the cloud's reader
// done with it, so a fault shows with the input that caused it.
#include "cloudserver.h"
#include "janusgate.h"
#include "loopback.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

namespace {

const char* const kPaths[] = {
    "/signal?hb=0", "/channel", "/im/ws", "/v1/ws", "/v2/ws", "/nmconn/v2/ws", "/media",
    // the SFU gate's admission, speech, the assistant's audio
    "/janus", "/speech/recognition", "/nmconn/nmai/ws",
};
constexpr size_t kPathCount = sizeof(kPaths) / sizeof(*kPaths);
const char* const kImSignature = "fuzz-im-signature-0123456789abcdef0123456789";
const char* const kGateKey = "fuzz-gate-key";

// What a path's upgrade shows: a bearer, a subprotocol (none for the others).
std::string UpgradeHeaders(const std::string& path)
{
    if (path == "/im/ws")
        return std::string("Authorization: Bearer ") + kImSignature + "\r\n";
    if (path == "/janus")
        return "Sec-WebSocket-Protocol: janus-protocol\r\n"; // the gate takes only the SFU's protocol
    return {};
}

localcloud::CloudServer& Cloud()
{
    static localcloud::CloudServer* cloud = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "km-socketfuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        auto* c = new localcloud::CloudServer(folder);
        std::string error;
        if (!c->start(&error))
            std::abort();
        // The IM socket opens only for a signature the cloud issued: one,
        // stored as the cloud stores it.
        Json::Value signature;
        signature["user_id"] = "fuzz-user";
        if (!c->store().put("imsig", kImSignature, signature))
            std::abort();
        // A gate key the SFU gate admits, so that its checks of a member's
        // requests are reached; its SFU is on a port nothing listens on,
        // so an admitted request ends in "SFU unavailable".
        localcloud::JanusSeat seat;
        seat.apiUrl = "ws://127.0.0.1:1/";
        seat.janusToken = "fuzz-sfu-token";
        seat.room = "1234";
        seat.feedId = "42";
        localcloud::AddJanusSeat(kGateKey, seat);
        return c;
    }();
    return *cloud;
}

// Reads until the peer ends the connection or `ms` pass without a byte.
// Returns false when the answer to the upgrade is no 101.
bool Drain(int fd, int ms, bool upgrade)
{
    std::string head;
    char buf[4096];
    for (;;) {
        const ssize_t n = fuzzloop::Receive(fd, buf, sizeof buf, ms);
        if (n <= 0)
            return !upgrade;
        if (upgrade) {
            head.append(buf, size_t(n));
            if (head.find("\r\n\r\n") != std::string::npos)
                return head.rfind("HTTP/1.1 101", 0) == 0;
        }
    }
}

std::string Frame(uint8_t opcode, const std::string& payload)
{
    std::string f;
    f += char(0x80 | opcode);
    if (payload.size() < 126) {
        f += char(0x80 | payload.size());
    } else {
        f += char(0x80 | 126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xff);
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i)
        f += char(payload[i] ^ mask[i % 4]);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > KM_FUZZ_MAX_LEN)
        return 0;
    localcloud::CloudServer& cloud = Cloud();
    const uint8_t pick = data[0];
    const bool raw = pick & 0x80;
    std::string out;
    if (raw) {
        out.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        size_t at = 1;
        while (at + 2 <= size) {
            const bool binary = data[at] & 0x80;
            size_t n = size_t(data[at] & 0x7f) << 8 | data[at + 1];
            at += 2;
            n = std::min(n, size - at);
            out += Frame(binary ? 0x2 : 0x1, std::string(reinterpret_cast<const char*>(data + at), n));
            at += n;
        }
        out += Frame(0x8, std::string("\x03\xe8", 2));
    }
    const int fd = fuzzloop::ConnectLoopback(cloud.port());
    const std::string path = kPaths[(pick & 0x7f) % kPathCount];
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + UpgradeHeaders(path) +
                                "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (fuzzloop::SendAll(fd, request) && Drain(fd, 5000, true)) {
        fuzzloop::SendAll(fd, out);
        ::shutdown(fd, SHUT_WR);
        // The cloud answers and closes; a reader that neither closes nor
        // answers within the fuzzer's time-out is a hang.
        Drain(fd, 60000, false);
    }
    ::close(fd);
    return 0;
}
