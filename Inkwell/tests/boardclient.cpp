#include "boardclient.h"
#include "wire/jsonread.h"

#include <Common/path.h>
#include <Common/xdata/xdatautil.h>
#include <TIMTunnel/TIMTunnel.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <wire/cloudhttp.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace boardclient {

namespace {

class ConnectSink final : public Aux::CSCenter::CConnectSink {
public:
    int result = -1;
    void OnConnectResult(const int& code) override { result = code; }
    void OnMsgEchoResult(const int&) override {}
    int CanSendCmd(const wchar_t*) override { return 1; }
};

class LoginCommand final : public CLifeValidBase {
public:
    LoginCommand() { sink.evtRecvReply.AddHandler(this, &LoginCommand::onReply); }
    ~LoginCommand() override { sink.evtRecvReply.RemoveHandlers(this); }
    void onReply(IXData* reply, IXData*) { result = Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr); }
    CCSSinkHelper sink;
    // -2 means no reply yet. It differs from the -1 that onReply passes as its fallback, so a
    // reply without a Result ends the wait as a failure instead of running into the time limit.
    int64_t result = -2;
};

ConnectSink& Connection()
{
    // Static, because LWS_StartConn is given its address and the connection is meant to last after
    // ConnectBoard returns. Calls share this one sink, so ConnectBoard puts result back to -1
    // before connecting.
    static ConnectSink sink;
    return sink;
}

std::wstring Wide(const std::string& s)
{
    // Widens char by char without decoding, so the text has to be plain ASCII.
    return std::wstring(s.begin(), s.end());
}

} // namespace

void LeadRoom(int port, const std::string& token)
{
    // These locals are declared before ws and so destroyed after it, because its callback holds
    // references to them.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Json::Value> replies;
    localcloud::WsConnection ws(
        [&](const std::string& text) {
            Json::Value m;
            // Frames without a reply member are dropped, so they cannot be taken for the answer to
            // a command.
            if (!localcloud::ParseJsonText(text, m) || !m.isMember("reply"))
                return;
            std::lock_guard<std::mutex> lock(mutex);
            replies.push_back(m["data"]);
            cond.notify_all();
        },
        [](bool) {});
    if (!ws.open("ws://127.0.0.1:" + std::to_string(port) + "/v1/ws", 5000))
        return;
    auto command = [&](Json::Value data) {
        Json::Value frame;
        frame["id"] = static_cast<int>(replies.size()) + 1;
        frame["data"] = data;
        const size_t before = replies.size();
        if (!ws.send(localcloud::ToJsonText(frame)))
            return Json::Value();
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers spurious wake-ups and a reply that came before the wait began.
        // After 10 s without one, the command yields a null value.
        cond.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() > before; });
        return replies.size() > before ? replies.back() : Json::Value();
    };
    Json::Value connect;
    connect["CMDNO"] = "connect";
    connect["Token"] = token;
    if (localcloud::jsonread::Int32(command(connect), "Result", -1) != 0)
        return;
    Json::Value status;
    status["CMDNO"] = "room.board.status";
    status["RoomCode"] = "room-1";
    // The fallback of 0 treats a missing field as not started, so the start is still tried.
    if (localcloud::jsonread::Int32(command(status), "BoardStarted", 0) != 0)
        return; // started already: by this user, or by the room's owner
    Json::Value start;
    start["CMDNO"] = "room.board.start";
    start["RoomCode"] = "room-1";
    command(start); // refused for all but the first: the room stays its owner's
    ws.close();
}

bool ConnectBoard(int port, const std::string& user, const std::string& token)
{
    Util::Path::SetCurrentUIDInt(static_cast<uint32_t>(std::stoul(user)));
    Util::Path::SetCurrentUID(CStringW(Wide(user).c_str()));
    Util::Path::SetRoomCode(L"room-1"); // kept only once a user is set
    Aux::CSCenter::LWS_Init(CString(Wide(user).c_str()), CString(L"guid-test"));
    Connection().result = -1;
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/v1/ws";
    if (!Aux::CSCenter::LWS_StartConn(CString(Wide(url).c_str()), &Connection()))
        return false;
    if (!Pump([] { return Connection().result != -1; }) || Connection().result != 0)
        return false;
    LoginCommand login;
    IXData* tree = nullptr;
    Util::XData::CreateIXData(&tree, 0);
    Util::XData::SetIXDataStr(tree, L"CMDNO", CString(L"connect"));
    Util::XData::SetIXDataStr(tree, L"Token", CString(Wide(token).c_str()));
    const int sent = login.sink.Send(tree, nullptr);
    // Released before sent is tested, so the failing path gives up the reference too.
    tree->Release();
    if (!sent || !Pump([&] { return login.result != -2; }) || login.result != 0)
        return false;
    // LeadRoom returns nothing, so true vouches for the login and not for a started board.
    LeadRoom(port, token);
    return true;
}

std::string ImSignature(int port, const std::string& token)
{
    Poco::Net::HTTPClientSession http("127.0.0.1", Poco::UInt16(port));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/v1/conference/tim/logininfo",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("token", token);
    request.setContentType("application/json");
    request.setContentLength(2);
    http.sendRequest(request) << "{}";
    Poco::Net::HTTPResponse response;
    std::string text;
    Poco::StreamCopier::copyToString(http.receiveResponse(response), text);
    Json::Value reply;
    if (!localcloud::ParseJsonText(text, reply))
        return std::string();
    // An object without user_sig gives an empty string, the same result as text that does not
    // parse, because a null value reads as empty.
    return reply["user_sig"].asString();
}

bool LogInIm(const std::string& user, const std::string& signature)
{
    class Sink final : public Util::TIMLogin::ILoginSink {
    public:
        std::atomic<int> login{-1};
        std::atomic<int> join{-1};
        void OnLogin(bool ok, const wchar_t*) override { login = ok; }
        void OnReconnect(bool, const wchar_t*) override {}
        void OnRelogin(bool, const wchar_t*) override {}
        void OnDisconnected(int, const wchar_t*) override {}
        void OnConnected() override {}
        void OnUserSigExpired() override {}
        void OnKickout() override {}
        void OnJoinResult(bool ok, const wchar_t*) override { join = ok; }
        void OnNetworkWeak(bool) override {}
    } sink;
    Util::TIMLogin::AddLoginSink(&sink);
    // The && chain fixes the order: the group is joined only after the login has answered with
    // success. A refusal stores 0, which ends the wait at once, while silence leaves -1 until the
    // limit passes.
    bool ok = Util::TIMLogin::Login(L"1400000001", L"36862", Wide(user).c_str(), Wide(signature).c_str()) &&
              Pump([&] { return sink.login != -1; }) && sink.login == 1 && Util::TIMLogin::JoinGroup(L"room-1") &&
              Pump([&] { return sink.join != -1; }) && sink.join == 1;
    // Runs after success and failure alike, since the sink is a local and must not stay registered
    // once the function returns.
    Util::TIMLogin::RemLoginSink(&sink);
    return ok;
}

} // namespace boardclient
