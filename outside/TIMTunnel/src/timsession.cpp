// The process-wide IM login, its group and its messages.

#include "TIMTunnel/TIMTunnel.h"

#include "imframe.h"
#include "imlink.h"
#include "wire/jsonread.h"
#include "wire/cloudhttp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

namespace jr = ::localcloud::jsonread;

namespace timtunnel {
namespace {

using Util::TIMSession::ITIMMessage;
using Util::TIMSession::MessagePtr;

constexpr int kConnectTimeoutMs = 5000;
// The 501st message pushes out the oldest.
constexpr size_t kHistoryLimit = 500;
constexpr int kCodeBadSignature = 70001; // the cloud's answer to a signature it did not issue
// This code, kCodeLost and kCodeNoAnswer are produced on this side, for cases in which the cloud
// gave no answer.
constexpr int kCodeUnreachable = 6200;
constexpr int kCodeLost = 6201;
// A sent message the cloud has not answered in this time gets kCodeNoAnswer:
// the sender's queue goes on, and a late answer is dropped.
constexpr int kSendTimeoutMs = 10000;
constexpr int kCodeNoAnswer = 6202;

// Received messages draw from the same counter, so an id is unique within the process, but the ids
// of sent messages may have gaps.
std::atomic<int> g_nextMessageId{1};

// A text message in either direction: a caller fills it and wireText() packs it, or Received()
// unpacks one from a frame. Both must agree on the format. Nothing here is locked, so a message
// should be left unchanged once it is sent: sinks may read it on other threads.
class Message final : public ITIMMessage {
public:
    Message() : m_id(g_nextMessageId++) {}
    int GetId() const override { return m_id; }
    // Two attributes exist, 0 and 1; setting another is ignored, and reading another gives 0.
    void SetAttribute(int which, int value) override
    {
        if (which >= 0 && which < 2)
            m_attrs[which] = value;
    }
    int GetAttribute(int which) const override { return which >= 0 && which < 2 ? m_attrs[which] : 0; }
    // A null still adds an element, an empty one, so the count goes up by one.
    void AddTextElem(const char* utf8) override { m_texts.emplace_back(utf8 ? utf8 : ""); }
    int GetElemCount() const override { return int(m_texts.size()); }
    int GetElemType(int index) const override { return index >= 0 && index < GetElemCount() ? kElemText : -1; }
    std::string GetElemText(int index) const override
    {
        return index >= 0 && index < GetElemCount() ? m_texts[size_t(index)] : std::string();
    }
    std::string GetSender() const override { return m_sender; }
    std::string GetGroupId() const override { return m_group; }
    int64_t GetTime() const override { return m_time; }
    bool IsValid() const override { return m_valid; }

    // Counts the UTF-8 bytes of the elements without the JSON around them: "ab" and one two-byte
    // letter make 4.
    size_t textBytes() const
    {
        size_t n = 0;
        for (const auto& t : m_texts)
            n += t.size();
        return n;
    }
    // What travels as the relayed text: the attributes and the elements.
    std::string wireText() const
    {
        // With attribute 0 set to 1 and one element "hi" the text is
        // {"attrs":[1,0],"elems":[{"text":"hi","type":"text"}]}. An attribute's place in the array
        // is its number.
        Json::Value doc;
        doc["attrs"].append(m_attrs[0]);
        doc["attrs"].append(m_attrs[1]);
        // Set explicitly, so that a message without elements carries an empty array; left null, it
        // would fail the isArray() test in Received().
        doc["elems"] = Json::Value(Json::arrayValue);
        for (const auto& t : m_texts) {
            Json::Value e;
            e["type"] = "text";
            e["text"] = t;
            doc["elems"].append(e);
        }
        return localcloud::ToJsonText(doc);
    }
    // Never gives null: a frame whose text cannot be read still yields a message with sender,
    // group and time, but marked invalid and with neither attributes nor elements. Its id is a
    // local one, not the frame's.
    static std::shared_ptr<Message> Received(const Json::Value& frame)
    {
        auto m = std::make_shared<Message>();
        const timtunnel::ImFrame in = timtunnel::ReadImFrame(frame);
        m->m_sender = in.sender;
        m->m_group = in.groupId;
        m->m_time = in.time;
        Json::Value doc;
        m->m_valid = localcloud::jsonread::Member(frame, "text").isString() && localcloud::ParseJsonText(in.text, doc) &&
                     doc.isObject() && doc["elems"].isArray();
        if (!m->m_valid)
            return m;
        // A missing attribute reads as 0, so a short or absent array does not make the message
        // invalid.
        for (int i = 0; i < 2; ++i)
            m->m_attrs[i] = localcloud::jsonread::AsInt32(
                localcloud::jsonread::Element(localcloud::jsonread::Array(doc, "attrs"), Json::ArrayIndex(i)), 0);
        // One element of another kind makes the whole message invalid, yet the text elements
        // around it are kept and stay readable.
        for (const auto& e : doc["elems"]) {
            if (e.isObject() && e.get("type", "") == "text" && e["text"].isString())
                m->m_texts.push_back(jr::ScalarText(e, "text"));
            else
                m->m_valid = false;
        }
        return m;
    }
    // Gives an outgoing message the sender and group it is sent under; its time stays 0, as a time
    // is set on received messages alone.
    void stampSent(const std::string& sender, const std::string& group)
    {
        m_sender = sender;
        m_group = group;
    }

private:
    int m_id;
    int m_attrs[2] = {0, 0};
    std::vector<std::string> m_texts;
    std::string m_sender;
    std::string m_group;
    int64_t m_time = 0;
    bool m_valid = true;
};

// Joins the public functions, the link and the sinks. Calls from outside change the state and hand
// frames to m_link; answers come back through onFrame() on the reader thread and go out to the
// sinks through forEach(). m_mutex guards the state and must not be held while the link or a sink
// is called: m_link.close() can wait for onClosed(), which takes the same mutex.
class Tunnel final {
public:
    static Tunnel& Get()
    {
        // Never destroyed: sinks may be called until the process ends.
        static Tunnel* tunnel = new Tunnel;
        return *tunnel;
    }

