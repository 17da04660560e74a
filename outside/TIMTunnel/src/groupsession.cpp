// The room's group session: its own socket, logged in with the room's IM
// signature, joined to the room's group, plain texts under the caller's keys.

#include "TIMTunnel/TIMTunnel.h"

#include "imframe.h"
#include "imlink.h"

#include <algorithm>

namespace timtunnel {
namespace {

constexpr int kDefaultConnectTimeoutMs = 5000;
constexpr int kCodeLost = 6201;
// A send the cloud has not answered in this time gets kCodeNoAnswer; a late
// answer is dropped.
constexpr int kSendTimeoutMs = 10000;
constexpr int kCodeNoAnswer = 6202;

// One session per process. connect() posts the opening to the link's worker, the login answer
// triggers the join request, and the join answer sets m_joined, without which send() refuses.
// Callers, worker and reader thread meet in the fields guarded by m_mutex.
class GroupSession final {
public:
    static GroupSession& Get()
    {
        // Never destroyed: sinks may be called until the process ends.
        static GroupSession* session = new GroupSession;
        return *session;
    }

    void addSink(Util::VelmoraIMSession::VelmoraIMJoinSink* s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A sink added twice is kept once, so it gets each event once and a single removal is
        // enough.
        if (s && std::find(m_sinks.begin(), m_sinks.end(), s) == m_sinks.end())
            m_sinks.push_back(s);
    }
    void remSink(Util::VelmoraIMSession::VelmoraIMJoinSink* s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), s), m_sinks.end());
    }

    // Only stores the values; nothing goes to the cloud until connect(), which needs all three to
    // be non-empty.
    void setInfo(std::string user, std::string group, std::string token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_user = std::move(user);
        m_group = std::move(group);
        m_token = std::move(token);
    }

    int connect(int timeoutMs)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_user.empty() || m_group.empty() || m_token.empty())
                return -1;
            // An earlier join no longer counts, so send() returns -1 until the new join is
            // answered. Clearing m_closing makes a later loss report byUser as false, even after a
            // previous disconnect().
            m_joined = false;
            m_closing = false;
        }
        // The 0 returned below means queued, not joined; OnJoinGroup brings the outcome. A timeout
        // of 0 or less becomes 5000, while 1200 stays 1200.
        m_link.post([this, timeoutMs] { openLoginJoin(timeoutMs > 0 ? timeoutMs : kDefaultConnectTimeoutMs); });
        return 0;
    }

    int send(const std::string& key, const std::string& text)
    {
        Json::Value f;
        uint64_t serial = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_joined || key.empty())
                return -1;
            f["groupId"] = m_group;
            serial = ++m_serial;
            // Recorded before the frame leaves, because the answer arrives on the reader thread
            // and may be there before this call returns.
            m_pending[key] = {text, serial};
        }
        f["type"] = "send";
        f["seq"] = m_link.nextSeq();
        f["id"] = key;
        f["text"] = text;
        if (!m_link.send(f)) {
            // The caller learns of this failure from the return value, so the entry is withdrawn;
            // otherwise onClosed() would later report a result for a send that was never accepted.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.erase(key);
            return -1;
        }
        // The timer is not cancelled when an answer comes; expire() finds out whether there is
        // still something to do.
        m_link.postAfter(kSendTimeoutMs, [this, key, serial] { expire(key, serial); });
        return 0;
    }

    // The send's answer did not come in time: it is answered here.
    void expire(const std::string& key, uint64_t serial)
    {
        std::string text, group, user;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_pending.find(key);
            // The serial tells apart two sends under one key. If "a" goes out as serial 1, is
            // answered, and is sent again as serial 2, the first timer finds 2 and leaves the
            // newer send waiting.
            if (it == m_pending.end() || it->second.serial != serial)
                return; // answered or lost meanwhile
            text = it->second.text;
            // Whoever removes the entry under the lock reports the result: this timer, the answer
            // in onFrame() or the loss in onClosed(). The others then find nothing, so a send is
            // not reported twice.
            m_pending.erase(it);
            group = m_group;
            user = m_user;
        }
        forSinks([&](Util::VelmoraIMSession::VelmoraIMJoinSink* s) {
            s->OnSendResult(key.c_str(), "", group.c_str(), user.c_str(), kCodeNoAnswer, "no answer", text.c_str());
        });
    }

    void disconnect()
    {
        {
            // Set before the link is closed, so that onClosed() already sees it and tells the
            // sinks the user asked for it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_link.close();
    }

private:
    GroupSession()
        : m_link([this](const Json::Value& f) { onFrame(f); }, [this](bool requested) { onClosed(requested); })
    {
    }

    template <class F> void forSinks(F f)
    {
        // Sinks are called on a copy, with the lock released: std::mutex is not recursive, and a
        // sink may call SendMessageW or RemLoginSink, which lock it again. A sink added or removed
        // during a round counts from the next one. Callers must not hold m_mutex either.
        std::vector<Util::VelmoraIMSession::VelmoraIMJoinSink*> sinks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sinks = m_sinks;
        }
        for (auto* s : sinks)
            f(s);
    }

    void reportJoin(bool ok)
    {
        std::string group;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            group = m_group;
        }
        forSinks([&](Util::VelmoraIMSession::VelmoraIMJoinSink* s) { s->OnJoinGroup(ok, group.c_str()); });
    }

    // On the worker.
    void openLoginJoin(int timeoutMs)
    {
        // Copied out so that the lock is not held while the socket opens, which may take up to the
        // timeout.
        std::string user, token;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            user = m_user;
            token = m_token;
        }
        std::string error;
        if (!m_link.ensureOpen(timeoutMs, token, &error)) {
            reportJoin(false);
            return;
        }
        Json::Value f;
        f["type"] = "login";
        f["seq"] = m_link.nextSeq();
        f["userId"] = user;
        f["sig"] = token;
        // Success is silent here, since the login answer carries on in onFrame(); only a failure
        // ends the attempt with a report.
        if (!m_link.send(f))
            reportJoin(false);
    }

    // On the socket's reader thread.
    void onFrame(const Json::Value& f)
    {
        const timtunnel::ImFrame in = timtunnel::ReadImFrame(f);
        const std::string& type = in.type;
        const int code = in.code;
        if (type == "login") {
            if (code != 0) {
                reportJoin(false);
                return;
            }
            // The group is asked for only once the login is accepted. A refused login has already
            // been reported as a failed join.
            Json::Value join;
            join["type"] = "join";
            join["seq"] = m_link.nextSeq();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                join["groupId"] = m_group;
            }
            if (!m_link.send(join))
                reportJoin(false);
        } else if (type == "join") {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Updated before the sinks hear of it, so a sink may send from within OnJoinGroup.
                // A refused join leaves the session unable to send.
                m_joined = code == 0;
            }
            reportJoin(code == 0);
        } else if (type == "send") {
            const std::string key = in.id;
            std::string text, group, user;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_pending.find(key);
                // No entry means the send was already reported, for example by expire() after
                // 10000 ms with code 6202, so this late answer is dropped.
                if (it == m_pending.end())
                    return;
                // The text handed to the sinks is the one kept at sending, not one taken from the
                // answer.
                text = it->second.text;
                m_pending.erase(it);
                group = m_group;
                user = m_user;
            }
            const std::string desc = code == 0 ? "ok" : "send refused";
            forSinks([&](Util::VelmoraIMSession::VelmoraIMJoinSink* s) {
                s->OnSendResult(key.c_str(), "", group.c_str(), user.c_str(), code, desc.c_str(), text.c_str());
            });
        } else if (type == "message") {
            const std::string& id = in.id;
            const std::string& group = in.groupId;
            const std::string& sender = in.sender;
            const std::string& text = in.text;
            const int64_t time = in.time;
            forSinks([&](Util::VelmoraIMSession::VelmoraIMJoinSink* s) {
                s->OnGroupMessage(id.c_str(), "", group.c_str(), group.c_str(), sender.c_str(), time, text.c_str());
            });
        }
    }

    void onClosed(bool /*requested*/)
    {
        bool byUser = false;
        std::map<std::string, Pending> unanswered;
        std::string group, user;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Whether the user asked for the close is decided by m_closing, not by the link's own
            // argument.
            byUser = m_closing;
            m_joined = false;
            // Takes all waiting sends in one step: timers still running find no entry, and the
            // next connection starts with an empty map. Their results go out before OnDisconnect.
            unanswered.swap(m_pending);
            group = m_group;
            user = m_user;
        }
        // Every accepted send gets its result, also when the socket ends first.
        for (const auto& [key, pending] : unanswered)
            forSinks([&, &key = key, &pending = pending](Util::VelmoraIMSession::VelmoraIMJoinSink* s) {
                s->OnSendResult(key.c_str(), "", group.c_str(), user.c_str(), kCodeLost, "connection lost",
                                pending.text.c_str());
            });
        forSinks([&](Util::VelmoraIMSession::VelmoraIMJoinSink* s) { s->OnDisconnect(byUser); });
    }

    std::mutex m_mutex;
    std::vector<Util::VelmoraIMSession::VelmoraIMJoinSink*> m_sinks;
    std::string m_user;
    std::string m_group;
    std::string m_token;
    bool m_joined = false;
    // Stays true from disconnect() until the next accepted connect().
    bool m_closing = false;
    struct Pending {
        std::string text;
        uint64_t serial = 0;
    };
    std::map<std::string, Pending> m_pending; // by key, unanswered
    // Raised under m_mutex for each send that passes the checks, so the first gets 1 and no two
    // waiting sends share a number.
    uint64_t m_serial = 0;
    ImLink m_link; // last: its threads stop before the state above goes
};

} // namespace
} // namespace timtunnel

