// KoMeetingApi over the local cloud's meeting web API (HTTP + JSON).
//
// Blocking calls run on the caller's thread. An asynchronous call runs on a
// thread of its own; its answer is copied into the caller's record and the
// completion called only while the library is not destroyed (a callback gate
// per Init..Destroy generation), so nothing touches the caller's memory after
// MeetingApi_Destroy has returned.

#include "KoMeetingApi/KoMeetingApi.h"

#include "wire/callbackgate.h"
#include "wire/workerset.h"
#include "wire/cloudhttp.h"
#include "wire/jsonread.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using localcloud::CallbackGate;
namespace jr = localcloud::jsonread;

// Timeout in milliseconds handed to PostJson for each attempt. A call that renews its token posts
// twice, so it can spend this limit two times over, plus the time the renewer takes.
constexpr int kTimeoutMs = 15000;

// State shared by the whole process: one mutex guards the fields, and code that blocks or calls
// out copies what it needs under the lock and then lets go. The mutex is not recursive, so a
// function that holds it must not call publicJson, logLine, destroyed, allocOwned or freeOwned,
// which lock it themselves.
struct ApiState {
    std::mutex mutex;
    // Held by shared_ptr because a request keeps its own reference. When MeetingApi_Init installs
    // a new gate, a request from the earlier generation still looks at the gate it started with.
    std::shared_ptr<CallbackGate> gate = std::make_shared<CallbackGate>();
    std::shared_ptr<localcloud::WorkerSet> workers = localcloud::WorkerSet::create("meetingapi");
    // Starts as false, so requests are accepted before any MeetingApi_Init. Only
    // MeetingApi_Destroy sets it, and a later MeetingApi_Init clears it again.
    bool destroyed = false;
    // Tells "never set" apart from a record of zeros: while it is false, requests carry an empty
    // "public" object.
    bool haveParams = false;
    MeetingPublicParams params{};
    std::string logPath;
    std::map<std::string, DNSInfo> dnsCache;
    // Holds the address of the first element of each array made by allocOwned. An address leaves
    // the set just before its array is deleted, so a second release of the same pointer finds
    // nothing and does nothing.
    std::set<const void*> owned; // lists handed out, freed only by the release calls
    MeetingApiTokenRenewer renewer = nullptr;
};

ApiState& state()
{
    static auto* s = new ApiState; // lives until exit; worker threads may outlive main
    return *s;
}

// Opens the file for appending on each line and closes it again, all under the state mutex, so
// lines from different request threads do not mix. An empty logPath means logging is off. Callers
// must not hold the state mutex.
void logLine(const std::string& line)
{
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.logPath.empty())
        return;
    std::ofstream out(s.logPath, std::ios::app);
    out << line << "\n";
}

// Reads at most size bytes, so a field filled to its last byte without a terminating zero is still
// read within its bounds.
std::string text(const char* p, size_t size)
{
    return std::string(p, strnlen(p, size));
}
// Takes the length from the array type, so a call with a char field cannot pass the wrong size. It
// does not accept a plain pointer, whose size is unknown here.
template <size_t N>
std::string text(const char (&p)[N])
{
    return text(p, N);
}

