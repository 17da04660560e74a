#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "assistant_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/ckoassistanthelper.h"
#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/koaccounthelper.h"
#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "rtc_fixture.h"
#include "signalattendee.h"

namespace {

bool Eventually(const std::function<bool()>& done, int limitMs = 10000)
{
    for (int waited = 0; waited < limitMs; waited += 5) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

AssistJoinParamV2 JoinRecord(const std::string& kind, const std::string& message)
{
    AssistJoinParamV2 p;
    std::memset(&p, 0, sizeof(p));
    std::strncpy(p.businessTag, "tag", sizeof(p.businessTag) - 1);
    std::strncpy(p.kind, kind.c_str(), sizeof(p.kind) - 1);
    std::strncpy(p.message, message.c_str(), sizeof(p.message) - 1);
    return p;
}

class AssistantTest : public SignalTest {
protected:
    void SetUp() override
    {
        SignalTest::SetUp();
        CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral("[]"));
        komeeting_test::SetAssistantRetryWait([this](int s) {
            std::lock_guard<std::mutex> lock(m_waitMu);
            m_waits.push_back(s);
            return m_runRetries;
        });
        a = &CKoAssistantHelper::GetInstance();
        // The helper lives for the process: start from a closed connection.
        a->Disconnect();
        ASSERT_TRUE(Eventually([this] { return !a->IsConnected(); }, 3000));
        a->SetListener(&listener);
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_waitMu);
            m_runRetries = false;
        }
        a->Disconnect();
        Eventually([this] { return !a->IsConnected(); }, 3000);
        a->DisconnectAudio();
        a->ResetWhenExitMeeting();
        a->SetListener(nullptr);
        // Retries of sockets that end later are dropped.
        komeeting_test::SetAssistantRetryWait([](int) { return false; });
        for (int g = 0; g < 5; ++g) {
            AssistJoinParamV2 empty = JoinRecord("", "");
            a->m_bZhJoined = a->m_bEnJoined = a->m_bSummaryJoined = false;
            a->join(&empty, e_im_group(g));
        }
        a->OnConnected(); // the delay back to 1 second, the flags as after a close
        a->OnDisconnected(true);
        a->OnAudioConnected();
        a->OnAudioDisconnected(true);
        SignalTest::TearDown();
    }
    std::vector<int> Waits()
    {
        std::lock_guard<std::mutex> lock(m_waitMu);
        return m_waits;
    }
    bool Has(int id)
    {
        for (const auto& m : listener.Msgs()) {
            if (m.id == id)
                return true;
        }
        return false;
    }
    // The assistant serves only an attendee of a meeting held in the cloud:
    // an account signs in for real and holds a seat in a meeting of its own
    // on a signalling socket of the test, and the account client hands out
    // its token.
    void Attend()
    {
        localcloud::LocalCloudScript script;
        ASSERT_TRUE(script.ok());
        // Of its own per test, also for tests run side by side as processes.
        static int next = 0;
        const long long unique = (::getpid() % 100000) * 1000LL + ++next;
        m_attendee = std::make_unique<SignalAttendee>(script.port(), unique, "dev-assist-" + std::to_string(unique), "助手");
        ASSERT_TRUE(m_attendee->login.ok());
        Json::Value lookup, reply;
        lookup["meeting_id"] = std::to_string(700000000LL + unique % 100000000LL);
        lookup["join_type"] = 1;
        ASSERT_EQ(MeetingCall(m_attendee->login, "getMeetingInfo", lookup, reply), 200);
        m_meeting = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "data"), "global_meeting_id");
        m_attendee->meetingKey = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "data"), "meeting_key");
        ASSERT_EQ(m_attendee->join(m_meeting), "0");
        m_account.SetSessionToken(m_attendee->login.token);
    }
    void ConnectToCloud()
    {
        ASSERT_EQ(a->Connect(), 0);
        ASSERT_TRUE(Eventually([this] { return Has(IM_CONNECT_SUCCESS); }));
        ASSERT_TRUE(a->IsConnected());
    }

    CKoAssistantHelper* a = nullptr;
    RtcListener listener;
    std::unique_ptr<SignalAttendee> m_attendee;
    std::string m_meeting; // the attendee's meeting
    std::mutex m_waitMu;
    std::vector<int> m_waits;
    bool m_runRetries = false;
};

