// Web requests of the adapter over the local cloud: nickname, user
// information with its retry schedule, contacts, appointments, history,
// short links, and who owns their result lists.

#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "testsupport/fakeclock.h"

#include <cstring>
#include <functional>
#include <thread>

namespace adaptertest {
namespace {

using mtgsignal::Instance;

// An empty and a null name are refused inside the call, so their two error reports can be counted
// without waiting. Only the valid name may reach the cloud, hence the single request at the end.
TEST_F(AdapterTest, NicknameChange)
{
    EXPECT_FALSE(m_adapter->ModifyNickname(static_cast<int32_t>(m_host), ""));
    EXPECT_FALSE(m_adapter->ModifyNickname(static_cast<int32_t>(m_host), nullptr));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 4), 2);
    EXPECT_TRUE(m_adapter->ModifyNickname(static_cast<int32_t>(m_host), "新"));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("nickname", &e));
    EXPECT_EQ(e.a, 1);
    // The answer is reported before the request is sure to be unbooked, so the table is polled and
    // not read once.
    EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_MODIFY_NICKNAME) == 0; }));
    auto seen = m_script->requests("/meeting/modifyNickname");
    ASSERT_EQ(seen.size(), 1u);
}

// A call the web API refuses at once never runs its completion: the request
// must not stay booked, or every later call reads as "executing".
TEST_F(AdapterTest, RefusedWebCallsAreUnbooked)
{
    struct Case {
        const char* name;
        int32_t kind;
        std::function<bool()> call;
    };
    // No appointment 424242 is set up, as the test looks at the booking and not at what the cloud
    // answers.
    const Case cases[] = {
        {"nickname", mtgsignal::REQ_MODIFY_NICKNAME,
         [&] { return m_adapter->ModifyNickname(static_cast<int32_t>(m_host), "新"); }},
        {"delete appointment", mtgsignal::REQ_DELETE_APPOINTMENT,
         [&] { return m_adapter->DeleteMeetingAppointment(424242); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingApi_Destroy(); // the library now refuses every call (1011)
        EXPECT_FALSE(c.call());
        // Read without waiting: no completion will come, so the refused call itself must have
        // removed its entry.
        EXPECT_EQ(Instance()->RequestCount(c.kind), 0);
        // The web API has to be up again before the second call, which then succeeds only if
        // nothing was left booked by the first.
        MeetingApi_Init(nullptr);
        EXPECT_TRUE(c.call()) << "the refused call left the request booked";
        EXPECT_TRUE(km::test::waitUntil([&] { return Instance()->RequestCount(c.kind) == 0; }));
    }
}

TEST_F(AdapterTest, UserInformation)
{
    // A customer id of 0 is refused before anything is booked, which the count of 0 below
    // confirms.
    EXPECT_FALSE(m_adapter->GetUserInfo(0, 1));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 5), 1);
    EXPECT_EQ(Instance()->RequestCount(mtgsignal::REQ_GET_USERINFO), 0);
    EXPECT_TRUE(m_adapter->GetUserInfo(static_cast<int32_t>(m_host), 1));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("user_info", &e));
    EXPECT_EQ(e.text, "主持人");
    EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_USERINFO) == 0; }));
}