// Copies into a fixed field, cutting what does not fit, and always ends it with a zero. With an 8
// byte field, "abcdefghij" is stored as "abcdefg": N - 1 is 7, and dst[7] gets the zero. Contrast
// putText, which refuses text that is too long.
template <size_t N>
void copyText(char (&dst)[N], const std::string& src)
{
    const size_t n = std::min(src.size(), N - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// Builds the "public" object from the stored parameters under the lock, so one request sees one
// consistent set even while another thread replaces them. Without parameters it returns an empty
// object, not null.
Json::Value publicJson()
{
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Json::Value p(Json::objectValue);
    if (!s.haveParams)
        return p;
    const MeetingPublicParams& m = s.params;
    p["net_flag"] = m.net_flag;
    p["app_env"] = m.app_env;
    p["customer_id"] = static_cast<Json::Int64>(m.customer_id);
    p["subscriber_id"] = static_cast<Json::Int64>(m.subscriber_id);
    p["device_id"] = text(m.device_id);
    p["device_type"] = m.device_type;
    p["language"] = m.language;
    p["app_package_name"] = text(m.app_package_name);
    p["app_version_name"] = text(m.app_version_name);
    p["app_version_code"] = text(m.app_version_code);
    p["app_version"] = text(m.app_version);
    p["device_ext"] = text(m.device_ext);
    p["token"] = text(m.token);
    p["product_code"] = text(m.product_code);
    return p;
}

// The service's answers for a token it does not know (ended by a refresh)
// and for one that ran out.
constexpr int kTokenUnknown = 20000;
constexpr int kTokenExpired = 20001;

// Makes one attempt. The body comes by value, so the "public" part added here never reaches the
// caller's copy and a repeat builds it afresh with the current token. The result is the answer's
// own code only for HTTP 200 with an integer "code"; in other cases it is MEETINGAPI_ERR_GENERAL
// and data is left as it was.
int callOnce(const std::string& op, Json::Value body, Json::Value& data, std::string& token)
{
    body["public"] = publicJson();
    // The token is taken from the body just built rather than from the shared state. Header and
    // body therefore agree, and the caller learns exactly which token was refused, even if another
    // thread has stored a new one meanwhile.
    token = jr::Text(body["public"], "token");
    Json::Value reply;
    const int status = localcloud::PostJson("/meeting/" + op, body, reply, kTimeoutMs, localcloud::BearerHeader(token));
    int code = MEETINGAPI_ERR_GENERAL;
    if (status == 200 && jr::Member(reply, "code").isInt()) {
        code = jr::Int32(reply, "code");
        // An answer without a "data" object yields an empty object, so the fillers can look up
        // fields in it in the same way.
        data = jr::IsObject(reply, "data") ? jr::Member(reply, "data") : Json::Value(Json::objectValue);
    }
    logLine("MeetingApi " + op + " result:" + std::to_string(code));
    return code;
}

// A token that ran out or was replaced by a refresh is renewed once and
// the call repeated, so the action that made it goes on.
bool renewToken(const std::string& stale)
{
    ApiState& s = state();
    // The renewer is copied under the lock and called without it. It is foreign code that may take
    // long or call MeetingApi_SetPublicParameters, which needs the same mutex and would deadlock
    // if it were held here.
    MeetingApiTokenRenewer renewer;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        renewer = s.renewer;
    }
    // Sized by the token field itself, so a token that fits this buffer also fits the stored
    // parameters and copyText does not shorten it.
    char fresh[sizeof(MeetingPublicParams::token)] = {};
    if (!renewer || !renewer(stale.c_str(), fresh, static_cast<int>(sizeof fresh)))
        return false;
    // The renewer writes into a raw buffer, so the last byte is forced to zero before the buffer
    // is read as a string.
    fresh[sizeof fresh - 1] = 0;
    // An empty token, or the same one again, counts as no renewal: repeating the call with it
    // could only meet the same refusal.
    if (!fresh[0] || stale == fresh)
        return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    // Stores the new token only if the refused one is still in place. If the renewer or another
    // thread has put in a different token in the meantime, that one stays, and the repeated call
    // picks it up through publicJson. Both cases return true.
    if (text(s.params.token) == stale)
        copyText(s.params.token, fresh);
    return true;
}

// One web API call; returns the answer code (1000 on a transport failure).
int call(const std::string& op, const Json::Value& body, Json::Value& data)
{
    std::string token;
    // callOnce also reports the token it sent, which renewToken needs to tell whether the stored
    // token has changed since.
    const int code = callOnce(op, body, data, token);
    // Only the two token answers lead to a renewal, and only if a token was sent at all. There is
    // no loop: if the second attempt is refused too, its code goes to the caller, so a renewer
    // that keeps delivering bad tokens cannot make the request run forever.
    if ((code != kTokenUnknown && code != kTokenExpired) || token.empty() || !renewToken(token))
        return code;
    // Clears the data of the refused answer. callOnce does not touch data on a transport failure,
    // so without this line the first answer's data would be returned along with the second
    // attempt's error.
    data = Json::Value(Json::objectValue);
    return callOnce(op, body, data, token);
}

// A snapshot under the lock. The answer may be out of date as soon as it returns, which is why
// asynchronous requests also depend on the gate and the worker set.
bool destroyed()
{
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.destroyed;
}

// Runs a request: blocking without completion, else on its own thread. `work`
// talks to the service and returns the code with a filler that writes the
// caller's record; the filler runs only inside the gate.
using Filler = std::function<void()>;
using Work = std::function<int(Filler& fill)>;

// Common path of the requests that take a completion. Without one the result is the request's
// final code; with one it only tells whether the worker started, and the final code goes to the
// completion. Work must capture its input by value, since it can run after the calling function
// has returned.
int run(int operation, MeetingApiCompletion cb, Work work)
{
    if (destroyed())
        return MEETINGAPI_ERR_NOT_INITIALISED;
    // A malformed answer (a field of an unexpected type) counts as a failed call.
    auto guarded = [](const Work& w, Filler& fill) {
        try {
            return w(fill);
        } catch (...) {
            // Work may have set the filler before it threw. Dropping it keeps the caller's record
            // untouched when the request itself failed.
            fill = nullptr;
            return static_cast<int>(MEETINGAPI_ERR_GENERAL);
        }
    };
    // Runs the filler, if there is one, and passes the code through. An exception in the filler
    // turns the result into MEETINGAPI_ERR_GENERAL, even if the service had answered with success;
    // fields written before the exception stay written.
    auto fillGuarded = [](Filler& fill, int code) {
        try {
            if (fill)
                fill();
            return code;
        } catch (...) {
            return static_cast<int>(MEETINGAPI_ERR_GENERAL);
        }
    };
    if (!cb) {
        Filler fill;
        const int code = guarded(work, fill);
        return fillGuarded(fill, code);
    }
    // Gate and workers are copied together under the lock. The request thus belongs to the
    // generation in which it started, and both objects live as long as the request needs them.
    std::shared_ptr<CallbackGate> gate;
    std::shared_ptr<localcloud::WorkerSet> workers;
    {
        ApiState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        gate = s.gate;
        workers = s.workers;
    }
    // Everything is captured by value, including the two helper lambdas, because run returns while
    // the worker is still busy and its locals are gone by then.
    const bool started = workers->start([gate, operation, cb, guarded, fillGuarded, work = std::move(work)] {
        Filler fill;
        const int code = guarded(work, fill);
        // The filler is evaluated as an argument of the completion, so the caller's record is
        // complete before the completion sees it. Both happen in the same pass through the gate,
        // so closing the gate cannot fall between them.
        localcloud::RunGuarded(*gate, [&] { cb(operation, fillGuarded(fill, code)); });
    });
    return started ? MEETINGAPI_OK : MEETINGAPI_ERR_GENERAL;
}

// Allocates an array for the caller and registers it for freeOwned. A count of 0 gives null and
// registers nothing, so an empty list is a null pointer with a count of 0.
template <typename T>
T* allocOwned(size_t count)
{
    if (count == 0)
        return nullptr;
    // The parentheses value-initialise the elements, so plain fields that a filler does not set
    // read as zero or null.
    T* p = new T[count]();
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.owned.insert(p);
    return p;
}

// Counterpart of allocOwned. T must be the element type the array was allocated with, because the
// set keeps only untyped addresses and delete[] relies on the type. Null is accepted and ignored.
template <typename T>
void freeOwned(T* p)
{
    if (!p)
        return;
    {
        ApiState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Looking up and removing the address is one step under the lock, so of two threads
        // releasing the same array only one goes on to delete it.
        if (s.owned.erase(p) == 0)
            return; // not ours: never free a caller's memory
    }
    delete[] p;
}

void fillMeetingInfo(MeetingInfo* info, const Json::Value& d)
{
    // Clears the record first, so roles and privileges that the answer does not contain read as
    // zero, and nothing remains from an earlier use of the record.
    std::memset(info, 0, sizeof(*info));
    copyText(info->global_meeting_id, jr::ScalarText(d, "global_meeting_id"));
    copyText(info->meeting_id, jr::ScalarText(d, "meeting_id"));
    copyText(info->meeting_key, jr::ScalarText(d, "meeting_key"));
    copyText(info->service_url, jr::ScalarText(d, "service_url"));
    copyText(info->service_id, jr::ScalarText(d, "service_id"));
    copyText(info->service_key, jr::ScalarText(d, "service_key"));
    copyText(info->signal_extra, jr::ScalarText(d, "signal_extra"));
    copyText(info->room_name, jr::ScalarText(d, "room_name"));
    copyText(info->company_name, jr::ScalarText(d, "company_name"));
    copyText(info->ongoing_meeting_id, jr::ScalarText(d, "ongoing_meeting_id"));
    copyText(info->ongoing_meeting_theme, jr::ScalarText(d, "ongoing_meeting_theme"));
    info->meeting_state = jr::Int32(d, "meeting_state", 0);
    const Json::Value& roles = jr::Member(d, "roles");
    // The loop stops at 4 roles and the inner one at 23 privileges; further entries in the answer
    // are ignored. With 6 roles the first 4 are copied, and with 2 the others stay zero from the
    // memset above.
    for (Json::ArrayIndex r = 0; roles.isArray() && r < roles.size() && r < 4; ++r) {
        copyText(info->roles[r].name, jr::ScalarText(roles[r], "name"));
        const Json::Value& p = jr::Member(roles[r], "privileges");
        for (Json::ArrayIndex i = 0; p.isArray() && i < p.size() && i < 23; ++i)
            info->roles[r].privileges[i] = jr::AsInt32(p[i]);
    }
    copyText(info->board_service_id, jr::ScalarText(d, "board_service_id"));
    copyText(info->board_service_key, jr::ScalarText(d, "board_service_key"));
    copyText(info->rtc_area_code, jr::ScalarText(d, "rtc_area_code"));
    copyText(info->rtc_room_server, jr::ScalarText(d, "rtc_room_server"));
    info->rtc_room_use_https = jr::Int32(d, "rtc_room_use_https", 0);
}

// Makes the JSON form of one attendee. fillAttendee reads the same five keys back, so a key
// changed here has to change there as well.
Json::Value attendeeJson(const MeetingAttendee& a)
{
    Json::Value j;
    j["customer_id"] = static_cast<Json::Int64>(a.customer_id);
    j["nickname"] = text(a.nickname);
    j["mobile"] = text(a.mobile);
    j["type"] = a.type;
    j["identity"] = a.identity;
    return j;
}

void fillAttendee(MeetingAttendee& a, const Json::Value& j)
{
    a.customer_id = jr::Id(j, "customer_id");
    copyText(a.nickname, jr::ScalarText(j, "nickname"));
    copyText(a.mobile, jr::ScalarText(j, "mobile"));
    a.type = jr::Int32(j, "type", 0);
    a.identity = jr::Int32(j, "identity", 0);
}

// Copies the caller's whole record into JSON on the calling thread. After that the request no
// longer needs the record or its attendee array, so the caller may free both as soon as the API
// function returns, even for an asynchronous request.
Json::Value appointmentJson(const MeetingAppointmentParams& p)
{
    Json::Value j;
    j["appointment_id"] = p.appointment_id;
    j["customer_id"] = static_cast<Json::Int64>(p.customer_id);
    j["theme"] = text(p.theme);
    j["start_time"] = static_cast<Json::Int64>(p.start_time);
    j["end_time"] = static_cast<Json::Int64>(p.end_time);
    j["company_id"] = p.company_id;
    j["meeting_password"] = text(p.meeting_password);
    j["option_flag"] = p.option_flag;
    j["is_mute"] = p.is_mute;
    j["meeting_scope"] = p.meeting_scope;
    j["video_switch"] = p.video_switch;
    j["share_watermark"] = p.share_watermark;
    j["meeting_id_type"] = p.meeting_id_type;
    j["share_right"] = p.share_right;
    j["advance_entry"] = p.advance_entry;
    j["forbid_screenshot"] = p.forbid_screenshot;
    j["meeting_type"] = p.meeting_type;
    j["is_send_sms"] = p.is_send_sms;
    j["extra_text"] = text(p.extra_text);
    // Created as an array on purpose: an appointment without attendees is sent as an empty list,
    // while a default Json::Value would be sent as null.
    Json::Value list(Json::arrayValue);
    for (int i = 0; p.attendees && i < p.num_attendees; ++i)
        list.append(attendeeJson(p.attendees[i]));
    j["attendees"] = list;
    return j;
}

// Fills an appointments record from a list of appointment objects.
void fillAppointments(MeetingAppointmentsInfo* info, const Json::Value& list)
{
    info->count = 0;
    info->appointments = nullptr;
    if (!list.isArray() || list.empty())
        return;
    MeetingAppointment* items = allocOwned<MeetingAppointment>(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& a = list[i];
        MeetingAppointment& m = items[i];
        m.appointment_id = static_cast<int32_t>(jr::Id(a, "appointment_id"));
        m.customer_id = jr::Id(a, "customer_id");
        copyText(m.customer_nickname, jr::ScalarText(a, "customer_nickname"));
        copyText(m.theme, jr::ScalarText(a, "theme"));
        m.start_time = jr::Id(a, "start_time");
        m.end_time = jr::Id(a, "end_time");
        copyText(m.meeting_id, jr::ScalarText(a, "meeting_id"));
        m.meeting_type = jr::Int32(a, "meeting_type", 0);
        copyText(m.meeting_password, jr::ScalarText(a, "meeting_password"));
        // The positions in values are fixed by this order: 0 is_mute, 1 meeting_scope, 2
        // video_switch, 3 share_watermark, 4 forbid_screenshot.
        m.values[0] = jr::Int32(a, "is_mute", 0);
        m.values[1] = jr::Int32(a, "meeting_scope", 0);
        m.values[2] = jr::Int32(a, "video_switch", 0);
        m.values[3] = jr::Int32(a, "share_watermark", 0);
        m.values[4] = jr::Int32(a, "forbid_screenshot", 0);
        const Json::Value& at = jr::Member(a, "attendees");
        m.num_attendees = at.isArray() ? static_cast<int32_t>(at.size()) : 0;
        // Each appointment has an attendee array of its own, registered separately from the
        // appointment array. MeetingApi_ReleaseAppointmentsInfo therefore has to free them one by
        // one.
        m.attendees = allocOwned<MeetingAttendee>(static_cast<size_t>(m.num_attendees));
        for (int k = 0; k < m.num_attendees; ++k)
            fillAttendee(m.attendees[k], at[k]);
    }
    // Count and list are published last, when every element is filled. If reading an element
    // throws, the record still shows the empty list set at the start.
    info->count = static_cast<int32_t>(list.size());
    info->appointments = items;
}

std::string base64Encode(const std::string& bytes)
{
    std::ostringstream out;
    Poco::Base64Encoder enc(out);
    // Length 0 turns off the line breaks that the Poco encoder inserts by default. base64Decode
    // refuses line breaks, so text broken into lines could not be read back.
    enc.rdbuf()->setLineLength(0);
    enc << bytes;
    // Closing writes out the last incomplete group with its "=" padding; reading the string before
    // this would miss the end.
    enc.close();
    return out.str();
}

// Strict decoder: it accepts only characters of the standard alphabet, at least one of them, and a
// length divisible by 4. "Zm9v" gives "foo", while "Zm9" fails on its length and "Zm 9" on the
// space.
bool base64Decode(const std::string& textIn, std::string& out)
{
    for (char c : textIn)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return false;
    if (textIn.empty() || textIn.size() % 4 != 0)
        return false;
    try {
        std::istringstream in(textIn);
        Poco::Base64Decoder dec(in);
        // The stream buffer iterators read the decoded bytes directly, so bytes that look like
        // white space are kept, and an exception from the decoder reaches the catch below.
        out.assign(std::istreambuf_iterator<char>(dec), std::istreambuf_iterator<char>());
        return true;
    } catch (...) {
        return false;
    }
}

// Key of the name cipher: a setting (environment), with a default.
void messageKey(unsigned char key[16])
{
    const char* setting = std::getenv("KOMEETINGAPI_MESSAGE_KEY");
    // A variable that is set but empty counts as not set. The value is read on each call, so text
    // encrypted under one setting needs the same setting to be decrypted.
    const std::string secret = setting && *setting ? setting : "KoMeeting member names";
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
    // SHA-256 gives 32 bytes whatever the length of the secret; AES-128 needs 16, so the first
    // half of the digest becomes the key.
    std::memcpy(key, digest, 16);
}

// Runs AES-128-CBC in either direction with OpenSSL's default padding, which always adds 1 to 16
// bytes when encrypting: 5 bytes become 16, and 16 bytes become 32. On failure the content of out
// has no meaning and must not be used.
bool aesCbc(bool encrypt, const unsigned char key[16], const unsigned char iv[16], const std::string& in,
            std::string& out)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    // Room for the input plus two blocks, which covers the padding block and what OpenSSL may hold
    // back between the update and the final step. The real length is set at the end.
    out.assign(in.size() + 32, '\0');
    int n1 = 0;
    int n2 = 0;
    // The steps are chained, so the final one runs only after a successful update and writes
    // behind the n1 bytes already produced. When decrypting, the final step checks the padding,
    // and that is where a wrong key or damaged text usually shows.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n1,
                               reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[0]) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        out.resize(static_cast<size_t>(n1 + n2));
    return ok;
}

