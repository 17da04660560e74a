// The speech SDK stand-in. No audio is heard: a recognizer's events come
// from the script file named by KM_SPEECH_SCRIPT (a JSON array of
// {"type": "recognizing" | "recognized" | "nomatch" | "canceled", "text",
// "code", "detail", "delayMs"}), played once per start, or else from a cycle
// of fixed sentences of the chosen language, interim words first.

#include "SpeechSDK/speechapi_c.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Object {
    virtual ~Object() = default;
};

struct Config : Object {
    std::string key, region;
};
struct Language : Object {
    std::string name;
};
struct Async : Object {
    bool done = true;
};

struct Event {
    std::string type;
    std::string text;
    int code = 0;
    std::string detail;
    int delayMs = 0;
};

struct EventArgs {
    int reason = 0;
    std::string text;
    int cancellation = 0;
    int code = 0;
    std::string detail;
};

struct Recognizer : Object {
    std::string language;
    PRECOGNITION_CALLBACK_FUNC callbacks[3] = {};
    void* contexts[3] = {};
    std::mutex mu;
    std::condition_variable cv;
    bool running = false;
    std::thread worker;

    ~Recognizer() override { Stop(); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            running = false;
            cv.notify_all();
        }
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
            worker.join();
    }

    // false when stopped while waiting
    bool Wait(int ms)
    {
        std::unique_lock<std::mutex> lock(mu);
        return !cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running; });
    }

    void Fire(int slot, EventArgs args)
    {
        PRECOGNITION_CALLBACK_FUNC cb;
        void* ctx;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (!running)
                return;
            cb = callbacks[slot];
            ctx = contexts[slot];
        }
        if (cb)
            cb(SPXHANDLE(this), SPXHANDLE(&args), ctx);
    }

    void Play(const std::vector<Event>& events)
    {
        for (const Event& e : events) {
            if (!Wait(e.delayMs))
                return;
            EventArgs a;
            a.text = e.text;
            if (e.type == "recognizing") {
                a.reason = SPX_REASON_RECOGNIZING_SPEECH;
                Fire(0, a);
            } else if (e.type == "recognized" || e.type == "nomatch") {
                a.reason = e.type == "nomatch" ? SPX_REASON_NO_MATCH : SPX_REASON_RECOGNIZED_SPEECH;
                Fire(1, a);
            } else if (e.type == "canceled") {
                a.cancellation = e.code == 0 ? SPX_CANCELLATION_END_OF_STREAM : SPX_CANCELLATION_ERROR;
                a.code = e.code;
                a.detail = e.detail;
                Fire(2, a);
            }
        }
    }

    std::vector<Event> Cycle() const
    {
        const std::vector<std::vector<std::string>> zh = {{"会议", "会议开始", "会议开始了"}, {"大家", "大家好"}};
        const std::vector<std::vector<std::string>> en = {{"the", "the meeting", "the meeting starts"}, {"hello", "hello all"}};
        std::vector<Event> out;
        for (const auto& words : language == "en-US" ? en : zh) {
            for (size_t i = 0; i < words.size(); ++i)
                out.push_back({i + 1 == words.size() ? "recognized" : "recognizing", words[i], 0, {}, 400});
        }
        return out;
    }
};

std::mutex g_mu;
std::set<Object*> g_handles;

template <typename T>
T* Find(SPXHANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mu);
    auto* o = reinterpret_cast<Object*>(h);
    if (!g_handles.count(o))
        return nullptr;
    return dynamic_cast<T*>(o);
}

SPXHANDLE Keep(Object* o)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_handles.insert(o);
    return SPXHANDLE(o);
}

std::vector<Event> LoadScript(bool* found)
{
    std::vector<Event> events;
    *found = false;
    const char* path = std::getenv("KM_SPEECH_SCRIPT");
    if (!path || !*path)
        return events;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return events;
    *found = true;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        events.push_back({o.value(QStringLiteral("type")).toString().toStdString(),
                          o.value(QStringLiteral("text")).toString().toStdString(), o.value(QStringLiteral("code")).toInt(),
                          o.value(QStringLiteral("detail")).toString().toStdString(),
                          o.value(QStringLiteral("delayMs")).toInt(20)});
    }
    return events;
}

SPXHR SetCallback(SPXHANDLE recognizer, int slot, PRECOGNITION_CALLBACK_FUNC callback, void* context)
{
    Recognizer* r = Find<Recognizer>(recognizer);
    if (!r)
        return SPXERR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(r->mu);
    r->callbacks[slot] = callback;
    r->contexts[slot] = context;
    return SPX_OK;
}

SPXHR CopyText(const std::string& text, char* out, uint32_t size)
{
    if (!out || size == 0)
        return SPXERR_INVALID_ARG;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return SPX_OK;
}

} // namespace

