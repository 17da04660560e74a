// The speech SDK stand-in. A recognizer's events come from the local cloud's
// speech service (/speech/recognition), which checks the key and answers a
// start with recognition events until it is stopped. When the service asks
// to listen, the default microphone is streamed to it.

#include "SpeechSDK/speechapi_c.h"

#include "speechmessage.h"

#include <json/json.h>

#if KM_HAVE_PULSE_SIMPLE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"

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

struct EventArgs {
    int reason = 0;
    std::string text;
    int cancellation = 0;
    int code = 0;
    std::string detail;
};

// The canceled code of a service that cannot be reached or went away.
constexpr int kConnectionFailure = 4;
// The canceled code of a microphone that cannot be opened or read.
constexpr int kNoMicrophone = 9;
constexpr uint32_t kChunkBytes = 3200; // 100 ms of 16-bit mono at 16 kHz

struct Recognizer : Object {
    std::string language, key, region;
    PRECOGNITION_CALLBACK_FUNC callbacks[3] = {};
    void* contexts[3] = {};
    std::mutex mu;
    std::condition_variable cv;
    bool running = false;
    bool closed = false;                          // the service's socket ended
    int listenRate = 0;                           // the service asked for audio at this rate
    std::atomic<bool> hearing{false};
    std::thread capture;
    std::deque<std::pair<int, EventArgs>> queue; // events received, by slot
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

    static EventArgs Canceled(int code, const std::string& detail)
    {
        EventArgs a;
        a.cancellation = code == 0 ? SPX_CANCELLATION_END_OF_STREAM : SPX_CANCELLATION_ERROR;
        a.code = code;
        a.detail = detail;
        return a;
    }

    // A frame of the service as the slot and values of an event.
    void Received(const std::string& text)
    {
        using Kind = speechsdk::ServiceMessage::Kind;
        const speechsdk::ServiceMessage m = speechsdk::ReadServiceMessage(text);
        EventArgs a;
        a.text = m.text;
        int slot;
        switch (m.kind) {
        case Kind::Recognizing:
            a.reason = SPX_REASON_RECOGNIZING_SPEECH;
            slot = 0;
            break;
        case Kind::Recognized:
        case Kind::NoMatch:
            a.reason = m.kind == Kind::NoMatch ? SPX_REASON_NO_MATCH : SPX_REASON_RECOGNIZED_SPEECH;
            slot = 1;
            break;
        case Kind::Listening: {
            std::lock_guard<std::mutex> lock(mu);
            listenRate = m.rate;
            cv.notify_all();
            return;
        }
        case Kind::Canceled:
            a = Canceled(m.code, m.detail);
            slot = 2;
            break;
        case Kind::None:
        default:
            return;
        }
        std::lock_guard<std::mutex> lock(mu);
        queue.emplace_back(slot, std::move(a));
        cv.notify_all();
    }

    void Queue(int slot, EventArgs a)
    {
        std::lock_guard<std::mutex> lock(mu);
        queue.emplace_back(slot, std::move(a));
        cv.notify_all();
    }

    // Streams the default microphone to the service until told to stop.
    void Capture(localcloud::WsConnection* conn, int rate)
    {
#if KM_HAVE_PULSE_SIMPLE
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = uint32_t(rate);
        spec.channels = 1;
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = kChunkBytes;
        int err = 0;
        pa_simple* mic = pa_simple_new(nullptr, "speech", PA_STREAM_RECORD, nullptr, "speech recognition", &spec,
                                       nullptr, &attr, &err);
        if (!mic) {
            Queue(2, Canceled(kNoMicrophone, std::string("microphone not opened: ") + pa_strerror(err)));
            return;
        }
        std::vector<char> chunk(kChunkBytes);
        while (hearing) {
            if (pa_simple_read(mic, chunk.data(), chunk.size(), &err) < 0) {
                Queue(2, Canceled(kNoMicrophone, std::string("microphone lost: ") + pa_strerror(err)));
                break;
            }
            if (hearing && !conn->sendBinary(chunk.data(), chunk.size()))
                break;
        }
        pa_simple_free(mic);
#else
        (void)conn;
        (void)rate;
        Queue(2, Canceled(kNoMicrophone, "no microphone support in this build"));
#endif
    }

    void StopCapture()
    {
        hearing = false;
        if (capture.joinable())
            capture.join();
    }

    // The worker: connects, starts, and hands the service's events to the
    // callbacks on this thread until stopped.
    void Run()
    {
        auto conn = std::make_unique<localcloud::WsConnection>([this](const std::string& text) { Received(text); },
                                                               [this](bool) {
                                                                   std::lock_guard<std::mutex> lock(mu);
                                                                   closed = true;
                                                                   cv.notify_all();
                                                               });
        std::string error;
        const std::string url = localcloud::CloudWsUrl("/speech/recognition", &error);
        if (url.empty() || !conn->open(url, 5000, &error)) {
            Fire(2, Canceled(kConnectionFailure, "speech service not reached: " + error));
            return;
        }
        Json::Value start;
        start["type"] = "start";
        start["language"] = language;
        start["region"] = region;
        start["key"] = key;
        conn->send(localcloud::ToJsonText(start));
        bool lastCanceled = false;
        for (;;) {
            std::pair<int, EventArgs> next;
            {
                std::unique_lock<std::mutex> lock(mu);
                cv.wait(lock, [this] { return !running || !queue.empty() || closed || (listenRate > 0 && !hearing); });
                if (!running)
                    break;
                if (listenRate > 0 && !hearing) {
                    const int rate = listenRate;
                    listenRate = 0;
                    hearing = true;
                    capture = std::thread([this, c = conn.get(), rate] { Capture(c, rate); });
                    continue;
                }
                if (queue.empty()) {
                    lock.unlock();
                    StopCapture();
                    if (!lastCanceled)
                        Fire(2, Canceled(kConnectionFailure, "speech service connection lost"));
                    return;
                }
                next = std::move(queue.front());
                queue.pop_front();
            }
            lastCanceled = next.first == 2;
            Fire(next.first, next.second);
        }
        StopCapture();
        Json::Value stop;
        stop["type"] = "stop";
        conn->send(localcloud::ToJsonText(stop));
        conn->close();
        conn.reset(); // joins the reader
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
    Config* c = Find<Config>(config);
    auto* r = new Recognizer();
    r->language = l->name;
    r->key = c->key;
    r->region = c->region;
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
    {
        std::lock_guard<std::mutex> lock(r->mu);
        r->running = true;
        r->closed = false;
        r->listenRate = 0;
        r->queue.clear();
    }
    r->worker = std::thread([r] { r->Run(); });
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