// Writes all of the text or nothing: a 44 character text needs outSize of at least 45 because of
// the closing zero. If it does not fit, out stays unchanged and the caller gets an error, since a
// shortened key or cipher text would be useless.
int putText(const std::string& value, char* out, int outSize)
{
    if (static_cast<int>(value.size()) + 1 > outSize)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    std::memcpy(out, value.data(), value.size());
    out[value.size()] = 0;
    return MEETINGAPI_OK;
}

} // namespace

extern "C" {

// Can be called repeatedly. Only after MeetingApi_Destroy does it open a new generation; otherwise
// it just changes the log path. Parameters and token renewer set earlier stay in force, because
// MeetingApi_Destroy does not clear them.
int MeetingApi_Init(const char* log_dir)
{
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.destroyed) {
        // A new gate is needed because the old one was closed. Replacing it also keeps a leftover
        // request of the earlier generation from calling back into the new one, as it still holds
        // the old gate.
        s.gate = std::make_shared<CallbackGate>();
        s.workers->reopen();
        s.destroyed = false;
    }
    // A null or empty directory turns logging off. With "/tmp/logs" the file is
    // /tmp/logs/KoMeetingApi.log.
    s.logPath = log_dir && *log_dir ? std::string(log_dir) + "/KoMeetingApi.log" : std::string();
    return MEETINGAPI_OK;
}

