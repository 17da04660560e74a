// KoMeetingApi against its contract, over a private local cloud per test.

#include "KoMeetingApi/KoMeetingApi.h"

#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"
#include "testsupport/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>
#include "cloudlogin.h"

#include <map>

namespace {

// Completions are plain function pointers: they report into one shared sink.
struct Sink {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::pair<int, int>> calls; // (operation, error)
    std::vector<std::thread::id> threads;
    std::function<void(int, int)> hook;     // runs inside the completion
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
        threads.clear();
        hook = nullptr;
    }
    bool waitFor(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls.size() >= n; });
    }
};
Sink g_sink;

void completion(int operation, int error)
{
    std::function<void(int, int)> hook;
    {
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        hook = g_sink.hook;
    }
    if (hook)
        hook(operation, error);
    std::lock_guard<std::mutex> lock(g_sink.mutex);
    g_sink.calls.emplace_back(operation, error);
    g_sink.threads.push_back(std::this_thread::get_id());
    g_sink.cond.notify_all();
}

class MeetingApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sink.reset();
        ASSERT_TRUE(m_server.start());
        m_scriptHolder = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script().ok());
        MeetingApi_Init(m_home.path().c_str());
        host = signIn("13700000001", "主持人", "pass01");
        guest = signIn("13700000002", "参会者", "pass02");
        ASSERT_TRUE(host && guest);
        as(host);
    }

    // Signs the account in for real; its customer id (0 when refused).
    long long signIn(const std::string& phone, const char* nick, const char* password = "pw1234")
    {
        const CloudLogin login = SignInForReal(phone, nick, password);
        m_tokens[login.customer] = login.token;
        return login.customer;
    }

    // The public parameters of the library name this caller and its token:
    // the following calls go out as it.
    void as(long long customer)
    {
        MeetingPublicParams params{};
        params.app_env = 1;
        params.customer_id = customer;
        std::strcpy(params.device_id, "device-host");
        std::snprintf(params.token, sizeof params.token, "%s", m_tokens[customer].c_str());
        ASSERT_EQ(MeetingApi_SetPublicParameters(&params, 1), 0);
    }
    void TearDown() override
    {
        MeetingApi_Destroy();
        MeetingApi_Init(nullptr);
    }

    MeetingInfoReqParams request(long long customer, const char* meetingId, int joinType, const char* password = "")
    {
        MeetingInfoReqParams r{};
        r.customer_id = customer;
        std::strcpy(r.device_id, "dev");
        std::strcpy(r.meeting_id, meetingId);
        std::strcpy(r.meeting_password, password);
        std::strcpy(r.nick_name, "昵称");
        r.join_type = joinType;
        return r;
    }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_scriptHolder;
    localcloud::LocalCloudScript& script() { return *m_scriptHolder; }
    long long host = 0;
    long long guest = 0;
    std::map<long long, std::string> m_tokens;
};

TEST_F(MeetingApiTest, StartingAMeetingFillsTheAnswerRecord)
{
    auto req = request(host, "123456789", 1, "6666");
    MeetingInfo info{};
    ASSERT_EQ(MeetingApi_GetMeetingInfo(&req, &info, nullptr), 0);
    EXPECT_NE(info.global_meeting_id[0], 0);
    EXPECT_STREQ(info.meeting_id, "123456789");
    EXPECT_EQ(std::string(info.service_url), "ws://127.0.0.1:" + std::to_string(m_server.port()) + "/signal");
    EXPECT_NE(info.meeting_key[0], 0);
    EXPECT_EQ(info.meeting_state, 1);
    EXPECT_STREQ(info.roles[0].name, "HOST");
    EXPECT_EQ(info.roles[0].privileges[11], 1);
    EXPECT_STREQ(info.roles[2].name, "VIEWER");
    EXPECT_EQ(info.roles[2].privileges[19], 0);

    // The request reached the cloud with the public parameters.
    const auto seen = script().requests("/meeting/getMeetingInfo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"]["meeting_id"].asString(), "123456789");
    EXPECT_EQ(seen[0]["body"]["public"]["app_env"].asInt(), 1);
}

