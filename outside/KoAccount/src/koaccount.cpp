// KoAccount over the local cloud's account service (HTTP + JSON).
//
// Every request runs on a thread of its own (the library's thread) and ends
// in one call of its completion with the transport code and the service's
// reply text. A callback gate keeps completions from running after Release.
// The two sessions (0 anonymous, 1 user) follow the login replies.

#include "KoAccount/KoAccount.h"

#include "wire/callbackgate.h"
#include "wire/workerset.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/jsonread.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using localcloud::CallbackGate;
using localcloud::WorkerSet;
namespace jr = localcloud::jsonread;

KoasHttpDnsResolver g_resolver = nullptr;
// Atomic because Koas_SetNotFreshTokenForKoChat can write it while another thread is inside
// SigninWithDatas. It is read once per call there, so a change affects later sign-ins only, not a
// request already built.
std::atomic<bool> g_notFreshTokenForKoChat{false}; // stored logins keep their tokens

// The pause is counted from the arrival of one "waiting" answer to the next request, so the real
// period is this plus the service's reply time.
constexpr int kQrPollIntervalMs = 200;

// Core holds one of these per session and hands out copies, so a caller keeps a consistent
// snapshot while a login or logout changes the original. State 2 is the only state in which the
// tokens are used.
struct Session {
    int state = 0; // 0 none, 1 signing in, 2 signed in
    int cloudType = 0;
    std::string customerId;
    std::string accessToken;
    std::string refreshToken;
};

// Building a std::string from a null pointer is undefined behaviour, so optional C arguments pass
// through here. Null and "" become the same empty text.
std::string str(const char* p)
{
    return p ? std::string(p) : std::string();
}

// The login answer R: "response" when present, else the whole reply.
Json::Value answerOf(const Json::Value& reply)
{
    const Json::Value& response = jr::Member(reply, "response");
    return response.isNull() ? reply : response;
}

// A missing or non-integer code gives -1, so a reply that says nothing counts as a failure and
// never as the 0 of success. The "{}" handed on for unreadable replies relies on this.
int resultCode(const Json::Value& r)
{
    return jr::Member(r, "resultCode").isInt() ? jr::Int32(r, "resultCode") : -1;
}

// The secret that opens this device's guest account: 32 random bytes in hex,
// made at the first anonymous sign-in and kept (0600) in the user data
// folder beside the client's settings. The device id, which every attendee
// of a meeting sees, opens nothing.
constexpr size_t kSecretChars = 64;