// The order matters: the flag first, so that new requests are refused, then the gate, so that no
// further completion begins, and last the wait for the workers. Depending on what is still on the
// wire, this call can block for the length of a request.
int MeetingApi_Destroy()
{
    std::shared_ptr<CallbackGate> gate;
    std::shared_ptr<localcloud::WorkerSet> workers;
    {
        ApiState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.destroyed = true;
        gate = s.gate;
        workers = s.workers;
        s.dnsCache.clear();
    }
    // The state mutex must be free by now. Workers take it in publicJson and logLine, and
    // completions may call API functions that take it, so waiting with the lock held would
    // deadlock.
    gate->close(); // waits for completions running on other threads
    workers->closeAndWait(); // and for the requests still on the wire
    return MEETINGAPI_OK;
}

int MeetingApi_SetPublicParameters(MeetingPublicParams* params, int)
{
    if (!params)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The record is copied whole, so the caller need not keep it. This also replaces a token that
    // renewToken has stored since the last call, so the record should carry the current one.
    s.params = *params;
    s.params.device_id[sizeof(s.params.device_id) - 1] = 0;
    s.params.token[sizeof(s.params.token) - 1] = 0;
    s.haveParams = true;
    return MEETINGAPI_OK;
}

// Null turns renewal off. The renewer runs on the thread of the request that was refused, and
// several requests may call it at the same time.
int MeetingApi_SetTokenRenewer(MeetingApiTokenRenewer renewer)
{
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.renewer = renewer;
    return MEETINGAPI_OK;
}

