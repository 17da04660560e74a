#include "speechservice.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "speechlistener.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Net/WebSocket.h>

#include <chrono>
#include <condition_variable>
#include <sstream>
#include <thread>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr int kAuthenticationFailure = 1; // the canceled code of a refused key
constexpr int kCycleDelayMs = 400;
constexpr int kNoRecognizer = 8; // the canceled code of an English start with nothing to recognise it

std::string Text(const Json::Value& m, const char* key)
{
    return jr::ScalarText(m, key);
}

// The key the system configuration hands the clients (Base64 there).
std::string ConfiguredKey(CloudServer& cloud)
{
    Json::Value config;
    meeting::Handle(cloud, "getSysConfiguration", Caller(), Json::Value(Json::objectValue), config);
    std::istringstream in(Text(config, "ms_speech_key"));
    Poco::Base64Decoder decoder(in);
    std::string key;
    try {
        key.assign(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
    } catch (...) {
        key.clear();
    }
    return key;
}

Json::Value Event(const std::string& type, const std::string& text, int code = 0, const std::string& detail = {})
{
    Json::Value e;
    e["type"] = type;
    e["text"] = text;
    e["code"] = code;
    e["detail"] = detail;
    return e;
}

// Chinese is not heard: sentences are spoken in turn, interim words first.
Json::Value Cycle()
{
    const std::vector<std::vector<std::string>> zh = {{"会议", "会议开始", "会议开始了"}, {"大家", "大家好"}};
    Json::Value out(Json::arrayValue);
    for (const auto& words : zh) {
        for (size_t i = 0; i < words.size(); ++i) {
            Json::Value e = Event(i + 1 == words.size() ? "recognized" : "recognizing", words[i]);
            e["delayMs"] = kCycleDelayMs;
            out.append(e);
        }
    }
    return out;
}

// Plays events on its own thread until stopped; a cycle repeats.
class Player {
public:
    Player(Poco::Net::WebSocket& ws, std::mutex& sendMutex) : m_ws(ws), m_sendMutex(sendMutex) {}
    ~Player() { Stop(); }

    void Start(Json::Value events, bool repeat)
    {
        Stop();
        {
            std::lock_guard<std::mutex> lock(m_mu);
            m_stop = false;
        }
        m_thread = std::thread([this, events = std::move(events), repeat] {
            do {
                for (const Json::Value& e : events) {
                    {
                        std::unique_lock<std::mutex> lock(m_mu);
                        const int delay = e.get("delayMs", 20).isInt() ? jr::Int32(e, "delayMs", 20) : 20;
                        if (m_cv.wait_for(lock, std::chrono::milliseconds(std::max(delay, 0)), [this] { return m_stop; }))
                            return;
                    }
                    Json::Value out = Event(Text(e, "type"), Text(e, "text"), e.get("code", 0).isInt() ? jr::Int32(e, "code") : 0,
                                            Text(e, "detail"));
                    try {
                        SendJson(m_ws, m_sendMutex, out);
                    } catch (...) {
                        return; // the socket is gone
                    }
                }
            } while (repeat && !events.empty());
        });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mu);
            m_stop = true;
            m_cv.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Poco::Net::WebSocket& m_ws;
    std::mutex& m_sendMutex;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

// The socket's messages, the only place one is decided: a start is checked
// by its key, a stop ends what runs on the socket itself; any other type is
// refused.
enum class SpeechAct { Start, Stop };
struct SpeechRow {
    const char* type;
    SpeechAct act;
};
constexpr SpeechRow kSpeechTable[] = {
    {"start", SpeechAct::Start},
    {"stop", SpeechAct::Stop},
};

} // namespace

std::vector<std::string> SpeechMessageTypes()
{
    std::vector<std::string> types;
    for (const SpeechRow& row : kSpeechTable)
        types.push_back(row.type);
    return types;
}

void ServeSpeech(CloudServer& cloud, Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    auto ws = AcceptWebSocket(request, response, frame_limit::kSpeech);
    if (!ws)
        return;
    std::mutex sendMutex;
    AuthDeadline deadline(login_limit::kSpeech);
    Player player(*ws, sendMutex);
    // English is heard: the recognizer streams its microphone once told to
    // listen, and what is recognised goes back as events.
    std::mutex listenMutex;
    std::unique_ptr<SpeechListener> listener;
    auto stopListening = [&] {
        std::lock_guard<std::mutex> lock(listenMutex);
        if (listener)
            listener->Finish();
        listener.reset();
    };
    auto onAudio = [&](const char* data, size_t size) {
        std::lock_guard<std::mutex> lock(listenMutex);
        if (listener)
            listener->Feed(data, size);
    };
    RunJsonSocket(*ws, sendMutex, [&](const Json::Value& message) {
        const std::string type = Text(message, "type");
        const std::string language = Text(message, "language");
        Json::Value logged;
        logged["language"] = language;
        logged["region"] = Text(message, "region");
        logged["keyPresent"] = !Text(message, "key").empty(); // the key itself is never logged
        cloud.logRequest("speech:" + type, logged);
        const SpeechRow* row = nullptr;
        for (const SpeechRow& r : kSpeechTable)
            if (type == r.type)
                row = &r;
        if (!row) {
            Json::Value refused = Event("refused", "", kAuthenticationFailure, "no such request");
            refused["request"] = type;
            SendJson(*ws, sendMutex, refused);
            return;
        }
        if (row->act == SpeechAct::Stop) {
            player.Stop();
            stopListening();
            return;
        }
        // A script for this region first (tests running side by side each
        // name a region of their own), then one for any start.
        auto injection = cloud.takeInjection("speech:start:" + Text(message, "region"));
        if (!injection)
            injection = cloud.takeInjection("speech:start");
        const std::string key = Text(message, "key");
        if (key.empty() || key != ConfiguredKey(cloud)) {
            player.Stop();
            SendJson(*ws, sendMutex, Event("canceled", "", kAuthenticationFailure, "authentication failed"));
            return;
        }
        deadline.clear();
        stopListening();
        if (injection && injection->hasCode) {
            player.Stop();
            SendJson(*ws, sendMutex, Event("canceled", "", injection->code, Text(injection->data, "detail")));
            return;
        }
        if (injection && injection->data.isObject() && injection->data["events"].isArray())
            player.Start(injection->data["events"], false); // a script plays once
        else if (language == "en-US") {
            player.Stop();
            std::string error;
            auto fresh = SpeechListener::Open(
                [&](const std::string& kind, const std::string& text) {
                    try {
                        SendJson(*ws, sendMutex, Event(kind, text));
                    } catch (...) {
                    }
                },
                &error);
            if (!fresh) {
                SendJson(*ws, sendMutex, Event("canceled", "", kNoRecognizer, error));
                return;
            }
            {
                std::lock_guard<std::mutex> lock(listenMutex);
                listener = std::move(fresh);
            }
            Json::Value listening = Event("listening", "");
            listening["rate"] = SpeechListener::kSampleRate;
            SendJson(*ws, sendMutex, listening);
        } else
            player.Start(Cycle(), true);
    }, onAudio, &deadline);
    player.Stop();
    stopListening();
}

} // namespace localcloud
