// Joins by number through the real middle layer (account client, signalling
// controller and adapter, web API) against the local cloud: the answers come
// back as listener messages and the controller acts on them.
#include "assistantattendee.h"
#include "assistrequests.h"
#include "ckosignallistener.h"
#include "controllerfixture.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "windowtitlewidget.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/komsgids.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <platform/time.h>
#include <platform/overrides.h>

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <memory>
#include <set>

namespace {

class ControllerCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal& g = CGlobal::Instance();
        CGlobal::m_startType = 0;
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        // This cloud's private rooms, also in the configuration it hands out.
        // The cloud's own configuration with these ranges stored in its place.
        Json::Value none, reply;
        ASSERT_EQ(localcloud::PostJson("/meeting/getSysConfiguration", none, reply), 200);
        Json::Value config = reply.isMember("data") ? reply["data"] : reply;
        ASSERT_TRUE(config.isMember("private_room_range")) << reply.toStyledString();
        const QString ranges = QStringLiteral(R"([{"f":912000000,"t":912999999}])");
        config["private_room_range"] = ranges.toStdString();
        ASSERT_TRUE(script->put("config", "sys", config));
        g.SetSignalSysCfgPrivateRoomRangeJson(ranges);
        CKoSignalListener* listener = CKoSignalListener::GetInstance();
        CKoSignalHelper::GetInstance().SetListener(listener->Listener());
        CKoAccountHelper::GetInstance().SetListener(listener->Listener());
        QObject::connect(listener, &CKoSignalListener::PostMsg, &context,
                         [this](KoMsgPayload p) { ids.push_back(p.msg()); });
        QObject::connect(listener, &CKoSignalListener::ToastMsg, &context,
                         [this](QString text, int, int) { toasts << text; });
        QGlobalData::Instance()->m_bExitAPP = false;

        MeetingController::Surroundings surroundings;
        surroundings.tickTimer = false;
        surroundings.appExit = [this] { ++exits; };
        mc = std::make_unique<MeetingController>(std::move(surroundings));
        mc->SetMeetingRoomFactory([this] {
            auto* room = new RecordingRoom;
            rooms.emplace_back(room);
            return room;
        });
        mc->SetPasswordPrompt([this](QString& pwd) {
            ++prompts;
            pwd = promptAnswer;
            return !promptAnswer.isEmpty();
        });
    }
    void TearDown() override
    {
        if (mc && mc->GetMeetingRoomWidget()) {
            CKoSignalHelper::GetInstance().LeaveMeetingReq();
            emit QGlobalData::Instance()->sigExitMeetingRoom(0);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SpinUntil([] { return false; }, 300);
        komeeting_test::WaitForSysConfigStore();
        mc.reset();
        for (QPointer<RecordingRoom>& room : rooms)
            delete room.data();
        CKoSignalHelper::GetInstance().SetListener(nullptr);
        CKoAccountHelper::GetInstance().SetListener(nullptr);
    }
    void SeedMeeting(const std::string& number, bool running, const std::string& password)
    {
        Json::Value m;
        m["meeting_id"] = number;
        m["running"] = running;
        m["global_meeting_id"] = "g-" + number;
        m["password"] = password;
        m["theme"] = "Cloud test";
        m["room_name"] = "会议室" + number;
        m["host_customer_id"] = 0;
        ASSERT_TRUE(script->put("meeting", number, m));
        ASSERT_TRUE(script->put("run", "g-" + number, Json::Value(number)));
    }
    int Join(const QString& number)
    {
        QString room = number, name = QStringLiteral("Cloud");
        return mc->JoinMeeting(name, room, false, true, nullptr);
    }
    bool Seen(int id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
    // A signalling message through the listener, as the middle layer posts it.
    static void Post(int msg, const std::string& param)
    {
        auto* record = new stMsgContent;
        record->event_param = param;
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, reinterpret_cast<uintptr_t>(record), 0);
        // The hop to the UI thread, where the controller handles it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    QObject context;
    std::vector<int> ids;
    QStringList toasts;
    std::unique_ptr<MeetingController> mc;
    std::vector<QPointer<RecordingRoom>> rooms;
    int prompts = 0;
    QString promptAnswer;
    int exits = 0;
};

} // namespace

TEST_F(ControllerCloudTest, JoinByNumberHandsTheMeetingToARoom)
{
    SeedMeeting("912000001", true, "");
    ASSERT_EQ(Join(QStringLiteral("912000001")), 0);
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() != nullptr; }, 15000));
    EXPECT_TRUE(Seen(WM_JOINED_MEETING));
    EXPECT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]->inits, 1);
}