int MeetingApi_GetMeetingInfo(MeetingInfoReqParams* req, MeetingInfo* info, MeetingApiCompletion cb)
{
    // Only the arguments are checked here. The request fields are copied into JSON before run, so
    // req may go away on return, while info must stay valid until the completion has run or
    // MeetingApi_Destroy has returned.
    if (!req || !info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(req->customer_id);
    body["device_id"] = text(req->device_id);
    body["device_type"] = req->device_type;
    body["meeting_id"] = text(req->meeting_id);
    body["meeting_password"] = text(req->meeting_password);
    body["title"] = text(req->title);
    body["company_id"] = req->company_id;
    body["join_type"] = req->join_type;
    body["nick_name"] = text(req->nick_name);
    body["meeting_type"] = req->meeting_type;
    body["launch_type"] = req->launch_type;
    body["appoint_id"] = req->appoint_id;
    body["call_type"] = req->call_type;
    body["subscriber_id"] = static_cast<Json::Int64>(req->subscriber_id);
    body["meeting_scope"] = req->meeting_scope;
    body["product_code"] = text(req->product_code);
    body["custom_id"] = static_cast<Json::Int64>(req->custom_id);
    return run(MEETINGAPI_OP_GET_MEETING_INFO, cb, [body, info](Filler& fill) {
        Json::Value data;
        const int code = call("getMeetingInfo", body, data);
        // Set whatever the code is, so info is cleared and rewritten after a refused request too.
        // The code, not the content of the record, tells whether the request succeeded.
        fill = [info, data] { fillMeetingInfo(info, data); };
        return code;
    });
}

int MeetingApi_GetSharedMeetingInfo(SharedMeetingInfoReqParams* req, MeetingInfo* info, MeetingApiCompletion cb)
{
    if (!req || !info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(req->customer_id);
    body["device_id"] = text(req->device_id);
    body["device_type"] = req->device_type;
    body["share_code"] = text(req->share_code);
    body["join_type"] = req->join_type;
    body["nick_name"] = text(req->nick_name);
    return run(MEETINGAPI_OP_GET_SHARED_MEETING_INFO, cb, [body, info](Filler& fill) {
        Json::Value data;
        const int code = call("getSharedMeetingInfo", body, data);
        // As with MeetingApi_GetMeetingInfo, the record is rewritten on an error code as well;
        // both answers go through fillMeetingInfo and so share one set of keys.
        fill = [info, data] { fillMeetingInfo(info, data); };
        return code;
    });
}

int MeetingApi_GetSysConfiguration(int64_t last_version, MeetingSysConfiguration* config, MeetingApiCompletion cb)
{
    if (!config)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["last_version"] = static_cast<Json::Int64>(last_version);
    return run(MEETINGAPI_OP_GET_SYS_CONFIGURATION, cb, [body, config](Filler& fill) {
        Json::Value d;
        const int code = call("getSysConfiguration", body, d);
        // Leaves without a filler on an error, so the caller keeps the configuration already in
        // the record.
        if (code != 0)
            return code;
        fill = [config, d] {
            MeetingSysConfiguration& c = *config;
            std::memset(&c, 0, sizeof(c));
            c.last_version = jr::Id(d, "last_version");
            c.heartbeat_time = jr::Int32(d, "heartbeat_time", 0);
            c.reconnect_timeout = jr::Int32(d, "reconnect_timeout", 0);
            c.service_report_interval = jr::Int32(d, "service_report_interval", 0);
            c.qos_heartbeat_time = jr::Int32(d, "qos_heartbeat_time", 0);
            c.max_members = jr::Int32(d, "max_members", 0);
            c.app_heartbeat_time = jr::Int32(d, "app_heartbeat_time", 0);
            c.qos_report_times = jr::Int32(d, "qos_report_times", 0);
// Uses one name both as the struct field and as the JSON key: KM_TEXT(pwd_limit) becomes
// copyText(c.pwd_limit, jr::ScalarText(d, "pwd_limit")). Renaming a field therefore also changes
// the key that is read from the answer.
#define KM_TEXT(field) copyText(c.field, jr::ScalarText(d, #field))
            KM_TEXT(invitation_url);
            KM_TEXT(tips_ask_service);
            KM_TEXT(feedback_issues);
            KM_TEXT(auto_log_report);
            KM_TEXT(private_room_range);
            KM_TEXT(private_sharecode_range);
            KM_TEXT(pwd_limit);
            KM_TEXT(ms_speech_region);
            KM_TEXT(ms_speech_key);
            KM_TEXT(ms_translator_url);
            KM_TEXT(ms_translator_key);
            KM_TEXT(ms_translator_region);
            KM_TEXT(audio_algorithm);
            KM_TEXT(select_roomrange_tips);
            KM_TEXT(assistant_url);
            KM_TEXT(mac_upgrade);
            KM_TEXT(use_random_meeting_id);
            KM_TEXT(kochat_app_id);
            KM_TEXT(kochat_app_url);
            KM_TEXT(ai_denoising);
            KM_TEXT(sys_audio_enhancement);
            KM_TEXT(translation_service);
            KM_TEXT(config_text);
#undef KM_TEXT
        };
        return code;
    });
}

int MeetingApi_GetUserInfo(int64_t customer_id, int, MeetingUserInfo* info, MeetingApiCompletion cb)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer_id);
    return run(MEETINGAPI_OP_GET_USER_INFO, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("getUserInfo", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            MeetingUserInfo& u = *info;
            std::memset(&u, 0, sizeof(u));
            u.status = jr::Int32(d, "status", 0);
            u.company_id = jr::Int32(d, "company_id", 0);
            u.right_type = jr::Int32(d, "right_type", 0);
            u.right_id = jr::Int32(d, "right_id", 0);
            u.right_expired = jr::Id(d, "right_expired");
            u.right_capacity = jr::Int32(d, "right_capacity", 0);
            u.right_subtitle = jr::Int32(d, "right_subtitle", 0);
            u.duration_unlimited = jr::Int32(d, "duration_unlimited", 0);
            u.single_duration = jr::Int32(d, "single_duration", 0);
            u.discuss_capacity = jr::Int32(d, "discuss_capacity", 0);
            u.translate_right = jr::Int32(d, "translate_right", 0);
            u.summary_right = jr::Int32(d, "summary_right", 0);
            u.reserved_time = jr::Id(d, "reserved_time");
            u.reserved_value = jr::Int32(d, "reserved_value", 0);
// Same scheme as in MeetingApi_GetSysConfiguration, but writing to u. The macro is undefined after
// each use so that the two definitions do not clash.
#define KM_TEXT(field) copyText(u.field, jr::ScalarText(d, #field))
            KM_TEXT(nickname);
            KM_TEXT(roomid);
            KM_TEXT(company_name);
            KM_TEXT(fixed_meeting_url);
            KM_TEXT(group_id);
            KM_TEXT(token);
            KM_TEXT(assist_id);
            KM_TEXT(reserved_text);
            KM_TEXT(group_uid);
            KM_TEXT(mobile);
            KM_TEXT(email);
#undef KM_TEXT
        };
        return code;
    });
}

int MeetingApi_ModifyNickname(int64_t customer_id, const char* nickname, MeetingApiCompletion cb)
{
    if (!nickname || !*nickname)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer_id);
    body["nickname"] = nickname;
    // There is no record to fill, so the filler stays empty and the completion gets just the code.
    return run(MEETINGAPI_OP_MODIFY_NICKNAME, cb, [body](Filler&) {
        Json::Value d;
        return call("modifyNickname", body, d);
    });
}

int MeetingApi_GetContactsInfo(int64_t customer_id, int64_t last_version, MeetingContactsInfo* info,
                               MeetingApiCompletion cb)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer_id);
    body["last_version"] = static_cast<Json::Int64>(last_version);
    return run(MEETINGAPI_OP_GET_CONTACTS_INFO, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("getContacts", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            // Clearing the record also drops a members pointer from an earlier call without
            // freeing it, so MeetingApi_ReleaseContactsInfo has to come before the record is
            // reused.
            std::memset(info, 0, sizeof(*info));
            info->last_version = static_cast<uint64_t>(jr::Id(d, "last_version"));
            info->sid = jr::Int32(d, "sid", 0);
            copyText(info->text, jr::ScalarText(d, "text"));
            const Json::Value& list = jr::Member(d, "members");
            info->num_members = list.isArray() ? static_cast<int32_t>(list.size()) : 0;
            info->members = allocOwned<MeetingContact>(static_cast<size_t>(info->num_members));
            for (int i = 0; i < info->num_members; ++i) {
                MeetingContact& m = info->members[i];
                m.entry_id = jr::Int32(list[i], "entry_id", 0);
                m.customer_id = jr::Id(list[i], "customer_id");
                copyText(m.nickname, jr::ScalarText(list[i], "nickname"));
                copyText(m.second_text, jr::ScalarText(list[i], "second_text"));
            }
        };
        return code;
    });
}

