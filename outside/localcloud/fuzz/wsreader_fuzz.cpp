// libFuzzer entry for the client's WebSocket reader: a server on loopback
// answers the upgrade and then sends the input as raw bytes (frames of any
// shape, or none), and the client's connection reads them as it reads the
// cloud. Each input ends when the client's reader is done; what it hands on
// must be whole messages within its cap.
#include "wire/cloudhttp.h"

#include "loopback.h"

#include <Poco/Base64Encoder.h>
#include <Poco/SHA1Engine.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr size_t kCap = 64 * 1024;

std::string AcceptKey(const std::string& key)
{
    Poco::SHA1Engine sha1;
    sha1.update(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    const Poco::DigestEngine::Digest& digest = sha1.digest();
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.write(reinterpret_cast<const char*>(digest.data()), std::streamsize(digest.size()));
    encoder.close();
    return out.str();
}

// One upgrade at a time, answered with the bytes of the input under test.
class RawServer {
public:
    RawServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        m_port = ntohs(addr.sin_port);
        std::thread([this] { run(); }).detach();
    }

    int port() const { return m_port; }
    void setBytes(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_bytes = std::move(bytes);
    }

private:
    void run()
    {
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            serve(fd);
            ::close(fd);
        }
    }

    void serve(int fd)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = fuzzloop::Receive(fd, buf, sizeof buf, 20000);
            if (n <= 0)
                return;
            head.append(buf, size_t(n));
        }
        const std::string name = "Sec-WebSocket-Key: ";
        const size_t at = head.find(name);
        if (at == std::string::npos)
            return;
        const size_t end = head.find("\r\n", at);
        const std::string key = head.substr(at + name.size(), end - at - name.size());
        std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " +
                          AcceptKey(key) + "\r\n\r\n";
        {
            std::lock_guard<std::mutex> lock(m_mu);
            out += m_bytes;
        }
        fuzzloop::SendAll(fd, out);
        ::shutdown(fd, SHUT_WR);
        // What the client answers (pongs, its close) is read away until it
        // hangs up.
        while (fuzzloop::Receive(fd, buf, sizeof buf, 20000) > 0) {
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mu;
    std::string m_bytes;
};

RawServer& Server()
{
    static RawServer* server = new RawServer;
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RawServer& server = Server();
    server.setBytes(std::string(reinterpret_cast<const char*>(data), size));
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
    {
        localcloud::WsConnection conn(
            [](const std::string& text) {
                if (text.size() > kCap)
                    std::abort();
            },
            [&](bool) {
                std::lock_guard<std::mutex> lock(mu);
                closed = true;
                cv.notify_all();
            });
        conn.setBinaryHandler([](const std::string& bytes) {
            if (bytes.size() > kCap)
                std::abort();
        });
        conn.setMaxMessageBytes(kCap);
        std::string error;
        if (!conn.open("ws://127.0.0.1:" + std::to_string(server.port()) + "/", 5000, &error))
            std::abort(); // the upgrade itself is always answered
        std::unique_lock<std::mutex> lock(mu);
        // The server has sent all and ended its side: the reader must end.
        cv.wait(lock, [&] { return closed; });
    }
    return 0;
}
