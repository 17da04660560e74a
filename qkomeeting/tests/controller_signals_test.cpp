// The controller's reactions to the middle layer's meeting-wide signals.
#include "controllerfixture.h"

#include "qglobaldata.h"
#include "qualityreport.h"
#include "meetingcontrolleraccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sdksignal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include <thread>

namespace {

class ControllerSignalsTest : public ControllerTest {
protected:
    QualityReportPacer ownPace;
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        QGlobalData* ui = QGlobalData::Instance();
        ui->m_iEditControl = 2;
        ui->m_iEditorName = 1;
        ui->m_iEnBoardEdit = 1;
        ui->m_strAStartSignInUserID.clear();
        ui->m_strSignCode.clear();
        ui->m_bLocalSignedIn = false;
        ui->m_bTimingStarted = false;
        ui->m_iCountdown = -1;
        ui->m_i64TimingStartTick = 0;
    }
    SDKSignal* sdk() { return SDKSignal::GetInstance(); }
};

} // namespace

TEST_F(ControllerSignalsTest, AnnotationRightsDefaultsAndToast)
{
    struct Case {
        const char* name;
        int storedBefore;
        QString json;
        bool toast;
        int edit, editor, board;
        bool emitted;
        bool tipShown;
    };
    const Case cases[] = {
        {"empty object gives the defaults", 1, "{}", false, 2, 1, 1, true, false},
        {"all three keys", 2, R"({"current_edit_control":1,"editor_name":0,"en_board_edit":0})", false, 1, 0, 0, true,
         false},
        {"switched on with a toast", 1, R"({"current_edit_control":2})", true, 2, 1, 1, true, true},
        {"switched off with a toast", 2, R"({"current_edit_control":1})", true, 1, 1, 1, true, true},
        {"unchanged: no toast", 2, R"({"current_edit_control":2})", true, 2, 1, 1, true, false},
        {"unknown keys ignored", 1, R"({"x":5,"editor_name":3})", false, 2, 3, 1, true, false},
        {"not JSON changes nothing", 1, "{oops", true, 1, 7, 7, false, false},
    };
    QGlobalData* ui = QGlobalData::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->m_iEditControl = c.storedBefore;
        ui->m_iEditorName = 7;
        ui->m_iEnBoardEdit = 7;
        TipHook::Clear();
        QSignalSpy updated(ui, &QGlobalData::sigUpdateAnnonateRight);
        emit sdk()->sigCommentModiyRight(c.json, QStringLiteral("u-1"), c.toast);
        EXPECT_EQ(ui->m_iEditControl, c.edit);
        EXPECT_EQ(ui->m_iEditorName, c.editor);
        EXPECT_EQ(ui->m_iEnBoardEdit, c.board);
        EXPECT_EQ(updated.count(), c.emitted ? 1 : 0);
        EXPECT_EQ(TipHook::Records().size(), c.tipShown ? 1 : 0);
        if (c.tipShown) {
            EXPECT_EQ(TipTexts()[0], c.edit == 2 ? QStringLiteral("开启了互动批注权限")
                                                 : QStringLiteral("关闭了互动批注权限"));
        }
    }
}

