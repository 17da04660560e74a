// The assistant library over the local cloud's assistant service: JSON text
// frames {"type", ...} on the IM socket, captured audio as Base64 text frames
// on the audio socket. Opening runs on a connector thread; events come on
// the sockets' reader threads and pass a gate, so none runs after destroy.

#include "ws_client/AssistInstance.h"

#include "assistmessages.h"

#include "wire/callbackgate.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"

#include <Poco/Base64Encoder.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/URI.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using localcloud::CallbackGate;
using localcloud::WsConnection;

constexpr int kOpenTimeoutMs = 5000;
constexpr int kTokenTimeoutMs = 5000;

// Reads at most `size` bytes, so a field filled to its end without a NUL is taken whole and the
// read stops at the record's edge.
std::string Field(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }
template <size_t N>
std::string Field(const char (&p)[N])
{
    return Field(p, N);
}
// For the interface's pointer arguments, where null stands for an empty text.
std::string Text(const char* p) { return p ? p : ""; }

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost")
        return true;
    Poco::Net::IPAddress a;
    return Poco::Net::IPAddress::tryParse(host, a) && a.isLoopback();
}

// "ws[s]://host/path?query" on a loopback host becomes a plain ws address
// (no TLS on this machine); an empty host means the local cloud. Other
// hosts are refused: empty answer.
std::string ResolveUrl(const std::string& url, std::string* error)
{
    // Poco's URI parser throws on a malformed address. The catch turns that into the same empty
    // answer as a refusal, so nothing is thrown at the library's caller.
    try {
        Poco::URI uri(url);
        if (uri.getScheme() != "ws" && uri.getScheme() != "wss") {
            *error = "not a websocket address";
            return {};
        }
        std::string host = uri.getHost();
        int port = uri.getPort();
        bool secure = false;
        if (host.empty()) {
            // No host: the cloud the settings choose.
            localcloud::CloudTarget target;
            if (!localcloud::CurrentCloud(target, error))
                return {};
            host = target.host;
            port = target.port;
            secure = target.tls;
        } else if (!IsLoopbackHost(host)) {
            *error = "host not on this machine";
            return {};
        }
        Poco::URI out;
        out.setScheme(secure ? "wss" : "ws");
        out.setHost(host);
        out.setPort(uint16_t(port));
        // Path and query are carried over in both cases; with an empty host they are all that
        // remains of the caller's address.
        out.setPathEtc(uri.getPathEtc());
        return out.toString();
    } catch (const std::exception& e) {
        *error = e.what();
        return {};
    }
}