// Takes exactly 64 hex digits of either case. The cast matters because isxdigit is undefined for
// negative char values.
bool validSecret(const std::string& text)
{
    if (text.size() != kSecretChars)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Gives the secret from path, or empty text when the file is absent, is not a regular file of this
// user, or does not hold a valid secret. The checks use fstat on the open descriptor, so they
// apply to the very file that is read and not to whatever the name points at later.
std::string readSecret(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        if ((st.st_mode & 077) != 0)
            ::fchmod(fd, 0600); // others may have read it: tightened, and the secret still used
        // One byte more than a secret, so that a longer file shows itself: 64 digits and a line
        // break read as 65 bytes, which validSecret refuses. With a buffer of 64 the extra byte
        // would go unnoticed.
        char buffer[kSecretChars + 1];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.assign(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return validSecret(text) ? text : std::string();
}

// Replaces the file name of the settings path: "/u/cloud.json" gives "/u/device_secret". A path
// without a slash names no folder, and the empty result makes loadOrMakeDeviceSecret give up.
std::string deviceSecretPath()
{
    const std::string settings = localcloud::CloudSettingsFile();
    const size_t slash = settings.rfind('/');
    return slash == std::string::npos ? std::string() : settings.substr(0, slash) + "/device_secret";
}

// The stored secret, or a new one stored first (several processes may
// start at once: the first file linked into place wins).
std::string loadOrMakeDeviceSecret()
{
    const std::string path = deviceSecretPath();
    if (path.empty())
        return {};
    std::string secret = readSecret(path);
    if (!secret.empty())
        return secret;
    unsigned char bytes[kSecretChars / 2];
    // RAND_bytes reports success with 1 only. On any other result the buffer must not be used, so
    // no secret is made at all.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char* digits = "0123456789abcdef";
    for (unsigned char b : bytes) {
        // Each byte becomes two digits, high half first: 167 gives 167 >> 4 = 10, "a", and 167 &
        // 15 = 7, "7". The 32 bytes therefore fill the 64 characters that validSecret expects.
        secret += digits[b >> 4];
        secret += digits[b & 15];
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    ::mkdir(folder.c_str(), 0700);
    // The process id keeps the temporary names of processes starting together apart. Calls within
    // one Core are kept apart by m_mutex, which deviceSecret holds during the whole of this
    // function.
    const std::string tmp = path + "." + std::to_string(::getpid()) + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    // The content must be complete and flushed before the final name exists, because another
    // process may read the file as soon as it is linked. A short write counts as a failure.
    const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // link fails when the target name exists, where rename would replace it. That is what lets the
    // first process win and keeps a secret already in use from being overwritten.
    const bool linked = written && ::link(tmp.c_str(), path.c_str()) == 0;
    ::unlink(tmp.c_str());
    if (linked)
        return secret;
    return readSecret(path); // another process stored one first
}

// An id the service writes as text or as a number.
std::string idText(const Json::Value& v, const char* key)
{
    // Text is passed through unchanged and the number 42 becomes "42". A missing id and the number
    // 0 both give empty text, which takeLoginAnswer treats as no customer.
    const Json::Value& m = jr::Member(v, key);
    if (m.isString())
        return m.asString();
    const int64_t id = jr::AsInt(m, 0);
    return id != 0 ? std::to_string(id) : std::string();
}

// Holds all state behind the helper and runs its requests. It must be owned by a shared_ptr, since
// its methods call shared_from_this to give worker threads a weak reference. m_mutex guards the
// private state and is not recursive: it is dropped before network calls and before calls into the
// client's objects, so a completion can call back into the helper.
class Core final : public std::enable_shared_from_this<Core> {
public:
    // These fields are filled in by Koas_AcquireAppHelperRef before the first worker can start and
    // are not written afterwards. That is why workers may read deviceId without taking m_mutex.
    KoasLogWriter* log = nullptr;
    std::string deviceId;
    int deviceType = 0;
    std::string uuid;
    std::string versionCode;
    int platform = 1;

    // Takes m_mutex itself, so it must be called without that lock held. The write happens after
    // the lock is dropped, which lets a log writer call the helper.
    void writeLog(const std::string& line)
    {
        // Through the gate: a release between the check and the call would
        // otherwise let the write run into a destroyed caller.
        localcloud::RunGuarded(m_gate, [&] {
            KoasLogWriter* writer = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                writer = m_released ? nullptr : log;
            }
            if (writer)
                writer->write(line.c_str(), 1, 0, line.c_str());
        });
    }

    // Only a snapshot: a release can follow directly after it returns. Callers use it to stop
    // early, while the gate and the refusal of m_workers to start new work cover the time after
    // that.
    bool released()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }

    // Sends one request; a null completion makes it blocking and returns the
    // reply's outcome (0, the service's error code, or a transport code).
    int request(const KoasReqOptions* o, KoasAsynResultEvents* c, int operation, const std::string& op,
                Json::Value body, int sessionId = -1)
    {
        if (released())
            return KOAS_ERR_RELEASED;
        // Null options and non-positive values select the defaults, 15 seconds and no retry. A
        // timeout_s of 3 gives 3000 ms for each attempt, not for all attempts together.
        const int timeoutMs = o && o->timeout_s > 0 ? o->timeout_s * 1000 : 15000;
        const int retries = o && o->retries > 0 ? o->retries : 0;
        // Set before the work starts, so that GetSessionState already shows 1 when an asynchronous
        // sign-in call returns.
        if (sessionId >= 0)
            setSigningIn(sessionId);
        // The work holds only a weak reference and therefore does not keep the Core alive while it
        // waits to run. The completion c is captured as a plain pointer, so its owner must keep it
        // until it has run or Release has returned.
        std::weak_ptr<Core> weak = shared_from_this();
        auto work = [weak, c, operation, op, body, timeoutMs, retries, sessionId]() -> int {
            auto self = weak.lock();
            if (!self)
                return KOAS_ERR_RELEASED;
            Json::Value reply;
            // Starting at -1 lets the loop run at least once. Only negative statuses, where no
            // HTTP answer came, are tried again: retries of 2 allow three attempts, but a 500 on
            // the first attempt ends the loop at once.
            int status = -1;
            for (int attempt = 0; attempt <= retries && status < 0; ++attempt)
                status = localcloud::PostJson("/account/" + op, body, reply, timeoutMs,
                                              localcloud::BearerHeader(jr::ScalarText(body, "token")));
            self->writeLog("KoAccount " + op + " status:" + std::to_string(status));
            // A login answer that claims success but cannot be taken is
            // handed on as an unusable one: the caller fails, as for any
            // reply it cannot read, instead of reporting a session it lacks.
            const bool usable = sessionId < 0 || self->takeLogin(sessionId, status, reply);
            // The text handed on is the reply only when an HTTP answer came and, for a login, when
            // the session was taken. Otherwise it is an empty object, so the completion can always
            // parse it and finds no result code.
            const std::string text = status > 0 && usable ? localcloud::ToJsonText(reply) : std::string("{}");
            const long transport = status < 0 ? static_cast<long>(KOAS_TRANSPORT_UNREACHABLE) : status;
            // takeLogin has already run here, so a completion that asks for the session's state or
            // token sees the outcome of the login it is being told about.
            if (c)
                self->deliver(c, transport, text, operation, op);
            // The value returned from here on matters to blocking callers only; the worker thread
            // drops it and the completion carries the result instead.
            if (status != 200)
                return status < 0 ? static_cast<int>(KOAS_TRANSPORT_UNREACHABLE) : status;
            if (!usable)
                return KOAS_ERR_INVALID_ARGUMENT;
            const Json::Value r = answerOf(reply);
            // A refusal prefers the service's errorCode: resultCode 1 with errorCode 3001 returns
            // 3001, and without an errorCode returns 1. A reply with no result code and no
            // errorCode returns -1.
            const int code = resultCode(r);
            return code == 0 ? 0 : jr::Int32(r, "errorCode", code);
        };
        // Without a completion the work runs on the calling thread, so the caller waits through
        // all attempts.
        if (!c)
            return work();
        if (!m_workers->start([work] { work(); }))
            return KOAS_ERR_RELEASED;
        // Says only that the work was started. How the request ended is known from the completion
        // alone.
        return KOAS_OK;
    }

    // Runs a completion on the library's thread; what it throws on the
    // reply it was given is logged and dropped, so the thread goes on.
    void deliver(KoasAsynResultEvents* c, long transport, const std::string& text, int operation,
                 const std::string& op)
    {
        localcloud::RunGuarded(m_gate, [&] {
            // The result points into text, so it is valid only while OnResult runs; a completion
            // that needs the reply later must copy it. The size leaves out the terminating zero.
            KoasResult result{text.c_str(), static_cast<int32_t>(text.size()), operation};
            try {
                c->OnResult(nullptr, transport, result);
            } catch (const std::exception& e) {
                writeLog("KoAccount " + op + " completion threw: " + e.what());
            } catch (...) {
                writeLog("KoAccount " + op + " completion threw");
            }
        });
    }

    // A session that is already signed in keeps state 2 during a refresh or a second login. Its
    // token thus stays readable meanwhile, and a refusal, which resets state 1 only, does not end
    // it.
    void setSigningIn(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sessions[id].state != 2)
            m_sessions[id].state = 1;
    }

    // A login answer signs the session in; a refusal leaves it signed out.
    // False for an answer that claims success but lacks what a session needs.
    bool takeLogin(int id, int status, const Json::Value& reply)
    {
        try {
            // Any lock taken inside is released by stack unwinding before the handler below runs,
            // which is why the handler can lock the same mutex again.
            return takeLoginAnswer(id, status, reply);
        } catch (const std::exception&) {
            // An answer the session store could not take signs nothing in.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_sessions[id].state == 1)
                m_sessions[id].state = 0;
            return false;
        }
    }

    // Reads the login fields either from the answer itself or from a "loginInfo" object inside it.
    // Session fields change under m_mutex, while starting the timer and writing the configuration
    // file wait until it is dropped. True does not mean signed in: an ordinary refusal also
    // returns true, because its reply can be passed on as it is.
    bool takeLoginAnswer(int id, int status, const Json::Value& reply)
    {
        Json::Value r = answerOf(reply);
        if (resultCode(r) == 0 && jr::IsObject(r, "loginInfo")) {
            // Copied out first, because assigning to r destroys the object that contains
            // loginInfo. The result code is then put back as 0, since the inner object need not
            // carry one and the test below would otherwise read -1.
            const Json::Value info = jr::Member(r, "loginInfo");
            r = info;
            r["resultCode"] = 0;
        }
        KoasAppConfigureFile* file = nullptr;
        std::string saved;
        int cloud = 0;
        bool startTimer = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Session& s = m_sessions[id];
            const bool claimed = status == 200 && resultCode(r) == 0;
            const std::string access = jr::Text(r, "accessToken");
            const std::string customer = idText(r, "customerId");
            // Nothing but a pending state is changed here, so a signed-in session keeps its old
            // tokens when a refresh brings an unusable answer.
            if (claimed && (access.empty() || customer.empty())) {
                if (s.state == 1)
                    s.state = 0;
                return false;
            }
            if (claimed && !access.empty()) {
                s.state = 2;
                s.customerId = customer;
                s.accessToken = access;
                s.refreshToken = jr::Text(r, "refreshToken");
                s.cloudType = jr::Int32(r, "cloudType", 1);
                cloud = s.cloudType;
                // Only the user session is refreshed by timer and stored for the next start; the
                // anonymous one is signed in again with the device secret.
                if (id == 1)
                    startTimer = scheduleRefreshLocked(jr::Int(r, "expiresIn", 0), !s.refreshToken.empty());
                // The pointer and the text to save are picked up under the lock, so they belong to
                // the same login, and are used after it. Once released, nothing more is stored.
                if (id == 1 && !m_released) {
                    file = m_configFile;
                    Json::Value token;
                    token["customerId"] = s.customerId;
                    token["refreshToken"] = s.refreshToken;
                    saved = localcloud::ToJsonText(token);
                }
            } else if (s.state == 1) {
                s.state = 0;
            }
        }
        // Must come after the locked block: startRefreshTimer takes m_mutex itself when the thread
        // cannot be started.
        if (startTimer)
            startRefreshTimer();
        if (file) {
            // The file object belongs to the client, so it is called through the gate like a
            // completion and is not touched after the gate has closed.
            localcloud::RunGuarded(m_gate, [&] {
                file->Savefile(KoasOpsIdToken, saved.c_str());
                file->Savefile(KoasOpsIdCloud, std::to_string(cloud).c_str());
            });
        }
        return true;
    }

    // The user's token is renewed before it runs out: a fifth of its life
    // early, at most five minutes, so a slow answer still comes in time.
    // True when the timer thread is yet to be started.
    bool scheduleRefreshLocked(long long lifeS, bool refreshable)
    {
        // Changed on each call, even one that disarms, so that a timer thread waiting for the old
        // time notices and looks again.
        ++m_dueSerial;
        m_refreshArmed = refreshable && lifeS > 0 && !m_released;
        if (m_refreshArmed) {
            const long long lifeMs = lifeS * 1000;
            const long long leadMs = std::min<long long>(lifeMs / 5, 5LL * 60 * 1000);
            m_refreshDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifeMs - leadMs);
        }
        m_dueChanged.notify_all();
        const bool start = m_refreshArmed && !m_timerStarted;
        // Set under the lock, before the thread exists, so that two logins finishing together
        // cannot both start a timer.
        if (start)
            m_timerStarted = true;
        return start;
    }

    // Call without m_mutex held. If the worker set refuses the thread, the flag goes back so that
    // the state does not claim a timer that is not running.
    void startRefreshTimer()
    {
        std::weak_ptr<Core> weak = shared_from_this();
        const bool started = m_workers->start([weak] {
            if (auto self = weak.lock())
                self->runRefreshTimer();
        });
        if (!started) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_timerStarted = false;
        }
    }

    // One thread serves all refreshes of this Core. It holds a strong reference for as long as it
    // runs, so it ends only through m_released, which release sets and announces through
    // m_dueChanged.
    void runRefreshTimer()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_released) {
            if (!m_refreshArmed) {
                m_dueChanged.wait(lock, [&] { return m_released || m_refreshArmed; });
                continue;
            }
            const unsigned serial = m_dueSerial;
            const auto due = m_refreshDue;
            // True means that the predicate held before the deadline, so the loop starts over with
            // the current state. False means that the time has come with the schedule unchanged.
            if (m_dueChanged.wait_until(lock, due, [&] { return m_released || m_dueSerial != serial; }))
                continue; // released, or a new token brought a new time
            // Cleared before unlocking. Left set, the next pass would find a due time already past
            // and send another refresh at once.
            m_refreshArmed = false; // the refresh's answer arms it again
            // Both calls below take m_mutex, so keeping it here would block this thread on itself.
            // freshToken only hands the request to another worker, so the timer is soon back in
            // its wait.
            lock.unlock();
            writeLog("KoAccount token due: refresh");
            freshToken();
            lock.lock();
        }
    }

    // The caller holds m_mutex. The new serial wakes a timer waiting for its deadline, which then
    // finds itself disarmed and waits without one.
    void disarmRefreshLocked()
    {
        ++m_dueSerial;
        m_refreshArmed = false;
        m_dueChanged.notify_all();
    }

    // Starts a request body with the token of the preferred session, or of the other one when that
    // is not signed in; by default the user comes before the anonymous session. With neither
    // signed in, the token is sent as empty text. The 1 - preferred only works for 0 and 1.
    Json::Value withToken(int preferred = 1)
    {
        Json::Value body;
        std::lock_guard<std::mutex> lock(m_mutex);
        const Session& s = m_sessions[preferred].state == 2 ? m_sessions[preferred] : m_sessions[1 - preferred];
        body["token"] = s.state == 2 ? s.accessToken : std::string();
        return body;
    }

    std::string deviceSecret()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a secret that was found or made is remembered. After a failure the field stays
        // empty and the next anonymous sign-in tries again.
        if (m_deviceSecret.empty())
            m_deviceSecret = loadOrMakeDeviceSecret();
        return m_deviceSecret;
    }

    Session session(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Any other id gives an empty session with state 0, so the helper's getters need no range
        // check of their own.
        return id == 0 || id == 1 ? m_sessions[id] : Session();
    }

    // Does not check its index: callers pass a constant or, in Logout, a value tested before.
    // Ending the user session also stops the timer, as there is no login left to renew.
    void clearSession(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[id] = Session();
        if (id == 1)
            disarmRefreshLocked();
    }

    // The file object is borrowed, not owned. The client has to keep it alive for as long as it is
    // set here.
    void setConfigFile(KoasAppConfigureFile* file)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_configFile = file;
    }
    KoasAppConfigureFile* configFile()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_configFile;
    }

    void setRefreshEvents(KoasAsynResultEvents* c)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refreshEvents = c;
    }

    // Renews the user session, called either by the client or by the timer thread. It returns
    // before the answer is there; KOAS_OK means that the request is on its way.
    int freshToken()
    {
        KoasAsynResultEvents* c = nullptr;
        std::string refresh;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_released)
                return KOAS_ERR_RELEASED;
            // The token of the running session comes first. The one read from the configuration
            // file serves after a restart, before session 1 has signed in.
            refresh = m_sessions[1].refreshToken;
            if (refresh.empty())
                refresh = m_storedRefresh;
            // The registration serves one refresh; the client registers again.
            c = m_refreshEvents;
            m_refreshEvents = nullptr;
        }
        if (refresh.empty())
            return KOAS_ERR_NO_SESSION;
        Json::Value body;
        body["refresh_token"] = refresh;
        if (c)
            return request(nullptr, c, KOAS_OP_REFRESH_TOKEN, "refreshToken", body, 1);
        // Nobody registered for the result: refresh in the background all the same.
        std::weak_ptr<Core> weak = shared_from_this();
        // Calling request directly with a null completion would block the caller, so that blocking
        // call is moved onto a worker.
        if (!m_workers->start([weak, body] {
                if (auto self = weak.lock())
                    self->request(nullptr, nullptr, KOAS_OP_REFRESH_TOKEN, "refreshToken", body, 1);
            }))
            return KOAS_ERR_RELEASED;
        return KOAS_OK;
    }

    // Reads back the object that takeLoginAnswer stored. Only the refresh token is taken and no
    // session changes, so the user counts as signed in only after a refresh has succeeded. Text
    // that is not a JSON object leaves the earlier value alone.
    void restoreStoredToken(const std::string& text)
    {
        Json::Value token;
        if (!localcloud::ParseJsonText(text, token) || !token.isObject())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_storedRefresh = jr::Text(token, "refreshToken");
    }

    // QR sign-in.
    void setQr(const std::string& id, const std::string& url)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_qrId = id;
        m_qrUrl = url;
    }
    std::pair<std::string, std::string> qr()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_qrId, m_qrUrl};
    }
    // Asks the service repeatedly whether the code was confirmed, until it gives something other
    // than "waiting". It needs the id stored by GetQRSigninUrl and is refused without one.
    int startPoll(const KoasReqOptions* o, KoasAsynResultEvents* c)
    {
        std::string qrId;
        int generation = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_released)
                return KOAS_ERR_RELEASED;
            if (m_qrId.empty())
                return KOAS_ERR_INVALID_ARGUMENT;
            qrId = m_qrId;
            // Each poll owns one number. If the first poll has 1 and a second one starts, the
            // counter is 2, and the first poll finds itself out of date and ends without a report.
            // stopPoll and release use the same means.
            generation = ++m_pollGeneration;
        }
        const int timeoutMs = o && o->timeout_s > 0 ? o->timeout_s * 1000 : 15000;
        std::weak_ptr<Core> weak = shared_from_this();
        const bool started = m_workers->start([weak, c, qrId, generation, timeoutMs] {
            for (;;) {
                auto self = weak.lock();
                if (!self || !self->pollCurrent(generation))
                    return;
                Json::Value body;
                body["qr_id"] = qrId;
                body["device_id"] = self->deviceId;
                Json::Value reply;
                const int status = localcloud::PostJson("/account/qrPoll", body, reply, timeoutMs);
                if (status == 200 && jr::Bool(reply, "waiting")) {
                    // Dropped before the sleep, so that a waiting poll does not keep the Core
                    // alive. The next pass locks the weak reference again.
                    self.reset();
                    std::this_thread::sleep_for(std::chrono::milliseconds(kQrPollIntervalMs));
                    continue;
                }
                // The request may have taken up to its whole timeout, so the poll can have been
                // left since the first check. This must come before takeLogin, or an abandoned
                // code could still sign the user in.
                if (!self->pollCurrent(generation))
                    return; // left meanwhile: nothing is reported
                const bool usable = self->takeLogin(1, status, reply);
                const std::string text = status > 0 && usable ? localcloud::ToJsonText(reply) : std::string("{}");
                const long transport = status < 0 ? static_cast<long>(KOAS_TRANSPORT_UNREACHABLE) : status;
                if (c)
                    self->deliver(c, transport, text, KOAS_OP_POLL_QR_CODE, "qrPoll");
                return;
            }
        });
        return started ? KOAS_OK : KOAS_ERR_RELEASED;
    }
    bool pollCurrent(int generation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_released && m_pollGeneration == generation;
    }
    void stopPoll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pollGeneration;
    }

    // Upgrade check and download.
    KoasHandle newHandle()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A handle is a counter dressed as a pointer and must not be dereferenced. The count is
        // raised first, so the first handle is 1 and null stays free to mean failure.
        return reinterpret_cast<KoasHandle>(static_cast<uintptr_t>(++m_nextHandle));
    }
    // The address and the handle of the check that found it are stored together, so a later check
    // replaces both and the older handle no longer cancels anything.
    void setDownloadUrl(const std::string& url, KoasHandle handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_downloadUrl = url;
        m_checkHandle = handle;
    }
    bool download(KoasPkgUpgradeEvents* events, const std::string& savePath, int timeoutMs);
    int cancelDownload(KoasHandle handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The null test is needed because m_checkHandle is itself null until a check has found an
        // address. Clearing the address afterwards means that another download needs a new check
        // first.
        if (handle != m_checkHandle || !handle)
            return KOAS_ERR_INVALID_ARGUMENT;
        m_cancelDownload = true;
        m_downloadUrl.clear();
        return KOAS_OK;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The flags must be set before closeAndWait: the timer, the polls and the download
            // loop look at them to end, and the wait would otherwise last until they stopped for
            // some other reason.
            m_released = true;
            ++m_pollGeneration;
            m_cancelDownload = true;
            disarmRefreshLocked();
        }
        // Closed before the workers are waited for, so that work still finishing in the meantime
        // no longer calls into the client's objects.
        m_gate.close();
        m_workers->closeAndWait();
    }

    CallbackGate m_gate;

