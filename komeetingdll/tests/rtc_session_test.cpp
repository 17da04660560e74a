#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "rtc_fixture.h"

namespace {

using Calls = std::vector<std::string>;

std::string Stamp(const std::string& text)
{
    return "WriteLog([" + CGlobal::Instance().GetKoMeetingVerCode().toStdString() + "] " + text + ")";
}

TEST_F(RtcTest, ConstructionInitialisesTheEngineWithTheBuiltInIds)
{
    const Calls calls = engine->Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SetCallback");
    const std::string folder = CGlobal::Instance().GetUserDataPath().toStdString() + "/log";
    EXPECT_EQ(calls[1].rfind("Init(", 0), 0u);
    EXPECT_NE(calls[1].find(",3," + folder + ")"), std::string::npos) << calls[1];
    // 24 lowercase hex digits and a five-digit product id.
    const std::string app = calls[1].substr(5, 24);
    EXPECT_TRUE(std::all_of(app.begin(), app.end(), [](char c) { return std::isxdigit(uchar(c)) && !std::isupper(uchar(c)); }));
    EXPECT_EQ(calls[1].substr(29, 7), ",10086,");
    EXPECT_EQ(calls[2], "WriteLog(RTC EnableEncodeDualStreamMode layerCount:3)");
    EXPECT_EQ(calls[3], "EnableEncodeDualStreamMode(3)");
    EXPECT_EQ(rtc->rtc_engine(), engine);

    // A chat-app start keeps its engine log apart.
    CGlobal::Instance().m_bChatAppStart = true;
    CKoRTCHelper::Release();
    CKoRTCHelper::GetInstance().rtc_engine();
    ASSERT_NE(RecordingEngine::Current(), nullptr);
    EXPECT_NE(RecordingEngine::Current()->LastCall("Init(").find(folder + "/KoChat)"), std::string::npos);
    CGlobal::Instance().m_bChatAppStart = false;
}

TEST_F(RtcTest, EnterMeetingSetsTheEnvironmentTheLogItemsAndInitialisesOnce)
{
    CGlobal& g = CGlobal::Instance();
    g.m_qstrAreaCode = QStringLiteral("cn-east");
    g.m_qstrAreaIP = QStringLiteral("10.9.8.7");
    g.m_qstrRoomIP.clear();
    std::strcpy(h->m_requestMeetingInfo.rtc_room_server, "room.sig");
    std::strcpy(h->m_requestMeetingInfo.rtc_area_code, "ignored-area");
    std::strcpy(h->m_requestMeetingInfo.service_id, "svc-9");
    std::strcpy(h->m_requestMeetingInfo.service_key, "secret-key-value");
    g.SetAppEnv(2);
    g.SetDeviceType(30);
    g.m_bEnable1080 = true;
    engine->ClearCalls();

    rtc->EnterMeeting(1, QStringLiteral("8800123"), QStringLiteral("u-7"), QStringLiteral("张 三"), 0);
    const std::string folder = g.GetUserDataPath().toStdString() + "/log";
    const std::string deviceId = CKoAccountHelper::GetInstance().DeviceId();
    const Calls want{
        "SetServerEnv(1,cn-east,10.9.8.7,,room.sig,,,,localhost)",
        Stamp("RTC EnterMeeting serviceId:svc-9"),
        Stamp("EnterMeeting"),
        "SetLogReportItem(0,1,<null>)",
        "SetLogReportItem(7,0,5302617430)",
        "SetLogReportItem(4,3,<null>)",
        "SetLogReportItem(5,0," + deviceId + ")",
        "SetLogReportItem(8,0,)",
        "SetLogReportItem(6,0,张 三)",
        "Init(svc-9,secret-key-value,3," + folder + ")",
        Stamp("SetVideoEncoderParam"),
        "SetVideoEncoderParam(114,0,25,3,0,0,0)",
        "EnterRoom(8800123,u-7,0,张 三)",
    };
    EXPECT_EQ(engine->Calls(), want);
    for (const std::string& c : engine->CallsStartingWith("WriteLog"))
        EXPECT_EQ(c.find("secret-key-value"), std::string::npos) << "the service key is never logged";

    // A second entry without an exit does not initialise again.
    engine->ClearCalls();
    rtc->EnterMeeting(1, QStringLiteral("8800123"), QStringLiteral("u-7"), QStringLiteral("n"), 0);
    EXPECT_TRUE(engine->CallsStartingWith("Init(").empty());
    rtc->ExitMeeting();
    EXPECT_EQ(engine->LastCall("ExitRoom"), "ExitRoom(0)");
    engine->ClearCalls();
    rtc->EnterMeeting(1, QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("n"), 0);
    EXPECT_EQ(engine->CallsStartingWith("Init(").size(), 1u) << "an entry after an exit initialises again";

    g.SetDeviceType(3);
    g.m_bEnable1080 = false;
    g.m_qstrAreaCode.clear();
    g.m_qstrAreaIP.clear();
    std::memset(&h->m_requestMeetingInfo, 0, sizeof(h->m_requestMeetingInfo));
}

TEST_F(RtcTest, ServerEnvironmentRulesPerNetworkTypeAndEnvironment)
{
    CGlobal& g = CGlobal::Instance();
    std::strcpy(h->m_requestMeetingInfo.rtc_area_code, "sig-area");
    std::strcpy(h->m_requestMeetingInfo.rtc_room_server, "sig-room");
    struct Case {
        int netType, env;
        const char* areaCode; // CGlobal's, may be empty
        const char* roomIp;
        const char* want;
    } cases[] = {
        {1, 0, "", "", "SetServerEnv(1,sig-area,,,sig-room,,,,[\"127.0.0.1\", \"127.0.0.2\"])"},
        {1, 1, "a1", "r1", "SetServerEnv(1,a1,,,r1,,,,[\"127.0.0.1\", \"127.0.0.2\"])"},
        {1, 2, "", "r1", "SetServerEnv(1,sig-area,,,r1,,,,localhost)"},
        {1, 3, "", "", "SetServerEnv(1,sig-area,,,sig-room,,,,)"},
        {0, 0, "a", "", "SetServerEnv(0,a,,,sig-room,,,,)"},
        {2, 2, "", "", "SetServerEnv(2,sig-area,,,sig-room,,,,)"},
    };
    for (const Case& c : cases) {
        g.SetAppEnv(c.env);
        g.m_qstrAreaCode = QString::fromUtf8(c.areaCode);
        g.m_qstrRoomIP = QString::fromUtf8(c.roomIp);
        engine->ClearCalls();
        rtc->EnterMeeting(c.netType, QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("n"), 0);
        EXPECT_EQ(engine->LastCall("SetServerEnv"), c.want) << "entry " << c.netType << "/" << c.env;
        EXPECT_EQ(engine->LastCall("SetLogReportItem(8"), c.netType == 2 ? "SetLogReportItem(8,1,)" : "SetLogReportItem(8,0,)");
        // The network check points the engine the same way, without logging.
        g.m_iNetType = c.netType;
        engine->ClearCalls();
        rtc->SetEnvForNetworkCheck();
        EXPECT_EQ(engine->Calls(), Calls{c.want}) << "check " << c.netType << "/" << c.env;
    }
    g.SetAppEnv(1);
    g.m_iNetType = 1;
    g.m_qstrAreaCode.clear();
    g.m_qstrRoomIP.clear();
    std::memset(&h->m_requestMeetingInfo, 0, sizeof(h->m_requestMeetingInfo));
}

TEST_F(RtcTest, DeviceTypeIsMappedForTheRoomOnly)
{
    CGlobal& g = CGlobal::Instance();
    const struct {
        int type, room;
    } cases[] = {{3, 3}, {30, 3}, {50, 5}, {8, 8}};
    for (const auto& c : cases) {
        g.SetDeviceType(c.type);
        engine->ClearCalls();
        rtc->EnterMeeting(1, QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("n"), 0);
        EXPECT_EQ(engine->LastCall("SetLogReportItem(4"), "SetLogReportItem(4," + std::to_string(c.room) + ",<null>)");
        engine->ClearCalls();
        rtc->SetLogReportItem(QStringLiteral("who"));
        EXPECT_EQ(engine->LastCall("SetLogReportItem(4"), "SetLogReportItem(4," + std::to_string(c.type) + ",<null>)");
        EXPECT_TRUE(engine->CallsStartingWith("SetLogReportItem(7").empty());
        EXPECT_EQ(engine->LastCall("SetLogReportItem(6"), "SetLogReportItem(6,0,who)");
    }
    g.SetDeviceType(3);
    // An empty name falls back to the account's nickname.
    engine->ClearCalls();
    rtc->SetLogReportItem(QString());
    EXPECT_EQ(engine->LastCall("SetLogReportItem(6"),
              "SetLogReportItem(6,0," + CKoAccountHelper::GetInstance().GetNickName().toStdString() + ")");
}

TEST_F(RtcTest, RoomResultsAndExit)
{
    reports->OnEnterRoom(false, -5);
    EXPECT_TRUE(listener.Msgs().empty()) << "a failed entry posts nothing";
    EXPECT_FALSE(rtc->IsInRoom());
    reports->OnEnterRoom(true, 120);
    EXPECT_TRUE(rtc->IsInRoom());
    reports->OnExitRoom(3);
    EXPECT_FALSE(rtc->IsInRoom());
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_RTC_ENTER_ROOM);
    EXPECT_EQ(msgs[1].id, WM_RTC_EXIT_ROOM);
    EXPECT_EQ(msgs[1].wParam + msgs[1].lParam, 0u) << "the reason is not passed on";
    EXPECT_EQ(engine->LastCall("WriteLog([" + CGlobal::Instance().GetKoMeetingVerCode().toStdString() + "] RTC OnEnterRoom"),
              Stamp("RTC OnEnterRoom success:1,result:120"));
}

