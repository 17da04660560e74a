// Short links opened in a browser: an appointment's (/a/) and a shortened
// invitation's (/s/) answer a page naming the meeting with the client's
// start link; codes nobody issued, and what a page must not carry, are rows.

#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a local cloud server inside the test, has it create short links through the meeting API,
// and fetches those links as a browser would, over loopback HTTP without login data. Links come
// back as full addresses, so they are cut down to their path and requested on the server's own
// port. A table of rows then holds each path with its expected status, the texts its page must
// contain and those it must not. The links have to be created before the table, because the rows
// copy their paths.
struct Page {
    int status = 0;
    std::string type;
    std::string text;
};

// The path of a link the cloud handed out ("http://host:port/a/...").
std::string PathOf(const std::string& link)
{
    const auto scheme = link.find("://");
    const auto slash = scheme == std::string::npos ? std::string::npos : link.find('/', scheme + 3);
    return slash == std::string::npos ? std::string() : link.substr(slash);
}

Page Get(int port, const std::string& path)
{
    Page p;
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    // The body is read from a stream that belongs to the session, so it is copied out while the
    // session still exists.
    Poco::StreamCopier::copyToString(in, p.text);
    p.status = response.getStatus();
    p.type = response.getContentType();
    return p;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ShortLinks, EachLinkOpensAPageNamingItsMeetingWithTheStartLink)
{
    km::test::TempHome home;
    localcloud::LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const CloudLogin login = SignInForReal("13800000991", "链");
    ASSERT_TRUE(login.ok());

    // An appointment's link, its theme written to break out of the page.
    Json::Value body, reply;
    body["theme"] = "周会 <script>alert(1)</script>";
    // Midnight UTC, with the end 3600 seconds later. The appointment row expects this date on the
    // page, so change both together.
    body["start_time"] = static_cast<Json::Int64>(1924992000); // 2031-01-01
    body["end_time"] = static_cast<Json::Int64>(1924995600);
    body["meeting_id_type"] = 1;
    ASSERT_EQ(MeetingCall(login, "addAppointment", body, reply), 200);
    ASSERT_EQ(reply["code"].asInt(), 0) << localcloud::ToJsonText(reply);
    const Json::Value& added = reply["data"]["appointments"][0];
    const std::string number = added["meeting_id"].asString();
    const std::string appointmentPath = PathOf(added["short_url"].asString());
    ASSERT_EQ(appointmentPath.rfind("/a/", 0), 0u) << added["short_url"].asString();

    // Shortened invitations, as the room shortens them.
    auto shorten = [&](const std::string& longUrl) {
        // A failed call leaves the short address empty, and so the path too; the row loop stops on
        // that before sending a request.
        Json::Value b, r;
        b["long_url"] = longUrl;
        EXPECT_EQ(MeetingCall(login, "getShortUrl", b, r), 200);
        return PathOf(r["data"]["short_url"].asString());
    };
    const std::string byPath = shorten("https://meet.example.invalid/j/812345678");
    const std::string byQuery = shorten("https://meet.example.invalid/j?no=812345679&pwd=47;11");
    // Shortening must succeed even here, since the loop demands a path; the refusal is expected
    // only when the link is opened.
    const std::string script = shorten("javascript:alert(1)");

    struct Row {
        const char* what;
        std::string path;
        int status;
        std::vector<std::string> shows;
        std::vector<std::string> never;
    } rows[] = {
        {"an appointment", appointmentPath, 200,
         {"会议号：" + number, "zuzurezir:id=" + number + ";", "&lt;script&gt;", "2031-01-01"},
         {"<script>"}},
        {"an invitation by path", byPath, 200,
         {"812345678", "zuzurezir:id=812345678;", "https://meet.example.invalid/j/812345678"},
         {"password="}},
        // The password comes as its creator shared it, but cannot end the start link early.
        {"an invitation by query", byQuery, 200, {"zuzurezir:id=812345679;password=4711;"}, {"47;11;"}},
        {"a link that is no invitation", script, 404, {"链接无效"}, {"javascript"}},
        {"an appointment code nobody issued", "/a/ap1deadbeef", 404, {"链接无效"}, {}},
        {"a short code nobody issued", "/s/00000000", 404, {"链接无效"}, {}},
        {"no code", "/s/", 404, {"链接无效"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Ends the whole test, not just this row, so later rows don't run.
        ASSERT_FALSE(r.path.empty());
        const Page p = Get(server.port(), r.path);
        EXPECT_EQ(p.status, r.status) << p.text;
        // Compares only the beginning, so a charset after the type is accepted.
        EXPECT_EQ(p.type.rfind("text/html", 0), 0u) << p.type;
        for (const std::string& s : r.shows)
            EXPECT_TRUE(Has(p.text, s)) << s << " missing from\n" << p.text;
        for (const std::string& s : r.never)
            EXPECT_FALSE(Has(p.text, s)) << s << " found in\n" << p.text;
    }
}