// Five retries after 500, 1000, 1500, 2000 and 2500 ms, then the error.
TEST_F(AdapterTest, UserInformationRetrySchedule)
{
    MTGSignalTesting_UseManualClock(true);
    // The error is set for six calls: the first one and its five retries. With fewer, a retry
    // would succeed and the final error would never be reported.
    ASSERT_TRUE(m_script->injectCode("/meeting/getUserInfo", 50000, 0, 6));
    const long long since = m_script->lastSeq();
    auto calls = [&] { return m_script->requests("/meeting/getUserInfo", since).size(); };
    EXPECT_TRUE(m_adapter->GetUserInfo(static_cast<int32_t>(m_host), 1));
    ASSERT_TRUE(km::test::waitUntil([&] { return calls() == 1; }));
    for (int k = 1; k <= 5; ++k) {
        // The clock may move only once the retry is waiting on it; a retry scheduled after the
        // advance would count its delay from the later time and miss its turn.
        ASSERT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_WaitingTasks() >= 1; })) << k;
        EXPECT_FALSE(m_adapter->GetUserInfo(static_cast<int32_t>(m_host), 1)) << k; // still under way
        // Stops 1 ms short of the retry. For k = 3 the clock moves 1499 ms and the count must stay
        // at 3; one more millisecond brings the fourth call.
        MTGSignalTesting_AdvanceClock(500u * k - 1);
        // Real time, which gives a retry that fired too early the chance to show up in the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(calls(), static_cast<size_t>(k)) << k;
        MTGSignalTesting_AdvanceClock(1);
        ASSERT_TRUE(km::test::waitUntil([&] { return calls() == static_cast<size_t>(k + 1); })) << k;
    }
    ASSERT_TRUE(m_sink.waitForStatus(101, 50000, 5));
    EXPECT_EQ(m_sink.count("user_info"), 0);
    // Read at once after the error report, so both the request and its retry entry have to be gone
    // by then.
    EXPECT_EQ(Instance()->RequestCount(mtgsignal::REQ_GET_USERINFO), 0);
    EXPECT_EQ(Instance()->RequestCount(mtgsignal::REQ_RETRIEVE_USERINFO), 0);
}

// Each case must end after a single call: 50000 because retry is 0, the other codes although retry
// is 1. Code 1000 is reported as 100001, the rest are passed on as they came.
TEST_F(AdapterTest, UserInformationFinalErrors)
{
    struct Case {
        int code;
        int retry;
        int reported;
    } cases[] = {{50000, 0, 50000}, {10200, 1, 10200}, {1000, 1, 100001}, {10004, 1, 10004}};
    for (const auto& c : cases) {
        // Without this, a status left from an earlier case could satisfy the wait below.
        m_sink.clear();
        const long long since = m_script->lastSeq();
        ASSERT_TRUE(m_script->injectCode("/meeting/getUserInfo", c.code));
        EXPECT_TRUE(m_adapter->GetUserInfo(static_cast<int32_t>(m_host), c.retry));
        ASSERT_TRUE(m_sink.waitForStatus(101, c.reported, 5)) << c.code;
        EXPECT_EQ(m_script->requests("/meeting/getUserInfo", since).size(), 1u) << c.code;
        // The next round would be refused as still under way if the request were not yet unbooked.
        EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_USERINFO) == 0; }));
    }
}