int MeetingApi_ReleaseContactsInfo(MeetingContactsInfo* info)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    // Goes through the set of owned addresses, so a pointer that did not come from this library is
    // left alone. Resetting the pointer afterwards makes a second release of the same record
    // harmless.
    freeOwned(info->members);
    info->members = nullptr;
    info->num_members = 0;
    return MEETINGAPI_OK;
}

int MeetingApi_AddAppointment(MeetingAppointmentParams* params, MeetingAppointmentsInfo* info, MeetingApiCompletion cb)
{
    // A positive count with a null array is refused, and so is a negative count. No attendees at
    // all is fine and may come with a null array.
    if (!params || !info || params->num_attendees < 0 || (params->num_attendees > 0 && !params->attendees))
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    const Json::Value body = appointmentJson(*params);
    return run(MEETINGAPI_OP_ADD_APPOINTMENT, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("addAppointment", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            // The answer holds the new appointment's id and meeting id along with a list, and
            // fillAppointments sets only the list, so the other fields are cleared and filled here
            // first.
            std::memset(info, 0, sizeof(*info));
            info->appointment_id = static_cast<int32_t>(jr::Id(d, "appointment_id"));
            copyText(info->meeting_id, jr::ScalarText(d, "meeting_id"));
            fillAppointments(info, jr::Array(d, "appointments"));
        };
        return code;
    });
}

int MeetingApi_UpdateAppointment(MeetingAppointmentParams* params, MeetingApiCompletion cb)
{
    // An id of 0 cannot name an existing appointment here and is refused before anything is sent;
    // otherwise the checks match those for adding one.
    if (!params || params->appointment_id == 0 || params->num_attendees < 0 ||
        (params->num_attendees > 0 && !params->attendees))
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    const Json::Value body = appointmentJson(*params);
    return run(MEETINGAPI_OP_UPDATE_APPOINTMENT, cb, [body](Filler&) {
        Json::Value d;
        return call("updateAppointment", body, d);
    });
}

int MeetingApi_GetAppointmentsInfo(MeetingAttendListParam* param, MeetingAppointmentsInfo* info,
                                   MeetingApiCompletion cb)
{
    if (!param || !info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["start_time"] = static_cast<Json::Int64>(param->start_time);
    return run(MEETINGAPI_OP_GET_APPOINTMENTS_INFO, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("getAppointments", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            std::memset(info, 0, sizeof(*info));
            fillAppointments(info, jr::Array(d, "appointments"));
        };
        return code;
    });
}

int MeetingApi_DeleteAppointment(int appointment_id, const char*, const char*, MeetingApiCompletion cb)
{
    if (appointment_id == 0)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["appointment_id"] = appointment_id;
    return run(MEETINGAPI_OP_DELETE_APPOINTMENT, cb, [body](Filler&) {
        Json::Value d;
        return call("deleteAppointment", body, d);
    });
}

int MeetingApi_ReleaseAppointmentsInfo(MeetingAppointmentsInfo* info)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    if (info->appointments) {
        // The attendee pointers are inside the appointment array, so the array may be read only if
        // it came from allocOwned. For a foreign or already released pointer the loop is skipped.
        bool ours = false;
        {
            ApiState& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            ours = s.owned.count(info->appointments) != 0;
        }
        // The inner arrays go first, because their addresses can no longer be read once the outer
        // array is deleted. The loop relies on count, so the caller must leave it as the filler
        // set it. The lock is released by now, since freeOwned takes it itself.
        if (ours)
            for (int i = 0; i < info->count; ++i)
                freeOwned(info->appointments[i].attendees);
        freeOwned(info->appointments);
    }
    // Only the list is reset; appointment_id and meeting_id in the record keep their values.
    info->appointments = nullptr;
    info->count = 0;
    return MEETINGAPI_OK;
}

int MeetingApi_GetAttendList(int64_t cursor, AttendListInfo* info, MeetingApiCompletion cb)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["cursor"] = static_cast<Json::Int64>(cursor);
    return run(MEETINGAPI_OP_GET_ATTEND_LIST, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("getAttendList", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            info->next_cursor = jr::Id(d, "next_cursor");
            // This record manages its own memory, so the entries are cleared rather than
            // overwritten with memset, and no release call is needed. To page through the list,
            // the caller passes next_cursor to the following call.
            info->entries.clear();
            for (const auto& a : jr::Array(d, "entries")) {
                AttendListEntry e;
                e.meeting_id = jr::ScalarText(a, "meeting_id");
                e.creator_id = jr::Id(a, "customer_id");
                e.appointment_id = jr::Id(a, "appointment_id");
                e.theme = jr::ScalarText(a, "theme");
                e.start_time = jr::Id(a, "start_time");
                e.end_time = jr::Id(a, "end_time");
                e.recurrence_a = jr::ScalarText(a, "recurrence");
                e.recurrence_b = jr::ScalarText(a, "extra_text");
                e.unicode = jr::ScalarText(a, "unicode");
                e.password = jr::ScalarText(a, "meeting_password");
                info->entries.push_back(std::move(e));
            }
        };
        return code;
    });
}

int MeetingApi_GetAppointInfoByUnicodeV2(std::string code, AppointmentInfoV2* info, MeetingApiCompletion cb)
{
    if (!info || code.empty())
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["code"] = code;
    return run(MEETINGAPI_OP_GET_APPOINT_INFO_BY_UNICODE, cb, [body, info](Filler& fill) {
        Json::Value a;
        const int result = call("getAppointInfoByUnicode", body, a);
        if (result != 0)
            return result;
        fill = [info, a] {
            // Filled as a local and moved into the caller's record at the end. If a field has an
            // unexpected type and the reading throws, the caller's record keeps its old content.
            AppointmentInfoV2 v;
            v.appointment_code = jr::ScalarText(a, "unicode");
            v.creator_id = jr::Id(a, "customer_id");
            v.theme = jr::ScalarText(a, "theme");
            v.meeting_id = jr::ScalarText(a, "meeting_id");
            v.password = jr::ScalarText(a, "meeting_password");
            v.start_time = jr::Id(a, "start_time");
            v.end_time = jr::Id(a, "end_time");
            v.mute_mode = jr::Int32(a, "is_mute", 0);
            v.meeting_scope = jr::Int32(a, "meeting_scope", 0);
            v.video_mute = jr::Int32(a, "video_switch", 0);
            v.share_watermark = jr::Int32(a, "share_watermark", 0);
            v.random_meeting_id = jr::Int32(a, "meeting_id_type", 0);
            v.share_right = jr::Int32(a, "share_right", 0);
            v.advance_entry = jr::Int32(a, "advance_entry", 0);
            v.forbid_screenshot = jr::Int32(a, "forbid_screenshot", 0);
            v.media_type = jr::Int32(a, "meeting_type", 0);
            v.short_url = jr::ScalarText(a, "short_url");
            v.relate_id = jr::ScalarText(a, "extra_text");
            v.recurrence = jr::ScalarText(a, "recurrence");
            v.recurrence_end_time = jr::Id(a, "recurrence_end_time");
            for (const auto& at : jr::Array(a, "attendees")) {
                AppointmentAttendee x;
                x.customer_id = static_cast<int32_t>(jr::Id(at, "customer_id"));
                x.name = jr::ScalarText(at, "nickname");
                v.attendees.push_back(std::move(x));
            }
            *info = std::move(v);
        };
        return result;
    });
}

