// A stand-in for the SFU program that answers the cloud's calls at once,
// except the first room creation: that one it holds until the test lets it
// go. Started by the cloud as the SFU would be (-C <config> -F <folder>); it
// reads its two ports from the WebSocket transport's configuration there,
// writes "<folder>/held" once it holds the creation and answers it when
// "<folder>/release" appears.

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/WebSocket.h>

#include <json/json.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string g_folder;
std::atomic<bool> g_holding{false};
std::atomic<unsigned long long> g_nextId{1000};

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

int PortIn(const std::string& config, const std::string& key)
{
    std::ifstream in(config);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, equals;
        int value = 0;
        if (words >> name >> equals >> value && name == key && equals == "=")
            return value;
    }
    return 0;
}

class Peer final : public Poco::Net::HTTPRequestHandler {
public:
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        response.set("Sec-WebSocket-Protocol", request.get("Sec-WebSocket-Protocol", ""));
        auto ws = std::make_shared<Poco::Net::WebSocket>(request, response);
        auto sendMutex = std::make_shared<std::mutex>();
        std::vector<std::thread> held;
        char buffer[65536];
        for (;;) {
            int flags = 0;
            int n = 0;
            try {
                n = ws->receiveFrame(buffer, sizeof buffer, flags);
            } catch (...) {
                break;
            }
            if (n <= 0 || (flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) == Poco::Net::WebSocket::FRAME_OP_CLOSE)
                break;
            Json::Value m;
            Json::CharReaderBuilder builder;
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            if (!reader->parse(buffer, buffer + n, &m, &errors) || !m.isObject())
                continue;
            const std::string kind = m.get("janus", "").asString();
            Json::Value answer;
            answer["janus"] = kind == "keepalive" ? "ack" : "success";
            answer["transaction"] = m.get("transaction", "");
            if (kind == "create" || kind == "attach")
                answer["data"]["id"] = Json::UInt64(g_nextId++);
            if (kind == "message") {
                const std::string what = m["body"].get("request", "").asString();
                answer["plugindata"]["plugin"] = "janus.plugin.videoroom";
                answer["plugindata"]["data"]["videoroom"] = what == "create" ? "created" : "success";
                if (what == "create" && !g_holding.exchange(true)) {
                    // Held on a thread of its own: the socket goes on answering.
                    held.emplace_back([ws, sendMutex, answer] {
                        std::ofstream(g_folder + "/held") << "held\n";
                        for (int i = 0; i < 6000 && !Exists(g_folder + "/release"); ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        send(*ws, *sendMutex, answer);
                    });
                    continue;
                }
            }
            send(*ws, *sendMutex, answer);
        }
        for (auto& t : held)
            t.join();
    }

private:
    static void send(Poco::Net::WebSocket& ws, std::mutex& mutex, const Json::Value& answer)
    {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        const std::string text = Json::writeString(builder, answer);
        std::lock_guard<std::mutex> lock(mutex);
        try {
            ws.sendFrame(text.data(), static_cast<int>(text.size()));
        } catch (...) {
        }
    }
};

class Factory final : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new Peer;
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "-F")
            g_folder = argv[i + 1];
    const std::string transport = g_folder + "/janus.transport.websockets.jcfg";
    const int apiPort = PortIn(transport, "ws_port");
    const int adminPort = PortIn(transport, "admin_ws_port");
    if (g_folder.empty() || apiPort == 0 || adminPort == 0) {
        std::fprintf(stderr, "no ports in %s\n", transport.c_str());
        return 2;
    }
    std::vector<std::unique_ptr<Poco::Net::HTTPServer>> servers;
    for (int port : {apiPort, adminPort}) {
        auto params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(16);
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
        servers.push_back(std::make_unique<Poco::Net::HTTPServer>(new Factory, socket, params));
        servers.back()->start();
    }
    std::printf("answering on %d and %d\n", apiPort, adminPort);
    std::fflush(stdout);
    for (;;)
        ::pause(); // until the cloud ends it
}