TEST_F(AdapterTest, Contacts)
{
    // 64 characters are one more than the contact record keeps; the delivered name is expected to
    // end after 63.
    const std::string longName(64, 'n');
    const CloudLogin login = SignInForReal("13300000001", "甲");
    const long long a = login.customer;
    m_tokens[a] = login.token;
    m_script->createAccount("13300000001", "pw1234", "甲", 7, "某公司");
    // Belongs to the same company, number 7, as the calling account, and is the one contact
    // expected back. The caller does not appear in the list of contacts.
    m_script->createAccount("13300004321", "pw", longName, 7, "某公司");
    callAs(a);
    EXPECT_FALSE(m_adapter->GetContactsInfo(0, 0));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 12), 1);

    // Code 1001 is set for one call, so the immediate repeat succeeds and the caller sees only the
    // contacts. Set for two calls, further down, the repeat fails as well and 1001 is reported.
    ASSERT_TRUE(m_script->injectCode("/meeting/getContacts", 1001)); // repeated once at once
    EXPECT_TRUE(m_adapter->GetContactsInfo(static_cast<int32_t>(a), 0));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("contacts", &e));
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.b, 7);
    EXPECT_EQ(e.text2, "某公司");
    EXPECT_EQ(e.text.substr(0, 64), std::string(63, 'n') + "/");
    EXPECT_NE(e.text.find("/4321/"), std::string::npos);
    // The list belongs to the adapter until it is released by its number: 1 for contacts, 2 for
    // appointments and 3 for history.
    m_adapter->ReleaseResult(1);
    m_adapter->ReleaseResult(1); // a second release does nothing

    ASSERT_TRUE(m_script->injectCode("/meeting/getContacts", 1001, 0, 2));
    // A call made while the earlier one is still booked would be refused, so its end is awaited
    // first.
    EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_CONTACTS) == 0; }));
    EXPECT_TRUE(m_adapter->GetContactsInfo(static_cast<int32_t>(a), 0));
    ASSERT_TRUE(m_sink.waitForStatus(101, 1001, 12));

    // An account without a company has no contacts.
    EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_CONTACTS) == 0; }));
    callAs(m_host);
    EXPECT_TRUE(m_adapter->GetContactsInfo(static_cast<int32_t>(m_host), 0));
    // Waits for the second "contacts" event, since the first is still recorded. A value of -1
    // stands for a null list.
    ASSERT_TRUE(m_sink.waitFor("contacts", &e, 2));
    EXPECT_EQ(e.a, -1);
}

// Each call lacks just one thing, so each refusal can be put down to that argument. The last
// number of the status tells the requests apart, for example 13 for adding an appointment and 17
// for updating one.
TEST_F(AdapterTest, AppointmentArgumentsAreChecked)
{
    MTGAttendee one[1] = {};
    MTGAppointmentParam p{};
    p.customer_id = static_cast<int32_t>(m_host);
    EXPECT_FALSE(m_adapter->AddMeetingAppointment(&p)); // no attendee array
    p.attendees = one;
    p.customer_id = 0;
    EXPECT_FALSE(m_adapter->AddMeetingAppointment(&p));
    EXPECT_FALSE(m_adapter->AddMeetingAppointment(nullptr));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 13), 3);
    // With the customer id and the attendee array in place, the missing appointment id is the only
    // reason left to refuse the update.
    p.customer_id = static_cast<int32_t>(m_host);
    EXPECT_FALSE(m_adapter->UpdateMeetingAppointment(&p)); // no appointment id
    EXPECT_EQ(m_sink.statusCount(101, 100001, 17), 1);
    EXPECT_FALSE(m_adapter->GetMeetingAppointments(0, 0));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 14), 1);
    EXPECT_FALSE(m_adapter->DeleteMeetingAppointment(0));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 18), 1);
    EXPECT_FALSE(m_adapter->GetMeetingHistoryInfo(static_cast<int32_t>(m_host), nullptr, 0));
    EXPECT_FALSE(m_adapter->GetMeetingHistoryInfo(0, "0", 0));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 15), 2);
    EXPECT_FALSE(m_adapter->GetShortURL(nullptr, 1));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 19), 1);
    // Refused calls must stop in the adapter; the cloud has seen none of them.
    EXPECT_EQ(m_script->requests("/meeting/").size(), 0u);
}

