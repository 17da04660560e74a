#pragma once
// Inner working of the local cloud: request routing, request log, scripted
// answers, and the services (meeting web API, accounts, signalling).

#include "cloudstore.h"
#include "meetinglocks.h"
#include "localcloud/localcloudserver.h"

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Poco {
class ThreadPool;
}
namespace Poco::Net {
class TCPServer;
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class SignalHub;
class BoardHub;
class AssistantHub;
class ImHub;
class MediaHub;
class ConnectionGate;
struct Route;
struct SignInLimits;
struct AccountGuards;

// A scripted answer for the next request(s) of one path ("/meeting/getUserInfo")
// or signalling message ("signal:join").
struct Injection {
    std::string path;
    bool hasCode = false;
    int code = 0;         // answer code (signalling: result_code)
    Json::Value data;     // members merged into the answer's data
    int delayMs = 0;      // wait before answering
    int times = 1;        // answers left; -1 = every time
    bool fail = false;    // HTTP: answer 503 (a transport failure for the client)
    bool close = false;   // signalling: close the socket instead of answering
    bool lost = false;    // with close: drop the socket without a close frame

    // Copies the members of `data` into `target` (nothing when data is no object).
    void mergeInto(Json::Value& target) const
    {
        if (data.isObject())
            for (const auto& key : data.getMemberNames())
                target[key] = data[key];
    }
};

// Who a request speaks for, as its route row admitted it: the customer of an
// access token (or nobody: no, an unknown or an expired token), the service
// of a service key, the board user of a board session. Handlers take it from
// here alone, never from what a body says.
struct Caller {
    enum class Kind {
        Nobody,  // a public row, or a token nobody holds
        Account, // an access token's customer
        Local,   // the machine's own log uploader on the loopback listener, with no session
        Service, // a service that vouches for its users, by the key the cloud issued to it
        Board,   // a board session: its board user, customer and meeting
    };
    int64_t customerId = 0;
    bool expired = false;
    Kind kind = Kind::Nobody;
    std::string token;     // the token or key it was admitted with
    std::string service;   // Service: which one ("chat", "third:<platform>")
    std::string boardUser; // Board: the session's board user
    std::string meeting;   // Board: the meeting number the session was opened for
    bool known() const { return customerId != 0; }
};

// Answer codes of the meeting and signalling services for a refused token:
// the clients take both as an invalid token and renew it.
constexpr int kTokenInvalid = 20000;
constexpr int kTokenExpired = 20001;

// Compares two secrets in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// Pins glibc's mmap threshold (once per process): every large buffer (a
// body, a frame, scrypt's block) is then mapped on its own and unmapped when
// freed, instead of raising the threshold and staying in the heap after a burst.
void KeepLargeBuffersMapped();

class CloudServer final {
public:
    explicit CloudServer(std::string folder, CloudListenOptions options = {});
    ~CloudServer();

    bool start(std::string* error);
    void stop();
    int port() const { return m_port; }
    long long idleMs() const;
    const std::string& folder() const { return m_folder; }
    // Addresses handed to clients name the listener the current request
    // came in on ("http://127.0.0.1:<port>" on the loopback one).
    std::string baseUrl() const;
    std::string wsUrl(const std::string& path) const;
    std::string hostPort() const;
    bool secureRequest() const;
    const std::vector<std::string>& listeners() const { return m_listeners; }
    const std::string& fingerprint() const { return m_fingerprint; }
    const CloudListenOptions& options() const { return m_options; }

    CloudStore& store() { return m_store; }
    // Held while a meeting's document is read, changed and written, so two
    // requests about one meeting never interleave: one meeting's lock
    // (meetingLock().hold(number)), or every meeting's (std::lock_guard).
    MeetingLocks& meetingLock() { return m_meetingLock; }
    SignalHub& hub() { return *m_hub; }
    BoardHub& boardHub() { return *m_boardHub; }
    ImHub& imHub() { return *m_imHub; }
    MediaHub& mediaHub() { return *m_media; }

    // Meetings an earlier instance left running wait for their attendees:
    // a join marks its meeting returned; one nobody returned to ends when
    // its wait runs out, or at once through endIfUnreturned (true when it
    // ended it). Both under meetingLock() with the meeting's read.
    void returned(const std::string& globalMeetingId);
    bool endIfUnreturned(const std::string& globalMeetingId);

    void touch();
    void logRequest(const std::string& path, const Json::Value& body);
    std::optional<Injection> takeInjection(const std::string& path);
    // Whether a script waits to answer `path` (nothing taken).
    bool hasInjection(const std::string& path);
    // The first injection for `path` that `fits` (several tests can script
    // the same path for rooms of their own at once).
    std::optional<Injection> takeInjection(const std::string& path, const std::function<bool(const Injection&)>& fits);

    // Serves one HTTP request (called by the Poco handler); `loopbackListener`
    // tells whether it came in on the loopback listener.
    void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
               bool loopbackListener = true);

    // SMS codes handed out, by phone number (tests read them).
    void rememberSmsCode(const std::string& phone, const std::string& code);
    std::string smsCode(const std::string& phone);

    static void randomBytes(void* out, size_t size);
    static std::string randomDigits(int count);
    static std::string randomHex(int bytes);
    static long long nowMs();