TEST_F(MeetingApiTest, MeetingLookupErrors)
{
    auto start = request(host, "200000001", 1, "6666");
    MeetingInfo info{};
    ASSERT_EQ(MeetingApi_GetMeetingInfo(&start, &info, nullptr), 0);
    const std::string running = info.global_meeting_id;
    // A scheduled but not started meeting.
    script().put("meeting", "300000001", Json::Value(Json::objectValue));

    struct Case {
        const char* name;
        long long customer;
        const char* meetingId;
        int joinType;
        const char* password;
        int expected;
    } cases[] = {
        {"enter with the password", guest, "200000001", 0, "6666", 0},
        {"enter with a wrong password", guest, "200000001", 0, "1234", 100024},
        {"enter an unknown number", guest, "999999999", 0, "", 100047},
        {"enter a meeting not started", guest, "300000001", 0, "", 100007},
        {"host starts a second meeting", host, "200000002", 1, "", 100054},
    };
    for (const auto& c : cases) {
        as(c.customer);
        auto req = request(c.customer, c.meetingId, c.joinType, c.password);
        MeetingInfo out{};
        EXPECT_EQ(MeetingApi_GetMeetingInfo(&req, &out, nullptr), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(std::string(out.global_meeting_id), running) << c.name;
        }
        if (c.expected == 100054) {
            EXPECT_STREQ(out.ongoing_meeting_id, "200000001") << c.name;
            EXPECT_NE(out.ongoing_meeting_theme[0], 0) << c.name;
        }
    }
}

TEST_F(MeetingApiTest, ServiceErrorCodesPassThroughAndTransportFailureIs1000)
{
    struct Case {
        const char* path;
        int code;
    } cases[] = {{"/meeting/getUserInfo", 1001}, {"/meeting/getUserInfo", 10002}, {"/meeting/getUserInfo", 10200},
                 {"/meeting/getUserInfo", 1011}, {"/meeting/getSysConfiguration", 1012},
                 {"/meeting/getContacts", 10004}};
    for (const auto& c : cases) {
        ASSERT_TRUE(script().injectCode(c.path, c.code));
        int result = -1;
        if (std::string(c.path) == "/meeting/getUserInfo") {
            MeetingUserInfo u{};
            result = MeetingApi_GetUserInfo(host, 0, &u, nullptr);
        } else if (std::string(c.path) == "/meeting/getSysConfiguration") {
            auto config = std::make_unique<MeetingSysConfiguration>();
            result = MeetingApi_GetSysConfiguration(0, config.get(), nullptr);
        } else {
            MeetingContactsInfo contacts{};
            result = MeetingApi_GetContactsInfo(host, 0, &contacts, nullptr);
        }
        EXPECT_EQ(result, c.code) << c.path;
    }
    Json::Value fail;
    fail["path"] = "/meeting/getUserInfo";
    fail["fail"] = true;
    ASSERT_TRUE(script().inject(fail));
    MeetingUserInfo u{};
    EXPECT_EQ(MeetingApi_GetUserInfo(host, 0, &u, nullptr), MEETINGAPI_ERR_GENERAL);
}