TEST_F(AdapterTest, AppointmentRoundTrip)
{
    const long long since = m_script->lastSeq();
    {
        // The caller's attendees live for the call only.
        MTGAttendee people[2] = {};
        people[0].customer_id = static_cast<int32_t>(m_guest);
        std::strcpy(people[0].nickname, "来宾");
        people[0].value_1 = 1;
        people[1].customer_id = 99;
        std::strcpy(people[1].mobile, "13900000000");
        MTGAppointmentParam p{};
        p.customer_id = static_cast<int32_t>(m_host);
        std::strcpy(p.theme, "周例会");
        p.start_time = 4102444800000LL;
        p.end_time = p.start_time + 3600000;
        std::strcpy(p.meeting_password, "appt-pw-1");
        p.num_attendees = 2;
        p.attendees = people;
        EXPECT_TRUE(m_adapter->AddMeetingAppointment(&p));
        // Overwrites the array as soon as the call returns. A request that still pointed at it
        // would send these bytes, so the names checked below show that the attendees were taken
        // over during the call.
        std::memset(people, 0x5a, sizeof(people));
    }
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("add_appointment", &e));
    EXPECT_EQ(e.a, 0);
    auto add = m_script->waitForRequest("/meeting/addAppointment", since);
    ASSERT_TRUE(add);
    const Json::Value& body = (*add)["body"];
    ASSERT_EQ(body["attendees"].size(), 2u);
    EXPECT_EQ(body["attendees"][0]["nickname"].asString(), "来宾");
    // The attendee's value_1 travels as "type".
    EXPECT_EQ(body["attendees"][0]["type"].asInt(), 1);
    EXPECT_EQ(body["attendees"][1]["mobile"].asString(), "13900000000");
    EXPECT_EQ(body["theme"].asString(), "周例会");

    ASSERT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_ADD_APPOINTMENT) == 0; }));
    EXPECT_TRUE(m_adapter->GetMeetingAppointments(static_cast<int32_t>(m_host), 0));
    ASSERT_TRUE(m_sink.waitFor("appointments", &e));
    ASSERT_EQ(e.a, 1);
    // The 2 is the number of attendees, followed by the first one's nickname.
    EXPECT_NE(e.text.find("|周例会|2|来宾|"), std::string::npos) << e.text;
    // The record text begins with the id, and atoi stops at the bar after it. The cloud chose this
    // id, and the update and the delete below need it.
    const int id = std::atoi(e.text.c_str());
    EXPECT_GT(id, 0);
    m_adapter->ReleaseResult(2);
    // A second release, or one for an unknown number, must do nothing.
    m_adapter->ReleaseResult(2);
    m_adapter->ReleaseResult(7); // no such list

    MTGAttendee none[1] = {};
    MTGAppointmentParam u{};
    u.appointment_id = id;
    u.customer_id = static_cast<int32_t>(m_host);
    std::strcpy(u.theme, "改期");
    u.attendees = none; // with no attendee counted
    ASSERT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_APPOINTMENTS) == 0; }));
    EXPECT_TRUE(m_adapter->UpdateMeetingAppointment(&u));
    ASSERT_TRUE(m_sink.waitFor("update_appointment", &e));
    EXPECT_EQ(e.a, id);
    EXPECT_EQ(e.b, 0);
    ASSERT_TRUE(m_script->injectCode("/meeting/updateAppointment", 1000));
    ASSERT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_UPDATE_APPOINTMENT) == 0; }));
    EXPECT_TRUE(m_adapter->UpdateMeetingAppointment(&u));
    ASSERT_TRUE(m_sink.waitFor("update_appointment", &e, 2));
    // Unlike the user information and short link requests, which turn 1000 into 100001, the update
    // hands the code to its own callback.
    EXPECT_EQ(e.b, 1000); // passed on unchanged

    EXPECT_TRUE(m_adapter->DeleteMeetingAppointment(id));
    ASSERT_TRUE(m_sink.waitFor("delete_appointment", &e));
    EXPECT_EQ(e.a, id);
    // Here 1 means success, whereas the add and update callbacks report success as 0.
    EXPECT_EQ(e.b, 1);
    EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_DELETE_APPOINTMENT) == 0; }));
    // Covers every line logged so far, from adding to deleting: the appointment's password must
    // appear in none of them.
    for (const auto& l : m_sink.logs())
        EXPECT_EQ(l.find("appt-pw-1"), std::string::npos) << l;

    // Nothing scheduled any more: a null list.
    EXPECT_TRUE(m_adapter->GetMeetingAppointments(static_cast<int32_t>(m_host), 0));
    ASSERT_TRUE(m_sink.waitFor("appointments", &e, 2));
    EXPECT_EQ(e.a, -1);
}

