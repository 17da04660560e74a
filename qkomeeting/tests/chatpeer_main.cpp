// A second chat client for the chat tests: enters an RTC room of the local
// cloud as the given user, says "ready", then sends the chat records asked
// for on standard input ({"to", "all", "text"} per line) and prints every
// record it receives as one JSON line {"sender", "receiver", "ok", "type",
// "message"}. End of input leaves the room.

#include "chatrecord.h"
#include "cloudlogin.h"

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex g_out;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_out);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Compact(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

class Peer final : public IKoCloudRTCEngineCallback {
public:
    void OnEnterRoom(bool success, int64_t) override
    {
        std::lock_guard<std::mutex> lock(mu);
        entered = success ? 1 : -1;
        cv.notify_all();
    }
    void OnReceivedMessage(const char* message, const char* sender, const char* receiver, bool) override
    {
        const chatrecord::Received r = chatrecord::Decode(message ? message : "");
        Json::Value line;
        line["sender"] = sender ? sender : "";
        line["receiver"] = receiver ? receiver : "";
        line["ok"] = r.ok;
        line["type"] = r.type;
        line["message"] = r.message.toStdString();
        Print(Compact(line));
    }
    int Wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait_for(lock, std::chrono::seconds(10), [this] { return entered != 0; });
        return entered;
    }
    std::mutex mu;
    std::condition_variable cv;
    int entered = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: KoMeeting_chatpeer <room> <user>\n");
        return 2;
    }
    const std::string user = argv[2];
    Peer peer;
    IKoCloudRTCEngine* engine = GetKoRTCShareInstance();
    engine->SetCallback(&peer);
    // The room is a meeting the cloud runs: the engine enters with its key.
    engine->Init("chatpeer", MediaRoomKey(argv[1]).c_str(), 3, "");
    engine->EnterRoom(argv[1], user.c_str(), 0, user.c_str());
    if (peer.Wait() != 1) {
        Print("failed");
        DestroyKoRTCShareInstance();
        return 1;
    }
    Print("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        Json::Value command;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(line);
        if (!Json::parseFromStream(builder, in, &command, &errors) || !command.isObject()) {
            Print("bad command");
            continue;
        }
        const std::string to = command.get("to", "0").asString();
        const bool all = command.get("all", false).asBool();
        const std::string record = chatrecord::Encode(
            static_cast<int32_t>(std::time(nullptr)), user, to,
            QString::fromStdString(command.get("text", "").asString()),
            all ? chatrecord::kTypeEveryone : chatrecord::kTypePrivate);
        engine->SendMessage(record.c_str(), to.c_str(), all);
        Print("sent");
    }
    engine->ExitRoom(0);
    DestroyKoRTCShareInstance();
    return 0;
}