// A field of the wrong type reads as its default; the answer's other fields
// come through and the call succeeds, waited for or completed later.
TEST_F(MeetingApiTest, AnAnswersFieldsOfTheWrongTypeReadAsTheirDefaults)
{
    struct Case {
        const char* value;
        const char* nickname; // as read
    };
    const Case cases[] = {
        {R"({"not":"text"})", ""}, {"[1,2]", ""},    {"null", ""},     {"1e300", "1.0000000000000001e+300"},
        {"18446744073709551615", "18446744073709551615"}, {R"("x")", "x"}, {"true", "true"}, {"2.5", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Json::Value wrong;
        ASSERT_TRUE(localcloud::ParseJsonText(c.value, wrong));
        Json::Value odd;
        odd["path"] = "/meeting/getUserInfo";
        odd["data"]["nickname"] = wrong;
        odd["data"]["right_capacity"] = wrong.isString() ? Json::Value(Json::objectValue) : wrong;
        odd["data"]["right_expired"] = wrong.isString() ? Json::Value(Json::arrayValue) : wrong;
        odd["data"]["discuss_capacity"] = wrong.isString() ? wrong : Json::Value("50");
        odd["times"] = 2;
        ASSERT_TRUE(script().inject(odd));
        MeetingUserInfo u{};
        ASSERT_EQ(MeetingApi_GetUserInfo(host, 0, &u, nullptr), 0);
        EXPECT_STREQ(u.nickname, c.nickname);
        EXPECT_EQ(u.right_capacity, 0);
        EXPECT_EQ(u.right_expired, 0);
        EXPECT_EQ(u.discuss_capacity, 0);
        EXPECT_STREQ(u.mobile, "13700000001"); // a field the answer had right
        g_sink.reset();
        MeetingUserInfo later{};
        ASSERT_EQ(MeetingApi_GetUserInfo(host, 0, &later, completion), 0);
        ASSERT_TRUE(g_sink.waitFor(1));
        EXPECT_EQ(g_sink.calls[0], std::make_pair(static_cast<int>(MEETINGAPI_OP_GET_USER_INFO), 0));
        EXPECT_STREQ(later.nickname, c.nickname);
    }
}

TEST_F(MeetingApiTest, AsynchronousCallReturnsAtOnceAndCompletesOnTheLibraryThread)
{
    Json::Value delay;
    delay["path"] = "/meeting/getUserInfo";
    delay["delayMs"] = 300;
    ASSERT_TRUE(script().inject(delay));
    MeetingUserInfo u{};
    std::atomic<bool> filledAtCompletion{false};
    g_sink.hook = [&](int, int) { filledAtCompletion = std::string(u.nickname) == "主持人"; };
    ASSERT_EQ(MeetingApi_GetUserInfo(host, 0, &u, completion), 0);
    EXPECT_EQ(u.nickname[0], 0) << "the call did not wait for the answer";
    ASSERT_TRUE(g_sink.waitFor(1));
    EXPECT_EQ(g_sink.calls[0], std::make_pair(static_cast<int>(MEETINGAPI_OP_GET_USER_INFO), 0));
    EXPECT_NE(g_sink.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(filledAtCompletion.load()) << "the record is filled before the completion runs";

    // Operation numbers the adapter relies on, and an error passed through.
    ASSERT_TRUE(script().injectCode("/meeting/modifyNickname", 100001));
    ASSERT_EQ(MeetingApi_ModifyNickname(host, "新名字", completion), 0);
    ASSERT_EQ(MeetingApi_DeleteAppointment(4242, "", "", completion), 0);
    ASSERT_TRUE(g_sink.waitFor(3));
    std::vector<std::pair<int, int>> rest(g_sink.calls.begin() + 1, g_sink.calls.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest[0], std::make_pair(2, 100001));
    EXPECT_EQ(rest[1], std::make_pair(6, 10207));
}

TEST_F(MeetingApiTest, CallsFromInsideACompletionAreAccepted)
{
    MeetingUserInfo inner{};
    std::atomic<int> innerResult{-1};
    g_sink.hook = [&](int op, int) {
        if (op == MEETINGAPI_OP_GET_USER_INFO) {
            as(guest); // the outer call is answered: the next calls go out as the guest
            innerResult = MeetingApi_GetUserInfo(guest, 0, &inner, nullptr);
            MeetingApi_ModifyNickname(guest, "改名", completion);
        }
    };
    MeetingUserInfo outer{};
    ASSERT_EQ(MeetingApi_GetUserInfo(host, 0, &outer, completion), 0);
    ASSERT_TRUE(g_sink.waitFor(2));
    EXPECT_EQ(innerResult.load(), 0);
    EXPECT_STREQ(inner.nickname, "参会者");
    MeetingUserInfo after{};
    ASSERT_EQ(MeetingApi_GetUserInfo(guest, 0, &after, nullptr), 0);
    EXPECT_STREQ(after.nickname, "改名");
}

TEST_F(MeetingApiTest, NoCompletionAfterDestroyAndTheRecordIsLeftAlone)
{
    Json::Value delay;
    delay["path"] = "/meeting/getUserInfo";
    delay["delayMs"] = 300;
    ASSERT_TRUE(script().inject(delay));
    auto since = script().lastSeq();
    MeetingUserInfo u{};
    ASSERT_EQ(MeetingApi_GetUserInfo(host, 0, &u, completion), 0);
    ASSERT_TRUE(script().waitForRequest("/meeting/getUserInfo", since));
    EXPECT_GE(km::test::ThreadsNamed("meetingapi"), 1);
    ASSERT_EQ(MeetingApi_Destroy(), 0);
    // Destroy returned after the request's thread ended: none is left to
    // outlive the library (or the process's exit).
    EXPECT_EQ(km::test::ThreadsNamed("meetingapi"), 0);
    // Calls after destroy are refused.
    EXPECT_EQ(MeetingApi_GetUserInfo(host, 0, &u, nullptr), MEETINGAPI_ERR_NOT_INITIALISED);
    EXPECT_EQ(MeetingApi_ModifyNickname(host, "x", completion), MEETINGAPI_ERR_NOT_INITIALISED);
    // The delayed answer arrives (a later request is served after it).
    MeetingApi_Init(nullptr);
    as(guest);
    MeetingUserInfo probe{};
    ASSERT_EQ(MeetingApi_GetUserInfo(guest, 0, &probe, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(g_sink.calls.empty());
    EXPECT_EQ(u.nickname[0], 0);
}

TEST_F(MeetingApiTest, DestroyFromInsideACompletionDoesNotWaitForItself)
{
    std::atomic<int> destroyResult{-1};
    g_sink.hook = [&](int, int) { destroyResult = MeetingApi_Destroy(); };
    MeetingUserInfo u{};
    ASSERT_EQ(MeetingApi_GetUserInfo(host, 0, &u, completion), 0);
    ASSERT_TRUE(g_sink.waitFor(1));
    EXPECT_EQ(destroyResult.load(), 0);
}

TEST_F(MeetingApiTest, ConcurrentCallsFromSeveralThreadsGetTheirOwnAnswers)
{
    // One caller (the library speaks for one login) enters eight running
    // meetings from eight threads at once: each gets its own meeting.
    std::vector<std::string> numbers;
    for (int i = 0; i < 8; ++i) {
        numbers.push_back("61000000" + std::to_string(i));
        Json::Value m;
        m["meeting_id"] = numbers.back();
        m["running"] = true;
        m["global_meeting_id"] = "g-" + numbers.back();
        m["theme"] = "会" + std::to_string(i);
        m["room_name"] = "会议室" + std::to_string(i);
        ASSERT_TRUE(script().put("meeting", numbers.back(), m));
    }
    std::vector<std::string> got(numbers.size());
    std::vector<int> results(numbers.size(), -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < numbers.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                auto req = request(host, numbers[i].c_str(), 0);
                MeetingInfo info{};
                results[i] = MeetingApi_GetMeetingInfo(&req, &info, nullptr);
                got[i] = info.global_meeting_id;
                if (results[i] != 0 || got[i] != "g-" + numbers[i])
                    return;
            }
        });
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(results[i], 0);
        EXPECT_EQ(got[i], "g-" + numbers[i]);
    }
}

TEST_F(MeetingApiTest, AppointmentsAddListUpdateDeleteAndRelease)
{
    MeetingAttendee attendees[2]{};
    attendees[0].customer_id = host;
    std::strcpy(attendees[0].nickname, "主持人");
    attendees[0].identity = 1;
    attendees[1].customer_id = guest;
    std::strcpy(attendees[1].nickname, "参会者");
    attendees[1].type = 1;
    auto params = std::make_unique<MeetingAppointmentParams>();
    params->customer_id = host;
    std::strcpy(params->theme, "周会");
    params->start_time = 1800000000000;
    params->end_time = 1800003600000;
    params->is_mute = 1;
    params->meeting_scope = 1;
    params->video_switch = 2;
    params->meeting_id_type = 1;
    params->num_attendees = 2;
    params->attendees = attendees;
    MeetingAppointmentsInfo added{};
    ASSERT_EQ(MeetingApi_AddAppointment(params.get(), &added, nullptr), 0);
    ASSERT_GT(added.appointment_id, 0);
    ASSERT_EQ(added.count, 1);
    EXPECT_STREQ(added.appointments[0].theme, "周会");
    EXPECT_EQ(added.appointments[0].num_attendees, 2);
    EXPECT_STREQ(added.appointments[0].attendees[1].nickname, "参会者");
    const int id = added.appointment_id;
    EXPECT_EQ(MeetingApi_ReleaseAppointmentsInfo(&added), 0);
    EXPECT_EQ(added.appointments, nullptr);
    EXPECT_EQ(MeetingApi_ReleaseAppointmentsInfo(&added), 0) << "a second release does nothing";

    MeetingAttendListParam from{};
    MeetingAppointmentsInfo list{};
    ASSERT_EQ(MeetingApi_GetAppointmentsInfo(&from, &list, nullptr), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.appointments[0].appointment_id, id);
    EXPECT_EQ(list.appointments[0].values[1], 1); // meeting scope
    MeetingApi_ReleaseAppointmentsInfo(&list);

    AttendListInfo page;
    ASSERT_EQ(MeetingApi_GetAttendList(0, &page, nullptr), 0);
    ASSERT_EQ(page.entries.size(), 1u);
    AppointmentInfoV2 detail;
    ASSERT_EQ(MeetingApi_GetAppointInfoByUnicodeV2(page.entries[0].unicode, &detail, nullptr), 0);
    EXPECT_EQ(detail.meeting_scope, 1);
    EXPECT_EQ(detail.video_mute, 2);
    EXPECT_EQ(detail.attendees.size(), 2u);
    EXPECT_EQ(MeetingApi_GetAppointInfoByUnicodeV2("missing", &detail, nullptr), 10207);

    params->appointment_id = id;
    std::strcpy(params->theme, "改期的周会");
    ASSERT_EQ(MeetingApi_UpdateAppointment(params.get(), nullptr), 0);
    ASSERT_EQ(MeetingApi_GetAppointInfoByUnicodeV2(page.entries[0].unicode, &detail, nullptr), 0);
    EXPECT_EQ(detail.theme, "改期的周会");
    params->appointment_id = 0;
    EXPECT_EQ(MeetingApi_UpdateAppointment(params.get(), nullptr), MEETINGAPI_ERR_INVALID_ARGUMENT);

    ASSERT_EQ(MeetingApi_DeleteAppointment(id, "", "", nullptr), 0);
    EXPECT_EQ(MeetingApi_DeleteAppointment(id, "", "", nullptr), 10207);
}

TEST_F(MeetingApiTest, ARecurringSeriesIsListedDetailedAndEnteredByItsOneNumber)
{
    // A client that schedules series (not this one) makes three weekly
    // occurrences of one series, inviting the guest.
    const int64_t week = 7LL * 24 * 3600 * 1000;
    const int64_t first = 1800000000000;
    for (int i : {2, 0, 1}) {
        Json::Value body;
        body["public"]["customer_id"] = static_cast<Json::Int64>(host);
        body["customer_id"] = static_cast<Json::Int64>(host);
        body["theme"] = "周例会";
        body["start_time"] = static_cast<Json::Int64>(first + i * week);
        body["end_time"] = static_cast<Json::Int64>(first + i * week + 3600000);
        body["meeting_id_type"] = 1;
        body["advance_entry"] = 1;
        body["recurrence"] = "每周（周一）";
        body["recurrence_end_time"] = static_cast<Json::Int64>(first + 2 * week + 86400000);
        body["extra_text"] = "series-a";
        Json::Value invitee;
        invitee["customer_id"] = static_cast<Json::Int64>(guest);
        invitee["nickname"] = "参会者";
        body["attendees"].append(invitee);
        Json::Value reply;
        ASSERT_EQ(localcloud::PostJson("/meeting/addAppointment", body, reply, 10000,
                                       localcloud::BearerHeader(m_tokens[host])),
                  200);
        ASSERT_EQ(reply["code"].asInt(), 0) << localcloud::ToJsonText(reply);
    }

    as(guest);
    AttendListInfo page;
    ASSERT_EQ(MeetingApi_GetAttendList(0, &page, nullptr), 0);
    ASSERT_EQ(page.entries.size(), 3u);
    for (size_t i = 0; i < page.entries.size(); ++i) {
        const AttendListEntry& e = page.entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.start_time, first + int64_t(i) * week) << "in the order they take place";
        EXPECT_EQ(e.recurrence_a, "每周（周一）");
        EXPECT_EQ(e.recurrence_b, "series-a");
        EXPECT_EQ(e.meeting_id, page.entries[0].meeting_id) << "one number for the series";
    }
    AppointmentInfoV2 detail;
    ASSERT_EQ(MeetingApi_GetAppointInfoByUnicodeV2(page.entries[1].unicode, &detail, nullptr), 0);
    EXPECT_EQ(detail.recurrence, "每周（周一）");
    EXPECT_EQ(detail.recurrence_end_time, first + 2 * week + 86400000);
    EXPECT_EQ(detail.relate_id, "series-a");
    EXPECT_EQ(detail.start_time, first + week);

    RelateAttendListInfo series;
    ASSERT_EQ(MeetingApi_RelateAttendList(detail.relate_id, 0, 1, &series, nullptr), 0);
    ASSERT_EQ(series.entries.size(), 3u);
    for (size_t i = 0; i < series.entries.size(); ++i) {
        EXPECT_EQ(series.entries[i].start_time, first + int64_t(i) * week) << i;
        EXPECT_EQ(series.entries[i].text, "周例会") << i;
    }

    // An occurrence is entered by the series' number: its owner starts it,
    // the invitee joins the same meeting.
    auto start = request(host, detail.meeting_id.c_str(), 1);
    as(host);
    MeetingInfo started{};
    ASSERT_EQ(MeetingApi_GetMeetingInfo(&start, &started, nullptr), 0);
    as(guest);
    auto join = request(guest, detail.meeting_id.c_str(), 0);
    MeetingInfo joined{};
    ASSERT_EQ(MeetingApi_GetMeetingInfo(&join, &joined, nullptr), 0);
    EXPECT_STREQ(joined.global_meeting_id, started.global_meeting_id);

    // This client's edit of an occurrence (which names no series) keeps it in its series.
    as(host);
    auto params = std::make_unique<MeetingAppointmentParams>();
    params->appointment_id = static_cast<int32_t>(page.entries[1].appointment_id);
    params->customer_id = host;
    std::strcpy(params->theme, "周例会（改）");
    params->start_time = first + week;
    params->end_time = first + week + 3600000;
    params->meeting_id_type = 1;
    ASSERT_EQ(MeetingApi_UpdateAppointment(params.get(), nullptr), 0);
    ASSERT_EQ(MeetingApi_GetAppointInfoByUnicodeV2(page.entries[1].unicode, &detail, nullptr), 0);
    EXPECT_EQ(detail.theme, "周例会（改）");
    EXPECT_EQ(detail.recurrence, "每周（周一）");
    EXPECT_EQ(detail.relate_id, "series-a");
}