    void addLoginSink(Util::TIMLogin::ILoginSink* s) { add(m_loginSinks, s); }
    void remLoginSink(Util::TIMLogin::ILoginSink* s) { rem(m_loginSinks, s); }
    void addMsgSink(bool board, Util::TIMSession::IMessageSink* s) { add(board ? m_boardSinks : m_normalSinks, s); }
    void remMsgSink(bool board, Util::TIMSession::IMessageSink* s) { rem(board ? m_boardSinks : m_normalSinks, s); }

    // True means that the login is queued, not that it succeeded; the result reaches the login
    // sinks later. An empty user or signature is turned down before anything changes, so an
    // existing session goes on.
    bool login(const std::string& appId, const std::string& accountType, const std::string& user,
               const std::string& sig, bool reconnect)
    {
        if (user.empty() || sig.empty())
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // From here until the answer arrives the session counts as logged out and without a
            // group, so send() and joinGroup() fail meanwhile.
            m_cred = {appId, accountType, user, sig};
            m_hasCred = true;
            m_loggedIn = false;
            m_group.clear();
            m_groupW.clear();
        }
        m_link.post([this, reconnect] { openAndLogin(reconnect); });
        return true;
    }

    // Repeats the last login with the stored credentials, and its result goes to OnReconnect
    // instead of OnLogin. It fails after logout(), which forgets them. The group is cleared on the
    // way, so it has to be joined again.
    bool reconn()
    {
        Cred cred;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_hasCred)
                return false;
            cred = m_cred;
        }
        return login(cred.appId, cred.accountType, cred.user, cred.sig, true);
    }

    // True tells that the request went out. m_group is set when onFrame() gets the answer with
    // code 0; until then send() uses the earlier group, if there is one.
    bool joinGroup(const std::string& group)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_loggedIn || group.empty())
                return false;
        }
        Json::Value f;
        f["type"] = "join";
        f["seq"] = m_link.nextSeq();
        f["groupId"] = group;
        return m_link.send(f);
    }

    // The pointer leads into m_groupW and holds until the group next changes: by a join, a quit, a
    // login, a logout or the socket's end. A caller that needs the name longer must copy it.
    const wchar_t* groupId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_groupW.c_str();
    }
    // Holds until the next login answer or logout(). A lost connection leaves the name in place,
    // unlike the group's.
    const wchar_t* userId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_userW.c_str();
    }

    void quitGroup()
    {
        std::string group;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The swap empties the group before the request goes out, so send() reports
            // kErrNoGroup at once and no answer is waited for. A second call finds an empty name
            // and sends nothing.
            group.swap(m_group);
            m_groupW.clear();
        }
        if (group.empty())
            return;
        Json::Value f;
        f["type"] = "quit";
        f["seq"] = m_link.nextSeq();
        f["groupId"] = group;
        m_link.send(f);
    }

    // The state is cleared before the socket is closed: onClosed() then sees a session that was
    // not logged in and reports no disconnection. Messages still waiting get their kCodeLost there
    // all the same. Called from a sink on the reader thread, this returns before the close is
    // complete.
    void logout()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_loggedIn = false;
            // Also stops a login that is still queued, as openAndLogin() gives up without
            // credentials.
            m_hasCred = false;
            m_group.clear();
            m_groupW.clear();
            m_userW.clear();
            m_user.clear();
        }
        Json::Value f;
        f["type"] = "logout";
        f["seq"] = m_link.nextSeq();
        m_link.send(f);
        m_link.close();
    }

    // Zero means that the message was handed to the socket. Its outcome comes later and once,
    // through OnReply or OnSendCancelled; with an error returned here, no outcome should be waited
    // for.
    long send(const MessagePtr& message)
    {
        // The cast fails for a null as well as for an ITIMMessage of another class, and both give
        // kErrBadMessage.
        auto m = std::dynamic_pointer_cast<Message>(message);
        if (!m)
            return Util::TIMSession::kErrBadMessage;
        if (m->textBytes() > Util::TIMSession::kMaxTextBytes)
            return Util::TIMSession::kErrTooLong;
        Json::Value f;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_loggedIn)
                return Util::TIMSession::kErrNotLoggedIn;
            if (m_group.empty())
                return Util::TIMSession::kErrNoGroup;
            // Stamped under the same lock that reads the group for the frame, so message and frame
            // name the same group even if another thread changes it.
            m->stampSent(m_user, m_group);
            f["groupId"] = m_group;
            // Entered before the frame is sent, since the answer may arrive on the reader thread
            // before m_link.send() returns; onFrame() would drop an answer whose id it does not
            // find.
            m_outstanding[m->GetId()] = m;
        }
        f["type"] = "send";
        f["seq"] = m_link.nextSeq();
        f["id"] = std::to_string(m->GetId());
        f["text"] = m->wireText();
        if (!m_link.send(f)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_outstanding.erase(m->GetId());
            return Util::TIMSession::kErrSendFailed;
        }
        const int id = int(m->GetId());
        // The timer is not taken back when an answer comes. It fires after 10 seconds, finds no
        // entry and does nothing, but holds the message until then.
        m_link.postAfter(kSendTimeoutMs, [this, id, m] { expire(id, m); });
        return 0;
    }

    // The message's answer did not come in time: it is answered here.
    void expire(int id, const std::shared_ptr<Message>& sent)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Whoever takes the entry out of m_outstanding under the lock reports the outcome: the
            // answer, cancel(), the socket's end or this timeout. The others find nothing and keep
            // silent, so a message does not get two results.
            auto it = m_outstanding.find(id);
            if (it == m_outstanding.end() || it->second != sent)
                return; // answered, cancelled or lost meanwhile
            m_outstanding.erase(it);
        }
        forSinks(sent->GetAttribute(ITIMMessage::kAttrWhiteboard) != 0,
                 [&](Util::TIMSession::IMessageSink* s) { s->OnReply(id, sent, kCodeNoAnswer); });
    }

    // Ends the waiting here and sends nothing to the cloud, so the group may still receive the
    // message. The sinks are called on the caller's thread before this returns; false means that
    // the id is unknown or already has its result.
    bool cancel(int id)
    {
        std::shared_ptr<Message> m;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_outstanding.find(id);
            if (it == m_outstanding.end())
                return false;
            m = it->second;
            m_outstanding.erase(it);
        }
        forSinks(m->GetAttribute(ITIMMessage::kAttrWhiteboard) != 0,
                 [id](Util::TIMSession::IMessageSink* s) { s->OnSendCancelled(id); });
        return true;
    }

    std::vector<MessagePtr> history(bool take)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copy and clearing share one lock, so a message that arrives between two takes is in
        // exactly one of them. The list is copied, the messages themselves are shared.
        std::vector<MessagePtr> out(m_history.begin(), m_history.end());
        if (take)
            m_history.clear();
        return out;
    }

    void imageRefused(const wchar_t* url)
    {
        // Copied because the task runs on the worker, when the caller's buffer may be gone. A sink
        // on both lists is told twice.
        const std::wstring copy = url ? url : L"";
        m_link.post([this, copy] {
            forSinks(false, [&](Util::TIMSession::IMessageSink* s) { s->OnImageDownloaded(copy.c_str(), false); });
            forSinks(true, [&](Util::TIMSession::IMessageSink* s) { s->OnImageDownloaded(copy.c_str(), false); });
        });
    }