// One mutex, m_mu, guards the sockets, the queue, the token answers and the counters. Application
// callbacks are called without it, because they may call back into this object and the mutex is
// not recursive.
class AssistInstance final : public IAssistInstance {
public:
    ~AssistInstance()
    {
        // Closed first, so that sockets ending further down no longer reach the application.
        m_gate.close();
        std::unique_ptr<WsConnection> im, audio;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            // Emptying the slots under the lock and then notifying ends a token request that is
            // still waiting: its condition also holds when m_im is null. The sockets themselves
            // are destroyed after the lock is released, since their reader threads may be waiting
            // for it.
            im = std::move(m_im);
            audio = std::move(m_audio);
            m_tokenCv.notify_all();
        }
        JoinThreads();
        im.reset();
        audio.reset();
    }

    void Init(const char* logFolder) override { m_logFolder = Text(logFolder); }
    void SetConfig(const AssistConfigParam* config, int) override
    {
        if (config)
            m_appEnv = config->appEnv;
    }
    void Reserved2() override {}
    void Reserved9() override {}
    void Reserved10() override {}

    int Connect(const AssistConnectParam* param, bool) override
    {
        if (!param || !param->callback)
            return kAssistErrBadArgument;
        std::string error;
        const std::string url = ResolveUrl(Field(param->url), &error);
        // Any empty answer is given as kAssistErrRefusedHost, whether the host, the scheme or the
        // choice of cloud was the reason; the text in `error` goes no further.
        if (url.empty())
            return kAssistErrRefusedHost;
        IAssistEventCallback* cb = param->callback;
        std::lock_guard<std::mutex> lock(m_mu);
        // Replaced even when a connection is already open or on its way. Joins, leaves, answers
        // and pushed messages then go to the new callback, while the connected and disconnected
        // events stay with the one captured when the opening began.
        m_callback = cb;
        if ((m_im && m_im->isOpen()) || m_connecting)
            return 0;
        // Set before StartOpening, which can let go of m_mu while it joins old threads. A second
        // Connect in that gap sees the flag and returns 0 without opening another socket.
        m_connecting = true;
        StartOpening(
            &AssistInstance::m_im, url, Field(param->extra), [this](const std::string& text) { OnImText(text); },
            [this, cb](bool requested) { Event([&] { cb->OnDisconnected(requested); }); },
            [this](bool opened) {
                // Requests made while opening go out in order, or are dropped.
                if (opened) {
                    // Runs under m_mu and before m_connecting is cleared, so no request from
                    // another thread can slip in ahead of the queued ones. OnConnected is reported
                    // after this.
                    for (const std::string& text : m_pending)
                        m_im->send(text);
                }
                m_pending.clear();
                m_connecting = false;
            },
            [this, cb](bool opened) { Event([&] { opened ? cb->OnConnected() : cb->OnDisconnected(false); }); });
        return 0;
    }

    // Blocks the caller until the service answers or 5 seconds have passed. The answer is read on
    // the IM socket's reader thread, so a call made from inside a message event holds up that very
    // thread and ends in the timeout. Unlike the requests that go through SendIm it is not queued:
    // with no connection yet it fails at once.
    int GetGroupMemberToken(AssistTokenReqParam* req, AssistTokenInfo* info) override
    {
        if (!req || !info)
            return kAssistErrBadArgument;
        Json::Value m;
        m["type"] = "token";
        m["nonce"] = Field(req->nonce);
        m["groupId"] = Field(req->groupId);
        m["businessTag"] = Field(req->businessTag);
        m["guid"] = Field(req->guid);
        m["userId"] = Field(req->userId);
        std::unique_lock<std::mutex> lock(m_mu);
        // Ties the answer to this request, so several threads can wait at the same time and each
        // picks out its own. The first request gets 1.
        const int seq = ++m_tokenSeq;
        m["seq"] = seq;
        if (!m_im || !m_im->send(localcloud::ToJsonText(m)))
            return kAssistErrNotConnected;
        // The wait releases m_mu, which OnImText needs to store the answer. The condition looks
        // for this request's number, because notify_all wakes every waiter for any answer.
        if (!m_tokenCv.wait_for(lock, std::chrono::milliseconds(kTokenTimeoutMs),
                                [&] { return m_tokens.count(seq) != 0 || !m_im; }))
            return kAssistErrTimeout;
        // Woken without an answer of its own: the instance is being destroyed and has given up its
        // socket.
        if (!m_tokens.count(seq))
            return kAssistErrNotConnected;
        const assist::ImEvent answer = m_tokens[seq];
        m_tokens.erase(seq);
        // Zeroed first and filled to at most 511 bytes, so the token always ends in a NUL; a
        // longer one is cut.
        std::memset(info, 0, sizeof(*info));
        std::strncpy(info->token, answer.token.c_str(), sizeof(info->token) - 1);
        info->expiresInS = answer.expiresInS;
        // The service's own code is the result, and `info` has been filled whatever that code is.
        return answer.code;
    }

    int Join(AssistJoinParamV2* param, bool) override
    {
        if (!param)
            return kAssistErrBadArgument;
        Json::Value m;
        m["type"] = "join";
        m["businessTag"] = Field(param->businessTag);
        m["kind"] = Field(param->kind);
        m["guid"] = Field(param->guid);
        m["message"] = Field(param->message);
        return SendIm(m);
    }

    int Leave(const char* message, bool) override
    {
        Json::Value m;
        m["type"] = "leave";
        m["message"] = Text(message);
        return SendIm(m);
    }

    int Send(char id[32], const char* api, const char* type, const char* groupId, const char* userId, const char* message,
             bool) override
    {
        // Ids run "m1", "m2" and so on for the life of the instance. The service's answer carries
        // an id back to OnSend, where the caller can match it with the one written here.
        std::string sid;
        {
            // Held only for the counter, since SendIm takes the same mutex.
            std::lock_guard<std::mutex> lock(m_mu);
            sid = "m" + std::to_string(++m_sendSeq);
        }
        // Written before the request goes out, so the caller has the id before OnSend can mention
        // it. The caller's array must have 32 bytes; the last one stays NUL.
        if (id) {
            std::memset(id, 0, 32);
            std::strncpy(id, sid.c_str(), 31);
        }
        Json::Value m;
        m["type"] = "send";
        m["id"] = sid;
        m["api"] = Text(api);
        m["msgType"] = Text(type);
        m["groupId"] = Text(groupId);
        m["userId"] = Text(userId);
        m["message"] = Text(message);
        return SendIm(m);
    }

    void Disconnect(bool) override
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // The socket is closed but left in its slot until a later opening replaces it or the
        // instance goes. Destroying it here would wait for its reader with m_mu held, while that
        // reader may need m_mu to finish.
        if (m_im)
            m_im->close();
    }

    int ConnectAudio(const AssistAudioConnectParam* param) override
    {
        if (!param || !param->callback)
            return kAssistErrBadArgument;
        std::string error;
        const std::string url = ResolveUrl(Field(param->url), &error);
        if (url.empty())
            return kAssistErrRefusedHost;
        IAssistEventCallback* cb = param->callback;
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_audio && m_audio->isOpen())
            return 0;
        // The audio callback is captured by the handlers and not stored in m_callback, so audio
        // events and IM events can go to different receivers. Nothing is queued for this socket:
        // audio sent before it is open is answered with kAssistErrNotConnected.
        StartOpening(
            &AssistInstance::m_audio, url, Field(param->extra),
            [this, cb](const std::string& text) { OnAudioText(cb, text); },
            [this, cb](bool requested) { Event([&] { cb->OnAudioDisconnected(requested); }); }, [](bool) {},
            [this, cb](bool opened) { Event([&] { opened ? cb->OnAudioConnected() : cb->OnAudioDisconnected(false); }); });
        return 0;
    }

    void DisconnectAudio() override
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_audio)
            m_audio->close();
    }

    int SendAudioData(std::vector<uint8_t> data) override
    {
        std::ostringstream out;
        Poco::Base64Encoder enc(out);
        // Turns off the encoder's line breaks, as a raw line break inside a JSON string is not
        // valid.
        enc.rdbuf()->setLineLength(0);
        enc.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        // Writes out the last incomplete group and its padding: the single byte 0x01 gives "AQ==",
        // and without the close its bits would be missing.
        enc.close();
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_audio || !m_audio->isOpen())
            return kAssistErrNotConnected;
        // Put together by hand, which works because the Base64 alphabet has no character that JSON
        // must escape.
        return m_audio->send("{\"type\":\"audio\",\"data\":\"" + out.str() + "\"}") ? 0 : kAssistErrNotConnected;
    }