TEST_F(AssistantTest, ReconnectDelaysDoubleUpToTheirCaps)
{
    // Each retry waits the delay the disconnection set; the retries run on
    // threads of their own, so their waits are compared as a set.
    std::vector<int> delays;
    for (int i = 0; i < 5; ++i) {
        a->OnDisconnected(false);
        delays.push_back(a->GetTimeInterval());
    }
    EXPECT_EQ(delays, (std::vector<int>{2, 4, 8, 16, 16}));
    ASSERT_TRUE(Eventually([this] { return Waits().size() == 5; }));
    std::vector<int> waits = Waits();
    std::sort(waits.begin(), waits.end());
    EXPECT_EQ(waits, (std::vector<int>{2, 4, 8, 16, 16}));
    a->OnConnected();
    EXPECT_EQ(a->GetTimeInterval(), 1);
    a->OnDisconnected(true);
    a->OnDisconnected(false);
    ASSERT_TRUE(Eventually([this] { return Waits().size() == 6; }));
    EXPECT_EQ(Waits().back(), 2) << "a success restarts at 2; a disconnection asked for starts no retry";

    {
        std::lock_guard<std::mutex> lock(m_waitMu);
        m_waits.clear();
    }
    delays.clear();
    for (int i = 0; i < 4; ++i) {
        a->OnAudioDisconnected(false);
        delays.push_back(a->GetAudioTimeInterval());
    }
    EXPECT_EQ(delays, (std::vector<int>{2, 4, 8, 8}));
    ASSERT_TRUE(Eventually([this] { return Waits().size() == 4; }));
}

TEST_F(AssistantTest, DisconnectionClearsEveryGroupFlag)
{
    a->m_bQualityJoined = a->m_bZhJoined = a->m_bEnJoined = a->m_bSummaryJoined = true;
    a->OnDisconnected(true);
    EXPECT_FALSE(a->m_bQualityJoined || a->m_bZhJoined || a->m_bEnJoined || a->m_bSummaryJoined);
    EXPECT_FALSE(a->IsJoined());
    EXPECT_TRUE(Waits().empty());
}

TEST_F(AssistantTest, HistoryAnswersReachTheListenerOnlyWhenTheyAreChatHistory)
{
    const struct {
        const char* api;
        int code;
        bool posted;
    } cases[] = {{"kochat.history.msg", 0, true}, {"kochat.history.msg", 1, false}, {"quality.get", 0, false}};
    for (const auto& c : cases) {
        listener.Clear();
        a->OnSend("m1", c.api, "req", "g", c.code, "", "{\"messages\":[]}");
        EXPECT_EQ(listener.Msgs().size(), c.posted ? 1u : 0u) << c.api << " " << c.code;
    }
    a->SetListener(nullptr);
    a->OnSend("m1", "kochat.history.msg", "req", "g", 0, "", "x"); // no listener: nothing made
}

TEST_F(AssistantTest, JoinFailuresRetryOrAskForTheUserAgain)
{
    a->OnJoin(1004, "expired", "{\"groups\":[{\"groupId\":\"g1\"}]}");
    EXPECT_FALSE(a->IsJoined());
    EXPECT_EQ(a->GetTimeInterval(), 2);
    EXPECT_TRUE(Waits().empty()) << "1004 asks for the user information instead of a rejoin";
    a->OnJoin(500, "busy", "{}");
    ASSERT_TRUE(Eventually([this] { return Waits().size() == 1; }));
    EXPECT_EQ(Waits()[0], 4);
}