int MeetingApi_RelateAttendList(std::string relate_id, int flag, int64_t page, RelateAttendListInfo* info,
                                MeetingApiCompletion cb)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["relate_id"] = relate_id;
    body["flag"] = flag;
    body["page"] = static_cast<Json::Int64>(page);
    return run(MEETINGAPI_OP_RELATE_ATTEND_LIST, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("relateAttendList", body, d);
        // Set for errors too, because this record carries the code in its result field. After a
        // failure the entries of an earlier page are cleared as well.
        fill = [info, d, code] {
            info->result = code;
            info->next_cursor = jr::Id(d, "next_cursor");
            info->entries.clear();
            for (const auto& e : jr::Array(d, "entries")) {
                RelateAttendEntry x;
                x.start_time = jr::Id(e, "start_time");
                x.end_time = jr::Id(e, "end_time");
                x.text = jr::ScalarText(e, "text");
                info->entries.push_back(std::move(x));
            }
        };
        return code;
    });
}

int MeetingApi_GetMeetingHistoryInfo(int64_t customer_id, const char* start, int type, MeetingHistoryInfo* info,
                                     MeetingApiCompletion cb)
{
    if (!start || !info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer_id);
    body["start"] = start;
    body["type"] = type;
    return run(MEETINGAPI_OP_GET_MEETING_HISTORY_INFO, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("getHistory", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            // Drops the items pointer of an earlier call without freeing it, so a used record has
            // to go through MeetingApi_ReleaseMeetingHistoryInfo first.
            std::memset(info, 0, sizeof(*info));
            copyText(info->next_start, jr::ScalarText(d, "next_start"));
            const Json::Value& list = jr::Member(d, "items");
            info->count = list.isArray() ? static_cast<int32_t>(list.size()) : 0;
            info->items = allocOwned<MeetingHistoryItem>(static_cast<size_t>(info->count));
            for (int i = 0; i < info->count; ++i) {
                const Json::Value& h = list[i];
                MeetingHistoryItem& m = info->items[i];
                m.id = static_cast<int32_t>(jr::Id(h, "id"));
                m.customer_id = jr::Id(h, "customer_id");
                copyText(m.customer_nickname, jr::ScalarText(h, "customer_nickname"));
                copyText(m.meeting_id, jr::ScalarText(h, "meeting_id"));
                copyText(m.theme, jr::ScalarText(h, "theme"));
                m.start_time = jr::Id(h, "start_time");
                m.end_time = jr::Id(h, "end_time");
                m.media_type = jr::Int32(h, "media_type", 0);
                copyText(m.summary_url, jr::ScalarText(h, "summary_url"));
                const Json::Value& members = jr::Member(h, "members");
                m.num_members = members.isArray() ? static_cast<int32_t>(members.size()) : 0;
                // Each item gets its own member array, null if there are no members. These arrays
                // are registered separately and freed by the loop in the release call.
                m.members = allocOwned<MeetingHistoryMember>(static_cast<size_t>(m.num_members));
                for (int k = 0; k < m.num_members; ++k) {
                    m.members[k].customer_id = jr::Id(members[k], "customer_id");
                    copyText(m.members[k].nickname, jr::ScalarText(members[k], "nickname"));
                    copyText(m.members[k].mobile, jr::ScalarText(members[k], "mobile"));
                }
            }
        };
        return code;
    });
}

int MeetingApi_ReleaseMeetingHistoryInfo(MeetingHistoryInfo* info)
{
    if (!info)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    if (info->items) {
        bool ours = false;
        {
            ApiState& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            ours = s.owned.count(info->items) != 0;
        }
        // Same order as for appointments: member arrays first, while the items can still be read,
        // then the items, and neither for a pointer the library does not own.
        if (ours)
            for (int i = 0; i < info->count; ++i)
                freeOwned(info->items[i].members);
        freeOwned(info->items);
    }
    // Clears the whole record including next_start, so a caller that wants the next page must save
    // that value before the release.
    std::memset(info, 0, sizeof(*info));
    return MEETINGAPI_OK;
}

int MeetingApi_DeleteMeetingHistoryInfo(const int* ids, MeetingApiCompletion cb)
{
    if (!ids || ids[0] == 0)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["id"] = ids[0];
    return run(MEETINGAPI_OP_DELETE_MEETING_HISTORY_INFO, cb, [body](Filler&) {
        Json::Value d;
        return call("deleteHistory", body, d);
    });
}

int MeetingApi_DownloadMeetingNotes(const char* id, const char* file_path, MeetingApiCompletion cb)
{
    if (!id || !*id || !file_path || !*file_path)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["id"] = id;
    // A copy, because an asynchronous request uses the path after the caller's string may be gone.
    const std::string path = file_path;
    return run(MEETINGAPI_OP_DOWNLOAD_MEETING_NOTES, cb, [body, path](Filler&) {
        Json::Value d;
        const int code = call("downloadNotes", body, d);
        if (code != 0)
            return code;
        // Written beside the target first, so a failed write leaves no half file.
        const std::string tmp = path + ".part";
        {
            // The inner block ends the stream's life before the rename, so the file is closed and
            // its buffered bytes are handed over by then.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << jr::ScalarText(d, "content");
            if (!out) {
                std::remove(tmp.c_str());
                return static_cast<int>(MEETINGAPI_ERR_INVALID_ARGUMENT);
            }
        }
        // On POSIX the rename replaces an existing target in one step within a file system, so a
        // reader finds either the old notes or the new ones. If it fails, the temporary file is
        // removed.
        if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::remove(tmp.c_str());
            return static_cast<int>(MEETINGAPI_ERR_INVALID_ARGUMENT);
        }
        return 0;
    });
}