private:
    // Opens `url` on a connector thread (called with m_mu held), the
    // caller's `token` as the upgrade's bearer. `settled` runs under m_mu
    // once the opening is decided (the new connection is then in `slot`),
    // `report` after it without the lock.
    void StartOpening(std::unique_ptr<WsConnection> AssistInstance::*slot, const std::string& url,
                      const std::string& token, WsConnection::MessageHandler onText,
                      WsConnection::ClosedHandler onClosed, std::function<void(bool)> settled,
                      std::function<void(bool)> report)
    {
        ReapLocked();
        // Everything is captured by value, since the thread outlives the call that started it.
        // `slot` is a pointer to member, which lets the same steps serve the IM and the audio
        // socket.
        m_threads.emplace_back([this, slot, url, token, onText, onClosed, settled, report] {
            auto conn = std::make_unique<WsConnection>(onText, onClosed);
            std::string err;
            const bool opened = conn->open(url, kOpenTimeoutMs, &err, 0,
                                           token.empty() ? localcloud::HttpHeaders{} : localcloud::BearerHeader(token));
            std::unique_ptr<WsConnection> old;
            {
                std::lock_guard<std::mutex> l(m_mu);
                // A failed opening leaves the slot as it was; the new connection is then destroyed
                // when the thread ends.
                if (opened) {
                    old = std::move(this->*slot);
                    this->*slot = std::move(conn);
                }
                settled(opened);
            }
            old.reset(); // a closed socket of before: its reader is joined without our lock
            report(opened);
        });
    }

    // The one way to the application's callbacks. A closed gate drops the event, and each
    // successful enter() is paired with a leave() once the callback has returned.
    template <typename F>
    void Event(F&& f)
    {
        if (!m_gate.enter())
            return;
        f();
        m_gate.leave();
    }

    // While a connection is being opened, requests wait for it and go out
    // in order once it is open; a failed opening drops them.
    int SendIm(const Json::Value& m)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        const std::string text = localcloud::ToJsonText(m);
        if (m_im && m_im->isOpen())
            return m_im->send(text) ? 0 : kAssistErrNotConnected;
        if (m_connecting) {
            m_pending.push_back(text);
            return 0;
        }
        return kAssistErrNotConnected;
    }

    void OnImText(const std::string& text)
    {
        const assist::ImEvent e = assist::ReadImEvent(text);
        if (e.kind == assist::ImEvent::Kind::None)
            return;
        IAssistEventCallback* cb;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            // Copied under the lock and used after it, so a callback may call Join or Send from
            // inside an event.
            cb = m_callback;
        }
        // Handled before the callback is looked at, because the receiver is a thread waiting in
        // GetGroupMemberToken and not the application's callback.
        if (e.kind == assist::ImEvent::Kind::Token) {
            std::lock_guard<std::mutex> lock(m_mu);
            m_tokens[e.seq] = e;
            m_tokenCv.notify_all();
            return;
        }
        if (!cb)
            return;
        switch (e.kind) {
        case assist::ImEvent::Kind::Join:
            Event([&] { cb->OnJoin(e.code, e.desc.c_str(), e.message.c_str()); });
            break;
        case assist::ImEvent::Kind::Leave:
            Event([&] { cb->OnLeave(e.code, e.desc.c_str(), e.message.c_str()); });
            break;
        case assist::ImEvent::Kind::Send:
            Event([&] {
                cb->OnSend(e.id.c_str(), e.api.c_str(), e.msgType.c_str(), e.groupId.c_str(), e.code, e.desc.c_str(),
                           e.message.c_str());
            });
            break;
        case assist::ImEvent::Kind::Message:
            Event([&] {
                cb->OnMessage(e.api.c_str(), e.groupId.c_str(), e.userId.c_str(), e.msgType.c_str(), e.id.c_str(),
                              e.time, e.message.c_str());
            });
            break;
        case assist::ImEvent::Kind::PingError:
            Event([&] { cb->OnPingError(e.code, e.desc.c_str()); });
            break;
        // Both kinds have returned above and do not get this far.
        case assist::ImEvent::Kind::None:
        case assist::ImEvent::Kind::Token:
            break;
        }
    }

    void OnAudioText(IAssistEventCallback* cb, const std::string& text)
    {
        const assist::AudioError e = assist::ReadAudioEvent(text);
        if (e.isError)
            Event([&] { cb->OnSendAudioError(e.code, e.desc.c_str()); });
    }

    // Connector threads that have finished are joined before a new one starts.
    void ReapLocked()
    {
        // Threads are joined at destroy; keep the list short by joining the
        // ones that ended (they never take m_mu after publishing).
        if (m_threads.size() < 8)
            return;
        std::vector<std::thread> threads = std::move(m_threads);
        m_threads.clear();
        // A thread that has not settled yet needs m_mu to do so, and joining it with the lock held
        // would never end. The lock is taken again because the caller's guard will release it.
        m_mu.unlock();
        for (std::thread& t : threads)
            t.join();
        m_mu.lock();
    }

    void JoinThreads()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            // Moved out under the lock and joined without it, for the same reason as in
            // ReapLocked.
            threads = std::move(m_threads);
        }
        for (std::thread& t : threads)
            t.join();
    }

    std::mutex m_mu;
    CallbackGate m_gate;
    IAssistEventCallback* m_callback = nullptr;
    std::unique_ptr<WsConnection> m_im;
    std::unique_ptr<WsConnection> m_audio;
    std::vector<std::thread> m_threads;
    bool m_connecting = false;
    // JSON texts in the order of their calls, filled only while m_connecting is set.
    std::vector<std::string> m_pending;
    std::condition_variable m_tokenCv;
    // Answers by request number, each removed by the request that waited for it.
    std::map<int, assist::ImEvent> m_tokens;
    int m_tokenSeq = 0;
    int m_sendSeq = 0;
    int m_appEnv = 0;
    std::string m_logFolder;
};

std::mutex g_instanceMu;
AssistInstance* g_instance = nullptr;

} // namespace

// Creates the instance on the first call and returns the same pointer until it is destroyed. A
// call after that starts a new one, with its counters back at zero and no callback.
extern "C" WS_CLIENT_API IAssistInstance* GetAssistInstanceV2()
{
    std::lock_guard<std::mutex> lock(g_instanceMu);
    if (!g_instance)
        g_instance = new AssistInstance();
    return g_instance;
}

extern "C" WS_CLIENT_API void DestroyAssistInstanceV2()
{
    AssistInstance* a;
    {
        // The pointer is taken out under the lock, but the delete below runs without it: it waits
        // for threads whose callbacks may themselves ask for the instance.
        std::lock_guard<std::mutex> lock(g_instanceMu);
        a = g_instance;
        g_instance = nullptr;
    }
    // Goes through the concrete type, as the interface's destructor is protected and not virtual.
    // With no instance the pointer is null and nothing happens, so a second call does no harm.
    delete a;
}