TEST_F(AssistantTest, GroupsAreTrackedByTheIdsTheirJoinMessagesName)
{
    const std::string qText = "{\"groups\":[{\"groupId\":\"q-1\"}]}";
    const std::string zhText = "{\"groups\":[{\"groupId\":\"shared-7\"}]}";
    AssistJoinParamV2 quality = JoinRecord("client", qText);
    AssistJoinParamV2 zh = JoinRecord("client", zhText);
    AssistJoinParamV2 summary = JoinRecord("client", "{\"groups\":[{\"groupId\":\"shared-7x\"}]}");
    a->join(&quality, e_im_group_quality);
    a->join(&zh, e_im_group_zh);
    a->join(&summary, e_im_group_summary);
    // "shared-7" occurs in the Chinese and the summary records.
    a->CheckJoinedOrLeftGroup(qText.c_str(), true);
    a->CheckJoinedOrLeftGroup(zhText.c_str(), true);
    EXPECT_TRUE(a->m_bQualityJoined);
    EXPECT_TRUE(a->m_bZhJoined) << "the first record naming the id, in group order";
    EXPECT_FALSE(a->m_bSummaryJoined);
    a->CheckJoinedOrLeftGroup("not json", false);
    EXPECT_TRUE(a->m_bQualityJoined);
    // A leave names its groups in a text of its own; elements that are no object are passed over.
    a->CheckJoinedOrLeftGroup("{\"groups\":[{\"groupId\":\"q-1\"},5,{\"groupId\":\"shared-7\"}]}", false);
    EXPECT_FALSE(a->m_bQualityJoined || a->m_bZhJoined);

    // A joined caption group is not joined again; the quality group always is.
    a->m_bZhJoined = true;
    a->m_bSummaryJoined = true;
    EXPECT_EQ(a->join(&summary, e_im_group_summary), 0);
    a->joinIMByGroupId(QStringLiteral("shared-7"));
    EXPECT_FALSE(a->m_bZhJoined) << "cleared before its join";
    EXPECT_TRUE(a->m_bSummaryJoined) << "only the first match";
}

