// The client's assistant group messages and the audio renewal, through the
// real assistant client and the local cloud's assistant service.
#include "assistantattendee.h"
#include "assistrequests.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "testenv.h"
#include "videoctrl.h"
#include "qglobalfuncaccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives the real assistant client against the local cloud and checks what the cloud recorded.
// SetUp starts the script, seats an attendee whose token the sockets carry, and sets the user id
// that goes into the messages. A test notes the cloud's last sequence number, performs a step,
// calls Settle and then reads the requests that came after that number. The client, the hub and
// the subtitle settings are process-wide, so TearDown puts back what the tests change.
class AssistGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        // Counts up over the tests of one process, giving labels 101, 102 and so on, so each test
        // signs in with an account of its own.
        static int next = 0;
        attendee = std::make_unique<AssistantAttendee>(100 + ++next);
        ASSERT_TRUE(attendee->ok());
        a = &CKoAssistantHelper::GetInstance();
        QGlobalFunc::SetAssistantInfo(QStringLiteral("tag-7"), QStringLiteral("guid-7"), QString::fromStdString(kUser));
        QGlobalFunc::SaveLastJoinName(QStringLiteral("小明"));
        // Delayed tasks are recorded with their delay and do not run, so a test decides when the
        // delay is over.
        QGlobalFuncTestAccess::SetAssistSchedule(
            [this](int ms, std::function<void()> task) { scheduled.emplace_back(ms, std::move(task)); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to be gone before the fixture is destroyed.
        QGlobalFuncTestAccess::SetAssistSchedule(nullptr);
        a->Disconnect();
        // Disconnecting finishes later, so this waits up to three seconds before the state is
        // reset; otherwise a late event could land in the next test's state.
        SpinUntil([this] { return !a->IsConnected(); }, 3000);
        a->ResetWhenExitMeeting();
        a->m_bZhJoined = a->m_bEnJoined = a->m_bSummaryJoined = a->m_bQualityJoined = false;
        QGlobalFunc::SetAssistantInfo(QString(), QString(), QString());
        CGlobalSubtitleData::iSrcLanguageType = 0;
        CGlobalSubtitleData::bOpenDulLanguage = false;
        CGlobalSubtitleData::bCheckLangChange = false;
    }
    void Connect()
    {
        ASSERT_EQ(a->Connect(), 0);
        // A result of 0 from Connect does not yet mean connected; the state changes later, while
        // events are being processed.
        ASSERT_TRUE(SpinUntil([this] { return a->IsConnected(); }, 15000));
    }
    std::multiset<std::string> GroupsOf(const std::string& kind, long long since)
    {
        return AssistGroupsOf(*script, kind, since, kUser);
    }
    // Every request of a step has arrived once the marker leave has.
    bool Settle(long long since)
    {
        QGlobalFunc::AssistLeaveGroup(QStringLiteral("marker"));
        // `since` must be taken afresh for each step. With a reused number the marker of an
        // earlier step would satisfy the count at once, before the new requests had arrived.
        return SpinUntil([&] { return GroupsOf("leave", since).count("marker") == 1; }, 10000);
    }
    // Tests run as processes side by side on one cloud: each has its own user,
    // so one test never counts another's requests.
    const std::string kUser = "u-" + std::to_string(::getpid());

    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the client fixture and outlasts it.
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    std::unique_ptr<AssistantAttendee> attendee; // whose token the assistant's sockets carry
    CKoAssistantHelper* a = nullptr;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
};

} // namespace

TEST_F(AssistGroupsTest, MessagesAreCompactJsonWithTheirKeysInOrder)
{
    CGlobal& g = CGlobal::Instance();
    const std::string device = CKoAccountHelper::GetInstance().DeviceId();
    // An empty id would let the comparison below pass without showing that the device id gets into
    // the message.
    ASSERT_FALSE(device.empty());
    const QByteArray join = QGlobalFunc::AssistJoinMessage(QStringLiteral("zh-1"), QStringLiteral("tk-1"));
    // The text is compared byte by byte, not parsed, so a stray space or a changed key order fails
    // too. The keys stand in alphabetical order, which is how QJsonObject writes them.
    const QByteArray expected = QByteArray(R"({"customerId":0,"deviceExt":"winpc","deviceId":")") +
                                QByteArray::fromStdString(device) +
                                R"(","deviceType":3,"groups":[{"groupId":"zh-1","userId":")" + QByteArray::fromStdString(kUser) + R"("}],"nickName":")" +
                                QStringLiteral("小明").toUtf8() + R"(","token":"tk-1","tvType":1,"versionCode":")" +
                                g.GetKoMeetingVerCode().toUtf8() + R"(","versionName":")" +
                                QByteArray::fromStdString(g.GetKoMeetingVerName()) + R"("})";
    EXPECT_EQ(join, expected);
    // A leave message is shorter than a join message: it has no token, device or version fields.
    EXPECT_EQ(QGlobalFunc::AssistLeaveMessage(QStringLiteral("en-2")),
              QByteArray(R"({"customerId":0,"groups":[{"groupId":"en-2","userId":")") + QByteArray::fromStdString(kUser) + R"("}],"nickName":")" +
                  QStringLiteral("小明").toUtf8() + R"("})");
}