private:
    struct Cred {
        std::string appId, accountType, user, sig;
    };

    Tunnel()
        : m_link([this](const Json::Value& f) { onFrame(f); }, [this](bool requested) { onClosed(requested); })
    {
    }

    // A null or a sink already on the list is ignored, so a sink added twice is called once and
    // needs one removal.
    template <class T> void add(std::vector<T*>& list, T* s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (s && std::find(list.begin(), list.end(), s) == list.end())
            list.push_back(s);
    }
    // Once removed, a sink is called no more: the removal waits for a call
    // to it running on another thread (its owner may delete it next).
    template <class T> void rem(std::vector<T*>& list, T* s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Taken off the list first, so that no new call can begin while this waits for the running
        // ones. The caller must not hold a lock that the sink's method needs, or the wait would
        // not end.
        list.erase(std::remove(list.begin(), list.end(), s), list.end());
        const auto self = std::this_thread::get_id();
        m_called.wait(lock, [&] {
            // Calls on this very thread do not count: a sink may remove itself from inside its own
            // method, where waiting for that call would last forever.
            return std::none_of(m_calls.begin(), m_calls.end(),
                                [&](const Call& c) { return c.sink == s && c.thread != self; });
        });
    }
    // Sinks are called without the lock, so that they may call the tunnel;
    // one removed since the list was copied is left out.
    template <class T, class F> void forEach(const std::vector<T*>& list, F f)
    {
        std::vector<T*> sinks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sinks = list;
        }
        const auto self = std::this_thread::get_id();
        for (T* s : sinks) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Looking the sink up in the live list and noting the call happen under one lock.
                // A removal therefore either comes first, and the sink is skipped, or finds the
                // call in m_calls and waits for it.
                if (std::find(list.begin(), list.end(), s) == list.end())
                    continue;
                m_calls.push_back({s, self});
            }
            f(s);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Erases a single entry. The same sink can be in m_calls twice for one thread, for
                // instance when it calls cancel() from OnReply and is called again with
                // OnSendCancelled.
                m_calls.erase(std::find_if(m_calls.begin(), m_calls.end(),
                                           [&](const Call& c) { return c.sink == s && c.thread == self; }));
            }
            m_called.notify_all();
        }
    }
    template <class F> void forLoginSinks(F f) { forEach(m_loginSinks, f); }
    template <class F> void forSinks(bool board, F f) { forEach(board ? m_boardSinks : m_normalSinks, f); }

    void reportLogin(bool reconnect, bool ok, const std::wstring& reason)
    {
        forLoginSinks([&](Util::TIMLogin::ILoginSink* s) {
            if (reconnect)
                s->OnReconnect(ok, reason.c_str());
            else
                s->OnLogin(ok, reason.c_str());
        });
    }

    // On the worker.
    void openAndLogin(bool reconnect)
    {
        Cred cred;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_hasCred)
                return; // logged out meanwhile
            cred = m_cred;
            // Kept for onFrame(), which needs it to choose between OnReconnect and OnLogin when
            // the answer arrives.
            m_loginReconnect = reconnect;
        }
        std::string error;
        bool refused = false;
        // Blocks the worker while connecting, so posted tasks and send timeouts wait as well. A
        // socket already open with the same signature is used again.
        if (!m_link.ensureOpen(kConnectTimeoutMs, cred.sig, &error, &refused)) {
            // A signature the cloud turned away is a refused login, as one
            // refused after the socket opened.
            if (refused)
                reportLogin(reconnect, false, L"login refused (" + std::to_wstring(kCodeBadSignature) + L")");
            else
                reportLogin(reconnect, false, L"IM service not reachable (" + std::to_wstring(kCodeUnreachable) + L")");
            return;
        }
        Json::Value f;
        f["type"] = "login";
        f["seq"] = m_link.nextSeq();
        f["appId"] = cred.appId;
        f["accountType"] = cred.accountType;
        f["userId"] = cred.user;
        f["sig"] = cred.sig;
        if (!m_link.send(f))
            reportLogin(reconnect, false, L"IM socket closed (" + std::to_wstring(kCodeLost) + L")");
    }

    // On the socket's reader thread.
    void onFrame(const Json::Value& f)
    {
        // Each kind of frame has its own branch; a type without one, such as an answer to "quit",
        // is ignored.
        const timtunnel::ImFrame in = timtunnel::ReadImFrame(f);
        const std::string& type = in.type;
        const int code = in.code;
        if (type == "login") {
            bool reconnect = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                reconnect = m_loginReconnect;
                // The credentials are checked too, so that an answer overtaken by logout() does
                // not bring the session back to life.
                m_loggedIn = code == 0 && m_hasCred;
                m_user = m_loggedIn ? m_cred.user : std::string();
                m_userW = FromUtf8(m_user);
            }
            reportLogin(reconnect, code == 0, code == 0 ? std::wstring() : L"login refused (" + std::to_wstring(code) + L")");
        } else if (type == "join") {
            const std::string group = in.groupId;
            // A refused join leaves the earlier group in force; the sinks are told the group's
            // name in both cases.
            if (code == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_group = group;
                m_groupW = FromUtf8(group);
            }
            const std::wstring g = FromUtf8(group);
            forLoginSinks([&](Util::TIMLogin::ILoginSink* s) { s->OnJoinResult(code == 0, g.c_str()); });
        } else if (type == "send") {
            // A missing or non-numeric id becomes 0, which matches nothing, as ids start at 1.
            const int id = std::atoi(in.id.c_str());
            std::shared_ptr<Message> m;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_outstanding.find(id);
                if (it == m_outstanding.end())
                    return; // cancelled
                m = it->second;
                m_outstanding.erase(it);
            }
            forSinks(m->GetAttribute(ITIMMessage::kAttrWhiteboard) != 0,
                     [&](Util::TIMSession::IMessageSink* s) { s->OnReply(id, m, code); });
        } else if (type == "message") {
            auto m = Message::Received(f);
            // Online-only and invalid messages are not kept, but the sinks below get them like the
            // others and can ask IsValid().
            if (m->IsValid() && m->GetAttribute(ITIMMessage::kAttrOnlineOnly) == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_history.push_back(m);
                if (m_history.size() > kHistoryLimit)
                    m_history.erase(m_history.begin());
            }
            // The attribute picks one of the two sink lists. When the text could not be read it is
            // 0, so such a message goes to the normal sinks.
            forSinks(m->GetAttribute(ITIMMessage::kAttrWhiteboard) != 0,
                     [&](Util::TIMSession::IMessageSink* s) { s->OnNewMessage(m); });
        }
    }

    void onClosed(bool requested)
    {
        bool wasIn = false;
        std::vector<std::pair<int, std::shared_ptr<Message>>> unanswered;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Read before it is cleared, as the end of this method depends on whether the session
            // was logged in.
            wasIn = m_loggedIn;
            m_loggedIn = false;
            m_group.clear();
            m_groupW.clear();
            // Moved out under the lock, so that a timeout or cancel() running now finds no entry.
            // The map is sorted by id, so the results go out in the order the messages were
            // created.
            unanswered.assign(m_outstanding.begin(), m_outstanding.end());
            m_outstanding.clear();
        }
        // Every message sent gets a result, also when the socket ends first.
        for (const auto& [id, m] : unanswered)
            forSinks(m->GetAttribute(ITIMMessage::kAttrWhiteboard) != 0,
                     [id = id, &m = m](Util::TIMSession::IMessageSink* s) { s->OnReply(id, m, kCodeLost); });
        // A close asked for after logout() is no news. A lost connection is reported even if the
        // login had not been answered yet; the credentials stay, so reconn() can follow.
        if (requested && !wasIn)
            return;
        forLoginSinks([&](Util::TIMLogin::ILoginSink* s) {
            s->OnDisconnected(kCodeLost, requested ? L"closed by the IM service" : L"IM connection lost");
        });
    }

    // The sink is kept as a bare address for comparison, so one record serves login and message
    // sinks alike.
    struct Call {
        const void* sink;
        std::thread::id thread;
    };
    std::mutex m_mutex;
    // Signalled after each sink call; rem() waits on it and checks m_calls again.
    std::condition_variable m_called;
    std::vector<Call> m_calls; // sinks being called now, and by which thread
    std::vector<Util::TIMLogin::ILoginSink*> m_loginSinks;
    std::vector<Util::TIMSession::IMessageSink*> m_boardSinks;
    std::vector<Util::TIMSession::IMessageSink*> m_normalSinks;
    Cred m_cred;
    bool m_hasCred = false;
    bool m_loggedIn = false;
    bool m_loginReconnect = false;
    std::string m_user;
    std::wstring m_userW;
    std::string m_group;
    std::wstring m_groupW;
    // Sent messages still waiting for their result, by id.
    std::map<int, std::shared_ptr<Message>> m_outstanding;
    // Received messages in order of arrival, from whichever groups they came; send() adds nothing
    // here.
    std::vector<MessagePtr> m_history;
    ImLink m_link; // last: its threads stop before the state above goes
};

} // namespace
} // namespace timtunnel