// A join counts only by the answer to the group's latest join, sent after
// its flag was last cleared; the answer echoes the join's message.
TEST_F(AssistantTest, OnlyTheAnswerToAGroupsLatestJoinMarksItJoined)
{
    const std::string first = "{\"groups\":[{\"groupId\":\"s-4\",\"token\":\"tk-1\"}]}";
    const std::string second = "{\"groups\":[{\"groupId\":\"s-4\",\"token\":\"tk-2\"}]}";
    struct Case {
        const char* what;
        bool secondSent;    // a newer join of the group went out
        bool clearedAfter;  // its flag was cleared after the last join went out
        const std::string* answer;
        bool joined;
    };
    const Case cases[] = {
        {"the answer to the only join", false, false, &first, true},
        {"the first join's answer after a newer join", true, false, &first, false},
        {"the newer join's answer", true, false, &second, true},
        {"the answer after a clear for a join not sent yet", false, true, &first, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->m_bSummaryJoined = false;
        AssistJoinParamV2 one = JoinRecord("client", first);
        AssistJoinParamV2 two = JoinRecord("client", second);
        a->join(&one, e_im_group_summary);
        if (c.secondSent) {
            a->m_bSummaryJoined = false;
            a->join(&two, e_im_group_summary);
        }
        if (c.clearedAfter)
            a->m_bSummaryJoined = false;
        a->OnJoin(0, "ok", c.answer->c_str());
        EXPECT_EQ(a->m_bSummaryJoined.load(), c.joined);
        EXPECT_TRUE(a->IsJoined());
    }
    a->m_bSummaryJoined = false;
}

TEST_F(AssistantTest, ConnectionJoinAndPushesThroughTheCloud)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    Attend();
    const long long since = script.lastSeq();
    ConnectToCloud();

    AssistJoinParamV2 quality = JoinRecord("client", "{\"groups\":[{\"groupId\":\"q-9\"}]}");
    EXPECT_EQ(a->join(&quality, e_im_group_quality), 0);
    auto join = script.waitForRequest("assistant:join", since);
    ASSERT_TRUE(join.has_value());
    EXPECT_EQ((*join)["body"]["kind"].asString(), "client");
    ASSERT_TRUE(Eventually([this] { return a->m_bQualityJoined.load(); }));
    EXPECT_TRUE(a->IsJoined());
    // A successful join asks for the last minute of history.
    auto history = script.waitForRequest("assistant:send", since);
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ((*history)["body"]["api"].asString(), "quality.get");
    EXPECT_NE((*history)["body"]["message"].asString().find("startTime"), std::string::npos);

    // Pushed messages reach the client's assistant receiver through the account client.
    struct Receiver final : KoAssistantCallback {
        std::mutex mu;
        std::vector<std::string> got;
        void OnAssistantMessage(const char* api, const char* group, const char*, const char*, const char*, int64_t,
                                const char* message) override
        {
            std::lock_guard<std::mutex> lock(mu);
            got.push_back(std::string(api) + "|" + group + "|" + message);
        }
    } receiver;
    CKoAccountHelper::GetInstance().setCallback(&receiver);
    Json::Value push, pushed;
    push["api"] = "speech.msg.push";
    push["global_meeting_id"] = m_meeting;
    push["groupId"] = "q-9"; // pushes reach the sockets of their group, of that meeting
    push["message"] = "{\"text\":\"你好\"}";
    ASSERT_EQ(localcloud::PostJson("/_script/assistantPush", push, pushed), 200);
    EXPECT_EQ(pushed["sent"].asInt(), 1);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(receiver.mu);
        return !receiver.got.empty();
    }));
    {
        std::lock_guard<std::mutex> lock(receiver.mu);
        EXPECT_EQ(receiver.got[0], "speech.msg.push|q-9|{\"text\":\"你好\"}");
    }
    CKoAccountHelper::GetInstance().setCallback(nullptr);

    // A refused join is retried after the doubled delay.
    ASSERT_TRUE(script.injectCode("assistant:join", 7));
    a->m_bZhJoined = false;
    AssistJoinParamV2 zh = JoinRecord("client", "{\"groups\":[{\"groupId\":\"zh-1\"}]}");
    a->join(&zh, e_im_group_zh);
    ASSERT_TRUE(Eventually([this] { return !Waits().empty(); }));
    EXPECT_EQ(Waits()[0], 2);

    // The member token comes from the service.
    AssistTokenReqParam req;
    std::memset(&req, 0, sizeof(req));
    std::strcpy(req.groupId, "q-9");
    AssistTokenInfo info;
    EXPECT_EQ(a->GetGroupMemberToken(&req, &info), 0);
    EXPECT_EQ(std::string(info.token).rfind("tk-", 0), 0u);

    // A lost socket is reconnected after the delay, doubled once more.
    {
        std::lock_guard<std::mutex> lock(m_waitMu);
        m_runRetries = true;
        m_waits.clear();
    }
    listener.Clear();
    Json::Value reply;
    Json::Value close;
    close["requested"] = false;
    ASSERT_EQ(localcloud::PostJson("/_script/assistantClose", close, reply), 200);
    ASSERT_TRUE(Eventually([this] { return Has(IM_CONNECT_SUCCESS); }));
    EXPECT_EQ(Waits(), std::vector<int>{4});
}

TEST_F(AssistantTest, AudioAddressIsSignedOverTheKeysInOrder)
{
    CGlobal& g = CGlobal::Instance();
    g.SaveCfgTranslationServiceInfo("{\"serviceId\":\"svc-1\",\"serviceKey\":\"k-known\"}");
    CGlobal::FlushSettings();
    h->m_cur_meeting_info.creater.customer_id = 77;
    a->SetNickName(QStringLiteral("张 三 A"));
    a->SetRoomId(QStringLiteral("room-5"));
    const std::string uuid = CKoAccountHelper::GetInstance().GetUUID();
    for (int lang : {0, 1}) {
        CGlobalSubtitleData::iSrcLanguageType = lang;
        const std::string l = lang ? "en" : "zh";
        const std::string rest = "&rate=16&rightId=77&roomId=room-5&serviceId=svc-1&timestamp=1700000000&uuId=" + uuid;
        const std::string signedText = "format=1&language=" + l + "&nickname=张 三 A" + rest;
        const std::string sign =
            QCryptographicHash::hash(QByteArray::fromStdString(signedText + "k-known"), QCryptographicHash::Md5).toHex().toStdString();
        EXPECT_EQ(a->BuildAudioUrl(1700000000),
                  "wss:///nmconn/nmai/ws?format=1&language=" + l + "&nickname=%E5%BC%A0%20%E4%B8%89%20A" + rest + "&sign=" + sign);
    }
    CGlobalSubtitleData::iSrcLanguageType = 0;
    h->m_cur_meeting_info.creater.customer_id = 0;
}