TEST_F(AssistGroupsTest, JoinAsksTheTokenThenJoinsWithIt)
{
    Connect();
    // Taken after connecting, so requests made while connecting are not counted.
    const long long since = script->lastSeq();
    QGlobalFunc::AssistJoinGroup(QStringLiteral("q-3"), e_im_group_quality);
    ASSERT_TRUE(Settle(since));
    const std::vector<Json::Value> tokens = AssistTokenRequests(*script, since, kUser);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]["groupId"].asString(), "q-3");
    EXPECT_EQ(tokens[0]["businessTag"].asString(), "tag-7");
    EXPECT_EQ(tokens[0]["guid"].asString(), "guid-7");
    // Only the length of the nonce is checked, not its value.
    EXPECT_EQ(tokens[0]["nonce"].asString().size(), 10u);

    std::vector<Json::Value> joins;
    EXPECT_EQ(AssistGroupsOf(*script, "join", since, kUser, &joins), std::multiset<std::string>{"q-3"});
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["kind"].asString(), "client");
    EXPECT_EQ(joins[0]["businessTag"].asString(), "tag-7");
    EXPECT_EQ(joins[0]["guid"].asString(), "guid-7");
    // The message travels as a string inside the request body, so it is parsed a second time here.
    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(joins[0]["message"].asString())).object();
    // The test supplies no token, so this prefix shows that the join carries the one handed out
    // for the token request.
    EXPECT_TRUE(message.value(QStringLiteral("token")).toString().startsWith(QStringLiteral("tk-")))
        << joins[0]["message"].asString();
    EXPECT_EQ(message.value(QStringLiteral("nickName")).toString(), QStringLiteral("小明"));
    // The flag follows the service's answer to the join, which may come later than the marker, so
    // it is waited for.
    EXPECT_TRUE(SpinUntil([this] { return a->m_bQualityJoined.load(); }, 10000));
}

TEST_F(AssistGroupsTest, OversizedJoinMessageIsNotSent)
{
    Connect();
    // A join name this long cannot fit the join record's message.
    QGlobalFunc::SaveLastJoinName(QString(600, QChar(0x4E2D)));
    // The name alone takes 1800 bytes: 600 characters of three UTF-8 bytes each.
    const long long since = script->lastSeq();
    QGlobalFunc::AssistJoinGroup(QStringLiteral("q-4"), e_im_group_quality);
    ASSERT_TRUE(Settle(since));
    // The token request still went; then nothing is joined.
    EXPECT_EQ(AssistTokenRequests(*script, since, kUser).size(), 1u);
    // The marker was sent after the join was asked for and has arrived, so an empty set means that
    // no join was sent, not that it is late.
    EXPECT_TRUE(GroupsOf("join", since).empty());
}

TEST_F(AssistGroupsTest, LeaveWithoutAGroupSendsNothing)
{
    Connect();
    const long long since = script->lastSeq();
    QGlobalFunc::AssistLeaveGroup(QString());
    QGlobalFunc::AssistLeaveGroup(QStringLiteral("sum-9"));
    ASSERT_TRUE(Settle(since));
    // The leave for sum-9 shows that the client was able to send, so the missing entry comes from
    // the empty id. A multiset would also reveal a leave sent twice.
    EXPECT_EQ(GroupsOf("leave", since), (std::multiset<std::string>{"sum-9", "marker"}));
}

