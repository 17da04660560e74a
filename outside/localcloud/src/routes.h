#pragma once
// The cloud's routes: every HTTP path and every WebSocket path is one row
// naming its handler and the caller it admits. The server checks the row
// before the handler runs, so a route without a check cannot look like one
// with it.

#include "cloudserver.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
}

namespace localcloud {

class CloudServer;

// Request bodies. Each row takes what its operation needs: a JSON call a few
// kilobytes, only the uploads more. A caller the headers do not name yet is
// held to about a sign-in's size; a known caller to its row's cap.
constexpr size_t kMaxBodyBytes = 64u << 20;          // uploads of packed logs, scripting
constexpr size_t kUnknownCallerBodyBytes = 64u << 10; // a sign-in start, a body that names its own token
constexpr size_t kJsonCallBodyBytes = 64u << 10;      // a JSON call of a known caller
constexpr size_t kUploadPartBodyBytes = 512u << 10;   // one object part (256 KiB, in base64) with its fields
constexpr size_t kTranslateBodyBytes = 256u << 10;    // 50,000 characters of text at up to 4 bytes, with room
// The values a body may hold once parsed: each costs about a hundred bytes,
// so this bounds a body's parse to a small multiple of its size.
constexpr size_t kJsonCallElements = 8192;
constexpr size_t kUploadElements = 64; // a few fields around one long text

// Who a row admits.
enum class Need {
    Public,        // anyone: the sign-in starts, configuration, health (each row says why)
    Token,         // a valid bearer token; the caller's id comes from it alone
    ServiceKey,    // a bearer key the cloud issued to a service that vouches for its users (chat, platforms)
    TokenOrLocal,  // a bearer token, or none on the loopback listener (the machine's log uploader)
    BoardSession,  // a board session token (header "token") issued by the board guest login
    SeatKey,       // a body signed with the attendee's own board key (header "Sign")
    UploadGrant,   // an object-store grant handed out for that very object (a bearer header, checked before the body, or the body's)
    SignedLink,    // a link signed by the cloud that has not expired, or a member's token
    Loopback,      // the loopback listener and the data folder's scripting key
    SocketLogin,   // a WebSocket: its first (login) message decides, in the hub named
};

// What a row runs.
enum class Action {
    Health,
    Status,
    Script,
    Files,
    ShortLink,
    Translate,
    Meeting,
    Account,
    Board,
    Signal,
    Channel,
    Media,
    Janus,
    Speech,
    AssistantIm,
    AssistantAudio,
    Im,
    BoardSocket,
};

// How a refusal is answered: each service in the form its callers read as
// an invalid or expired token.
enum class Refusal {
    Meeting, // {"code": 20000 | 20001, "data": {}}
    Account, // {"response": {"resultCode": 1, "errorCode": 202010}}
    Board,   // {"code": 40100, "message": "token invalid"}
    Plain,   // HTTP 403 (404 for scripting off loopback)
};

struct Route {
    std::string path;
    bool prefix = false;   // the path is a prefix ("/files/")
    Action action;
    Need need;
    Refusal refusal;
    std::string why;       // Public rows: why nobody needs to be known
    std::string login;     // SocketLogin rows: what the first message must hold, and the check that decides
    size_t maxBody = kJsonCallBodyBytes; // the largest body the row takes from a caller it admits
    size_t maxElements = kJsonCallElements; // the values its parsed body may hold
    std::string upload;    // uploads: the member (a Base64 text) streamed into a file, never parsed
};

// Every row, in the order they are matched (exact rows before prefixes).
const std::vector<Route>& Routes();
// The row of a path; nullptr for a path no row names (answered 404).
const Route* FindRoute(const std::string& path);

// The caller of one request, as its row admitted it.
struct Admission {
    bool admitted = false;
    bool expired = false;  // refused for an expired token
    Caller caller;         // who the handler acts for (Nobody on public rows)
};

// Checks a request against its row; `body` is the parsed JSON body, read
// only to refuse one that names another customer than the token's (the
// meeting service) and, on rows whose proof travels in the body (old
// clients' tokens, upload grants, board logins), for that proof.
Admission Admit(CloudServer& cloud, const Route& row, const Poco::Net::HTTPServerRequest& request,
                const Json::Value& body, bool loopbackListener, const std::string& scriptKey);

// The largest body this request may send, decided before any of it is read:
// the row's cap where the headers already name a caller the row admits (or
// the row needs nobody), the unknown caller's cap otherwise. `known` (when
// given) tells whether the headers named a caller the row admits: only
// those bodies are read into the budget shared by known callers.
size_t BodyCap(CloudServer& cloud, const Route& row, const Poco::Net::HTTPServerRequest& request,
               bool loopbackListener, const std::string& scriptKey, bool* known = nullptr);

// The refusal's answer, as (HTTP status, JSON body).
struct RefusalAnswer {
    int status = 200;
    Json::Value body;
};
RefusalAnswer RefusalFor(const Route& row, const Admission& admission);

// Signed links to stored files: "/files/<name>?expires=<unix s>&holder=<customer>&sig=<hex>"
// with an HMAC-SHA256 of name, expiry and holder (the customer the link was
// handed to; 0 and no "holder" for a file of no meeting) under the cloud's
// link secret. The holder is checked when the link is served.
std::string SignFileLink(const std::string& secret, const std::string& name, long long expiresAtS,
                         int64_t holder = 0);
// Whether the link is the cloud's and not expired; `holder` is the link's
// "holder" text ("" for none), read into `holderOut`.
bool FileLinkValid(const std::string& secret, const std::string& name, const std::string& expires,
                   const std::string& holder, const std::string& sig, long long nowS, int64_t* holderOut = nullptr);

} // namespace localcloud