TEST_F(AssistantTest, AudioChannelOpensOnlyWithTheRightSignature)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    Json::Value sys = script.get("config", "sys").value_or(Json::Value(Json::objectValue));
    sys["translation_service"] = "{\"serviceId\":\"svc-1\",\"serviceKey\":\"cloud-key\"}";
    ASSERT_TRUE(script.put("config", "sys", sys));
    CGlobal& g = CGlobal::Instance();
    Attend();

    EXPECT_EQ(a->ConnectAudio(QString()), 0) << "no room: nothing opened";
    EXPECT_FALSE(a->IsAudioConnectClosed());

    g.SaveCfgTranslationServiceInfo("{\"serviceId\":\"svc-1\",\"serviceKey\":\"wrong-key\"}");
    CGlobal::FlushSettings();
    long long since = script.lastSeq();
    a->ConnectAudio(QStringLiteral("r1"));
    ASSERT_TRUE(Eventually([this] { return !Waits().empty(); })) << "a refused opening is retried";
    auto refused = script.waitForRequest("assistant:audioConnect", since);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE((*refused)["body"]["signatureValid"].asBool());
    EXPECT_FALSE(a->IsAudioConnected());

    g.SaveCfgTranslationServiceInfo("{\"serviceId\":\"svc-1\",\"serviceKey\":\"cloud-key\"}");
    CGlobal::FlushSettings();
    since = script.lastSeq();
    EXPECT_EQ(a->TestConnectAudio(), 0);
    ASSERT_TRUE(Eventually([this] { return a->IsAudioConnected(); }));
    EXPECT_EQ(a->SendAudioData(std::vector<unsigned char>(640, 7)), 0);
    EXPECT_EQ(a->TestConnectAudio(), 0) << "connected: the library is left alone";
    a->DisconnectAudio();
    auto closed = script.waitForRequest("assistant:audioClosed", since);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ((*closed)["body"]["bytes"].asInt(), 640);
    EXPECT_TRUE(a->IsAudioConnectClosed());
}

TEST_F(AssistantTest, ChatDevicesJoinAsTerminalsAfterTheirUserInformation)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    Attend();
    CGlobal& g = CGlobal::Instance();
    for (int type : {3, 30, 50}) {
        g.SetDeviceType(type);
        g.m_bChatAppStart = type != 3;
        const long long since = script.lastSeq();
        auto* info = new MTGUserInfo();
        std::memset(info, 0, sizeof(*info));
        std::strcpy(info->group_id, "chat-group");
        std::strcpy(info->assist_id, "assist-user");
        info->translate_right = 1;
        info->summary_right = type == 50 ? 1 : 0;
        h->HandleGetUserInfo(info);
        EXPECT_TRUE(CGlobalSubtitleData::bSelfTranslateRight);
        EXPECT_EQ(CGlobalSubtitleData::bSelfSummaryRight, type == 50);
        if (type == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(script.requests("assistant:join", since).empty());
            continue;
        }
        auto join = script.waitForRequest("assistant:join", since);
        ASSERT_TRUE(join.has_value()) << type;
        EXPECT_EQ((*join)["body"]["kind"].asString(), "terminal");
        EXPECT_EQ((*join)["body"]["guid"].asString(), "chat-group");
        EXPECT_EQ((*join)["body"]["businessTag"].asString(), "assist-user");
        // A chat-app login leaves the groups first.
        ASSERT_TRUE(Eventually([this] { return a->IsConnected(); }));
        CKoAccountHelper::GetInstance().KochatLoginAndRegister("n", "t", 1, "t2");
        auto leave = script.waitForRequest("assistant:leave", since);
        ASSERT_TRUE(leave.has_value());
        EXPECT_EQ((*leave)["body"]["message"].asString(), "{}");
        EXPECT_EQ(script.requests("assistant:join", since).size(), 1u);
        a->Disconnect();
        ASSERT_TRUE(Eventually([this] { return !a->IsConnected(); }));
    }
    g.SetDeviceType(3);
    g.m_bChatAppStart = false;
}

} // namespace
