#pragma once
// Tests only: a WebSocket peer that sends frames exactly as a test writes
// them (fragments, pings, empty frames, broken sequences) and records what
// comes back, as a server on loopback or as a client of one.

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/WebSocket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wsframes {

using WS = Poco::Net::WebSocket;

struct Frame {
    int flags;
    std::string payload;
};

inline Frame Text(const std::string& s, bool fin = true) { return {(fin ? WS::FRAME_FLAG_FIN : 0) | WS::FRAME_OP_TEXT, s}; }
inline Frame Cont(const std::string& s, bool fin) { return {(fin ? WS::FRAME_FLAG_FIN : 0) | WS::FRAME_OP_CONT, s}; }
inline Frame Ping(const std::string& s) { return {WS::FRAME_FLAG_FIN | WS::FRAME_OP_PING, s}; }
inline Frame Close(int code)
{
    std::string p;
    p += char((code >> 8) & 0xff);
    p += char(code & 0xff);
    return {WS::FRAME_FLAG_FIN | WS::FRAME_OP_CLOSE, p};
}

// A text message cut into `parts` fragments.
inline std::vector<Frame> Fragments(const std::string& s, size_t parts)
{
    std::vector<Frame> out;
    const size_t step = (s.size() + parts - 1) / parts;
    for (size_t at = 0, i = 0; at < s.size(); at += step, ++i) {
        const std::string piece = s.substr(at, step);
        const bool fin = at + step >= s.size();
        out.push_back(i == 0 ? Text(piece, fin) : Cont(piece, fin));
    }
    return out;
}

inline void Send(WS& ws, const std::vector<Frame>& frames)
{
    for (const Frame& f : frames)
        ws.sendFrame(f.payload.data(), int(f.payload.size()), f.flags);
}

// What a peer sent back, read until its close or the connection's end.
struct Heard {
    std::vector<std::string> texts;
    std::vector<std::string> pongs;
    int closeCode = 0; // 0: no close frame came
};

// Reads frames for at most `seconds` each; stops at a close, or once
// `enough` (when given) says what was heard is all the test waits for.
inline Heard Listen(WS& ws, int seconds, const std::function<bool(const Heard&)>& enough = nullptr)
{
    Heard h;
    ws.setReceiveTimeout(Poco::Timespan(seconds, 0));
    Poco::Buffer<char> buffer(0);
    for (;;) {
        if (enough && enough(h))
            return h;
        int flags = 0;
        int n = 0;
        try {
            buffer.resize(0);
            n = ws.receiveFrame(buffer, flags);
        } catch (...) {
            return h;
        }
        if (n <= 0 && flags == 0)
            return h;
        const std::string payload(buffer.begin(), buffer.size());
        switch (flags & WS::FRAME_OP_BITMASK) {
        case WS::FRAME_OP_TEXT:
            h.texts.push_back(payload);
            break;
        case WS::FRAME_OP_PONG:
            h.pongs.push_back(payload);
            break;
        case WS::FRAME_OP_CLOSE:
            h.closeCode = payload.size() >= 2 ? (static_cast<unsigned char>(payload[0]) << 8) |
                                                    static_cast<unsigned char>(payload[1])
                                              : 1005;
            return h;
        default:
            break;
        }
    }
}

// A WebSocket server on 127.0.0.1 that runs `script` on each connection.
class Server {
public:
    using Script = std::function<void(WS&)>;

    explicit Server(Script script, std::string protocol = {})
        : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0)),
          m_server(new Factory(std::move(script), std::move(protocol)), m_socket, new Poco::Net::HTTPServerParams)
    {
        m_server.start();
    }
    ~Server() { m_server.stopAll(true); }

    int port() const { return m_socket.address().port(); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/"; }

private:
    class Handler final : public Poco::Net::HTTPRequestHandler {
    public:
        Handler(const Script& script, const std::string& protocol) : m_script(script), m_protocol(protocol) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
        {
            if (!m_protocol.empty())
                response.set("Sec-WebSocket-Protocol", m_protocol);
            try {
                WS ws(request, response);
                m_script(ws);
            } catch (...) {
            }
        }

    private:
        const Script& m_script;
        const std::string& m_protocol;
    };
    class Factory final : public Poco::Net::HTTPRequestHandlerFactory {
    public:
        Factory(Script script, std::string protocol) : m_script(std::move(script)), m_protocol(std::move(protocol)) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
        {
            return new Handler(m_script, m_protocol);
        }

    private:
        Script m_script;
        std::string m_protocol;
    };

    Poco::Net::ServerSocket m_socket;
    Poco::Net::HTTPServer m_server;
};

// A client socket to path on 127.0.0.1:port, with the subprotocol named.
inline std::unique_ptr<WS> Connect(Poco::Net::HTTPClientSession& session, const std::string& path,
                                   const std::string& protocol = {})
{
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    if (!protocol.empty())
        request.set("Sec-WebSocket-Protocol", protocol);
    Poco::Net::HTTPResponse response;
    return std::make_unique<WS>(session, request, response);
}

} // namespace wsframes
