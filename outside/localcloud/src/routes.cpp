/*
 * Holds the table that ties each HTTP and WebSocket path to a handler and a kind of caller, and
 * carries out the checks the table names. FindRoute picks the row of a path; BodyCap then decides
 * from the headers alone how large a body may be read, and Admit settles the caller once the body
 * is parsed. RefusalFor turns a failed Admission into the answer of the service concerned. BodyCap
 * and Admit switch over the same needs, so a change to how one proves its caller usually belongs
 * in both. The table is built once and then only read. The last two functions make and check the
 * signature on stored-file links.
 */
#include "routes.h"

#include "cloudserver.h"
#include "seatkeys.h"
#include "storedfiles.h"

#include "wire/jsonread.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/URI.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdlib>

namespace localcloud {

namespace {

// Whether a row is a prefix comes from its path alone: "/files/" ends in a slash and matches
// everything below it, "/_status" matches only itself. The note lands in `why` or `login`
// depending on the need, and is dropped for other needs.
Route row(std::string path, Action action, Need need, Refusal refusal, std::string note = {})
{
    Route r;
    // Read before the path is moved away on the next line; afterwards `path` no longer holds its
    // text.
    r.prefix = !path.empty() && path.back() == '/';
    r.path = std::move(path);
    r.action = action;
    r.need = need;
    r.refusal = refusal;
    if (need == Need::Public)
        r.why = std::move(note);
    else if (need == Need::SocketLogin)
        r.login = std::move(note);
    return r;
}

// Rows start with the default caps of Route. Each `t.back()` line changes the row pushed just
// before it, so it must stay directly behind that push. The order of rows does not decide between
// an exact row and a prefix, nor between prefixes of different length: FindRoute does.
std::vector<Route> makeRoutes()
{
    std::vector<Route> t;
    auto publicRow = [&](const std::string& path, Action action, Refusal refusal, const std::string& why) {
        t.push_back(row(path, action, Need::Public, refusal, why));
        t.back().maxBody = kUnknownCallerBodyBytes; // nobody is known: a sign-in's size
    };
    // The login text only documents the check; nothing here runs it. The hub it names has to do so
    // on the first message.
    auto socket = [&](const std::string& path, Action action, const std::string& login) {
        t.push_back(row(path, action, Need::SocketLogin, Refusal::Plain, login));
    };

    publicRow("/_health", Action::Health, Refusal::Plain,
              "clients find and check their cloud with it before anyone signs in");
    t.push_back(row("/_script/", Action::Script, Need::Loopback, Refusal::Plain));
    t.back().maxBody = kMaxBodyBytes; // documents and files seeded by the machine's own user
    t.back().maxElements = jsonread::kAnyElements;
    t.push_back(row("/_status", Action::Status, Need::Loopback, Refusal::Plain)); // the operator's counts
    t.push_back(row("/files/", Action::Files, Need::SignedLink, Refusal::Plain));
    for (const char* path : {"/s/", "/a/"})
        publicRow(path, Action::ShortLink, Refusal::Plain,
                  "a shared link opens in anyone's browser: its page names the meeting its creator shared, no more");
    publicRow("/translate", Action::Translate, Refusal::Plain,
              "a translation service of its own: callers show their subscription key, which it checks, and it "
              "holds nothing of any user");
    // Replaces the 64 KiB publicRow has just set. BodyCap applies a public row's cap as it stands,
    // so a translation may send 256 KiB although its caller is never known.
    t.back().maxBody = kTranslateBodyBytes;

    // The meeting service: every operation names its caller by the token.
    publicRow("/meeting/getSysConfiguration", Action::Meeting, Refusal::Meeting,
              "the system configuration is read before sign-in and is the same for everyone, but for the speech "
              "pass a signed-in caller's token gets");
    for (const char* op : {"getMeetingInfo", "getSharedMeetingInfo", "getUserInfo", "modifyNickname", "getContacts",
                           "addAppointment", "updateAppointment", "deleteAppointment", "getAppointments",
                           "getAttendList", "getAppointInfoByUnicode", "relateAttendList", "getHistory",
                           "deleteHistory", "downloadNotes", "getShortUrl"})
        t.push_back(row(std::string("/meeting/") + op, Action::Meeting, Need::Token, Refusal::Meeting));
    // An exact row, so it wins over "/meeting/" below. Without it a log upload would need a token
    // even from the machine itself and would be held to the cap of an ordinary JSON call.
    t.push_back(row("/meeting/uploadLogFile", Action::Meeting, Need::TokenOrLocal, Refusal::Meeting));
    t.back().maxBody = kMaxBodyBytes; // a packed log, in base64
    t.back().maxElements = kUploadElements;
    t.back().upload = "content";
    // Also catches an operation added to the handler but not listed above: it then needs a token,
    // and a caller without one gets the token refusal, not 10004.
    t.push_back(row("/meeting/", Action::Meeting, Need::Token, Refusal::Meeting)); // unknown operations: 10004

    // The account service: the sign-in starts are open, the rest needs the session.
    const std::pair<const char*, const char*> signInStarts[] = {
        {"anonymous", "signs a device in as a guest: there is no session yet"},
        {"signin", "password sign-in: the password is the proof"},
        {"authCode", "sends an SMS code to a phone number before sign-in"},
        {"regist", "SMS-code sign-in: the code sent to the phone is the proof"},
        {"signinWithDatas", "sign-in with a stored refresh token: the token is the proof"},
        {"refreshToken", "renews a session: the refresh token is the proof"},
        {"loginAndRegister", "the chat app's sign-in: its ticket is the proof"},
        {"thirdBind", "a third party's sign-in: its authorization is the proof"},
        {"qrCreate", "a QR sign-in starts on a computer nobody is signed in on"},
        {"qrPoll", "the computer waits for the phone's confirmation with the QR id it was given"},
        {"shortSigninUrl", "shortens the QR sign-in link shown before anyone signs in"},
        {"verifyCode", "checks an SMS code before a password reset"},
        {"resetPasswd", "a forgotten password: the SMS code is the proof"},
        {"modPasswdByCode", "a password changed by SMS code: the code is the proof"},
        {"checkUpdate", "the upgrade offer is the same for everyone and read before sign-in"},
        {"reportUpgrade", "an upgrade's outcome, sent by the installer, which has no session"},
    };
    for (const auto& [op, why] : signInStarts)
        publicRow(std::string("/account/") + op, Action::Account, Refusal::Account, why);
    // Tickets for one user of a service that vouches for its users, asked by
    // that service with its own key; the ticket then signs the user in once.
    for (const char* op : {"chatTicket", "thirdTicket"})
        t.push_back(row(std::string("/account/") + op, Action::Account, Need::ServiceKey, Refusal::Account));
    for (const char* op :
         {"qrConfirm", "logout", "userInfo", "modUserInfo", "modPhone", "modPasswd", "checkAllowDelete", "delAccount"})
        t.push_back(row(std::string("/account/") + op, Action::Account, Need::Token, Refusal::Account));
    // Keeps an unlisted account operation behind a token. One that must work before sign-in needs
    // a row in signInStarts, or its callers are answered as signed out.
    t.push_back(row("/account/", Action::Account, Need::Token, Refusal::Account)); // unknown operations

    // The board service.
    t.push_back(row("/v1/account/guest", Action::Board, Need::SeatKey, Refusal::Board));
    t.back().maxBody = kUnknownCallerBodyBytes; // a login, checked against the key it names in its body
    t.push_back(row("/v1/oss/put", Action::Board, Need::UploadGrant, Refusal::Board));
    // A 256 KiB part grows by a third in base64, to about 342 KiB, which leaves some 170 KiB for
    // the other fields. BodyCap grants this cap even when the grant travels only in the body.
    t.back().maxBody = kUploadPartBodyBytes;
    t.back().maxElements = kUploadElements;
    t.back().upload = "data";
    t.push_back(row("/v1/conference/tim/logininfo", Action::Board, Need::BoardSession, Refusal::Board));
    // The three prefixes here overlap; the longest that fits is taken, and the exact rows
    // "/v1/account/guest" and "/v1/ws" come before them all.
    t.push_back(row("/v1/conference/room/", Action::Board, Need::BoardSession, Refusal::Board));
    t.push_back(row("/v1/account/", Action::Board, Need::BoardSession, Refusal::Board));
    t.push_back(row("/v1/", Action::Board, Need::BoardSession, Refusal::Board)); // unknown operations: 40400

    // WebSockets: the upgrade is open, the first message logs in.
    socket("/signal", Action::Signal, "join with the attendee's bearer token, by the meeting's join rules (SignalHub::serveSocket)");
    socket("/channel", Action::Channel, "hello of a joined attendee's session (SignalHub::serveSocket)");
    socket("/media", Action::Media, "enter with the meeting's media entry key (MediaHub::serve)");
    socket("/janus", Action::Janus, "a room token the media service handed to the member (ServeJanusGate)");
    socket("/speech/recognition", Action::Speech, "start with an unexpired speech pass of an attendee of a meeting held now (ServeSpeech)");
    socket("/nmconn/v2/ws", Action::AssistantIm, "join or token request under the bearer token of an attendee of a meeting held now (AssistantHub::serveIm)");
    socket("/nmconn/nmai/ws", Action::AssistantAudio, "a signed address under the bearer token of an attendee of a meeting held now (AssistantHub::serveAudio)");
    socket("/im/ws", Action::Im, "login with a user_sig issued to that user (ImHub::serveSocket)");
    socket("/v1/ws", Action::BoardSocket, "connect or reconnect with a board session token (BoardHub::serveSocket)");
    socket("/v2/ws", Action::BoardSocket, "connect or reconnect with a board session token (BoardHub::serveSocket)");
    return t;
}

namespace jr = jsonread;

// An admission that names nobody. Branches that do know their caller fill in `caller` afterwards.
Admission admitted()
{
    Admission a;
    a.admitted = true;
    return a;
}

// The caller of a meeting- or account-service request, by its token alone.
Admission byToken(CloudServer& cloud, const Route& r, const Poco::Net::HTTPServerRequest& request,
                  const Json::Value& body)
{
    // Starts out refused, so each early return below is a refusal.
    Admission a;
    std::string token = CloudServer::BearerToken(request);
    // Older clients put the token in the body: read there as a token only.
    if (token.empty())
        token = r.refusal == Refusal::Meeting ? jr::Text(jr::Object(body, "public"), "token") : jr::Text(body, "token");
    const Caller caller = cloud.caller(token);
    if (!caller.known()) {
        // Carried along so that RefusalFor can tell the meeting client its token has expired
        // rather than that it is invalid.
        a.expired = caller.expired;
        return a;
    }
    if (r.refusal == Refusal::Meeting) {
        // A body that names another customer is refused: the service acts
        // for the token's alone.
        const int64_t named = jr::Id(body, "customer_id");
        // The id may stand at the top of the body, under "public", or in both, and each one given
        // must match. For a token of customer 7, a body with no id or with 7 passes; 7 at the top
        // and 8 under "public" is refused. An id read as 0 counts as not given.
        const int64_t publicNamed = jr::Id(jr::Object(body, "public"), "customer_id");
        if ((named != 0 && named != caller.customerId) || (publicNamed != 0 && publicNamed != caller.customerId))
            return a;
    }
    a.admitted = true;
    a.caller = caller;
    return a;
}

// Shared by BodyCap and Admit so that both judge the same token: the "Token" header wins, and the
// bearer header counts only when that one is empty.
std::string boardToken(const Poco::Net::HTTPServerRequest& request)
{
    const std::string header = request.get("Token", "");
    return header.empty() ? CloudServer::BearerToken(request) : header;
}

// Returns the first value of the key, already percent-decoded by Poco. A missing key and an empty
// value both give "", so callers cannot tell them apart.
std::string queryValue(const Poco::URI& uri, const std::string& key)
{
    for (const auto& [k, v] : uri.getQueryParameters())
        if (k == key)
            return v;
    return {};
}

} // namespace

const std::vector<Route>& Routes()
{
    // Built on the first call, which C++ guarantees to happen once even when threads race for it.
    // The vector never changes afterwards, so the pointers FindRoute returns stay valid while the
    // program runs.
    static const std::vector<Route> table = makeRoutes();
    return table;
}

// An exact row wins over any prefix. Failing that, the longest prefix does: "/v1/account/x" fits
// both "/v1/" (4 characters) and "/v1/account/" (12) and gets the second. "/files" without its
// slash does not fit "/files/".
const Route* FindRoute(const std::string& path)
{
    for (const Route& r : Routes())
        if (!r.prefix && r.path == path)
            return &r;
    const Route* best = nullptr;
    for (const Route& r : Routes())
        if (r.prefix && path.compare(0, r.path.size(), r.path) == 0 && (!best || r.path.size() > best->path.size()))
            best = &r;
    return best;
}

// `r` must be the row of this request's own path, since the signed-link case cuts the row's prefix
// off the URI. A need that proves nothing leaves its Admission at the default, which is refused.
Admission Admit(CloudServer& cloud, const Route& r, const Poco::Net::HTTPServerRequest& request,
                const Json::Value& body, bool loopbackListener, const std::string& scriptKey)
{
    switch (r.need) {
    case Need::Public:
        if (r.action == Action::Meeting) {
            // The configuration is everyone's, but a signed-in caller is
            // still named: its speech pass is its own.
            Admission a = byToken(cloud, r, request, body);
            // A missing, expired or mismatched token does not close the configuration: the failed
            // result is replaced by a fresh one, which also clears its `expired` mark.
            if (!a.admitted)
                a = admitted();
            return a;
        }
        // Public bodies go to their handler as they came (a translation's is an array).
        return admitted();
    // Lets the upgrade through and says nothing about who is calling.
    case Need::SocketLogin:
        return admitted();
    case Need::Token:
        return byToken(cloud, r, request, body);
    case Need::ServiceKey: {
        std::string key = CloudServer::BearerToken(request);
        if (key.empty())
            key = jr::Text(body, "token");
        // An empty service name means the key belongs to no service. The name is kept in the
        // Admission, so the handler can tell which service is asking.
        const std::string service = account::ServiceOfKey(cloud, key);
        if (service.empty())
            return Admission();
        Admission a = admitted();
        a.caller.kind = Caller::Kind::Service;
        a.caller.token = key;
        a.caller.service = service;
        return a;
    }
    case Need::TokenOrLocal: {
        // The machine's own log uploader has no session: on the loopback
        // listener only, and under one shared quota.
        const bool tokenGiven =
            !CloudServer::BearerToken(request).empty() || !jr::Text(jr::Object(body, "public"), "token").empty();
        // A token given in either place has to hold, even on the loopback listener: a bad one is
        // refused, not treated as the local uploader.
        if (tokenGiven || !loopbackListener)
            return byToken(cloud, r, request, body);
        Admission a = admitted();
        a.caller.kind = Caller::Kind::Local;
        return a;
    }
    case Need::BoardSession: {
        const std::string token = boardToken(request);
        auto session = token.empty() ? std::nullopt : seats::BoardSession(cloud, token);
        Admission a;
        a.admitted = session.has_value();
        if (session) {
            a.caller.kind = Caller::Kind::Board;
            a.caller.token = token;
            a.caller.customerId = jr::Id(*session, "customer_id");
            a.caller.boardUser = jr::ScalarText(*session, "user_id");
            const std::string service = jr::Text(*session, "service");
            // `rfind(..., 0) == 0` tests for a prefix, so "board-123" gives meeting "123". A
            // session of another service is still admitted, with an empty meeting.
            a.caller.meeting = service.rfind("board-", 0) == 0 ? service.substr(6) : std::string();
        }
        return a;
    }
    case Need::SeatKey: {
        // The handler checks the signature with the attendee's own key; a
        // request without one never reaches it.
        Admission a;
        const std::string service = jr::Text(body, "serviceID");
        // The order matters: `substr(6)` throws on a text shorter than six characters, so the
        // prefix is tested first. The meeting must also exist in the store.
        a.admitted = !request.get("Sign", "").empty() && service.rfind("board-", 0) == 0 &&
                     cloud.store().get("meeting", service.substr(6)).has_value();
        return a;
    }
    case Need::UploadGrant: {
        // A grant in the header was checked before the body was read (its
        // body then counted as a known caller's); the body names the same
        // grant and its object.
        Admission a;
        const std::string header = CloudServer::BearerToken(request);
        const std::string token = header.empty() ? jr::Text(body, "token") : header;
        auto grant = token.empty() ? std::nullopt : cloud.store().get("osstoken", token);
        const std::string object = grant ? jr::Text(*grant, "object") : std::string();
        // The test for an empty object comes first because an unknown grant yields "", which would
        // equal the "" of a body that names no object. The body must repeat the token even when
        // the header carries it.
        a.admitted = !object.empty() && object == jr::Text(body, "object") && SameSecret(jr::Text(body, "token"), token);
        return a;
    }
    case Need::SignedLink: {
        const Poco::URI uri(request.getURI());
        // For "/files/a.png" this leaves "a.png", the name the link's signature covers.
        const std::string name = uri.getPath().substr(r.path.size());
        Admission a;
        const files::LinkQuery link{queryValue(uri, "expires"), queryValue(uri, "holder"), queryValue(uri, "sig")};
        a.admitted = files::MayRead(cloud, name, link, CloudServer::BearerToken(request), request.get("Token", ""));
        return a;
    }
    case Need::Loopback: {
        Admission a;
        // Off the loopback listener the key is not even compared.
        a.admitted = loopbackListener && SameSecret(request.get("X-Script-Key", ""), scriptKey);
        return a;
    }
    }
    // Reached only by a need without a case above; the default Admission refuses it.
    return {};
}

// Sees no body, so a token that Admit would later find there does not count yet. A log upload off
// the loopback listener may send 64 MiB with a valid bearer header, but 64 KiB when its token is
// only in the body.
size_t BodyCap(CloudServer& cloud, const Route& r, const Poco::Net::HTTPServerRequest& request,
               bool loopbackListener, const std::string& scriptKey, bool* knownOut)
{
    bool known = false;
    switch (r.need) {
    case Need::Public:
    case Need::SeatKey:
        known = false; // nobody is known yet: their rows' caps are the small ones
        break;
    case Need::UploadGrant: {
        const std::string token = CloudServer::BearerToken(request);
        // Affects only what `knownOut` reports, as the cap of this row is the same either way.
        // Whether the grant fits the object is left to Admit.
        known = !token.empty() && cloud.store().get("osstoken", token).has_value();
        break;
    }
    case Need::Token:
        known = cloud.caller(CloudServer::BearerToken(request)).known();
        break;
    case Need::TokenOrLocal: {
        // Without a token: the machine's own log uploader, on the loopback listener only.
        const std::string token = CloudServer::BearerToken(request);
        // An invalid bearer token is unknown on the loopback listener too, in line with Admit.
        known = token.empty() ? loopbackListener : cloud.caller(token).known();
        break;
    }
    case Need::ServiceKey:
        known = !account::ServiceOfKey(cloud, CloudServer::BearerToken(request)).empty();
        break;
    case Need::BoardSession: {
        const std::string token = boardToken(request);
        known = !token.empty() && seats::BoardSession(cloud, token).has_value();
        break;
    }
    case Need::Loopback:
        known = loopbackListener && SameSecret(request.get("X-Script-Key", ""), scriptKey);
        break;
    case Need::SignedLink:
    case Need::SocketLogin:
        known = false; // nothing to upload
        break;
    }
    if (knownOut)
        *knownOut = known;
    // Rows for callers nobody knows have small caps of their own.
    const bool ownCap = r.need == Need::Public || r.need == Need::SeatKey || r.need == Need::UploadGrant;
    // A script request with its key gets 64 MiB, one without it min(64 MiB, 64 KiB) = 64 KiB. The
    // minimum keeps an unknown caller from gaining by a row whose cap is smaller still.
    return known || ownCap ? r.maxBody : std::min(r.maxBody, kUnknownCallerBodyBytes);
}

// Meant for an Admission that was refused; it does not look at `admitted`. Outside the Plain form
// the HTTP status stays 200 and the refusal is told by the codes in the body.
RefusalAnswer RefusalFor(const Route& r, const Admission& admission)
{
    RefusalAnswer out;
    switch (r.refusal) {
    case Refusal::Meeting:
        out.body["code"] = admission.expired ? kTokenExpired : kTokenInvalid;
        out.body["data"] = Json::Value(Json::objectValue);
        break;
    case Refusal::Account: {
        Json::Value inner;
        inner["resultCode"] = 1;
        inner["errorCode"] = 202010; // the account service's "signed out"
        out.body["response"] = inner;
        break;
    }
    case Refusal::Board:
        // The guest login has no token yet, so its refusal speaks of the signature instead.
        if (r.need == Need::SeatKey) {
            out.body["code"] = 40001;
            out.body["message"] = "sign mismatch";
        } else {
            out.body["code"] = 40100;
            out.body["message"] = "token invalid";
        }
        break;
    case Refusal::Plain:
        if (r.need == Need::Loopback) {
            // Scripting off the loopback listener does not exist; on it, the key is missing.
            out.status = 403;
            out.body["code"] = 10200;
            out.body["message"] = "scripting needs the key of the data folder";
        } else {
            out.status = 403;
            out.body["code"] = 10200;
            out.body["message"] = "this file needs a signed link or a member's token";
        }
        break;
    }
    return out;
}

// Signs the name, the expiry and, when not 0, the holder, joined by line breaks: "a.png",
// 1700000000 and 7 give "a.png\n1700000000\n7". FileLinkValid signs again through this function,
// so any change to the layout voids the links already handed out.
std::string SignFileLink(const std::string& secret, const std::string& name, long long expiresAtS, int64_t holder)
{
    std::string text = name + "\n" + std::to_string(expiresAtS);
    if (holder != 0)
        text += "\n" + std::to_string(holder);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Sets `size` to the 32 bytes of a SHA-256 digest, which become 64 lowercase hex digits below.
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &size);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[mac[i] >> 4];
        out += hex[mac[i] & 15];
    }
    return out;
}

// Checks a link by signing its parts anew and comparing the results. `holderOut` is written only
// on success, so a caller must not read it after a false.
bool FileLinkValid(const std::string& secret, const std::string& name, const std::string& expires,
                   const std::string& holder, const std::string& sig, long long nowS, int64_t* holderOut)
{
    // Admits plain digits only, no sign or blank. Eighteen digits stay below the 64-bit limit of
    // about 9.2 × 10^18, so `atoll` cannot overflow.
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 18 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (secret.empty() || sig.empty() || !digits(expires) || (!holder.empty() && !digits(holder)))
        return false;
    const long long at = std::atoll(expires.c_str());
    const int64_t by = holder.empty() ? 0 : std::atoll(holder.c_str());
    // SignFileLink leaves a holder of 0 out of its text, so without this line "holder=0" would
    // pass with the signature of a link that has no holder.
    if (!holder.empty() && by == 0)
        return false; // "holder=0" is no form the cloud hands out
    // The expiry second itself still counts: a link that expires at 100 is good at 100 and refused
    // at 101.
    if (at < nowS || !SameSecret(SignFileLink(secret, name, at, by), sig))
        return false;
    if (holderOut)
        *holderOut = by;
    return true;
}

} // namespace localcloud