private:
    std::shared_ptr<WorkerSet> m_workers = WorkerSet::create("koas-request");
    std::mutex m_mutex;
    bool m_released = false;
    Session m_sessions[2];
    KoasAppConfigureFile* m_configFile = nullptr;
    KoasAsynResultEvents* m_refreshEvents = nullptr;
    // Refresh token from the configuration file, used by freshToken only while session 1 has none
    // of its own.
    std::string m_storedRefresh;
    std::string m_deviceSecret;
    std::string m_qrId;
    std::string m_qrUrl;
    int m_pollGeneration = 0;
    // The user's token's refresh time.
    std::condition_variable m_dueChanged;
    std::chrono::steady_clock::time_point m_refreshDue;
    // Tells the waiting timer that the schedule changed, which comparing due times or the armed
    // flag alone could miss.
    unsigned m_dueSerial = 0;
    bool m_refreshArmed = false;
    bool m_timerStarted = false;
    uintptr_t m_nextHandle = 0;
    std::string m_downloadUrl;
    KoasHandle m_checkHandle = nullptr;
    bool m_cancelDownload = false;

    friend class AppHelper;
};

// Fetches the address found by the last update check on a worker thread. True means only that the
// worker was started; progress and outcome arrive through events, which must stay alive until
// event 2 or Release.
bool Core::download(KoasPkgUpgradeEvents* events, const std::string& savePath, int timeoutMs)
{
    std::string url;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released || m_downloadUrl.empty() || !events || savePath.empty())
            return false;
        url = m_downloadUrl;
        // Clears what an earlier cancel left behind. As m_released was tested under the same lock,
        // this cannot undo the cancel that release sets.
        m_cancelDownload = false;
    }
    std::weak_ptr<Core> weak = shared_from_this();
    return m_workers->start([weak, events, savePath, url, timeoutMs] {
        auto self = weak.lock();
        if (!self)
            return;
        auto report = [&](unsigned event, unsigned value) {
            localcloud::RunGuarded(self->m_gate, [&] { events->OnDownloadEvent(event, value); });
        };
        auto cancelled = [&] {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            return self->m_cancelDownload;
        };
        report(0, 0);
        std::string bytes;
        // Outcome reported at the end: 0 for success, 1 for an exception, 2 for cancelled, 3 for a
        // body of the wrong length, 4 for a file that could not be written, or the HTTP status,
        // such as 404, when the server did not answer 200.
        unsigned error = 0;
        try {
            Poco::URI uri(url);
            if (uri.getScheme() != "http")
                throw std::runtime_error("only http downloads");
            Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
            // Timespan takes seconds and microseconds: 20500 ms becomes 20 s and 500 * 1000 =
            // 500000 microseconds.
            session.setTimeout(Poco::Timespan(timeoutMs / 1000, (timeoutMs % 1000) * 1000));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            session.sendRequest(request);
            Poco::Net::HTTPResponse response;
            std::istream& in = session.receiveResponse(response);
            if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) {
                error = static_cast<unsigned>(response.getStatus());
            } else {
                // Negative when the server sent no length. OnProgress then gets a total of 0, and
                // the length check after the loop is skipped.
                const long long total = response.getContentLength();
                char buffer[16384];
                while (in && !cancelled()) {
                    in.read(buffer, sizeof(buffer));
                    // The last read usually fills only part of the buffer and puts the stream in a
                    // failed state, yet its bytes count. They are therefore appended by gcount
                    // before the loop condition is tested again.
                    bytes.append(buffer, static_cast<size_t>(in.gcount()));
                    localcloud::RunGuarded(self->m_gate, [&] {
                        events->OnProgress(static_cast<unsigned>(bytes.size()),
                                           static_cast<unsigned>(total > 0 ? total : 0));
                    });
                }
                // Tested before the length, because a cancelled download is usually short as well
                // and would otherwise be reported as 3.
                if (cancelled())
                    error = 2;
                else if (total >= 0 && static_cast<long long>(bytes.size()) != total)
                    error = 3; // cut short
            }
        } catch (...) {
            if (error == 0)
                error = 1;
        }
        if (error == 0) {
            // Written beside the target, then renamed: no half file under its name.
            const std::string tmp = savePath + ".part";
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << bytes;
            out.close();
            // The file is closed first, so that errors from the final flush show in the stream's
            // state. The rename is tried only if all was written, and on either failure the
            // partial file is removed.
            if (!out || std::rename(tmp.c_str(), savePath.c_str()) != 0) {
                std::remove(tmp.c_str());
                error = 4;
            }
        }
        // Events 1 and 2 both carry the outcome and are sent after failures too, so a client can
        // wait for event 2 in each case where event 0 was sent.
        report(1, error);
        report(2, error);
    });
}