// The title bar's clock of the next meeting starts at its own entry, not
// where the meeting before it stopped.
TEST_F(ControllerCloudTest, TheNextMeetingsClockStartsAtZero)
{
    uint64_t tick = 7000000;
    const auto clockAfter = [&](uint64_t later) {
        platform::OverrideTickSource([&] { return tick; });
        WindowTitleWidget bar;
        bar.slotTimeout();
        tick += later;
        bar.slotTimeout();
        platform::OverrideTickSource({});
        return bar.DurationText();
    };
    SeedMeeting("912000011", true, "");
    ASSERT_EQ(Join(QStringLiteral("912000011")), 0);
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() != nullptr; }, 15000));
    EXPECT_EQ(clockAfter(1000000), QStringLiteral("00:16:40"));

    CKoSignalHelper::GetInstance().LeaveMeetingReq();
    emit QGlobalData::Instance()->sigExitMeetingRoom(0);
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() == nullptr; }, 5000));

    SeedMeeting("912000012", true, "");
    ASSERT_EQ(Join(QStringLiteral("912000012")), 0);
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() != nullptr; }, 15000));
    EXPECT_EQ(clockAfter(2000), QStringLiteral("00:00:02"));
}

TEST_F(ControllerCloudTest, PasswordMeetingAsksForThePassword)
{
    SeedMeeting("912000002", true, "2580");
    promptAnswer = QStringLiteral("2580");
    ASSERT_EQ(Join(QStringLiteral("912000002")), 0);
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() != nullptr; }, 15000));
    EXPECT_TRUE(Seen(WM_SIGNAL_REQUEST_FAILED));
    EXPECT_EQ(prompts, 1);
}

TEST_F(ControllerCloudTest, RefusedJoins)
{
    // Not started: the number still goes into the history.
    SeedMeeting("912000003", false, "");
    ASSERT_EQ(Join(QStringLiteral("912000003")), 0);
    EXPECT_TRUE(SpinUntil([&] { return Seen(WM_SIGNAL_MEETING_NOT_STARTED); }, 15000));

    // Unknown number.
    ASSERT_EQ(Join(QStringLiteral("912999999")), 0);
    EXPECT_TRUE(SpinUntil([&] { return toasts.contains(QStringLiteral("会议号无效")); }, 15000));

    // Full: the join is refused with the capacity box.
    SeedMeeting("912000004", true, "");
    Json::Value full;
    full["path"] = "signal:join";
    full["code"] = 100023;
    full["times"] = 1;
    ASSERT_TRUE(script->inject(full));
    ModalAnswerer answer("MainUIMessageBox", QDialog::Rejected);
    ASSERT_EQ(Join(QStringLiteral("912000004")), 0);
    EXPECT_TRUE(SpinUntil([&] { return Seen(WM_SIGNAL_ERROR_100023); }, 15000));
    EXPECT_TRUE(SpinUntil([&] { return !answer.texts.isEmpty(); }, 5000));
    EXPECT_TRUE(answer.texts.contains(QStringLiteral("最大")));
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
}

