// Meeting appointments through the web API (local cloud): the invitee array,
// the parameter record the cloud stores, the list pages and their messages,
// the asynchronous change and the deletion; the appointment record's JSON
// reader and the local time texts.
#include <QSettings>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/conferenceinfo.h"
#include "komeetingdll/komsgpayload.h"
#include "signal_webapi_fixture.h"

namespace {

constexpr char kPhone[] = "13812345678";
constexpr int64_t kStart = 4102444800000LL; // 2100-01-01 00:00 UTC, ms
constexpr int64_t kEnd = kStart + 3600000;

MeetingAttendee Invitee(int64_t id, const char* nickname, const char* mobile, int type, int identity)
{
    MeetingAttendee a{};
    a.customer_id = id;
    std::memcpy(a.nickname, nickname, std::min(std::strlen(nickname), sizeof(a.nickname) - 1));
    std::memcpy(a.mobile, mobile, std::min(std::strlen(mobile), sizeof(a.mobile) - 1));
    a.type = type;
    a.identity = identity;
    return a;
}

struct Expected {
    int64_t id;
    std::string nickname;
    std::string mobile;
    int type;
    int identity;
};

void ExpectAttendees(const Json::Value& list, const std::vector<Expected>& expected)
{
    ASSERT_TRUE(list.isArray()) << list.toStyledString();
    ASSERT_EQ(list.size(), expected.size()) << list.toStyledString();
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]["customer_id"].asInt64(), expected[i].id);
        EXPECT_EQ(list[i]["nickname"].asString(), expected[i].nickname);
        EXPECT_EQ(list[i]["mobile"].asString(), expected[i].mobile);
        EXPECT_EQ(list[i]["type"].asInt(), expected[i].type);
        EXPECT_EQ(list[i]["identity"].asInt(), expected[i].identity);
    }
}

class AppointmentTest : public WebApiSignalTest {
protected:
    void SetUp() override
    {
        WebApiSignalTest::SetUp();
        m_self = LoginUser(kPhone, "老王");
    }

    // Schedules with the default options; returns the web API's result.
    int Schedule(QString theme, QList<MeetingAttendee> invitees = {}, QString password = QStringLiteral("Appt-PW-77"))
    {
        return h->NewMeetingAppointment(theme, kStart, kEnd, password, false, 1, 0, 2, 1, 1, true, 0, 1, invitees);
    }
    // The body of the last request to `path` after `since`.
    Json::Value LastBody(const std::string& path, long long since)
    {
        const auto seen = m_script.requests(path, since);
        return seen.empty() ? Json::Value() : seen.back()["body"];
    }
    // Asks for the first list page and waits for its message.
    std::vector<AttendListEntry> ListFirstPage()
    {
        const size_t before = Count(WM_SIGNAL_APPOINTMENT_LIST);
        EXPECT_FALSE(h->GetAppointment(0));
        EXPECT_TRUE(SpinUntil([&] { return Count(WM_SIGNAL_APPOINTMENT_LIST) > before; }));
        return h->GetAppointmentsInfo().entries;
    }

    int m_self = 0;
};