// Checks the arguments, builds the JSON body and leaves the rest to Core. The last argument of
// request decides what a reply does: 1 or 0 lets it sign in the user or the anonymous session, and
// without it the reply only goes to the completion.
class AppHelper final : public KoasAppHelper {
public:
    explicit AppHelper(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

    int SetAppConfigureFile(KoasAppConfigureFile* file, int, int) override
    {
        m_core->setConfigFile(file);
        if (file) {
            // Zeroed so that text shorter than the buffer ends in a zero byte even when Read
            // copies only the characters.
            char buffer[2048] = {};
            if (file->Read(KoasOpsIdToken, buffer, sizeof(buffer)))
                m_core->restoreStoredToken(buffer);
        }
        return KOAS_OK;
    }

    // Blocks on the service and must succeed before EnterPollQrCode, which needs the id stored
    // here. The id is stored only when the address fits the caller's buffer, so a failed call
    // leaves the earlier code in place.
    int GetQRSigninUrl(int, const char*, char* buffer, int size) override
    {
        if (!buffer || size <= 0)
            return KOAS_ERR_INVALID_ARGUMENT;
        if (m_core->released())
            return KOAS_ERR_RELEASED;
        Json::Value body;
        body["device_id"] = m_core->deviceId;
        Json::Value reply;
        if (localcloud::PostJson("/account/qrCreate", body, reply) != 200 || resultCode(reply) != 0)
            return static_cast<int>(KOAS_TRANSPORT_UNREACHABLE);
        const std::string url = jr::Text(reply, "url");
        // The terminating zero needs room too: an address of 63 characters just fits a buffer of
        // 64.
        if (static_cast<int>(url.size()) + 1 > size)
            return KOAS_ERR_INVALID_ARGUMENT;
        m_core->setQr(jr::Text(reply, "qr_id"), url);
        std::memcpy(buffer, url.c_str(), url.size() + 1);
        return KOAS_OK;
    }

    int MakeScSigninUrl(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* longUrl, const char*) override
    {
        Json::Value body;
        std::string url = str(longUrl);
        if (url.empty())
            url = m_core->qr().second;
        body["long_url"] = url;
        return m_core->request(o, c, KOAS_OP_MAKE_SC_SIGNIN_URL, "shortSigninUrl", body);
    }

    int AcquireAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, int kind, const char* phone) override
    {
        if (!phone)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        body["phone"] = phone;
        body["kind"] = kind;
        return m_core->request(o, c, KOAS_OP_ACQUIRE_AUTH_CODE, "authCode", body);
    }