TEST_F(ControllerSignalsTest, SignInKeysAndReminder)
{
    QGlobalData* ui = QGlobalData::Instance();
    const std::string me = CKoAccountHelper::GetInstance().GetMeetingUserId();
    struct Case {
        const char* name;
        QString json;
        bool reminder;
    };
    const QString mine = QStringLiteral(R"({"creator_uuid":"%1","sign_code":"c1","status":0})")
                             .arg(QString::fromStdString(me));
    const Case cases[] = {
        {"host's sign-in", R"({"creator_uuid":"other","sign_short_url":"http://127.0.0.1/s","sign_code":"c9",)"
                           R"("sign_start_time":1700000000123,"status":0})",
         true},
        {"already signed in", R"({"creator_uuid":"other","status":1})", false},
        {"launched here", mine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->m_bLocalSignedIn = false;
        ui->m_bStartCheckIn = true;
        TipHook::Clear();
        QSignalSpy changed(ui, &QGlobalData::sigSigninStatusChange);
        emit sdk()->sigLanuchSignInBroadcast(c.json);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(ui->m_bStartCheckIn);
        const bool reminder = TipTexts().contains(QStringLiteral("会议主持人发起签到流程，请点击下方按钮完成签到"));
        EXPECT_EQ(reminder, c.reminder);
    }
    // The first case's values were kept by the later broadcasts where they had no key.
    EXPECT_EQ(ui->m_qstrSignShortUrl, QStringLiteral("http://127.0.0.1/s"));
    EXPECT_EQ(ui->m_i64SignStartTime, 1700000000123LL);
    EXPECT_EQ(ui->m_strSignCode, "c1");

    // Not JSON: nothing changes, nothing is emitted.
    QSignalSpy changed(ui, &QGlobalData::sigSigninStatusChange);
    emit sdk()->sigLanuchSignInBroadcast(QStringLiteral("nope"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(ui->m_strSignCode, "c1");
}

TEST_F(ControllerSignalsTest, MeetingTimerKeys)
{
    QGlobalData* ui = QGlobalData::Instance();
    QSignalSpy started(ui, &QGlobalData::sigMeetingTimeStart);
    QSignalSpy stopped(ui, &QGlobalData::sigMeetingTimeStop);

    emit sdk()->sigTimeStart(QStringLiteral(R"({"timing_start":5,"countdown":10,"real_countdown":300})"));
    EXPECT_TRUE(ui->m_bTimingStarted);
    EXPECT_EQ(ui->m_iCountdown, 300);
    EXPECT_NE(ui->m_i64TimingStartTick, 0);
    const int64_t tick = ui->m_i64TimingStartTick;

    // Only "countdown": running, countdown and start tick kept.
    emit sdk()->sigTimeStart(QStringLiteral(R"({"countdown":99})"));
    EXPECT_EQ(ui->m_iCountdown, 300);
    EXPECT_EQ(ui->m_i64TimingStartTick, tick);
    EXPECT_EQ(started.count(), 2);

    emit sdk()->sigTimeStart(QStringLiteral("[broken"));
    EXPECT_EQ(started.count(), 2);

    emit sdk()->sigTimeStop();
    EXPECT_FALSE(ui->m_bTimingStarted);
    EXPECT_EQ(ui->m_iCountdown, -1);
    EXPECT_EQ(ui->m_i64TimingStartTick, 0);
    EXPECT_EQ(stopped.count(), 1);
}

TEST_F(ControllerSignalsTest, LockNotStartedAndNoRight)
{
    QGlobalData* ui = QGlobalData::Instance();
    emit sdk()->sigMeetingLock(true);
    EXPECT_TRUE(ui->m_bMeetingLock);
    emit sdk()->sigMeetingLock(false);
    EXPECT_FALSE(ui->m_bMeetingLock);

    emit sdk()->sigMeetingLockError();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 0); // outside a meeting
    RunScheduled(0);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("会议已被锁定，如需加入请联系会议主持人")});

    TipHook::Clear();
    emit sdk()->sigCommentNoRight();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("您没有批注权限，如需批注请联系共享发起人")});

    // Not started: the user's session only when somebody is logged in.
    CGlobal::Instance().m_iUserType = 1;
    emit sdk()->sigMeetingNotStartOrEnd(false);
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 1);
    SetSessions(2, 1, 0, 0);
    emit sdk()->sigMeetingNotStartOrEnd(false);
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 2);
}

TEST_F(ControllerSignalsTest, AnnotationRoomOpensTheBoardOverTheShare)
{
    emit sdk()->sigCommentsCreateRoom(QStringLiteral("{}"));
    EXPECT_TRUE(QGlobalData::Instance()->m_bCommentsRoomCreated);

    auto* record = new stMsgContent;
    mc->OnJoinedMeeting(reinterpret_cast<uint64_t>(record));
    delete record;
    auto* room = dynamic_cast<RecordingRoom*>(mc->GetMeetingRoomWidget());
    ASSERT_NE(room, nullptr);
    CCustomerInfo source{55, "dev-55", 2};
    signal->m_shareCustomer = source;
    emit sdk()->sigCommentsCreateRoom(QStringLiteral("{}"));
    ASSERT_EQ(room->boards.size(), 1u);
    EXPECT_EQ(room->boards[0].userId,
              QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(source)));
    EXPECT_FALSE(room->boards[0].own);
    EXPECT_TRUE(room->boards[0].show);
}