    // The customer an access token belongs to while it is valid.
    Caller caller(const std::string& accessToken);
    // The address of the peer of the request being served on this thread;
    // empty for a loopback peer (all local users at once, as for the
    // connection gate), which is counted by account and number only.
    static std::string requestPeer();
    // Attempts of sign-ins, codes, meeting passwords and lookups.
    SignInLimits& limits() { return *m_limits; }
    // Guesses, password hashes and the public rows' pace.
    AccountGuards& guards() { return *m_guards; }
    // The token of an "Authorization: Bearer <token>" header (empty without one).
    static std::string BearerToken(const Poco::Net::HTTPServerRequest& request);

    // The operator's view ({"meetings", "members", "sfu_rooms", "sfu_seats",
    // "connections", ...}): counts only, no names.
    Json::Value statusReport();
    // What /_health tells this machine: the store and the SFU asked.
    void addHealthChecks(Json::Value& reply);

    // Signs the links to stored files (HMAC key, made at start).
    const std::string& linkSecret() const { return m_linkSecret; }
    // The address stored links name: --public-url, else the first network
    // listener, else loopback; never a caller's Host.
    std::string publicUrl() const;

private:
    void serveSocket(const Route& route, Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void serveFile(const std::string& name, Poco::Net::HTTPServerResponse& response);
    void serveScript(const std::string& op, Poco::Net::HTTPServerRequest& request, const Json::Value& body,
                     Json::Value& reply);

    std::string m_folder;
    CloudStore m_store;
    MeetingLocks m_meetingLock;
    std::unique_ptr<SignalHub> m_hub;
    std::unique_ptr<BoardHub> m_boardHub; // the board service's websocket
    std::unique_ptr<AssistantHub> m_assistant; // the AI assistant service
    std::unique_ptr<MediaHub> m_media;         // RTC rooms
    std::unique_ptr<ImHub> m_imHub;            // the IM tunnel's socket
    CloudListenOptions m_options;
    std::unique_ptr<ConnectionGate> m_gate;    // connections by peer address
    std::unique_ptr<SignInLimits> m_limits;
    std::unique_ptr<AccountGuards> m_guards;
    std::unique_ptr<Poco::ThreadPool> m_pool; // a connection (a WebSocket too) holds a thread for its life
    std::vector<std::unique_ptr<Poco::Net::TCPServer>> m_http; // the loopback listener first
    std::vector<std::string> m_listeners;
    std::vector<std::function<void()>> m_abortConnections;
    std::string m_fingerprint;
    int m_lockFd = -1;
    int m_port = 0;
    std::atomic<long long> m_lastRequestMs{0};
    std::atomic<long long> m_healthChecks{0}; // answered health checks (tests count them)

    // Meetings of an earlier instance nobody has come back to yet, with
    // the steady-clock time (ms) their wait ends; watched by one thread.
    void adoptLeftRunning();
    void watchReturns();
    std::mutex m_returnMutex;
    std::condition_variable m_returnCond;
    std::map<std::string, long long> m_unreturned;
    bool m_returnStop = false;
    std::thread m_returnWatch;

    // Requests being served; stop() waits for them before the hub goes.
    std::mutex m_activeMutex;
    std::condition_variable m_activeCond;
    int m_active = 0;

    std::mutex m_mutex; // request log, injections, SMS codes
    std::deque<Json::Value> m_requests;
    std::deque<size_t> m_requestBytes; // the logged size of each entry
    size_t m_loggedBytes = 0;
    long long m_nextSeq = 1;
    std::vector<Injection> m_injections;
    std::map<std::string, std::string> m_smsCodes;
    std::string m_linkSecret;
    std::string m_scriptKey; // the scripting interface answers only callers that know it
};

// Services: each returns the answer code (0 = success) and fills `data`.
namespace meeting {
int Handle(CloudServer& cloud, const std::string& op, const Caller& caller, const Json::Value& body, Json::Value& data);
// False when the store refused the end: the meeting still runs.
[[nodiscard]] bool EndMeeting(CloudServer& cloud, const std::string& globalMeetingId, const Json::Value& members);
// The meetings an earlier instance left running (their global ids and the
// roles their attendees had); a running one without a run entry is stopped.
struct LeftRunning {
    std::string globalMeetingId;
    Json::Value roles; // "customer/device" -> role
};
std::vector<LeftRunning> TakeLeftRunning(CloudServer& cloud);
// Ends a meeting with its history entry, whoever is still in it.
void EndUnreturned(CloudServer& cloud, const std::string& globalMeetingId);
}
namespace account {
// `reply` is the whole answer ({"response": {...}}).
int Handle(CloudServer& cloud, const std::string& op, const Caller& caller, const Json::Value& body, Json::Value& reply);
// Creates (or updates) an account from a script: phone, password, nickname, company.
Json::Value CreateAccount(CloudServer& cloud, const Json::Value& body);
// Confirms a QR sign-in for the customer (the scripted phone; callers over
// HTTP confirm as the user of their token).
bool ConfirmQr(CloudServer& cloud, const std::string& qrId, int64_t customerId);
// A new key of a service that vouches for its users ("chat", or "third:<platform>"),
// replacing its earlier one; empty for another name.
std::string IssueServiceKey(CloudServer& cloud, const std::string& service);
// The service an issued key belongs to; empty for a key nobody issued.
std::string ServiceOfKey(CloudServer& cloud, const std::string& key);
}

} // namespace localcloud