    int EnterPollQrCode(const KoasReqOptions* o, KoasAsynResultEvents* c, int, int) override
    {
        return m_core->startPoll(o, c);
    }

    int LeavePollQrCode() override
    {
        // A request already under way is not interrupted; its answer is dropped when it arrives,
        // and the completion is not called.
        m_core->stopPoll();
        return KOAS_OK;
    }

    int Regist(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone, int) override
    {
        if (!code || !phone)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        body["code"] = code;
        body["phone"] = phone;
        // Takes the platform given when the helper was made, as the call's own last argument is
        // not used. Signin and SigninWithAnonymous send the one passed to them.
        body["platform"] = m_core->platform;
        return m_core->request(o, c, KOAS_OP_REGIST, "regist", body, 1);
    }

    int Signin(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* user, const char* password, int platform,
               int, int) override
    {
        if (!user || !password)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        body["user"] = user;
        body["password"] = password;
        body["platform"] = platform;
        return m_core->request(o, c, KOAS_OP_SIGNIN, "signin", body, 1);
    }

    // Signs the user in from the JSON of an earlier login, given either directly, under "response"
    // or under "loginInfo". Text without a refresh token is refused with null before anything is
    // sent.
    KoasHandle SigninWithDatas(const KoasReqOptions* o, const char* loginData, const char*, const char*, int, int,
                               KoasAsynResultEvents* c) override
    {
        Json::Value data;
        if (!loginData || !localcloud::ParseJsonText(loginData, data) || !data.isObject())
            return nullptr;
        Json::Value r = answerOf(data);
        if (jr::IsObject(r, "loginInfo"))
            r = Json::Value(jr::Member(r, "loginInfo"));
        const std::string refresh = jr::Text(r, "refreshToken");
        if (refresh.empty())
            return nullptr;
        Json::Value body;
        body["refresh_token"] = refresh;
        if (g_notFreshTokenForKoChat) {
            // Keep the tokens the chat app handed over instead of renewing them.
            body["keep_token"] = true;
            body["access_token"] = jr::Text(r, "accessToken");
        }
        if (m_core->request(o, c, KOAS_OP_SIGNIN_WITH_DATAS, "signinWithDatas", body, 1) != KOAS_OK && c)
            return nullptr;
        return m_core->newHandle();
    }