TEST_F(ControllerSignalsTest, CaptionLanguageAndMalformedBodies)
{
    struct Case {
        const char* name;
        const char* kind;
        const char* group;
        const char* body;
        int lines;
        QString chinese, english;
    };
    const Case cases[] = {
        {"Chinese group", "speech.msg.push", "zh-1", R"({"msgCtx":" 你好 "})", 1, "你好", ""},
        {"English group", "speech.msg.push", "en-1", R"({"msgCtx":"hi"})", 1, "", "hi"},
        {"both marks count as English", "speech.msg.push", "zh-en", R"({"msgCtx":"hi"})", 1, "", "hi"},
        {"kind inside a longer name", "x.speech.msg.push.y", "zh", R"({"msgCtx":"a"})", 1, "a", ""},
        {"not JSON", "speech.msg.push", "zh", "oops", 0, "", ""},
        {"not an object", "speech.msg.push", "zh", "[1]", 0, "", ""},
        {"missing text still emits", "speech.msg.push", "zh", R"({"name":"n"})", 1, "", ""},
        {"other kinds only logged", "something.else", "zh", R"({"msgCtx":"a"})", 0, "", ""},
        {"quality query not answered", "meeting.quality.query", "q-1", "{}", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy lines(QGlobalData::Instance(), &QGlobalData::sigShowSubtitleMsg);
        // From the assistant library's thread, whose texts end with the call.
        std::thread([&] {
            std::string kind = c.kind, group = c.group, body = c.body;
            mc->OnAssistantMessage(kind.c_str(), group.c_str(), "sender", "", "", 0, body.c_str());
        }).join();
        SpinUntil([&] { return lines.count() > 0; }, c.lines ? 5000 : 50);
        ASSERT_EQ(lines.count(), c.lines);
        if (c.lines) {
            EXPECT_EQ(lines[0][4].toString(), c.chinese);
            EXPECT_EQ(lines[0][5].toString(), c.english);
        }
    }
}

TEST_F(ControllerSignalsTest, ChatAppNotJoinedListIsTakenAfterAShortWait)
{
    QGlobalData* ui = QGlobalData::Instance();
    ui->ClearKoChatUnJoin();
    QSignalSpy updated(ui, &QGlobalData::sigKoChatUnJoinListUpdate);
    emit sdk()->sigKoChatUnJoinUserList(
        QStringLiteral(R"([{"ko_open_id":"a","ko_name":"张三"},{"ko_open_id":"b","ko_name":"Li"}])"));
    EXPECT_EQ(ui->GetKoChatUnJoinCount(), 0) << "not at once";
    ASSERT_TRUE(SpinUntil([&] { return updated.count() > 0; }, 5000));
    EXPECT_EQ(ui->GetKoChatUnJoinCount(), 2);
    ASSERT_NE(ui->FindKoChatUnJoinPerson(QStringLiteral("a")), nullptr);
    EXPECT_EQ(ui->FindKoChatUnJoinPerson(QStringLiteral("a"))->qstrName, QStringLiteral("张三"));

    // A later list adds to it (a known member stays once); a malformed one changes nothing.
    emit sdk()->sigKoChatUnJoinUserList(
        QStringLiteral(R"([{"ko_open_id":"c","ko_name":"C"},{"ko_open_id":"a","ko_name":"张三丰"}])"));
    ASSERT_TRUE(SpinUntil([&] { return ui->FindKoChatUnJoinPerson(QStringLiteral("c")) != nullptr; }, 5000));
    EXPECT_EQ(ui->GetKoChatUnJoinCount(), 3);
    // A valid list after the malformed one: once it is taken, so was the
    // malformed one (equal waits end in order), and only the valid one counted.
    const int before = updated.count();
    emit sdk()->sigKoChatUnJoinUserList(QStringLiteral("not json"));
    emit sdk()->sigKoChatUnJoinUserList(QStringLiteral(R"([{"ko_open_id":"d","ko_name":"D"}])"));
    ASSERT_TRUE(SpinUntil([&] { return ui->FindKoChatUnJoinPerson(QStringLiteral("d")) != nullptr; }, 5000));
    EXPECT_EQ(updated.count(), before + 1);
    EXPECT_EQ(ui->GetKoChatUnJoinCount(), 4);
    ui->ClearKoChatUnJoin();
}

namespace {
struct SentReport {
    QString group;
    QJsonObject report;
};
} // namespace

TEST_F(ControllerSignalsTest, QualityQueriesAreAnsweredByPacedSeries)
{
    std::vector<SentReport> sent;
    bool joined = true;
    MeetingController::Surroundings reports = Surroundings();
    reports.qualitySend = [&](const QString& group, const QByteArray& text) {
        sent.push_back({group, QJsonDocument::fromJson(text).object()});
        return 0;
    };
    reports.qualityJoined = [&] { return joined; };
    reports.qualityPollTimer = false;
    // Its own pace, whatever another test's controller reported last.
    reports.qualityPacer = &ownPace;
    MakeController(std::move(reports));
    CGlobal::Instance().SetSignalSysCfQosReportTimes(3);
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_stSysInfo.strCpuClock = "3.20";
    hub->m_stNetStats.values[1] = 42;
    const int64_t t0 = 1700000000000;
    auto at = [&](int64_t ms) {
        mc->PumpQualityReports(t0 + ms);
        return sent.size();
    };

    // One series of three: at once, then 5000 ms apart.
    mc->reportRTCStatistic("svc-a", QStringLiteral("q-1"));
    EXPECT_EQ(at(0), 1u);
    EXPECT_EQ(at(4999), 1u);
    // The same requester asks again 2 s later: its series starts over.
    mc->reportRTCStatistic("svc-a", QStringLiteral("q-1"));
    EXPECT_EQ(mc->QualityReportsLeft("svc-a"), 3);
    EXPECT_EQ(at(5000), 2u);
    EXPECT_EQ(at(10000), 3u);
    EXPECT_EQ(at(15000), 4u);
    EXPECT_EQ(at(20000), 4u) << "the new series sent its three";
    EXPECT_EQ(mc->QualityReportsLeft("svc-a"), 0);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].group, QStringLiteral("q-1"));
    const QJsonObject first = sent[0].report;
    EXPECT_EQ(first.value("identifier").toString(), QStringLiteral("meeting.quality.report"));
    EXPECT_EQ(first.value("to").toString(), QStringLiteral("svc-a"));
    EXPECT_EQ(first.value("msgId").toString().size(), 10);
    EXPECT_EQ(first.value("msgTime").toVariant().toLongLong(), t0);
    const QJsonObject g = first.value("msgCtx").toObject().value("g").toObject();
    EXPECT_EQ(g.value("cf").toInt(), 3200);
    EXPECT_EQ(g.value("d").toInt(), 42);
    EXPECT_TRUE(first.value("msgCtx").toObject().value("ss").toObject().isEmpty()) << "nobody shares";

    // Two requesters with two reports each: four reports, one per window, each counted
    // against its own requester.
    sent.clear();
    CGlobal::Instance().SetSignalSysCfQosReportTimes(2);
    mc->reportRTCStatistic("svc-b", QStringLiteral("q-2"));
    mc->reportRTCStatistic("svc-c", QStringLiteral("q-3"));
    for (int64_t ms = 25000; ms <= 45000; ms += 1000)
        at(ms);
    ASSERT_EQ(sent.size(), 4u);
    int toB = 0, toC = 0;
    for (const SentReport& r : sent) {
        const QString to = r.report.value("to").toString();
        toB += to == QLatin1String("svc-b");
        toC += to == QLatin1String("svc-c");
        EXPECT_EQ(r.group, to == QLatin1String("svc-b") ? QStringLiteral("q-2") : QStringLiteral("q-3"));
    }
    EXPECT_EQ(toB, 2);
    EXPECT_EQ(toC, 2);

    // Not in the assistant's groups: the window passes, nothing is counted.
    sent.clear();
    joined = false;
    mc->reportRTCStatistic("svc-d", QStringLiteral("q-4"));
    EXPECT_EQ(at(60000), 0u);
    EXPECT_EQ(mc->QualityReportsLeft("svc-d"), 2);
    joined = true;
    EXPECT_EQ(at(61000), 0u) << "the next try waits for the next window";
    EXPECT_EQ(at(65000), 1u);

    // A count of 0 from the server configuration: no report.
    sent.clear();
    CGlobal::Instance().SetSignalSysCfQosReportTimes(0);
    mc->reportRTCStatistic("svc-e", QStringLiteral("q-5"));
    EXPECT_EQ(mc->QualityReportsLeft("svc-e"), 0);
    at(90000);
    at(100000);
    EXPECT_EQ(sent.size(), 1u) << "only svc-d's last report";
}