TEST_F(MeetingApiTest, ContactsHistoryNotesAndShortLinks)
{
    const long long a = signIn("13500000001", "同事甲");
    script().createAccount("13500000001", "pw1234", "同事甲", 77, "本公司");
    script().createAccount("13500000002", "pw1234", "同事乙", 77, "本公司");
    script().createAccount("13500000003", "pw1234", "外人", 78, "别家");
    as(a);
    MeetingContactsInfo contacts{};
    ASSERT_EQ(MeetingApi_GetContactsInfo(a, 0, &contacts, nullptr), 0);
    ASSERT_EQ(contacts.num_members, 1);
    EXPECT_STREQ(contacts.members[0].nickname, "同事乙");
    EXPECT_STREQ(contacts.members[0].second_text, "0002");
    EXPECT_STREQ(contacts.text, "本公司");
    MeetingApi_ReleaseContactsInfo(&contacts);
    EXPECT_EQ(contacts.members, nullptr);
    as(host);

    Json::Value h;
    h["id"] = 5;
    h["customer_id"] = static_cast<Json::Int64>(host);
    h["theme"] = "过去的会";
    h["start_time"] = static_cast<Json::Int64>(1700000000000);
    h["members"][0]["customer_id"] = static_cast<Json::Int64>(host);
    h["members"][0]["nickname"] = "主持人";
    ASSERT_TRUE(script().put("history", "5", h));
    ASSERT_TRUE(script().put("notes", "5", Json::Value("会议纪要正文")));
    MeetingHistoryInfo history{};
    ASSERT_EQ(MeetingApi_GetMeetingHistoryInfo(host, "0", 0, &history, nullptr), 0);
    ASSERT_EQ(history.count, 1);
    EXPECT_EQ(history.items[0].id, 5);
    EXPECT_STREQ(history.items[0].theme, "过去的会");
    ASSERT_EQ(history.items[0].num_members, 1);
    MeetingApi_ReleaseMeetingHistoryInfo(&history);
    EXPECT_EQ(history.count, 0);
    EXPECT_EQ(history.items, nullptr);

    const std::string notes = m_home.file("notes.txt");
    ASSERT_EQ(MeetingApi_DownloadMeetingNotes("5", notes.c_str(), completion), 0);
    ASSERT_TRUE(g_sink.waitFor(1));
    EXPECT_EQ(g_sink.calls[0], std::make_pair(11, 0));
    EXPECT_EQ(km::test::readFile(notes), "会议纪要正文");
    EXPECT_EQ(MeetingApi_DownloadMeetingNotes("6", notes.c_str(), nullptr), 10004);

    const int ids[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(MeetingApi_DeleteMeetingHistoryInfo(ids, nullptr), 0);
    EXPECT_EQ(MeetingApi_DeleteMeetingHistoryInfo(ids, nullptr), 10004);

    MeetingShortUrlParams link{};
    std::strcpy(link.long_url, "http://example.invalid/very/long/link");
    link.url_option = 1;
    MeetingShortUrlInfo shortUrl{};
    ASSERT_EQ(MeetingApi_GetShortURL(&link, &shortUrl, nullptr), 0);
    EXPECT_EQ(std::string(shortUrl.short_url).rfind("http://127.0.0.1:", 0), 0u);
    link.long_url[0] = 0;
    EXPECT_EQ(MeetingApi_GetShortURL(&link, &shortUrl, nullptr), MEETINGAPI_ERR_INVALID_ARGUMENT);
}

TEST_F(MeetingApiTest, SystemConfigurationCarriesDecodableKeys)
{
    auto config = std::make_unique<MeetingSysConfiguration>();
    ASSERT_EQ(MeetingApi_GetSysConfiguration(0, config.get(), nullptr), 0);
    EXPECT_GT(config->last_version, 0);
    EXPECT_STREQ(config->private_room_range, "[]");
    char key[128] = {};
    // The speech key is the signed-in caller's own pass, not one of everyone's.
    ASSERT_EQ(MeetingApi_DecodeMsSpeechKey(config->ms_speech_key, key, sizeof(key)), 0);
    EXPECT_EQ(std::string(key).rfind("sp1." + std::to_string(host) + ".", 0), 0u) << key;

    struct Case {
        const char* encoded;
        int size;
        int expected;
    } cases[] = {{"bG9jYWw=", 128, 0}, {"not base64!", 128, 1003}, {"", 128, 1003}, {"bG9jYWw=", 3, 1003}};
    for (const auto& c : cases) {
        char out[128] = {};
        EXPECT_EQ(MeetingApi_DecodeMsSpeechKey(c.encoded, out, c.size), c.expected) << c.encoded;
    }

    // A scripted configuration replaces the default.
    Json::Value custom;
    custom["last_version"] = 9;
    custom["private_room_range"] = R"([{"f":100000,"t":199999}])";
    ASSERT_TRUE(script().put("config", "sys", custom));
    ASSERT_EQ(MeetingApi_GetSysConfiguration(0, config.get(), nullptr), 0);
    EXPECT_EQ(config->last_version, 9);
    EXPECT_STREQ(config->private_room_range, R"([{"f":100000,"t":199999}])");
}

TEST_F(MeetingApiTest, NamesEncipherAndDecipher)
{
    const char* names[] = {"张三", "a", "A much longer display name with spaces 1234567890"};
    for (const char* name : names) {
        char sealed[128] = {};
        ASSERT_EQ(MeetingApi_EncryptMessage(name, sealed, sizeof(sealed), 3), 0) << name;
        EXPECT_STRNE(sealed, name);
        char opened[128] = {};
        ASSERT_EQ(MeetingApi_DecryptMessage(sealed, opened, sizeof(opened), 3), 0) << name;
        EXPECT_STREQ(opened, name);
    }
    char out[128] = {};
    EXPECT_EQ(MeetingApi_DecryptMessage("张三", out, sizeof(out), 3), MEETINGAPI_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(MeetingApi_EncryptMessage("x", out, sizeof(out), 2), MEETINGAPI_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(MeetingApi_EncryptMessage("x", out, 8, 3), MEETINGAPI_ERR_INVALID_ARGUMENT) << "buffer too small";
}

TEST_F(MeetingApiTest, DnsQueryResolvesAndCaches)
{
    DNSInfo info{};
    ASSERT_EQ(MeetingApi_DnsQuery("localhost", &info, nullptr), 0);
    ASSERT_GE(info.count, 1);
    EXPECT_STREQ(info.addresses[0], "127.0.0.1");
    EXPECT_EQ(MeetingApi_DnsClear(), 0);
    EXPECT_EQ(MeetingApi_DnsQuery("", &info, nullptr), MEETINGAPI_ERR_INVALID_ARGUMENT);
}

TEST_F(MeetingApiTest, UploadLogFileStoresTheFile)
{
    const std::string path = m_home.file("log_1.zip");
    km::test::writeFile(path, std::string("PK\x03\x04 packed", 10));
    EXPECT_EQ(MeetingApi_UploadLogFile(path.c_str(), nullptr), 0);
    EXPECT_EQ(km::test::readFile(m_server.dataFolder() + "/uploads/" + std::to_string(host) + "/log_1.zip"),
              std::string("PK\x03\x04 packed", 10));
    EXPECT_EQ(MeetingApi_UploadLogFile(m_home.file("missing.zip").c_str(), nullptr), MEETINGAPI_ERR_INVALID_ARGUMENT);
}

} // namespace