TEST_F(AppointmentTest, InviteeArrayAlwaysHoldsTheUser)
{
    const int64_t self = m_self;
    const struct Case {
        const char* name;
        QList<MeetingAttendee> list;
        std::vector<Expected> sent;
    } cases[] = {
        {"empty list: only the user", {}, {{self, "老王", kPhone, 0, 1}}},
        {"user in the list: exactly the list, the user's entry forced",
         {Invitee(901, "甲", "13900000001", 2, 3), Invitee(self, "自己", "", 5, 7)},
         {{901, "甲", "13900000001", 2, 3}, {self, "自己", "", 0, 1}}},
        {"two others: the user first",
         {Invitee(901, "甲", "13900000001", 2, 0), Invitee(902, "乙", "", 2, 0)},
         {{self, "老王", kPhone, 0, 1}, {901, "甲", "13900000001", 2, 0}, {902, "乙", "", 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long since = m_script.lastSeq();
        ASSERT_EQ(Schedule(QStringLiteral("例会"), c.list), 0);
        ExpectAttendees(LastBody("/meeting/addAppointment", since)["attendees"], c.sent);
    }
    EXPECT_EQ(Count(WM_SIGNAL_APPOINTMENT_LIST), 0u) << "scheduling posts nothing";
}

TEST_F(AppointmentTest, CloudStoresTheParameterRecordWithoutLoggingThePassword)
{
    h->m_iCompanyId = 77;
    LogCapture log;
    QString theme = QStringLiteral("季度评审");
    QString password = QStringLiteral("Pw-SECRET-1");
    QList<MeetingAttendee> none;
    ASSERT_EQ(h->NewMeetingAppointment(theme, kStart, kEnd, password, false, 2, 1, 2, 1, 0, true, 1, 1, none), 0);
    const auto entries = ListFirstPage();
    ASSERT_EQ(entries.size(), 1u);
    const int id = int(entries[0].appointment_id);
    auto stored = m_script.get("appointment", std::to_string(id));
    ASSERT_TRUE(stored.has_value());
    const Json::Value& a = *stored;
    EXPECT_EQ(a["customer_id"].asInt64(), m_self);
    EXPECT_EQ(a["theme"].asString(), "季度评审");
    EXPECT_EQ(a["start_time"].asInt64(), kStart);
    EXPECT_EQ(a["end_time"].asInt64(), kEnd);
    EXPECT_EQ(a["company_id"].asInt(), 77);
    EXPECT_EQ(a["meeting_password"].asString(), "Pw-SECRET-1");
    EXPECT_EQ(a["option_flag"].asInt(), 0);
    EXPECT_EQ(a["is_mute"].asInt(), 2);
    EXPECT_EQ(a["meeting_scope"].asInt(), 1);
    EXPECT_EQ(a["video_switch"].asInt(), 2);
    EXPECT_EQ(a["share_watermark"].asInt(), 1);
    EXPECT_EQ(a["meeting_id_type"].asInt(), 0);
    EXPECT_EQ(a["share_right"].asInt(), 1);
    EXPECT_EQ(a["advance_entry"].asInt(), 1);
    EXPECT_EQ(a["forbid_screenshot"].asInt(), 1);
    EXPECT_EQ(a["attendees"].size(), 1u);

    // The change sends the same record with the id and without the company.
    theme = QStringLiteral("季度评审(改)");
    password = QStringLiteral("Pw-SECRET-2");
    ASSERT_EQ(h->UpdateMeetingAppointment(id, theme, kStart + 60000, kEnd + 60000, 123, password, false, 0, 0, 1, 0,
                                          1, false, 0, 0, none),
              0);
    stored = m_script.get("appointment", std::to_string(id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["theme"].asString(), "季度评审(改)");
    EXPECT_EQ((*stored)["start_time"].asInt64(), kStart + 60000);
    EXPECT_EQ((*stored)["company_id"].asInt(), 0);
    EXPECT_EQ((*stored)["meeting_password"].asString(), "Pw-SECRET-2");
    EXPECT_EQ((*stored)["advance_entry"].asInt(), 0);
    EXPECT_EQ((*stored)["meeting_id_type"].asInt(), 1);
    EXPECT_EQ(h->UpdateMeetingAppointment(id + 100, theme, kStart, kEnd, 0, password, false, 0, 0, 1, 0, 1, false, 0,
                                          0, none),
              10207)
        << "the web API's result reaches the caller";

    for (const auto& r : m_script.requests("/meeting/"))
        EXPECT_EQ(r.toStyledString().find("Pw-SECRET"), std::string::npos) << "the cloud's request log";
    EXPECT_FALSE(log.Contains("Pw-SECRET"));
    EXPECT_TRUE(log.Contains("[SIG]NewMeetingAppointment iRet: 0"));
}

TEST_F(AppointmentTest, TextsAreCutToTheirFieldsOnWholeCharacters)
{
    const struct Case {
        const char* name;
        std::string theme;
        std::string sentTheme;
    } cases[] = {
        {"ascii", std::string(250, 'a'), std::string(199, 'a')},
        {"exactly 199", std::string(199, 'b'), std::string(199, 'b')},
        // 3 bytes each: 66 whole characters fit in 199 bytes.
        {"cjk", [] { std::string s; for (int i = 0; i < 100; ++i) s += "会"; return s; }(),
         [] { std::string s; for (int i = 0; i < 66; ++i) s += "会"; return s; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long since = m_script.lastSeq();
        ASSERT_EQ(Schedule(QString::fromStdString(c.theme), {}, QString(70, QLatin1Char('p'))), 0);
        EXPECT_EQ(LastBody("/meeting/addAppointment", since)["theme"].asString(), c.sentTheme);
    }
    const auto entries = ListFirstPage();
    ASSERT_FALSE(entries.empty());
    const auto stored = m_script.get("appointment", std::to_string(entries[0].appointment_id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["meeting_password"].asString(), std::string(63, 'p'));
}

TEST_F(AppointmentTest, ListPagesCompleteThroughTheirOwnCompletionAndPost2179)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Schedule(QStringLiteral("会%1").arg(i)), 0);
    const struct Case {
        int64_t cursor;
        const char* completion;
        size_t entries;
    } cases[] = {{0, "[SIG]OnGetAppointmentFirstPageCallback", 3}, {2, "[SIG]OnGetAppointmentCallback", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        LogCapture log;
        const size_t before = Count(WM_SIGNAL_APPOINTMENT_LIST);
        EXPECT_FALSE(h->GetAppointment(c.cursor)) << "false: the request was accepted";
        ASSERT_TRUE(SpinUntil([&] { return Count(WM_SIGNAL_APPOINTMENT_LIST) == before + 1; }));
        const auto m = MsgsOf(WM_SIGNAL_APPOINTMENT_LIST).back();
        EXPECT_NE(m.wParam, reinterpret_cast<uintptr_t>(&h->GetAppointmentsInfo())) << "its own page";
        EXPECT_EQ(m.lParam, 0u);
        EXPECT_EQ(h->GetAppointmentsInfo().entries.size(), c.entries);
        EXPECT_EQ(m.page.size(), c.entries);
        EXPECT_TRUE(log.Contains(c.completion));
        EXPECT_TRUE(log.Contains("[SIG]appointment_id="));
        EXPECT_FALSE(log.Contains("Appt-PW-77")) << "entries are logged without their passwords";
    }
}

// Overlapping list requests while the client still holds earlier 2179s:
// each message keeps its own page (the sanitizer build reports a read of a
// page rewritten or freed under it otherwise).
TEST_F(AppointmentTest, QueuedAppointmentPagesStayReadableWhileRequestsOverlap)
{
    struct Queue final : IKoMsgListener {
        std::mutex lock;
        std::vector<std::pair<int, uintptr_t>> held;
        void PostMsg(int msg, uintptr_t wParam, uintptr_t) override
        {
            std::lock_guard<std::mutex> g(lock);
            held.push_back({msg, wParam});
        }
        void ToastMsg(QString, int, int) override {}
        size_t Pages()
        {
            std::lock_guard<std::mutex> g(lock);
            size_t n = 0;
            for (const auto& m : held)
                n += m.first == WM_SIGNAL_APPOINTMENT_LIST;
            return n;
        }
    } queue;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Schedule(QStringLiteral("重叠%1").arg(i)), 0);
    h->SetListener(&queue);
    for (int i = 0; i < 4; ++i)
        h->GetAppointment(0);
    const bool all = SpinUntil([&] { return queue.Pages() == 4; });
    h->SetListener(&m_listener);
    ASSERT_TRUE(all) << queue.Pages();
    for (const auto& [msg, wParam] : queue.held) {
        if (msg != WM_SIGNAL_APPOINTMENT_LIST)
            continue;
        const auto* page = reinterpret_cast<const AttendListInfo*>(wParam);
        ASSERT_EQ(page->entries.size(), 3u);
        for (const AttendListEntry& e : page->entries)
            EXPECT_EQ(e.theme.rfind("重叠", 0), 0u) << e.theme;
    }
    for (const auto& [msg, wParam] : queue.held)
        EXPECT_TRUE(FreeMsgPayload(msg, wParam, 0));
}

TEST_F(AppointmentTest, FailedListStillPosts2179WithTheCode)
{
    const struct Case {
        const char* name;
        Json::Value injection;
        uintptr_t code;
    } cases[] = {
        {"service error", [] { Json::Value v; v["path"] = "/meeting/getAttendList"; v["code"] = 10002; return v; }(),
         10002},
        {"transport", [] { Json::Value v; v["path"] = "/meeting/getAttendList"; v["fail"] = true; return v; }(), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_script.inject(c.injection));
        const size_t before = Count(WM_SIGNAL_APPOINTMENT_LIST);
        EXPECT_FALSE(h->GetAppointment(0));
        ASSERT_TRUE(SpinUntil([&] { return Count(WM_SIGNAL_APPOINTMENT_LIST) == before + 1; }));
        EXPECT_EQ(MsgsOf(WM_SIGNAL_APPOINTMENT_LIST).back().lParam, c.code);
    }
}

TEST_F(AppointmentTest, ChatAppProcessAsksForNoList)
{
    CGlobal::m_startType = 1;
    const long long since = m_script.lastSeq();
    EXPECT_FALSE(h->GetAppointment(0));
    CGlobal::m_startType = 0;
    EXPECT_TRUE(m_script.requests("/meeting/getAttendList", since).empty());
    EXPECT_EQ(Count(WM_SIGNAL_APPOINTMENT_LIST), 0u);
}

TEST_F(AppointmentTest, AsynchronousChangeSendsTheListAsItIsAndPosts2186)
{
    ASSERT_EQ(Schedule(QStringLiteral("原题")), 0);
    const int id = int(ListFirstPage().at(0).appointment_id);
    QString theme = QStringLiteral("新题");
    QString password = QStringLiteral("pw2");
    QList<MeetingAttendee> list{Invitee(m_self, "自己", "", 5, 7), Invitee(903, "丙", "", 2, 0)};
    const long long since = m_script.lastSeq();
    EXPECT_FALSE(h->UpdateAppointment(id, theme, kStart, kEnd, 0, password, false, true, 1, 2, 1, 1, list))
        << "false: accepted";
    ASSERT_TRUE(SpinUntil([&] { return Count(WM_SIGNAL_SYSCONFIG_OR_APPOINTMENT_UPDATED) == 1; }));
    const Json::Value body = LastBody("/meeting/updateAppointment", since);
    ExpectAttendees(body["attendees"], {{m_self, "自己", "", 5, 7}, {903, "丙", "", 2, 0}});
    EXPECT_EQ(body["is_mute"].asInt(), 1);
    EXPECT_EQ(body["meeting_scope"].asInt(), 1);
    EXPECT_EQ(body["video_switch"].asInt(), 2);
    EXPECT_EQ(body["share_watermark"].asInt(), 1);
    EXPECT_EQ(body["forbid_screenshot"].asInt(), 1);
    EXPECT_EQ(body["company_id"].asInt(), 0);
    EXPECT_EQ(body["customer_id"].asInt64(), m_self);
    EXPECT_EQ((*m_script.get("appointment", std::to_string(id)))["theme"].asString(), "新题");

    // A change the service refuses posts nothing.
    LogCapture log;
    EXPECT_FALSE(h->UpdateAppointment(id + 100, theme, kStart, kEnd, 0, password, false, false, 0, 1, 0, 0, list));
    ASSERT_TRUE(SpinUntil([&] { return log.Contains("[SIG]result 10207"); }));
    EXPECT_EQ(Count(WM_SIGNAL_SYSCONFIG_OR_APPOINTMENT_UPDATED), 1u);
}

TEST_F(AppointmentTest, DeletionReportsWhetherTheAppointmentWentAway)
{
    ASSERT_EQ(Schedule(QStringLiteral("待删")), 0);
    const int id = int(ListFirstPage().at(0).appointment_id);
    EXPECT_TRUE(h->DeleteAppointment(id));
    EXPECT_FALSE(m_script.get("appointment", std::to_string(id)).has_value());
    EXPECT_FALSE(h->DeleteAppointment(id)) << "already gone";
    EXPECT_EQ(Count(WM_SIGNAL_APPOINTMENT_DELETED), 0u) << "the blocking form posts nothing";
}

TEST_F(AppointmentTest, ChangeAndDeletionCompletionsPostOnlyOnSuccess)
{
    const struct Case {
        void (*completion)(int, int);
        int msg;
    } cases[] = {{&CKoSignalHelper::OnUpdateAppointmentCallback, WM_SIGNAL_SYSCONFIG_OR_APPOINTMENT_UPDATED},
                 {&CKoSignalHelper::OnDeleteAppointmentCallback, WM_SIGNAL_APPOINTMENT_DELETED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        c.completion(8, 10002);
        EXPECT_EQ(Count(c.msg), 0u);
        c.completion(8, 0);
        ASSERT_EQ(Count(c.msg), 1u);
        EXPECT_EQ(MsgsOf(c.msg)[0].wParam, 0u);
        EXPECT_EQ(MsgsOf(c.msg)[0].lParam, 0u);
    }
}

TEST_F(AppointmentTest, AdapterAppointmentAnswersAreOnlyLogged)
{
    LogCapture log;
    const long long since = m_script.lastSeq();
    h->OnAddMeetingAppointment(0);
    h->OnUpdateMeetingAppointment(12, 1);
    h->OnDeleteMeetingAppointment(13, true);
    EXPECT_TRUE(log.Contains("[SIG]OnUpdateMeetingAppointment, appointID: 12 ,success: 1"));
    EXPECT_TRUE(log.Contains("[SIG]OnDeleteMeetingAppointment, appointID: 13 ,success: true"));
    EXPECT_EQ(Count(WM_SIGNAL_APPOINTMENT_LIST) + Count(WM_SIGNAL_SYSCONFIG_OR_APPOINTMENT_UPDATED) +
                  Count(WM_SIGNAL_APPOINTMENT_DELETED),
              0u);
    EXPECT_TRUE(m_script.requests("/meeting/", since).empty()) << "nothing is asked of the web API";
}

// ---- local time texts ---------------------------------------------------------------

class TimeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_tz = tz;
        setenv("TZ", "UTC-8", 1); // POSIX form: eight hours east of UTC
        tzset();
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).remove(QStringLiteral("language"));
    }
    void TearDown() override
    {
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).remove(QStringLiteral("language"));
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_hadTz = false;
    std::string m_tz;
    km::test::TempHome m_home;
};

TEST_F(TimeTextTest, LocalTimeTextFollowsTheLanguageSetting)
{
    const struct Case {
        unsigned long seconds;
        const char* language; // null: not set
        const char* text;
        const char* dateOnly;
    } cases[] = {
        {0, nullptr, "1970年01月01日 08时00分", "1970-01-01"},
        {0, "English", " 1970/01/01 08/00", "1970-01-01"},
        {0, "english", "1970年01月01日 08时00分", "1970-01-01"}, // exactly "English" only
        {1700000000, nullptr, "2023年11月15日 06时13分", "2023-11-15"},
        {1700000000, "English", " 2023/11/15 06/13", "2023-11-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        {
            QSettings s(QStringLiteral("Velmora"), QStringLiteral("Kolo"));
            if (c.language)
                s.setValue(QStringLiteral("language"), QString::fromLatin1(c.language));
            else
                s.remove(QStringLiteral("language"));
        }
        QString text;
        EXPECT_TRUE(CKoSignalHelper::UtcTimeToLocalTime(c.seconds, text));
        EXPECT_EQ(text.toStdString(), c.text);
        QString date;
        EXPECT_TRUE(CKoSignalHelper::UtcTimeToLocalTimeN(c.seconds, date));
        EXPECT_EQ(date.toStdString(), c.dateOnly);
    }
}

TEST(AppointmentTime, LeapYears)
{
    const struct {
        unsigned long year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2024, true}, {2023, false}, {2100, false}, {2400, true}, {4, true}};
    for (const auto& c : cases)
        EXPECT_EQ(CKoSignalHelper::IsLeapYear(c.year), c.leap) << c.year;
}

// ---- the appointment record ---------------------------------------------------------

Json::Value Parse(const char* text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    EXPECT_TRUE(r->parse(text, text + std::strlen(text), &v, &errors)) << errors;
    return v;
}

TEST(ConferenceRecord, JsonReaderTakesTheKnownKeys)
{
    ConferenceInfo c;
    c.BuildFromJson(Parse(R"({
        "appointmentId": 41, "customerId": 1001, "customerNickname": "主持人", "theme": "周会",
        "startTime": 1.5e12, "endTime": 1500003600000, "meetingType": 1, "meetingId": "812345678",
        "meetingPassword": "123456", "isMute": 2, "unknown": "ignored",
        "attendeeList": [
            {"customerID": 7, "customerNickname": "甲", "mobile": "139", "type": 1, "identity": 0},
            {},
            {"customerNickname": "乙", "identity": 2}
        ]})"));
    EXPECT_EQ(c.GetAppointmentId(), 41);
    EXPECT_EQ(c.GetCustomerId(), 1001);
    EXPECT_EQ(c.GetCustomerNickname(), "主持人");
    EXPECT_EQ(c.GetTheme(), "周会");
    EXPECT_EQ(c.GetStartTime(), 1500000000000LL);
    EXPECT_EQ(c.GetEndTime(), 1500003600000LL);
    EXPECT_EQ(c.GetMeetingType(), 1);
    EXPECT_EQ(c.GetMeetingId(), "812345678");
    EXPECT_EQ(c.GetMeetingPassword(), "123456");
    EXPECT_EQ(c.GetIsMute(), 2);
    EXPECT_TRUE(c.GetLastText().empty());
    const auto& list = c.GetAttendees();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].GetCustomerID(), 7);
    EXPECT_EQ(list[0].GetCustomerNickname(), "甲");
    EXPECT_EQ(list[0].GetMobile(), "139");
    EXPECT_EQ(list[0].GetType(), 1);
    EXPECT_EQ(list[1].GetCustomerID(), 0) << "an element without keys is a default record";
    EXPECT_TRUE(list[1].GetCustomerNickname().empty());
    EXPECT_EQ(list[2].GetCustomerNickname(), "乙");
    EXPECT_EQ(list[2].GetIdentity(), 2);
}