int MeetingApi_GetShortURL(MeetingShortUrlParams* params, MeetingShortUrlInfo* info, MeetingApiCompletion cb)
{
    // The long URL is the one field that must not be empty; the other fields are sent as they are.
    if (!params || !info || !params->long_url[0])
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    Json::Value body;
    body["global_meeting_id"] = text(params->global_meeting_id);
    body["meeting_id"] = text(params->meeting_id);
    body["company_id"] = params->company_id;
    body["url_option"] = params->url_option;
    body["long_url"] = text(params->long_url);
    return run(MEETINGAPI_OP_GET_SHORT_URL, cb, [body, info](Filler& fill) {
        Json::Value d;
        const int code = call("getShortUrl", body, d);
        if (code != 0)
            return code;
        fill = [info, d] {
            std::memset(info, 0, sizeof(*info));
            copyText(info->short_url, jr::ScalarText(d, "short_url"));
            info->expire_time = jr::Id(d, "expire_time");
        };
        return code;
    });
}

int MeetingApi_DecodeMsSpeechKey(const char* encoded, char* out, int out_size)
{
    if (!encoded || !out || out_size <= 0)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    std::string key;
    // A key with a zero byte inside is refused, because the result is handed out as a C string and
    // would appear to end there.
    if (!base64Decode(encoded, key) || key.empty() || key.find('\0') != std::string::npos)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    return putText(key, out, out_size);
}

// Encrypts under a fresh random initial vector and returns base64 of vector plus cipher text, so
// the same input gives a different result each time. A 5 byte name makes 16 + 16 = 32 bytes, which
// is 44 base64 characters, so out_size must be at least 45. Mode 3 is the one mode accepted.
int MeetingApi_EncryptMessage(const char* textIn, char* out, int out_size, int mode)
{
    if (!textIn || !out || out_size <= 0 || mode != 3)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    unsigned char key[16];
    unsigned char iv[16];
    messageKey(key);
    if (RAND_bytes(iv, sizeof(iv)) != 1)
        return MEETINGAPI_ERR_GENERAL;
    std::string cipher;
    if (!aesCbc(true, key, iv, textIn, cipher))
        return MEETINGAPI_ERR_GENERAL;
    // The vector goes in front in the clear, since decryption needs it; MeetingApi_DecryptMessage
    // takes the first 16 bytes as the vector and the rest as cipher text.
    return putText(base64Encode(std::string(reinterpret_cast<char*>(iv), sizeof(iv)) + cipher), out, out_size);
}

int MeetingApi_DecryptMessage(const char* textIn, char* out, int out_size, int mode)
{
    if (!textIn || !out || out_size <= 0 || mode != 3)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    std::string bytes;
    // The shortest valid message is 32 bytes: 16 of vector and one cipher block, as even an empty
    // text is padded to a full block. Both parts are multiples of 16, so any other total is
    // refused before decryption.
    if (!base64Decode(textIn, bytes) || bytes.size() < 32 || bytes.size() % 16 != 0)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    unsigned char key[16];
    messageKey(key);
    std::string plain;
    if (!aesCbc(false, key, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.substr(16), plain))
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    return putText(plain, out, out_size);
}

int MeetingApi_DnsQuery(const char* host, DNSInfo* info, MeetingApiCompletion cb)
{
    // The name must fit the record's host field with its closing zero, so the copyText further
    // down never shortens it.
    if (!host || !*host || !info || std::strlen(host) >= sizeof(info->host))
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    const std::string name = host;
    return run(MEETINGAPI_OP_DNS_QUERY, cb, [name, info](Filler& fill) {
        ApiState& s = state();
        DNSInfo result{};
        bool cached = false;
        {
            // The lock covers only the cache lookup. getaddrinfo can block for seconds and runs
            // without it, so two threads asking for the same new name may both resolve it, and the
            // later one simply overwrites the entry.
            std::lock_guard<std::mutex> lock(s.mutex);
            auto it = s.dnsCache.find(name);
            if (it != s.dnsCache.end()) {
                result = it->second;
                cached = true;
            }
        }
        if (!cached) {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            // Without a socket type getaddrinfo may list each address several times, once per
            // type. The family is limited to IPv4, which is what makes the cast to sockaddr_in
            // below valid.
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            // A failed lookup is not cached, so the next query tries again. The cast gives the
            // lambda the same return type, int, on all its return paths.
            if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list)
                return static_cast<int>(MEETINGAPI_ERR_GENERAL);
            copyText(result.host, name);
            // Collects at most 8 different addresses in the resolver's order. The count starts at
            // 0 from the braces above and grows only when an address is new, so with A, A, B the
            // record gets A and B and a count of 2.
            for (addrinfo* a = list; a && result.count < 8; a = a->ai_next) {
                char address[64] = {};
                const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
                if (inet_ntop(AF_INET, &in->sin_addr, address, sizeof(address))) {
                    bool seen = false;
                    for (int i = 0; i < result.count; ++i)
                        seen = seen || std::strcmp(result.addresses[i], address) == 0;
                    if (!seen)
                        copyText(result.addresses[result.count++], address);
                }
            }
            freeaddrinfo(list);
            result.ttl = 300;
            std::lock_guard<std::mutex> lock(s.mutex);
            s.dnsCache[name] = result;
        }
        // Copies the result by value, for a cached and a new answer alike, so the filler does not
        // need the lock or the cache entry.
        fill = [info, result] { *info = result; };
        return 0;
    });
}

// Makes the next query for every name go to the resolver again. Records already handed out are
// copies and keep their addresses.
int MeetingApi_DnsClear()
{
    ApiState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dnsCache.clear();
    return MEETINGAPI_OK;
}

// Always runs on the caller's thread and does not go through run, so it checks the destroyed flag
// itself. The whole file is read into memory and sent as base64 inside the JSON body, which makes
// the body about a third larger than the file.
int MeetingApi_UploadLogFile(const char* path, MeetingApiProgress progress)
{
    if (!path || !*path)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    if (destroyed())
        return MEETINGAPI_ERR_NOT_INITIALISED;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return MEETINGAPI_ERR_INVALID_ARGUMENT;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Sends only the last part of the path: "/var/log/app.log" is sent as "app.log", and a name
    // without a slash is sent unchanged.
    std::string name = path;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // Progress comes in two steps: 0 of the total before the request, and the full total after
    // success. After a failure the second step does not come, so the return value, not the
    // progress, marks the end.
    if (progress)
        progress(0, static_cast<int>(bytes.size()));
    Json::Value body;
    body["name"] = name;
    body["content"] = base64Encode(bytes);
    Json::Value d;
    const int code = call("uploadLogFile", body, d);
    if (code == 0 && progress)
        progress(static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    return code;
}

} // extern "C"