TEST_F(AdapterTest, HistoryPage)
{
    Json::Value h;
    h["id"] = 31;
    h["customer_id"] = static_cast<Json::Int64>(m_host);
    h["theme"] = "复盘会";
    h["start_time"] = 1000;
    h["summary_url"] = "https://example.invalid/notes/31";
    Json::Value member;
    member["customer_id"] = static_cast<Json::Int64>(m_guest);
    member["nickname"] = "来宾";
    member["identity"] = 5;
    h["members"].append(member);
    // The record is placed in the cloud directly, so no meeting has to be held to get a history.
    ASSERT_TRUE(m_script->put("history", "31", h));
    const long long since = m_script->lastSeq();
    // The start text has 19 characters, of which only 15 are sent on, as the request body shows
    // below.
    EXPECT_TRUE(m_adapter->GetMeetingHistoryInfo(static_cast<int32_t>(m_host), "0000000000000000000", 0));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("history", &e));
    ASSERT_EQ(e.a, 1);
    EXPECT_EQ(e.text, "31|复盘会|https://example.invalid/notes/31|1|来宾:0;");
    auto req = m_script->waitForRequest("/meeting/getHistory", since);
    ASSERT_TRUE(req);
    EXPECT_EQ((*req)["body"]["start"].asString().size(), 15u);
    m_adapter->ReleaseResult(3);
    m_adapter->ReleaseResult(3);

    ASSERT_TRUE(m_script->injectCode("/meeting/getHistory", 10004));
    ASSERT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_HISTORY) == 0; }));
    EXPECT_TRUE(m_adapter->GetMeetingHistoryInfo(static_cast<int32_t>(m_host), "0", 0));
    ASSERT_TRUE(m_sink.waitForStatus(101, 10004, 15));
}

TEST_F(AdapterTest, ShortLink)
{
    // The link is 24 plus 3000, or 3024 characters long. It is cut to 2047 and still sent, not
    // refused.
    const std::string longUrl = "https://example.invalid/" + std::string(3000, 'x');
    const long long since = m_script->lastSeq();
    EXPECT_TRUE(m_adapter->GetShortURL(longUrl.c_str(), 1));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("short_url", &e));
    EXPECT_NE(e.text.find("/s/"), std::string::npos);
    auto req = m_script->waitForRequest("/meeting/getShortUrl", since);
    ASSERT_TRUE(req);
    EXPECT_EQ((*req)["body"]["long_url"].asString().size(), 2047u);
    ASSERT_TRUE(m_script->injectCode("/meeting/getShortUrl", 1000));
    ASSERT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_GET_SHORT_URL) == 0; }));
    EXPECT_TRUE(m_adapter->GetShortURL("https://example.invalid/a", 1));
    // The cloud's 1000 reaches the caller as the general code 100001.
    ASSERT_TRUE(m_sink.waitForStatus(101, 100001, 19));
}

// A list that arrives while the adapter is stopping is freed at once and not
// delivered.
TEST_F(AdapterTest, ListArrivingWhileStoppingIsNotDelivered)
{
    Json::Value h;
    h["id"] = 1;
    h["customer_id"] = static_cast<Json::Int64>(m_host);
    ASSERT_TRUE(m_script->put("history", "1", h));
    // The answer is held back for 300 ms, so that the adapter is already being destroyed when the
    // list comes in.
    ASSERT_TRUE(m_script->injectCode("/meeting/getHistory", 0, 300));
    EXPECT_TRUE(m_adapter->GetMeetingHistoryInfo(static_cast<int32_t>(m_host), "0", 0));
    DestroyMTGSignalInstance();
    // The sink belongs to the test and outlives the adapter, so it can still be asked whether a
    // late list was delivered.
    EXPECT_EQ(m_sink.count("history"), 0);
}

} // namespace
} // namespace adaptertest
