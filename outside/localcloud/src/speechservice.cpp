#include "speechservice.h"

#include "cloudserver.h"
#include "jsonsocket.h"
#include "routes.h"
#include "signalhub.h"
#include "speechlistener.h"

#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <thread>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr int kAuthenticationFailure = 1; // the canceled code of a refused pass, or of a caller no longer attending
constexpr int kCycleDelayMs = 400;
constexpr int kNoRecognizer = 8; // the canceled code of an English start with nothing to recognise it

std::string Text(const Json::Value& m, const char* key)
{
    return jr::ScalarText(m, key);
}

constexpr const char* kPassPrefix = "sp1.";
constexpr size_t kMostPassBytes = 160;
constexpr auto kAttendanceCheck = std::chrono::milliseconds(250);

// The operator's secret, else one made once and kept in the store, so that
// passes outlive a restart as the sessions they were read with do.
std::string PassSecret(CloudServer& cloud)
{
    const std::string& set = cloud.options().speechSecret;
    if (!set.empty())
        return set;
    static std::mutex making;
    std::lock_guard<std::mutex> lock(making);
    if (auto doc = cloud.store().get("secret", "speech")) {
        const std::string kept = jr::Text(*doc, "key");
        if (kept.size() >= 32)
            return kept;
    }
    const std::string made = CloudServer::randomHex(32);
    Json::Value doc;
    doc["key"] = made;
    if (!cloud.store().put("secret", "speech", doc))
        return {};
    return made;
}

bool Digits(const std::string& text)
{
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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
    // `send` sends one event; false (or a throw) ends the play.
    explicit Player(std::function<bool(const Json::Value&)> send) : m_send(std::move(send)) {}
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
                        if (!m_send(out))
                            return;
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
    std::function<bool(const Json::Value&)> m_send;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

// The socket's messages, the only place one is decided: a start is checked
// by its pass and its holder's attendance, a stop ends what runs on the
// socket itself; any other type is refused.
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

std::string IssueSpeechPass(CloudServer& cloud, int64_t customer)
{
    const std::string secret = PassSecret(cloud);
    if (customer <= 0 || secret.empty())
        return {};
    const long long expires = CloudServer::nowMs() / 1000 + kSpeechPassLifeS;
    return kPassPrefix + std::to_string(customer) + "." + std::to_string(expires) + "." +
           SignFileLink(secret, "speech", expires, customer);
}

int64_t SpeechPassHolder(CloudServer& cloud, const std::string& pass)
{
    const std::string prefix = kPassPrefix;
    if (pass.size() > kMostPassBytes || pass.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t first = prefix.size();
    const size_t second = pass.find('.', first);
    const size_t third = second == std::string::npos ? second : pass.find('.', second + 1);
    if (third == std::string::npos)
        return 0;
    const std::string holder = pass.substr(first, second - first);
    const std::string expires = pass.substr(second + 1, third - second - 1);
    if (!Digits(holder))
        return 0;
    int64_t customer = 0;
    // The file-link check is the same signature over the same fields.
    if (!FileLinkValid(PassSecret(cloud), "speech", expires, holder, pass.substr(third + 1), CloudServer::nowMs() / 1000,
                       &customer))
        return 0;
    return customer;
}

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
    // The account of the last admitted start and the meeting it attended
    // then: the socket serves that attendance and ends with it.
    std::mutex holderMutex;
    int64_t customer = 0;
    std::string meeting;
    std::atomic<bool> ended{false};
    // Events go out through this gate, so that none follows the end.
    std::mutex gate;
    auto stillAttends = [&] {
        if (ended)
            return false;
        int64_t who = 0;
        std::string where;
        {
            std::lock_guard<std::mutex> lock(holderMutex);
            who = customer;
            where = meeting;
        }
        if (who <= 0 || cloud.hub().attendsMeeting(where, who))
            return true;
        // Removed, left or ended: told once, then the socket goes.
        std::lock_guard<std::mutex> lock(gate);
        if (!ended.exchange(true)) {
            try {
                SendJson(*ws, sendMutex, Event("canceled", "", kAuthenticationFailure, "not an attendee of this meeting"));
            } catch (...) {
            }
            CloseJsonSocket(*ws, sendMutex, true);
        }
        return false;
    };
    auto sendEvent = [&](const Json::Value& event) {
        if (!stillAttends())
            return false;
        std::lock_guard<std::mutex> lock(gate);
        if (ended)
            return false;
        SendJson(*ws, sendMutex, event);
        return true;
    };
    Player player(sendEvent);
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
        bool admitted = false;
        {
            std::lock_guard<std::mutex> lock(holderMutex);
            admitted = customer > 0;
        }
        if (!admitted || !stillAttends())
            return;
        std::lock_guard<std::mutex> lock(listenMutex);
        if (listener)
            listener->Feed(data, size);
    };
    // Attendance is watched while nothing is sent either way, from the
    // first admitted start on.
    std::mutex watchMutex;
    std::condition_variable watchCv;
    bool watchStop = false;
    std::thread watcher;
    auto watch = [&] {
        std::unique_lock<std::mutex> lock(watchMutex);
        while (!watchCv.wait_for(lock, kAttendanceCheck, [&] { return watchStop; })) {
            lock.unlock();
            const bool goOn = stillAttends();
            lock.lock();
            if (!goOn)
                return;
        }
    };
    RunJsonSocket(*ws, sendMutex, [&](const Json::Value& message) {
        if (!stillAttends())
            return;
        const std::string type = Text(message, "type");
        const std::string language = Text(message, "language");
        Json::Value logged;
        logged["language"] = language;
        logged["region"] = Text(message, "region");
        logged["keyPresent"] = !Text(message, "key").empty(); // the pass itself is never logged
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
        // The pass names the caller; the caller must attend a meeting held
        // here now. Scripts answer admitted starts alone.
        const int64_t holder = SpeechPassHolder(cloud, Text(message, "key"));
        const std::vector<std::string> meetings = holder > 0 ? cloud.hub().meetingsOf(holder) : std::vector<std::string>();
        if (meetings.empty()) {
            player.Stop();
            stopListening();
            SendJson(*ws, sendMutex,
                     Event("canceled", "", kAuthenticationFailure,
                           holder > 0 ? "not an attendee of a meeting held now" : "authentication failed"));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(holderMutex);
            customer = holder;
            meeting = meetings.front();
        }
        // A script for this region first (tests running side by side each
        // name a region of their own), then one for any start.
        auto injection = cloud.takeInjection("speech:start:" + Text(message, "region"));
        if (!injection)
            injection = cloud.takeInjection("speech:start");
        deadline.clear();
        if (!watcher.joinable())
            watcher = std::thread(watch);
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
                        sendEvent(Event(kind, text));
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
    {
        std::lock_guard<std::mutex> lock(watchMutex);
        watchStop = true;
        watchCv.notify_all();
    }
    if (watcher.joinable())
        watcher.join();
    player.Stop();
    stopListening();
}

} // namespace localcloud
