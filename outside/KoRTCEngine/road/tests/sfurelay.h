#pragma once
// A relay between one member's road and the cloud's SFU: every frame goes
// through both ways as it came, while the relay notes the member's session,
// handles and token from what the member sends. The test can then end the
// member's session at the SFU the way the SFU's own time-out does (the
// session destroyed there, "timeout" told to the member), or tell the
// member of events about other sessions and handles.

#include "wire/janusmessages.h"
#include "wire/jsonread.h"
#include "wsframes.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/NetException.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kortc::road::test {

class SfuRelay final {
public:
    SfuRelay(std::string sfuHost, int sfuPort, std::string sfuPath)
        : m_sfuHost(std::move(sfuHost)), m_sfuPort(sfuPort), m_sfuPath(std::move(sfuPath)), m_server([this](Poco::Net::WebSocket& ws) { relay(ws); }, janus::kApiProtocol)
    {
    }
    ~SfuRelay() { m_stop = true; }
    SfuRelay(const SfuRelay&) = delete;
    SfuRelay& operator=(const SfuRelay&) = delete;

    std::string url() const { return m_server.url(); }

    // The sessions the member asked the SFU for.
    int sessionsMade() const { return m_creates.load(); }
    // Until `n` were asked for (and, with `made`, the last one is in use).
    bool waitSessions(int n, std::chrono::seconds limit, bool made = true)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_creates.load() >= n && (!made || m_session != 0); });
    }
    uint64_t session()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_session;
    }
    // The VideoRoom joins the member asked for as publisher and as
    // subscriber (each one a new connection of that leg at the SFU), and
    // the subscriber joins the SFU took (answered with its offer): one it
    // refused (no such feed) made no connection there.
    struct Joins {
        int publisher = 0, subscriber = 0, subscriberTaken = 0;
    };
    Joins joins()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_joins;
    }
    // The first handle the member named in the current session (its
    // publisher's: the join goes first).
    uint64_t handle()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_firstHandle;
    }

    // The SFU destroys the member's session (as its time-out does), and the
    // member is told. False when there was none or the SFU did not destroy it.
    bool endSession()
    {
        uint64_t s;
        std::string token;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            s = m_session;
            token = m_token;
            m_destroyed = false;
        }
        if (s == 0)
            return false;
        toSfu(janus::ToText(janus::DestroySessionRequest(kOwnTransaction, s, token)));
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_destroyed; }))
                return false;
            m_ended.insert(s);
            if (m_session == s)
                m_session = 0; // the next is the member's new one
        }
        Json::Value timeout;
        timeout["janus"] = "timeout";
        timeout["session_id"] = Json::UInt64(s);
        return toMember(janus::ToText(timeout));
    }

    // The member's connection to the SFU breaks (both of the relay's
    // sockets shut), as one does when a long cut outlived a router's
    // mapping of it; the member's next connection is relayed afresh. False
    // when there was none.
    bool dropConnection()
    {
        std::scoped_lock lock(m_upMutex, m_downMutex);
        if (!m_up || !m_down)
            return false;
        try {
            m_down->shutdown();
            m_up->shutdown();
        } catch (const Poco::Exception&) {
        }
        return true;
    }
    // The member's connections to the SFU so far.
    int connections() const { return m_connections.load(); }

    // While held, the member's requests for a session wait at the relay
    // (the SFU hears them once let go).
    void holdSessionRequests(bool hold)
    {
        std::vector<std::string> held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_holding = hold;
            if (!hold)
                held.swap(m_held);
        }
        for (const std::string& text : held)
            toSfu(text);
    }

    // A message to the member as though the SFU sent it.
    bool toMember(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_downMutex);
        if (!m_down)
            return false;
        try {
            m_down->sendFrame(text.data(), int(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
            return true;
        } catch (const Poco::Exception&) {
            return false;
        }
    }

private:
    static constexpr const char* kOwnTransaction = "relay-own";

    bool toSfu(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_upMutex);
        if (!m_up)
            return false;
        try {
            m_up->sendFrame(text.data(), int(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
            return true;
        } catch (const Poco::Exception&) {
            return false;
        }
    }

    // What the member says: its session, handles and token noted. False
    // when it is held.
    bool noteFromMember(const std::string& text)
    {
        Json::Value m;
        Json::CharReaderBuilder b;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &m, &errors) || !m.isObject())
            return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m["token"].isString())
            m_token = localcloud::jsonread::Text(m, "token");
        if (m["janus"] == "create") {
            m_creates++;
            m_cv.notify_all();
            if (m_holding) {
                m_held.push_back(text);
                return false;
            }
        }
        const Json::Value& body = localcloud::jsonread::Member(m, "body");
        if (body.isObject() && localcloud::jsonread::Text(body, "request") == "join") {
            const std::string ptype = localcloud::jsonread::Text(body, "ptype");
            if (ptype == "publisher")
                m_joins.publisher++;
            else if (ptype == "subscriber") {
                m_joins.subscriber++;
                m_subscriberJoins.insert(localcloud::jsonread::Text(m, "transaction"));
            }
        }
        if (m["session_id"].isUInt64() && m["session_id"].asUInt64() != m_session
            && !m_ended.count(m["session_id"].asUInt64())) {
            m_session = m["session_id"].asUInt64();
            m_firstHandle = 0;
        }
        if (m["handle_id"].isUInt64() && m_firstHandle == 0)
            m_firstHandle = m["handle_id"].asUInt64();
        m_cv.notify_all();
        return true;
    }

    // The SFU's answer to a subscriber join: an offer, or a refusal.
    void noteFromSfu(const std::string& text)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_subscriberJoins.empty())
                return;
        }
        Json::Value m;
        Json::CharReaderBuilder b;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &m, &errors) || !m.isObject())
            return;
        namespace read = localcloud::jsonread;
        const std::string janus = read::Text(m, "janus");
        if (janus != "event" && janus != "error")
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_subscriberJoins.erase(read::Text(m, "transaction")))
            return;
        if (janus == "event" && read::Text(read::Member(m, "jsep"), "type") == "offer")
            m_joins.subscriberTaken++;
    }

    // The SFU's answer to the relay's own request is not the member's.
    bool ownAnswer(const std::string& text)
    {
        if (text.find(kOwnTransaction) == std::string::npos)
            return false;
        Json::Value m;
        Json::CharReaderBuilder b;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &m, &errors) || m["transaction"] != kOwnTransaction)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_destroyed = m["janus"] == "success";
        m_cv.notify_all();
        return true;
    }

    void relay(Poco::Net::WebSocket& down)
    {
        Poco::Net::HTTPClientSession session(m_sfuHost, Poco::UInt16(m_sfuPort));
        std::unique_ptr<Poco::Net::WebSocket> up;
        try {
            up = wsframes::Connect(session, m_sfuPath, janus::kApiProtocol);
        } catch (const Poco::Exception& e) {
            std::fprintf(stderr, "relay: the SFU not reached at %s:%d: %s\n", m_sfuHost.c_str(), m_sfuPort,
                         e.displayText().c_str());
            return;
        }
        up->setReceiveTimeout(Poco::Timespan(0, 200000));
        down.setReceiveTimeout(Poco::Timespan(0, 200000));
        {
            std::scoped_lock lock(m_upMutex, m_downMutex);
            m_up = up.get();
            m_down = &down;
        }
        m_connections++;
        std::atomic<bool> ended{false};
        std::thread fromSfu([&] {
            Poco::Buffer<char> buffer(0);
            while (!ended && !m_stop) {
                int flags = 0;
                int n = 0;
                try {
                    buffer.resize(0);
                    n = up->receiveFrame(buffer, flags);
                } catch (const Poco::TimeoutException&) {
                    continue;
                } catch (const Poco::Exception&) {
                    break;
                }
                if (n <= 0 && (flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) == Poco::Net::WebSocket::FRAME_OP_CLOSE)
                    break;
                const std::string text(buffer.begin(), size_t(n));
                if (ownAnswer(text))
                    continue;
                noteFromSfu(text);
                std::lock_guard<std::mutex> lock(m_downMutex);
                try {
                    down.sendFrame(text.data(), n, flags);
                } catch (const Poco::Exception&) {
                    break;
                }
            }
            ended = true;
        });
        Poco::Buffer<char> buffer(0);
        while (!ended && !m_stop) {
            int flags = 0;
            int n = 0;
            try {
                buffer.resize(0);
                n = down.receiveFrame(buffer, flags);
            } catch (const Poco::TimeoutException&) {
                continue;
            } catch (const Poco::Exception&) {
                break;
            }
            if (n <= 0 && (flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) == Poco::Net::WebSocket::FRAME_OP_CLOSE)
                break;
            const std::string text(buffer.begin(), size_t(n));
            if (!noteFromMember(text))
                continue;
            std::lock_guard<std::mutex> lock(m_upMutex);
            try {
                up->sendFrame(text.data(), n, flags);
            } catch (const Poco::Exception&) {
                break;
            }
        }
        ended = true;
        fromSfu.join();
        std::scoped_lock lock(m_upMutex, m_downMutex);
        m_up = nullptr;
        m_down = nullptr;
    }

    const std::string m_sfuHost;
    const int m_sfuPort;
    const std::string m_sfuPath;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // below
    std::condition_variable m_cv;
    std::atomic<int> m_creates{0};
    std::atomic<int> m_connections{0};
    uint64_t m_session = 0;
    uint64_t m_firstHandle = 0;
    Joins m_joins;
    std::set<std::string> m_subscriberJoins; // their transactions, until answered
    std::set<uint64_t> m_ended; // sessions the relay had the SFU end
    bool m_holding = false;
    std::vector<std::string> m_held;
    std::string m_token;
    bool m_destroyed = false;
    std::mutex m_upMutex, m_downMutex; // one frame at a time on each socket
    Poco::Net::WebSocket* m_up = nullptr;
    Poco::Net::WebSocket* m_down = nullptr;
    wsframes::Server m_server; // last: its connections end before the rest
};

} // namespace kortc::road::test