TEST_F(ControllerSignalsTest, QualityQueriesAreTakenOnlyFromTheAssistantService)
{
    MeetingController::Surroundings reports = Surroundings();
    reports.qualitySend = [](const QString&, const QByteArray&) { return 0; };
    reports.qualityJoined = [] { return false; };
    reports.qualityPollTimer = false;
    MakeController(std::move(reports));
    CGlobal::Instance().SetSignalSysCfQosReportTimes(3);
    auto ask = [&](const char* sender) {
        std::thread([&] { mc->OnAssistantMessage("meeting.quality.query", "q-1", sender, "", "", 0, "{}"); }).join();
        // Queued after the message's hop to the UI thread: once it runs, the
        // message has been handled.
        bool handled = false;
        QMetaObject::invokeMethod(mc.get(), [&] { handled = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(SpinUntil([&] { return handled; }, 5000));
        return mc->QualityReportsLeft(sender);
    };
    EXPECT_EQ(ask("someone-else"), 0) << "a participant cannot ask for others' figures";
    EXPECT_EQ(ask(MeetingController::kDefaultAssistantServiceId), 3);
    {
        QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
        ver.setValue(QStringLiteral("assistant/service_id"), QStringLiteral("svc-x"));
    }
    EXPECT_EQ(ask("svc-x"), 3) << "the deployment names the service";
    EXPECT_EQ(ask("intruder"), 0);
}
