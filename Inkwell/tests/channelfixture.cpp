#include "channelfixture.h"

#include <Common/clockmeter.h>
#include <Common/serverconfig.h>
#include <Common/xdata/xdatautil.h>
#include <HttpsCom/httpsrequest.h>
#include <HttpDownload/httpdownload.h>
#include <TIMTunnel/TIMTunnel.h>
#include <localcloud/cloudhttp.h>

#include <atomic>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

namespace channeltest {

namespace {

uint64_t DrivenTick()
{
    return Clock().now();
}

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
    int64_t result = -2;
};

ConnectSink& Connection()
{
    static ConnectSink sink;
    return sink;
}

} // namespace

km::test::FakeClock& Clock()
{
    static km::test::FakeClock clock(5000000);
    return clock;
}

std::shared_ptr<IntermediateActionStroke> Stroke(uint32_t uid, uint64_t seq, int points, int64_t t0, float x0)
{
    auto s = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(uid, seq));
    s->state = 1;
    s->color = "#FF0000";
    s->pixel_width = PixelRational(3, 0);
    for (int i = 0; i < points; ++i)
        s->path[t0 + i] = PointOpt(x0 + static_cast<float>(i), 10.0f + static_cast<float>(i % 7));
    s->begin_tick = t0;
    s->end_tick = t0 + points - 1;
    return s;
}

size_t DotCount(const IntermediateActionList& actions)
{
    size_t n = 0;
    for (const auto& a : actions)
        if (auto* s = dynamic_cast<IntermediateActionStroke*>(a.get()))
            n += s->path.size();
    return n;
}

void BoardCloudTest::SetUp()
{
    Util::Tick::SetTickSourceForTesting(DrivenTick);
    // The server clock runs on the driven tick from here.
    UtilClockMeter::Init();
    UtilClockMeter::ServerTimeMeter::Start();
    UtilClockMeter::ServerTimeMeter::Reset(static_cast<int64_t>(Clock().now()));
    ASSERT_TRUE(m_server.start());
    m_script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(m_script->ok());
    Util::Path::SetModuleFolderForTesting(std::wstring(m_home.path().begin(), m_home.path().end()));
    ServerConfig::ResetForTesting();
    Util::HttpsRequest::DoInit();
}

void BoardCloudTest::TearDown()
{
    if (m_im_logged_in)
        Util::TIMLogin::Logout();
    Aux::CSCenter::DoExit();
    Util::HttpsRequest::DoExit();
    Util::HttpDownload::DoExit();
    Util::Path::SetModuleFolderForTesting(L"");
    Util::Path::SetIsKoIMChannel(false);
    ServerConfig::ResetForTesting();
    UtilClockMeter::ServerTimeMeter::Stop();
    Util::Tick::SetTickSourceForTesting(nullptr);
    // Leftover hops of this test's objects are dropped with them.
    int busy = 0;
    ThreadPoolV4::DispatchInternal(&busy);
    m_server.stop();
}

void BoardCloudTest::ConnectBoard(const std::string& user)
{
    const std::string token = "tok-" + user + "-" + std::to_string(++m_tokens);
    Json::Value session;
    session["user_id"] = user;
    ASSERT_TRUE(m_script->put("boardtoken", token, session));
    Util::Path::SetCurrentUIDInt(static_cast<uint32_t>(std::stoul(user)));
    Util::Path::SetCurrentUID(CStringW(std::wstring(user.begin(), user.end()).c_str()));
    Util::Path::SetRoomCode(L"room-1"); // kept only once a user is set
    Aux::CSCenter::LWS_Init(CString(std::wstring(user.begin(), user.end()).c_str()), CString(L"guid-test"));
    Connection().result = -1;
    const std::string url = "ws://127.0.0.1:" + std::to_string(m_server.port()) + "/v1/ws";
    ASSERT_NE(Aux::CSCenter::LWS_StartConn(CString(std::wstring(url.begin(), url.end()).c_str()), &Connection()), 0);
    ASSERT_TRUE(Pump([] { return Connection().result != -1; }));
    ASSERT_EQ(Connection().result, 0);
    LoginCommand login;
    IXData* tree = nullptr;
    Util::XData::CreateIXData(&tree, 0);
    Util::XData::SetIXDataStr(tree, L"CMDNO", CString(L"connect"));
    Util::XData::SetIXDataStr(tree, L"Token", CString(std::wstring(token.begin(), token.end()).c_str()));
    ASSERT_NE(login.sink.Send(tree, nullptr), 0);
    tree->Release();
    ASSERT_TRUE(Pump([&] { return login.result != -2; }));
    ASSERT_EQ(login.result, 0);
}

std::string BoardCloudTest::ImSignature(const std::string& user)
{
    const std::string token = "tok-im-" + user + "-" + std::to_string(++m_tokens);
    Json::Value session;
    session["user_id"] = user;
    EXPECT_TRUE(m_script->put("boardtoken", token, session));
    Poco::Net::HTTPClientSession http("127.0.0.1", Poco::UInt16(m_server.port()));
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
    EXPECT_TRUE(localcloud::ParseJsonText(text, reply)) << text;
    return reply["user_sig"].asString();
}

void BoardCloudTest::LogInIm(const std::string& user)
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
    const std::string sig = ImSignature(user);
    const std::wstring wuser(user.begin(), user.end());
    ASSERT_TRUE(Util::TIMLogin::Login(L"1400000001", L"36862", wuser.c_str(),
                                      std::wstring(sig.begin(), sig.end()).c_str()));
    ASSERT_TRUE(km::test::waitUntil([&] { return sink.login != -1; }));
    ASSERT_TRUE(Util::TIMLogin::JoinGroup(L"room-1"));
    ASSERT_TRUE(km::test::waitUntil([&] { return sink.join != -1; }));
    Util::TIMLogin::RemLoginSink(&sink);
    ASSERT_EQ(sink.join, 1);
    m_im_logged_in = true;
}

} // namespace channeltest