// Caption lines and summary chunks pushed by the cloud's assistant service
// reach the controller on the assistant library's thread and come out as
// the hub's signals on the UI thread.
TEST_F(ControllerCloudTest, AssistantPushesBecomeCaptionsAndSummary)
{
    const AssistantAttendee attendee(1);
    ASSERT_TRUE(attendee.ok());
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    assistant.Connect();
    ASSERT_TRUE(SpinUntil([&] { return assistant.IsConnected(); }, 15000));
    // A push reaches the groups a client joined, as the meeting's
    // signalling has it join its caption and summary groups.
    assistant.m_bEnJoined = false;
    assistant.m_bSummaryJoined = false;
    QGlobalFunc::AssistJoinGroup(QStringLiteral("en-1"), 3);
    QGlobalFunc::AssistJoinGroup(QStringLiteral("sum-1"), 4);
    ASSERT_TRUE(SpinUntil([&] { return assistant.m_bEnJoined.load() && assistant.m_bSummaryJoined.load(); }, 10000));
    QGlobalData* ui = QGlobalData::Instance();
    QSignalSpy captions(ui, &QGlobalData::sigShowSubtitleMsg);
    QSignalSpy summary(ui, &QGlobalData::sigShowAISummary);
    auto push = [&](const char* api, const char* group, const std::string& message) {
        Json::Value body, reply;
        body["global_meeting_id"] = attendee.meeting;
        body["api"] = api;
        body["groupId"] = group;
        body["message"] = message;
        return localcloud::PostJson("/_script/assistantPush", body, reply) == 200 && reply["sent"].asInt() >= 1;
    };

    ASSERT_TRUE(push("speech.msg.push", "en-1",
                     R"({"msgCtx":"  hello  ","name":"Ann","wordId":"w1","uuId":"u1","msgTime":123})"));
    ASSERT_TRUE(SpinUntil([&] { return captions.count() == 1; }, 10000));
    EXPECT_EQ(captions[0][0].toString(), QStringLiteral("w1"));
    EXPECT_EQ(captions[0][1].toString(), QStringLiteral("u1"));
    EXPECT_EQ(captions[0][2].toLongLong(), 123);
    EXPECT_EQ(captions[0][3].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(captions[0][4].toString(), QString());
    EXPECT_EQ(captions[0][5].toString(), QStringLiteral("hello"));

    CGlobalSubtitleData::nAISummaryRoundId = 77;
    CGlobalSubtitleData::mapAISummaryInfo.clear();
    ASSERT_TRUE(push("summary.msg.push", "sum-1",
                     R"({"stream":1,"end":0,"roundId":76,"msgTime":4,"msgCtx":"old","result":0})"));
    ASSERT_TRUE(push("summary.msg.push", "sum-1",
                     R"({"stream":1,"end":1,"roundId":77,"msgTime":5,"msgCtx":"## **要点** `a` __b__","result":0})"));
    ASSERT_TRUE(SpinUntil([&] { return summary.count() == 1; }, 10000));
    EXPECT_EQ(summary[0][0].toString(), QStringLiteral("要点 a b"));
    EXPECT_TRUE(summary[0][1].toBool());
    EXPECT_TRUE(summary[0][2].toBool());
    EXPECT_EQ(CGlobalSubtitleData::mapAISummaryInfo.value(5), QStringLiteral("要点 a b"));
    EXPECT_FALSE(CGlobalSubtitleData::mapAISummaryInfo.contains(4));
    EXPECT_TRUE(CGlobalSubtitleData::bAISummaryFlowEnd);
    assistant.Disconnect();
}

// The meeting's assistant groups as the signalling layer names them reach
// the cloud's assistant service as token requests, joins and leaves.
TEST_F(ControllerCloudTest, AssistantGroupsFollowTheSignalling)
{
    const AssistantAttendee attendee(2);
    ASSERT_TRUE(attendee.ok());
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    assistant.Disconnect();
    ASSERT_TRUE(SpinUntil([&] { return !assistant.IsConnected(); }, 5000));
    const bool captionsBefore = CGlobalSubtitleData::bOpenV2Subtitle;
    // Every request of a step has arrived once the marker leave has (it
    // goes under the user id the step left set).
    auto settle = [&](long long since) {
        QGlobalFunc::AssistLeaveGroup(QStringLiteral("marker-cc"));
        const std::string user = assistant.m_qstrUserId.toStdString();
        return SpinUntil([&] { return AssistGroupsOf(*script, "leave", since, user).count("marker-cc") == 1; },
                         10000);
    };
    const std::string quality = R"({"group_id":"q-11","business_tag":"bt","guid":"gd","userId":"uid-cc"})";

    // Not connected: the quality group's message connects the assistant.
    Post(WM_SIGNAL_DISCUSS_014100, quality);
    ASSERT_TRUE(SpinUntil([&] { return assistant.IsConnected(); }, 15000));
    EXPECT_EQ(assistant.m_qstrBusinessTag, QStringLiteral("bt"));
    EXPECT_EQ(assistant.m_qstrGuid, QStringLiteral("gd"));
    EXPECT_EQ(assistant.m_qstrUserId, QStringLiteral("uid-cc"));

    long long since = script->lastSeq();
    Post(WM_SIGNAL_DISCUSS_014100, quality);
    ASSERT_TRUE(settle(since));
    // The connection's own re-join of the known groups (2205) may land in
    // this window too, so the quality group may be asked for twice.
    const std::vector<Json::Value> tokens = AssistTokenRequests(*script, since, "uid-cc");
    ASSERT_GE(tokens.size(), 1u);
    for (const Json::Value& token : tokens) {
        EXPECT_EQ(token["groupId"].asString(), "q-11");
        EXPECT_EQ(token["businessTag"].asString(), "bt");
    }
    const std::multiset<std::string> joins = AssistGroupsOf(*script, "join", since, "uid-cc");
    EXPECT_EQ(std::set<std::string>(joins.begin(), joins.end()), std::set<std::string>{"q-11"});
    EXPECT_TRUE(SpinUntil([&] { return assistant.m_bQualityJoined.load(); }, 10000));

    // A quality query pushed by the service reaches the cloud's assistant
    // service as a report through the real assistant client; one from
    // anyone else is not answered.
    {
        ASSERT_TRUE(SpinUntil([&] { return assistant.IsJoined(); }, 10000));
        CGlobal::Instance().SetSignalSysCfQosReportTimes(1);
        auto query = [&](const char* from) {
            Json::Value body, reply;
            body["global_meeting_id"] = attendee.meeting;
            body["api"] = "meeting.quality.query";
            body["groupId"] = "q-11";
            body["userId"] = from;
            body["message"] = "{}";
            return localcloud::PostJson("/_script/assistantPush", body, reply) == 200 && reply["sent"].asInt() >= 1;
        };
        auto reportsTo = [&](long long from, const std::string& to) {
            int n = 0;
            for (const Json::Value& r : script->requests("assistant:send", from)) {
                const QJsonObject report =
                    QJsonDocument::fromJson(QByteArray::fromStdString(r["body"]["message"].asString())).object();
                n += r["body"]["api"].asString() == "meeting.quality.report" && r["body"]["groupId"].asString() == "q-11" &&
                     report.value(QStringLiteral("to")).toString().toStdString() == to;
            }
            return n;
        };
        const long long before = script->lastSeq();
        ASSERT_TRUE(query("someone-else"));
        ASSERT_TRUE(query(MeetingController::kDefaultAssistantServiceId));
        EXPECT_TRUE(SpinUntil([&] { return reportsTo(before, MeetingController::kDefaultAssistantServiceId) == 1; }, 10000));
        EXPECT_EQ(reportsTo(before, "someone-else"), 0);
    }

    // Texts that do not parse do nothing; valid ones that are no object
    // count as empty: the identity is cleared and an empty group asked for.
    since = script->lastSeq();
    Post(WM_SIGNAL_DISCUSS_014100, "{not json");
    Post(WM_SIGNAL_NOTIFY_TRANSLATION_GROUP, "{not json");
    ASSERT_TRUE(settle(since));
    EXPECT_TRUE(AssistGroupsOf(*script, "join", since, "uid-cc").empty());
    EXPECT_EQ(assistant.m_qstrBusinessTag, QStringLiteral("bt"));
    since = script->lastSeq();
    Post(WM_SIGNAL_DISCUSS_014100, "[1]");
    EXPECT_TRUE(assistant.m_qstrBusinessTag.isEmpty());
    EXPECT_TRUE(assistant.m_qstrUserId.isEmpty());
    ASSERT_TRUE(settle(since));
    EXPECT_EQ(AssistGroupsOf(*script, "join", since, "").count(""), 1u) << "a quality group without an id";

    struct Case {
        const char* name;
        bool captions;
        int language;
        bool dual;
        std::multiset<std::string> joined, left;
    };
    const Case cases[] = {
        {"captions off", false, 0, false, {"s-1"}, {"z-1", "e-1"}},
        {"Chinese captions", true, 0, false, {"s-1", "z-1"}, {}},
        {"English captions", true, 1, false, {"s-1", "e-1"}, {}},
        {"both languages", true, 0, true, {"s-1", "z-1", "e-1"}, {}},
    };
    const std::string groups =
        R"({"groups":{"zh":"z-1","en":"e-1","summary":"s-1"},"business_tag":"bt2","guid":"gd2","user_id":"u2-cc"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobalSubtitleData::bOpenV2Subtitle = c.captions;
        CGlobalSubtitleData::iSrcLanguageType = c.language;
        CGlobalSubtitleData::bOpenDulLanguage = c.dual;
        since = script->lastSeq();
        Post(WM_SIGNAL_NOTIFY_TRANSLATION_GROUP, groups);
        // The message is handled from the event loop, after the settling
        // marker may already have gone out: wait for the joins first.
        SpinUntil([&] { return AssistGroupsOf(*script, "join", since, "u2-cc") == c.joined; }, 10000);
        // Each join answered before the next notice: an answer still on its
        // way marks its group joined again after the next notice cleared it.
        ASSERT_TRUE(SpinUntil(
            [&] {
                return assistant.m_bSummaryJoined && (!c.joined.count("z-1") || assistant.m_bZhJoined) &&
                       (!c.joined.count("e-1") || assistant.m_bEnJoined);
            },
            10000));
        ASSERT_TRUE(settle(since));
        std::multiset<std::string> left = AssistGroupsOf(*script, "leave", since, "u2-cc");
        left.erase("marker-cc");
        EXPECT_EQ(AssistGroupsOf(*script, "join", since, "u2-cc"), c.joined);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(assistant.m_qstrSummaryGroupId, QStringLiteral("s-1"));
        EXPECT_EQ(assistant.m_qstrUserId, QStringLiteral("u2-cc"));
    }

    // An empty group id keeps the stored one.
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    since = script->lastSeq();
    Post(WM_SIGNAL_NOTIFY_TRANSLATION_GROUP,
         R"({"groups":{"zh":"","en":"e-2","summary":""},"user_id":"u3-cc"})");
    ASSERT_TRUE(settle(since));
    EXPECT_EQ(assistant.m_qstrZhGroupId, QStringLiteral("z-1"));
    EXPECT_EQ(assistant.m_qstrEnGroupId, QStringLiteral("e-2"));
    EXPECT_TRUE(AssistGroupsOf(*script, "join", since, "u3-cc").empty());
    std::multiset<std::string> left = AssistGroupsOf(*script, "leave", since, "u3-cc");
    left.erase("marker-cc");
    EXPECT_EQ(left, (std::multiset<std::string>{"z-1", "e-2"})) << "captions off: the stored caption groups";

    CGlobalSubtitleData::bOpenV2Subtitle = captionsBefore;
    CGlobalSubtitleData::iSrcLanguageType = 0;
    CGlobalSubtitleData::bOpenDulLanguage = false;
    assistant.Disconnect();
    SpinUntil([&] { return !assistant.IsConnected(); }, 3000);
    assistant.ResetWhenExitMeeting();
    QGlobalFunc::SetAssistantInfo(QString(), QString(), QString());
}

// A group notice that comes while the group's earlier join is still
// unanswered joins again: the earlier join's answer, on its way meanwhile,
// does not count for the newer join.
TEST_F(ControllerCloudTest, AGroupNoticeWhileItsEarlierJoinIsUnansweredJoinsAgain)
{
    const AssistantAttendee attendee(3);
    ASSERT_TRUE(attendee.ok());
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    assistant.Disconnect();
    ASSERT_TRUE(SpinUntil([&] { return !assistant.IsConnected(); }, 5000));
    assistant.ResetWhenExitMeeting();
    const bool captionsBefore = CGlobalSubtitleData::bOpenV2Subtitle;
    CGlobalSubtitleData::bOpenV2Subtitle = false; // the summary group only
    assistant.Connect();
    ASSERT_TRUE(SpinUntil([&] { return assistant.IsConnected(); }, 15000));

    const std::string groups = R"({"groups":{"summary":"s-race"},"business_tag":"bt","guid":"gd","user_id":"u-race"})";
    // The service answers the first join late; the second notice's token
    // request is answered after it, on the same socket, so that answer
    // reaches the client between the second notice and its join.
    ASSERT_TRUE(script->injectCode("assistant:join", 0, 3000));
    const long long since = script->lastSeq();
    Post(WM_SIGNAL_NOTIFY_TRANSLATION_GROUP, groups);
    ASSERT_TRUE(SpinUntil([&] { return AssistGroupsOf(*script, "join", since, "u-race").size() == 1; }, 10000));
    Post(WM_SIGNAL_NOTIFY_TRANSLATION_GROUP, groups);
    EXPECT_TRUE(SpinUntil([&] { return AssistGroupsOf(*script, "join", since, "u-race").size() == 2; }, 15000))
        << "the second notice's join was not sent";
    EXPECT_TRUE(SpinUntil([&] { return assistant.m_bSummaryJoined.load(); }, 10000));
    std::vector<Json::Value> joins;
    AssistGroupsOf(*script, "join", since, "u-race", &joins);
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_NE(joins[0]["message"], joins[1]["message"]) << "each join with a token of its own";

    CGlobalSubtitleData::bOpenV2Subtitle = captionsBefore;
    assistant.Disconnect();
    SpinUntil([&] { return !assistant.IsConnected(); }, 3000);
    assistant.ResetWhenExitMeeting();
    QGlobalFunc::SetAssistantInfo(QString(), QString(), QString());
}
