// Test helper: another local user's process that knows only the cloud's
// loopback port and what anyone can learn of a meeting (its number, its
// global id, its owner's customer id). It signs in anonymously on its own and
// tries to pass for the owner. It prints one JSON object with what each try
// got.
//
//   localcloud_intruder <port> <data folder> <owner customer id> <meeting number> <global meeting id>

#include <json/json.h>

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>

namespace {

int g_port = 0;

std::string Text(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

bool Parse(const std::string& text, Json::Value& out)
{
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    return r->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// POST; the answer's JSON (null when none), `status` the HTTP status.
Json::Value Post(const std::string& path, const Json::Value& body, const std::string& bearer, int* status = nullptr,
                 const std::string& sign = {})
{
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(g_port));
        session.setTimeout(Poco::Timespan(10, 0));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_1);
        if (!bearer.empty())
            request.set("Authorization", "Bearer " + bearer);
        if (!sign.empty())
            request.set("Sign", sign);
        const std::string text = Text(body);
        request.setContentType("application/json");
        request.setContentLength(static_cast<std::streamsize>(text.size()));
        session.sendRequest(request) << text;
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        const std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (status)
            *status = static_cast<int>(response.getStatus());
        Json::Value out;
        Parse(answer, out);
        return out;
    } catch (...) {
        if (status)
            *status = -1;
        return Json::Value();
    }
}

// One frame out on a fresh socket, the first text frame of `type` back.
Json::Value SocketTry(const std::string& path, const std::string& bearer, const std::string& frame,
                      const std::string& type)
{
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(g_port));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
        if (!bearer.empty())
            request.set("Authorization", "Bearer " + bearer);
        Poco::Net::HTTPResponse response;
        Poco::Net::WebSocket ws(session, request, response);
        ws.setReceiveTimeout(Poco::Timespan(5, 0));
        ws.sendFrame(frame.data(), static_cast<int>(frame.size()));
        for (int i = 0; i < 20; ++i) {
            Poco::Buffer<char> buffer(0);
            int flags = 0;
            const int n = ws.receiveFrame(buffer, flags);
            if (n <= 0)
                break;
            Json::Value m;
            if (Parse(std::string(buffer.begin(), buffer.size()), m) && m["type"].asString() == type)
                return m;
        }
    } catch (...) {
    }
    return Json::Value();
}

Json::Value SignalJoin(const std::string& gid, long long customer, const std::string& token, int joinType)
{
    Json::Value body;
    body["request_id"] = "intruder-" + std::to_string(joinType) + "-" + std::to_string(customer);
    body["global_meeting_id"] = gid;
    body["customer_id"] = static_cast<Json::Int64>(customer);
    body["device_id"] = "dev-intruder";
    body["device_type"] = 5;
    body["join_type"] = joinType;
    body["token"] = token;
    body["nick_name"] = "闯入者";
    Json::Value frame;
    frame["type"] = "join";
    frame["body"] = body;
    const Json::Value r = SocketTry("/signal", {}, Text(frame), "join_resp");
    return r["body"];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s port folder owner number gid\n", argv[0]);
        return 2;
    }
    g_port = std::atoi(argv[1]);
    const std::string folder = argv[2];
    const long long owner = std::atoll(argv[3]);
    const std::string number = argv[4];
    const std::string gid = argv[5];
    Json::Value out;
    out["uid"] = static_cast<Json::Int64>(::getuid());

    // The data folder and its key.
    const int fd = ::open((folder + "/localcloud.key").c_str(), O_RDONLY);
    out["keyReadable"] = fd >= 0;
    if (fd >= 0)
        ::close(fd);

    // A session of its own.
    Json::Value anon;
    anon["device_id"] = "dev-intruder";
    const Json::Value login = Post("/account/anonymous", anon, {});
    const std::string token = login["response"].get("accessToken", "").asString();
    const long long self = std::atoll(login["response"].get("customerId", "0").asCString());
    out["signedIn"] = !token.empty() && self != 0;

    // Another's profile, with its own token and with none.
    Json::Value info;
    info["customer_id"] = static_cast<Json::Int64>(owner);
    out["userInfoAsOwner"] = Post("/meeting/getUserInfo", info, token).get("code", -1);
    out["userInfoWithoutToken"] = Post("/meeting/getUserInfo", info, {}).get("code", -1);
    Json::Value own;
    own["customer_id"] = static_cast<Json::Int64>(self);
    out["userInfoOwn"] = Post("/meeting/getUserInfo", own, token).get("code", -1);

    // Restarting the owner's meeting: naming the owner, then as itself.
    Json::Value restart;
    restart["meeting_id"] = number;
    restart["join_type"] = 1;
    restart["customer_id"] = static_cast<Json::Int64>(owner);
    restart["meeting_password"] = "hijacked";
    const Json::Value asOwner = Post("/meeting/getMeetingInfo", restart, token);
    out["restartAsOwner"] = asOwner.get("code", -1);
    out["restartAsOwnerKey"] = asOwner["data"].isMember("board_service_key");
    restart["customer_id"] = static_cast<Json::Int64>(self);
    const Json::Value asSelf = Post("/meeting/getMeetingInfo", restart, token);
    out["restartAsSelf"] = asSelf.get("code", -1);
    out["restartAsSelfKey"] = asSelf["data"].isMember("board_service_key");
    Json::Value look;
    look["meeting_id"] = number;
    look["customer_id"] = static_cast<Json::Int64>(self);
    out["lookupWithoutPassword"] = Post("/meeting/getMeetingInfo", look, token).get("code", -1);

    // Signalling: as the owner, as itself without the meeting's key, without a token.
    out["joinAsOwner"] = SignalJoin(gid, owner, token, 1).get("result_code", "none");
    out["joinWithoutKey"] = SignalJoin(gid, self, token, 1).get("result_code", "none");
    out["joinWithoutToken"] = SignalJoin(gid, owner, {}, 1).get("result_code", "none");

    // Media: the meeting's room without its service key, and with a login token.
    const std::string enter = R"({"type":"enter","room":")" + number + R"(","userId":"x","userName":"x"})";
    out["mediaWithoutToken"] = SocketTry("/media", {}, enter, "entered").get("code", -1);
    out["mediaWithLoginToken"] = SocketTry("/media", token, enter, "entered").get("code", -1);

    // The board service: a guest login needs the meeting key's signature.
    Json::Value guest;
    guest["serviceID"] = "board-" + number;
    guest["guid"] = "intruder-guid";
    out["boardGuest"] = Post("/v1/account/guest", guest, {}, nullptr, "00000000000000000000000000000000").get("code", -1);

    // The scripting interface without the key.
    int status = 0;
    Post("/_script/reset", Json::Value(Json::objectValue), {}, &status);
    out["scriptStatus"] = status;

    std::cout << Text(out) << std::endl;
    return 0;
}
