// Short links opened in a browser: /s/<code> (a link a signed-in user
// shortened, getShortUrl) and /a/<code> (an appointment's link). Each answers
// a small page naming the meeting with the client's start link.

#include "shortlinks.h"

#include "accountguards.h"
#include "cloudserver.h"
#include "wire/jsonread.h"

#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>

#include <cctype>
#include <ctime>
#include <string>

namespace localcloud {

namespace {

namespace jr = jsonread;

// The client's own start link (its registered scheme).
constexpr const char* kStartScheme = "zuzurezir:";

// Builds the result in one pass, so the ampersands it writes are not escaped again. Both quote
// characters are covered, which lets the result stand inside an attribute as well as in text.
std::string Html(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool Digits(const std::string& s)
{
    // An empty text is refused here because the loop below would accept it. ServeShortLink puts a
    // number into the start link without StartValue and relies on this test having passed.
    if (s.empty() || s.size() > 20)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A start link's values must not end or extend it.
std::string StartValue(const std::string& s)
{
    std::string out;
    // Characters are dropped, not escaped: "a;b=1" becomes "ab1". The cast keeps the bytes of
    // UTF-8 text, which may be negative as char, from being taken for control characters.
    for (char c : s)
        if (c != ';' && c != '=' && static_cast<unsigned char>(c) >= 0x20)
            out += c;
    return out;
}

// What a code resolved to, filled from either an appointment or a shortened link. Empty fields are
// left off the page.
struct Target {
    std::string number;   // the meeting number, digits
    std::string password; // as its creator shared it (a shortened link's own)
    std::string theme;
    int64_t startTime = 0; // s
    std::string longUrl;   // a shortened http(s) link, shown as it is
};

// The meeting number and password a shortened invitation names: ".../j/<no>"
// or "?no=<no>&pwd=<password>".
void ReadInvitation(const std::string& link, Target& t)
{
    try {
        const Poco::URI uri(link);
        // If several parameters name a number, the last valid one wins. A value that is not all
        // digits is passed over, so the path can still supply the number.
        for (const auto& [key, value] : uri.getQueryParameters()) {
            if ((key == "no" || key == "id" || key == "meeting_id") && Digits(value))
                t.number = value;
            else if (key == "pwd" || key == "password")
                t.password = value;
        }
        const std::string path = uri.getPath();
        const auto j = path.rfind("/j/");
        // The path counts only when the query gave no number, and the rest after the last "/j/"
        // must be all digits: "/j/123456789?pwd=77" yields number 123456789 and password 77, while
        // "/j/123/x" yields no number.
        if (t.number.empty() && j != std::string::npos && Digits(path.substr(j + 3)))
            t.number = path.substr(j + 3);
        const std::string scheme = uri.getScheme();
        // The link ends up in an href, so other schemes, such as javascript, are kept out. The
        // number and password read above remain usable either way.
        if (scheme == "https" || scheme == "http")
            t.longUrl = link;
    } catch (const std::exception&) {
        // Not a URL: nothing to name.
    }
}

void Answer(Poco::Net::HTTPServerResponse& response, int status, const std::string& page)
{
    response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("text/html; charset=utf-8");
    response.set("X-Content-Type-Options", "nosniff");
    // Nothing may load or run on the page; inline style is allowed because Page sets a style
    // attribute on the body.
    response.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    response.set("Referrer-Policy", "no-referrer");
    // Counted in bytes, not characters, and set before send(), which writes out the headers.
    response.setContentLength(static_cast<std::streamsize>(page.size()));
    response.send() << page;
}

// The title is escaped here but inner is inserted as markup, so whoever builds inner must escape
// the values in it.
std::string Page(const std::string& title, const std::string& inner)
{
    return "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\"><title>" + Html(title) +
           "</title></head>\n<body style=\"font-family:sans-serif;margin:3em\">\n" + inner + "</body></html>\n";
}

} // namespace

// Resolves the code into a Target, then builds the page from whichever fields were filled. The
// path must have at least three characters, or substr throws; one that does not start with "/a/"
// is treated as a shortened link.
void ServeShortLink(CloudServer& cloud, const std::string& path, Poco::Net::HTTPServerResponse& response)
{
    const bool appointment = path.rfind("/a/", 0) == 0;
    const std::string code = path.substr(3);
    Target t;
    bool found = false;
    // Codes nobody issued are rationed per address (a sweep of codes); a
    // link that leads somewhere gives its count back.
    const std::string peer = CloudServer::requestPeer();
    const std::string address = peer.empty() ? std::string() : "addr:" + peer;
    AttemptLimit& misses = cloud.guards().linkMisses;
    // The attempt is taken before the lookup, so requests running side by side are already
    // counted, and is refunded once the code proves good.
    if (!address.empty() && !misses.take(address)) {
        Answer(response, 429, Page("请稍后再试", "<p>请求过于频繁，请稍后再试</p>\n"));
        return;
    }
    // A code of the wrong shape skips the store, ends in the 404 below and keeps its count.
    if (!code.empty() && code.size() <= 64 && code.find('/') == std::string::npos) {
        if (appointment) {
            if (auto id = cloud.store().get("unicode", code)) {
                // An appointment takes two steps: the code gives its id, and the id as decimal
                // text is the key of the appointment itself.
                const std::string key = std::to_string(jr::AsId(*id));
                if (auto a = cloud.store().get("appointment", key)) {
                    t.number = jr::Text(*a, "meeting_id");
                    t.theme = jr::Text(*a, "theme");
                    t.startTime = jr::Id(*a, "start_time");
                    found = Digits(t.number);
                }
            }
        } else if (auto s = cloud.store().get("shorturl", code); s && !Expired(*s)) {
            ReadInvitation(jr::Text(*s, "long_url"), t);
            found = Digits(t.number) || !t.longUrl.empty();
        }
    }
    if (found && !address.empty())
        misses.refund(address);
    // Unknown, expired and unusable codes get the same answer, so the page does not tell which it
    // was.
    if (!found) {
        Answer(response, 404, Page("链接无效", "<p>链接无效或已过期</p>\n"));
        return;
    }
    // A shortened link brings no theme of its own, so it is looked up from the meeting; if that
    // has none, the title falls back to the number.
    if (Digits(t.number) && t.theme.empty()) {
        if (auto m = cloud.store().get("meeting", t.number))
            t.theme = jr::Text(*m, "theme");
    }
    std::string inner;
    const std::string title = t.theme.empty() ? (t.number.empty() ? std::string("会议") : "会议 " + t.number) : t.theme;
    inner += "<h1>" + Html(title) + "</h1>\n";
    if (Digits(t.number))
        inner += "<p>会议号：" + Html(t.number) + "</p>\n";
    if (t.startTime > 0) {
        // Accepts seconds or milliseconds: 1700000000000 is above the limit and is divided to
        // 1700000000, while 1700000000 is used as it is.
        const std::time_t when = static_cast<std::time_t>(t.startTime > 100000000000LL ? t.startTime / 1000 : t.startTime);
        char text[64];
        std::tm local{};
        // The time is shown in the server's time zone, and the line is left out if the conversion
        // fails.
        if (::localtime_r(&when, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local))
            inner += "<p>开始时间：" + Html(text) + "</p>\n";
    }
    if (Digits(t.number)) {
        // Gives, after the scheme, "id=123456789;password=77;", or just the id part when no
        // password is known.
        std::string start = std::string(kStartScheme) + "id=" + t.number + ";";
        if (!t.password.empty())
            start += "password=" + StartValue(t.password) + ";";
        inner += "<p><a href=\"" + Html(start) + "\">加入会议</a></p>\n";
    }
    // Shown beside the start link when both exist, and alone when the shortened link names no
    // meeting number.
    if (!t.longUrl.empty())
        inner += "<p><a href=\"" + Html(t.longUrl) + "\" rel=\"noreferrer\">" + Html(t.longUrl) + "</a></p>\n";
    Answer(response, 200, Page(title, inner));
}

} // namespace localcloud