TEST_F(RtcTest, EncoderSettingsFollowTheHighDefinitionSwitch)
{
    for (bool hd : {false, true}) {
        CGlobal::Instance().m_bEnable1080 = hd;
        rtc->SetLocalRes();
        EXPECT_EQ(engine->LastCall("SetVideoEncoderParam("), hd ? "SetVideoEncoderParam(114,0,25,3,0,0,0)"
                                                                 : "SetVideoEncoderParam(112,0,25,3,0,0,0)");
    }
    CGlobal::Instance().m_bEnable1080 = false;
    EXPECT_TRUE(rtc->EnableEncodeDualStreamMode(2));
    engine->answer = false;
    EXPECT_FALSE(rtc->EnableEncodeDualStreamMode(2));
}

TEST_F(RtcTest, RandomNumbersSpanTheWholeRange)
{
    std::set<int> firstDigits;
    srand(7);
    for (int i = 0; i < 2000; ++i) {
        const int v = rtc->GetRand(1000000, 9999999);
        ASSERT_GE(v, 1000000);
        ASSERT_LE(v, 9999999);
        firstDigits.insert(v / 1000000);
    }
    EXPECT_EQ(firstDigits.size(), 9u) << "uniform over the range, not stuck in its start";
    EXPECT_EQ(rtc->GetRandomMeetingID().size(), 7u);
    EXPECT_EQ(rtc->GetRand(5, 5), 5);
}

TEST_F(RtcTest, ReleaseEndsTheEngineAndANewHelperGetsANewOne)
{
    RecordingEngine* first = engine;
    first->ClearCalls();
    CKoRTCHelper::Release();
    EXPECT_EQ(RecordingEngine::Current(), nullptr) << "the engine was destroyed";
    CKoRTCHelper& again = CKoRTCHelper::GetInstance();
    EXPECT_EQ(RecordingEngine::Current(), nullptr) << "a new helper brings no engine before it is needed";
    IKoCloudRTCEngine* second = again.rtc_engine();
    ASSERT_NE(RecordingEngine::Current(), nullptr);
    EXPECT_EQ(second, RecordingEngine::Current());
    EXPECT_EQ(RecordingEngine::Current()->CallsStartingWith("Init(").size(), 1u);
}

} // namespace