extern "C" {

SPX_API SPXHR speech_config_from_subscription(SPXHANDLE* config, const char* key, const char* region)
{
    if (!config || !key || !*key || !region || !*region)
        return SPXERR_INVALID_ARG;
    auto* c = new Config();
    c->key = key;
    c->region = region;
    *config = Keep(c);
    return SPX_OK;
}

SPX_API SPXHR source_lang_config_from_language(SPXHANDLE* language, const char* name)
{
    if (!language || !name || (std::strcmp(name, "zh-CN") != 0 && std::strcmp(name, "en-US") != 0))
        return SPXERR_INVALID_ARG;
    auto* l = new Language();
    l->name = name;
    *language = Keep(l);
    return SPX_OK;
}

SPX_API SPXHR recognizer_create_speech_recognizer_from_source_lang_config(SPXHANDLE* recognizer, SPXHANDLE config,
                                                                          SPXHANDLE language, SPXHANDLE)
{
    Language* l = Find<Language>(language);
    if (!recognizer || !Find<Config>(config) || !l)
        return SPXERR_INVALID_HANDLE;
    auto* r = new Recognizer();
    r->language = l->name;
    *recognizer = Keep(r);
    return SPX_OK;
}

SPX_API SPXHR recognizer_recognizing_set_callback(SPXHANDLE r, PRECOGNITION_CALLBACK_FUNC cb, void* ctx) { return SetCallback(r, 0, cb, ctx); }
SPX_API SPXHR recognizer_recognized_set_callback(SPXHANDLE r, PRECOGNITION_CALLBACK_FUNC cb, void* ctx) { return SetCallback(r, 1, cb, ctx); }
SPX_API SPXHR recognizer_canceled_set_callback(SPXHANDLE r, PRECOGNITION_CALLBACK_FUNC cb, void* ctx) { return SetCallback(r, 2, cb, ctx); }

SPX_API SPXHR recognizer_start_continuous_recognition_async(SPXHANDLE recognizer, SPXHANDLE* async)
{
    Recognizer* r = Find<Recognizer>(recognizer);
    if (!r || !async)
        return SPXERR_INVALID_HANDLE;
    r->Stop();
    bool scripted = false;
    std::vector<Event> script = LoadScript(&scripted);
    {
        std::lock_guard<std::mutex> lock(r->mu);
        r->running = true;
    }
    r->worker = std::thread([r, script = std::move(script), scripted] {
        if (scripted) {
            r->Play(script);
            return;
        }
        for (;;) {
            r->Play(r->Cycle());
            std::lock_guard<std::mutex> lock(r->mu);
            if (!r->running)
                return;
        }
    });
    *async = Keep(new Async());
    return SPX_OK;
}

SPX_API SPXHR recognizer_start_continuous_recognition_async_wait_for(SPXHANDLE async, uint32_t)
{
    return Find<Async>(async) ? SPX_OK : SPXERR_INVALID_HANDLE;
}

SPX_API SPXHR recognizer_stop_continuous_recognition_async(SPXHANDLE recognizer, SPXHANDLE* async)
{
    Recognizer* r = Find<Recognizer>(recognizer);
    if (!r || !async)
        return SPXERR_INVALID_HANDLE;
    r->Stop();
    *async = Keep(new Async());
    return SPX_OK;
}

SPX_API SPXHR recognizer_stop_continuous_recognition_async_wait_for(SPXHANDLE async, uint32_t)
{
    return Find<Async>(async) ? SPX_OK : SPXERR_INVALID_HANDLE;
}

SPX_API SPXHR recognizer_event_get_reason(SPXHANDLE event, int* reason)
{
    if (!event || !reason)
        return SPXERR_INVALID_ARG;
    *reason = reinterpret_cast<EventArgs*>(event)->reason;
    return SPX_OK;
}

SPX_API SPXHR recognizer_event_get_text(SPXHANDLE event, char* text, uint32_t size)
{
    if (!event)
        return SPXERR_INVALID_ARG;
    return CopyText(reinterpret_cast<EventArgs*>(event)->text, text, size);
}

SPX_API SPXHR recognizer_event_get_cancellation(SPXHANDLE event, int* reason, int* errorCode)
{
    if (!event || !reason || !errorCode)
        return SPXERR_INVALID_ARG;
    *reason = reinterpret_cast<EventArgs*>(event)->cancellation;
    *errorCode = reinterpret_cast<EventArgs*>(event)->code;
    return SPX_OK;
}

SPX_API SPXHR recognizer_event_get_error_details(SPXHANDLE event, char* text, uint32_t size)
{
    if (!event)
        return SPXERR_INVALID_ARG;
    return CopyText(reinterpret_cast<EventArgs*>(event)->detail, text, size);
}

SPX_API SPXHR spx_handle_release(SPXHANDLE handle)
{
    Object* o = reinterpret_cast<Object*>(handle);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (!g_handles.erase(o))
            return SPXERR_INVALID_HANDLE;
    }
    delete o;
    return SPX_OK;
}

} // extern "C"