TEST(ConferenceRecord, JsonReaderEmptiesTheAttendeesAndSkipsWhatDoesNotConvert)
{
    ConferenceInfo c;
    c.SetTheme("keep");
    c.SetAppointmentId(5);
    c.SetStartTime(9);
    c.BuildFromJson(Parse(R"({"attendeeList":[{"customerID":1}]})"));
    ASSERT_EQ(c.GetAttendees().size(), 1u);

    const struct Case {
        const char* json;
    } cases[] = {
        {R"({"theme": {"a": 1}, "appointmentId": "x", "startTime": 1e300})"},
        {R"({"appointmentId": 1e20, "startTime": "soon", "attendeeList": 3})"},
        {R"([1, 2])"},
        {R"({})"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        c.BuildFromJson(Parse(k.json));
        EXPECT_TRUE(c.GetAttendees().empty()) << "emptied first";
        EXPECT_EQ(c.GetTheme(), "keep");
        EXPECT_EQ(c.GetAppointmentId(), 5);
        EXPECT_EQ(c.GetStartTime(), 9);
        c.BuildFromJson(Parse(R"({"attendeeList":[{"customerID":1}]})"));
    }
    // Numbers given as text are the JSON string conversion of texts.
    c.BuildFromJson(Parse(R"({"meetingId": 812345678, "isMute": true})"));
    EXPECT_EQ(c.GetMeetingId(), "812345678");
    EXPECT_EQ(c.GetIsMute(), 1);
}

TEST(ConferenceRecord, AttendeesFromAnInviteeArray)
{
    MeetingAttendee people[3] = {Invitee(11, "甲", "139", 0, 1), Invitee(12, "乙", "", 2, 0),
                                 Invitee(13, "丙", "", 2, 0)};
    ConferenceInfo c;
    EXPECT_EQ(c.BuildFromAttendees(2, people), 2);
    ASSERT_EQ(c.GetAttendees().size(), 2u);
    EXPECT_EQ(c.GetAttendees()[0].GetCustomerID(), 11);
    EXPECT_EQ(c.GetAttendees()[0].GetCustomerNickname(), "甲");
    EXPECT_EQ(c.GetAttendees()[0].GetMobile(), "139");
    EXPECT_EQ(c.GetAttendees()[0].GetIdentity(), 1);
    EXPECT_EQ(c.GetAttendees()[1].GetType(), 2);
    EXPECT_EQ(c.BuildFromAttendees(0, people), 0);
    EXPECT_EQ(c.GetAttendees().size(), 2u);

    const ConferenceInfo copy = c;
    c.GetAttendees().clear();
    EXPECT_EQ(copy.GetAttendees().size(), 2u) << "copies are member-wise";
}

} // namespace