    int SigninWithAnonymous(const KoasReqOptions* o, KoasAsynResultEvents* c, int platform) override
    {
        Json::Value body;
        body["device_id"] = m_core->deviceId;
        body["device_secret"] = m_core->deviceSecret();
        body["platform"] = platform;
        return m_core->request(o, c, KOAS_OP_SIGNIN_ANONYMOUS, "anonymous", body, 0);
    }

    int LoginAndRegister(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* name, const char* text, int kind,
                         const char* text2) override
    {
        if (!name)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        body["name"] = name;
        body["ticket"] = str(text);
        body["kind"] = kind;
        body["text2"] = str(text2);
        return m_core->request(o, c, KOAS_OP_LOGIN_AND_REGISTER, "loginAndRegister", body, 1);
    }

    int GetSessionCloudType(int id) override
    {
        const Session s = m_core->session(id);
        return s.state == 2 ? s.cloudType : 0;
    }
    int GetSessionLogon(int platform) override
    {
        // The user session is asked first, so when both are signed in to the same cloud the answer
        // is 1. No match gives -1, as 0 is a valid session.
        for (int id = 1; id >= 0; --id) {
            const Session s = m_core->session(id);
            if (s.state == 2 && s.cloudType == platform)
                return id;
        }
        return -1;
    }
    int GetSessionState(int id) override { return m_core->session(id).state; }
    bool GetSessionToken(int id, char* buffer, int size) override
    {
        const Session s = m_core->session(id);
        // The token is copied whole or not at all: a buffer too small for it and its terminating
        // zero gives false and is left as it was.
        if (!buffer || size <= 0 || s.state != 2 || s.accessToken.empty() ||
            static_cast<int>(s.accessToken.size()) + 1 > size)
            return false;
        std::memcpy(buffer, s.accessToken.c_str(), s.accessToken.size() + 1);
        return true;
    }
    int SetRefreshTokenEvents(int, KoasAsynResultEvents* c) override
    {
        m_core->setRefreshEvents(c);
        return KOAS_OK;
    }
    int GetSessionEnvironment(bool anonymous) override
    {
        return m_core->session(anonymous ? 0 : 1).state == 2 ? 0 : -1;
    }