namespace Util::VelmoraIMSession {
using timtunnel::GroupSession;

void AddLoginSink(VelmoraIMJoinSink* sink) { GroupSession::Get().addSink(sink); }
void RemLoginSink(VelmoraIMJoinSink* sink) { GroupSession::Get().remSink(sink); }
void SetGroupInfo(const char* user_id, const char* group_id, const char* /*business_tag*/, const char* group_token,
                  const char* /*guid*/)
{
    // Null becomes an empty string, which is stored here and makes Connect return -1.
    GroupSession::Get().setInfo(user_id ? user_id : "", group_id ? group_id : "", group_token ? group_token : "");
}
// The record is checked for null only; its values are not used.
int SetPublicParameters(AssistPublicParam* param, int /*reserved*/) { return param ? 0 : -1; }
int Connect(AssistClientParamV2* param, bool /*isPrivate*/)
{
    // A null record counts as timeout 0 and so gets the default of 5000 ms.
    return GroupSession::Get().connect(param ? param->connectTimeoutMs : 0);
}
// A null key ends as an empty one and is refused with -1, whereas a null text is sent as an empty
// text.
int SendMessageW(const char* key, const char* text) { return GroupSession::Get().send(key ? key : "", text ? text : ""); }
void Disconnect() { GroupSession::Get().disconnect(); }

} // namespace Util::VelmoraIMSession