namespace Util {

namespace TIMLogin {
using timtunnel::Tunnel;
using timtunnel::ToUtf8;

void AddLoginSink(ILoginSink* sink) { Tunnel::Get().addLoginSink(sink); }
void RemLoginSink(ILoginSink* sink) { Tunnel::Get().remLoginSink(sink); }
// Null arguments become empty strings, so a null user or signature makes this return false.
bool Login(const wchar_t* appId, const wchar_t* accountType, const wchar_t* userId, const wchar_t* userSign)
{
    return Tunnel::Get().login(ToUtf8(appId), ToUtf8(accountType), ToUtf8(userId), ToUtf8(userSign), false);
}
bool JoinGroup(const wchar_t* groupId) { return Tunnel::Get().joinGroup(ToUtf8(groupId)); }
const wchar_t* GetGroupId() { return Tunnel::Get().groupId(); }
void QuitGroup() { Tunnel::Get().quitGroup(); }
void Logout() { Tunnel::Get().logout(); }
bool Reconn() { return Tunnel::Get().reconn(); }
const wchar_t* GetUsrId() { return Tunnel::Get().userId(); }
} // namespace TIMLogin

namespace TIMSession {
using timtunnel::Tunnel;

void AddWhiteboardMsgSink(IMessageSink* sink) { Tunnel::Get().addMsgSink(true, sink); }
void RemWhiteboardMsgSink(IMessageSink* sink) { Tunnel::Get().remMsgSink(true, sink); }
void AddNormalMsgSink(IMessageSink* sink) { Tunnel::Get().addMsgSink(false, sink); }
void RemNormalMsgSink(IMessageSink* sink) { Tunnel::Get().remMsgSink(false, sink); }
MessagePtr CreateMessage() { return std::make_shared<timtunnel::Message>(); }
long SendMessageW(MessagePtr message) { return Tunnel::Get().send(message); }
// Uses the same limit as send(), the maximum itself included; a null message gives 0.
int CheckLength(MessagePtr message)
{
    auto m = std::dynamic_pointer_cast<timtunnel::Message>(message);
    return m && m->textBytes() <= kMaxTextBytes ? 1 : 0;
}
std::vector<MessagePtr> GetHistory() { return Tunnel::Get().history(false); }
// Filters a copy of the history, oldest first. An empty or null group stands for all groups, and a
// count of 0 for no limit. afterId is itself left out of the result; if it is not found within the
// chosen group, the result is empty.
std::vector<MessagePtr> GetHistory(const wchar_t* groupId, const wchar_t* afterId, bool newestFirst, unsigned count,
                                   unsigned /*reserved*/)
{
    const std::string group = timtunnel::ToUtf8(groupId);
    const std::string after = timtunnel::ToUtf8(afterId);
    std::vector<MessagePtr> all = Tunnel::Get().history(false);
    std::vector<MessagePtr> out;
    bool started = after.empty();
    for (const auto& m : all) {
        if (!group.empty() && m->GetGroupId() != group)
            continue;
        if (started)
            out.push_back(m);
        else if (std::to_string(m->GetId()) == after)
            started = true;
    }
    // Turned round before it is cut, so that the limit keeps the newest: with ids 1 to 5, afterId
    // 2 and a count of 2 the result is 5, 4, and without newestFirst it is 3, 4.
    if (newestFirst)
        std::reverse(out.begin(), out.end());
    if (count > 0 && out.size() > count)
        out.resize(count);
    return out;
}
std::vector<MessagePtr> TakeHistory() { return Tunnel::Get().history(true); }
// Downloads nothing: the return value says so at once, and the message sinks hear of the failure
// from the worker.
bool DownloadImage(const wchar_t* url)
{
    Tunnel::Get().imageRefused(url);
    return false;
}
bool CancelSend(unsigned id) { return Tunnel::Get().cancel(int(id)); }
} // namespace TIMSession

} // namespace Util