    int GetUserInfo(const KoasReqOptions* o, KoasAsynResultEvents* c) override
    {
        return m_core->request(o, c, KOAS_OP_GET_USER_INFO, "userInfo", m_core->withToken());
    }
    int ModUserInfo(const KoasReqOptions* o, KoasAsynResultEvents* c, const KoasUserInfoMod* info) override
    {
        if (!info)
            return KOAS_ERR_INVALID_ARGUMENT;
        // Only the fields that are set go into the body. A null field is left out, while an empty
        // string is sent as an empty value.
        Json::Value body = m_core->withToken();
        if (info->nick_name)
            body["nick_name"] = info->nick_name;
        if (info->email)
            body["email"] = info->email;
        if (info->avatar_url)
            body["avatar_url"] = info->avatar_url;
        return m_core->request(o, c, KOAS_OP_MOD_USER_INFO, "modUserInfo", body);
    }
    int ModPhoneNumberByAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code,
                                 const char* phone) override
    {
        Json::Value body = m_core->withToken();
        body["code"] = str(code);
        body["phone"] = str(phone);
        return m_core->request(o, c, KOAS_OP_MOD_PHONE, "modPhone", body);
    }
    int ModPasswdByAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone,
                            const char* password) override
    {
        Json::Value body = m_core->withToken();
        body["code"] = str(code);
        body["phone"] = str(phone);
        body["password"] = str(password);
        return m_core->request(o, c, KOAS_OP_MOD_PASSWD_BY_CODE, "modPasswdByCode", body);
    }
    int ModPasswd(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* oldPassword,
                  const char* newPassword) override
    {
        Json::Value body = m_core->withToken();
        body["old"] = str(oldPassword);
        body["new"] = str(newPassword);
        return m_core->request(o, c, KOAS_OP_MOD_PASSWD, "modPasswd", body);
    }
    int ResetPasswdByAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone,
                              const char* password) override
    {
        // Goes out without a token, so it works with no session signed in.
        Json::Value body;
        body["code"] = str(code);
        body["phone"] = str(phone);
        body["password"] = str(password);
        return m_core->request(o, c, KOAS_OP_RESET_PASSWD, "resetPasswd", body);
    }
    int VerifyMobileAuthcode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* phone,
                             const char* code) override
    {
        Json::Value body;
        body["phone"] = str(phone);
        body["code"] = str(code);
        return m_core->request(o, c, KOAS_OP_VERIFY_CODE, "verifyCode", body);
    }
    int CheckAllowDeleteAccount(const KoasReqOptions* o, KoasAsynResultEvents* c, const char*,
                                const char* versionCode) override
    {
        Json::Value body = m_core->withToken();
        body["version_code"] = str(versionCode);
        return m_core->request(o, c, KOAS_OP_CHECK_ALLOW_DELETE, "checkAllowDelete", body);
    }
    int DelAccount(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code) override
    {
        Json::Value body = m_core->withToken();
        body["code"] = str(code);
        // The user session ends with a successful deletion.
        if (!c) {
            const int result = m_core->request(o, nullptr, KOAS_OP_DEL_ACCOUNT, "delAccount", body);
            if (result == 0)
                m_core->clearSession(1);
            return result;
        }
        auto watcher = std::make_shared<DeleteWatcher>(m_core, c);
        // Must come before request, which keeps only the plain pointer; without it the watcher
        // would be destroyed when this method returns, while the worker still needs it.
        keep(watcher);
        return m_core->request(o, watcher.get(), KOAS_OP_DEL_ACCOUNT, "delAccount", body);
    }

    int Logout(int id) override
    {
        if (id != 0 && id != 1)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        // Read before clearSession wipes it. The session then ends locally first, so the user is
        // signed out even if the service cannot be reached, and only a released helper makes the
        // call report an error.
        body["token"] = m_core->session(id).accessToken;
        m_core->clearSession(id);
        if (id == 1)
            if (KoasAppConfigureFile* file = m_core->configFile())
                file->Savefile(KoasOpsIdToken, "");
        return m_core->request(nullptr, nullptr, 0, "logout", body) == KOAS_ERR_RELEASED ? KOAS_ERR_RELEASED : KOAS_OK;
    }

    KoasHandle CheckUpdateVersion(const KoasReqOptions* o, KoasAsynResultEvents* c, int, const char* version) override
    {
        Json::Value body;
        body["version"] = str(version);
        // Made before the request, because the reply may arrive on the worker before request
        // returns, and the watcher has to store the address under this handle.
        KoasHandle handle = m_core->newHandle();
        auto watcher = std::make_shared<UpdateWatcher>(m_core, c, handle);
        keep(watcher);
        if (m_core->request(o, watcher.get(), KOAS_OP_CHECK_UPDATE, "checkUpdate", body) != KOAS_OK)
            return nullptr;
        return handle;
    }
    bool DownloadUpgradefile(int, KoasPkgUpgradeEvents* events, const char* savePath, int timeoutMs) override
    {
        return m_core->download(events, str(savePath), timeoutMs > 0 ? timeoutMs : 20000);
    }
    int ReportUpgradeEvents(int, int, int, const char* eventCode, const char* textIn) override
    {
        if (!eventCode)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        body["event_code"] = eventCode;
        body["text"] = str(textIn);
        // With no completion this blocks the caller until the service has answered or the default
        // timeout has passed.
        return m_core->request(nullptr, nullptr, 0, "reportUpgrade", body);
    }
    int CancelDownload(KoasHandle handle) override { return m_core->cancelDownload(handle); }
    void Release() override;
    int FreshToken() override { return m_core->freshToken(); }
    int LoginWithThirdBind(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* platform, const char* userId,
                           const char* companyCode, const char* ticket) override
    {
        // Both ids must be present and not empty. The company code and the ticket are optional and
        // sent as empty text when null.
        if (!platform || !*platform || !userId || !*userId)
            return KOAS_ERR_INVALID_ARGUMENT;
        Json::Value body;
        body["third_platform"] = platform;
        body["third_user_id"] = userId;
        body["company_code"] = str(companyCode);
        body["ticket"] = str(ticket);
        body["platform"] = KoasOpsCloudPrivate;
        return m_core->request(o, c, KOAS_OP_LOGIN_WITH_THIRD_BIND, "thirdBind", body, 1);
    }