TEST_F(AssistGroupsTest, CaptionLanguagesChooseTheGroups)
{
    struct Case {
        const char* name;
        int source;
        bool dual;
        std::multiset<std::string> joined, left;
    };
    // Source 0 picks the Chinese group and 1 the English one, and the other group is left. With
    // both languages on, both groups are joined and none is left, whatever the source.
    const Case cases[] = {
        {"Chinese", 0, false, {"zh-5"}, {"en-5"}},
        {"English", 1, false, {"en-5"}, {"zh-5"}},
        {"Chinese with both", 0, true, {"zh-5", "en-5"}, {}},
        {"English with both", 1, true, {"zh-5", "en-5"}, {}},
    };
    Connect();
    a->m_qstrZhGroupId = QStringLiteral("zh-5");
    a->m_qstrEnGroupId = QStringLiteral("en-5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A group already marked as joined is not joined again, so each case starts with both
        // flags cleared.
        a->m_bZhJoined = a->m_bEnJoined = false;
        CGlobalSubtitleData::iSrcLanguageType = c.source;
        CGlobalSubtitleData::bOpenDulLanguage = c.dual;
        CGlobalSubtitleData::bCheckLangChange = false;
        const long long since = script->lastSeq();
        QGlobalFunc::CheckLanguageSettings();
        EXPECT_TRUE(CGlobalSubtitleData::bCheckLangChange);
        ASSERT_TRUE(Settle(since));
        std::multiset<std::string> left = GroupsOf("leave", since);
        // The marker is Settle's own leave and not part of what the language check did.
        left.erase("marker");
        EXPECT_EQ(GroupsOf("join", since), c.joined);
        EXPECT_EQ(left, c.left);
        // The service's answers come back after the marker; a join answered
        // late would mark its group joined again after the next case cleared
        // the flags, and that case's join would then be skipped.
        const bool zh = c.joined.count("zh-5") > 0, en = c.joined.count("en-5") > 0;
        // Waits only for the groups this case joins: for "Chinese" the English half of the
        // condition holds at once, because en is false.
        ASSERT_TRUE(SpinUntil([&] { return (!zh || a->m_bZhJoined) && (!en || a->m_bEnJoined); }, 10000));
    }
    // Only the group ids that are known are touched.
    a->m_qstrEnGroupId.clear();
    // English is now wanted but its group id is empty, so the Chinese group is left and nothing is
    // joined in its place.
    CGlobalSubtitleData::iSrcLanguageType = 1;
    CGlobalSubtitleData::bOpenDulLanguage = false;
    const long long since = script->lastSeq();
    QGlobalFunc::CheckLanguageSettings();
    ASSERT_TRUE(Settle(since));
    EXPECT_EQ(GroupsOf("leave", since), (std::multiset<std::string>{"zh-5", "marker"}));
    EXPECT_TRUE(GroupsOf("join", since).empty());
}

TEST_F(AssistGroupsTest, AudioIsRenewedUnderTheLocalName)
{
    // Only translation_service is replaced in the cloud's settings; the other keys are written
    // back as they were read. Without a stored record it starts from an empty object.
    Json::Value sys = script->get("config", "sys").value_or(Json::Value(Json::objectValue));
    sys["translation_service"] = "{\"serviceId\":\"svc-1\",\"serviceKey\":\"cloud-key\"}";
    ASSERT_TRUE(script->put("config", "sys", sys));
    // The client is given the same service id and key as the cloud.
    CGlobal::Instance().SaveCfgTranslationServiceInfo("{\"serviceId\":\"svc-1\",\"serviceKey\":\"cloud-key\"}");
    CGlobal::FlushSettings();
    // The hub's own participant control.
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    ASSERT_NE(me, nullptr);
    // The control belongs to the hub, which outlives this test, so its name is kept and put back
    // at the end.
    const QString nameBefore = me->m_qstrName;
    me->m_qstrName = QStringLiteral("旧名");

    // The audio openings of this test's room (the cloud serves other tests too).
    const auto openings = [this](long long since) {
        std::vector<Json::Value> found;
        for (const Json::Value& r : script->requests("assistant:audioConnect", since)) {
            // The room id tells this test's openings from those of other tests on the shared
            // cloud.
            if (r["body"]["roomId"].asString() == "r-ag7")
                found.push_back(r["body"]);
        }
        return found;
    };
    // The channel first opens under the old name, so the new name seen later can only come from
    // the renewal.
    a->SetNickName(me->m_qstrName);
    a->ConnectAudio(QStringLiteral("r-ag7"));
    ASSERT_TRUE(SpinUntil([this] { return a->IsAudioConnected(); }, 10000));

    // Renamed: the channel closes at once and opens again after the delay.
    me->m_qstrName = QStringLiteral("新名 B");
    // Taken after the first opening, so `openings` counts only what the renewal causes.
    const long long since = script->lastSeq();
    QGlobalFunc::ReconnectAudioNmai();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, QGlobalFunc::kReconnectAudioDelayMs);
    // What the delay is for: the close has reached the client.
    ASSERT_TRUE(SpinUntil([this] { return !a->IsAudioConnected(); }, 10000));
    // Nothing may open before the recorded task runs, even though the channel is already closed.
    EXPECT_TRUE(openings(since).empty());
    // Plays the end of the delay by running the task by hand.
    scheduled[0].second();
    ASSERT_TRUE(SpinUntil([&] { return !openings(since).empty(); }, 10000));
    const Json::Value opened = openings(since).front();
    // The test never passes the new name to SetNickName, so the renewal itself must have read it
    // from the hub's control.
    EXPECT_EQ(opened["nickname"].asString(), "新名 B");
    me->m_qstrName = nameBefore;
}