private:
    // Completion wrappers that read the reply before handing it on.
    class DeleteWatcher final : public KoasAsynResultEvents {
    public:
        DeleteWatcher(std::shared_ptr<Core> core, KoasAsynResultEvents* next) : m_core(std::move(core)), m_next(next) {}
        bool OnResult(void* context, long code, KoasResult& result) override
        {
            Json::Value reply;
            // Needs both an HTTP 200 and a result code of 0. The session is cleared before the
            // next completion runs, so the client already finds itself signed out there.
            if (code == 200 && localcloud::ParseJsonText(result.json, reply) && resultCode(answerOf(reply)) == 0)
                m_core->clearSession(1);
            return m_next ? m_next->OnResult(context, code, result) : true;
        }

    private:
        std::shared_ptr<Core> m_core;
        KoasAsynResultEvents* m_next;
    };
    class UpdateWatcher final : public KoasAsynResultEvents {
    public:
        UpdateWatcher(std::shared_ptr<Core> core, KoasAsynResultEvents* next, KoasHandle handle)
            : m_core(std::move(core)), m_next(next), m_handle(handle)
        {
        }
        bool OnResult(void* context, long code, KoasResult& result) override
        {
            Json::Value reply;
            if (code == 200 && localcloud::ParseJsonText(result.json, reply)) {
                const Json::Value r = answerOf(reply);
                // The address is stored before the reply is passed on, so the client can call
                // DownloadUpgradefile from within its own completion. A reply without an address
                // leaves the earlier one in place.
                if (resultCode(r) == 0 && jr::Member(r, "downloadUrl").isString())
                    m_core->setDownloadUrl(jr::ScalarText(r, "downloadUrl"), m_handle);
            }
            return m_next ? m_next->OnResult(context, code, result) : true;
        }

    private:
        std::shared_ptr<Core> m_core;
        KoasAsynResultEvents* m_next;
        KoasHandle m_handle;
    };

    // Watchers live as long as the helper (a request may still use one).
    void keep(const std::shared_ptr<KoasAsynResultEvents>& watcher)
    {
        // Has its own lock, as the list belongs to the helper and not to Core. The watchers hold
        // the Core but the Core does not own them, so no ownership cycle arises.
        std::lock_guard<std::mutex> lock(m_watchersMutex);
        m_watchers.push_back(watcher);
    }

    std::shared_ptr<Core> m_core;
    std::mutex m_watchersMutex;
    std::vector<std::shared_ptr<KoasAsynResultEvents>> m_watchers;
};

void AppHelper::Release()
{
    // Must come before the delete: the destructor frees the watchers, and workers may still be
    // using them until release has waited for them.
    m_core->release(); // no completion after this returns (except the one running it)
    delete this;
}

// Stricter than the decoder: the length must be a multiple of 4, and spaces or line breaks are
// refused. 16 bytes of cipher text, for example, arrive as 24 characters.
bool base64Decode(const std::string& text, std::string& out)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    for (char ch : text)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/' || ch == '='))
            return false;
    try {
        std::istringstream in(text);
        Poco::Base64Decoder dec(in);
        out.assign(std::istreambuf_iterator<char>(dec), std::istreambuf_iterator<char>());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

extern "C" {

KoasAppHelper* Koas_AcquireAppHelperRef(KoasLogWriter* log, int, uint8_t device_type, const char* device_id,
                                        const char*, const char* uuid, const char*, const char*, const char*,
                                        const char* version_code, const char*, const char*, int platform)
{
    // The Core must be created as a shared_ptr for shared_from_this to work, and is filled in
    // completely before the helper that exposes it exists. The helper is freed through Release.
    auto core = std::make_shared<Core>();
    core->log = log;
    core->deviceType = device_type;
    core->deviceId = str(device_id);
    core->uuid = str(uuid);
    core->versionCode = str(version_code);
    core->platform = platform;
    return new (std::nothrow) AppHelper(core);
}

void Koas_SetHttpDNS(KoasHttpDnsResolver resolver)
{
    // The local cloud is reached by address; the resolver is kept for names.
    g_resolver = resolver;
}

void Koas_SetNotFreshTokenForKoChat(bool value)
{
    g_notFreshTokenForKoChat = value;
}

// Decodes Base64 and then decrypts with AES-256 in CBC mode. The first 32 bytes of key and the
// first 16 of iv are used as they stand, without decoding, and anything beyond them is ignored.
// After the argument check, *out is null unless the call succeeds.
bool Koas_Aes256DecodeData(const char* text, const char* key, const char* iv, char** out)
{
    if (!text || !key || !iv || !out || std::strlen(key) < 32 || std::strlen(iv) < 16)
        return false;
    *out = nullptr;
    std::string cipher;
    // CBC output consists of whole 16-byte blocks, so any other length cannot be valid cipher
    // text.
    if (!base64Decode(text, cipher) || cipher.empty() || cipher.size() % 16 != 0)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    // EVP_DecryptUpdate may write up to one block more than its input, hence the extra 16 bytes:
    // 32 bytes of cipher text get a buffer of 48.
    std::string plain(cipher.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    // The steps depend on each other, and the chain stops at the first failure. The last one
    // checks the padding, which is where a wrong key normally shows.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key),
                           reinterpret_cast<const unsigned char*>(iv)) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&plain[0]), &n1,
                          reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&plain[0]) + n1, &n2) == 1;
    // Freed before the result is tested, so that the failure path releases it as well.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    // Cuts off the padding and the spare room. For 20 bytes of text in 32 bytes of cipher, the
    // update gives n1 = 16, the final step gives n2 = 4, and 20 remain.
    plain.resize(static_cast<size_t>(n1 + n2));
    // Allocated with malloc to match the free in Koas_ReleaseDecodeOutData, which the caller must
    // use. The length is not returned, so the added zero byte marks the end of the text.
    char* result = static_cast<char*>(std::malloc(plain.size() + 1));
    if (!result)
        return false;
    std::memcpy(result, plain.data(), plain.size());
    result[plain.size()] = 0;
    *out = result;
    return true;
}

void Koas_ReleaseDecodeOutData(char* out)
{
    std::free(out);
}

} // extern "C"
