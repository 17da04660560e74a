// The controller itself: identity checks, toasts and log lines, the event
// frame (request ids, the six request operations) and null records.
#include <QSignalSpy>

#include <functional>

#include "komeetingdll/cglobal.h"
#include "signal_fixture.h"
#include "testhooks.h"

namespace {

CCustomerInfo Customer(int32_t id, const std::string& device, int32_t type)
{
    CCustomerInfo c;
    c.customer_id = id;
    c.device_id = device;
    c.device_type = type;
    return c;
}

} // namespace

TEST_F(SignalTest, CustomerValidityAndEquality)
{
    struct Case {
        CCustomerInfo c;
        bool valid;
    } cases[] = {
        {Customer(5, "dev", 3), true},
        {Customer(0, "dev", 3), false},
        {Customer(5, "", 3), false},
        {Customer(5, "dev", 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h->IsCustomerValid(c.c), c.valid) << c.c.customer_id << "/" << c.c.device_id << "/"
                                                    << c.c.device_type;
    EXPECT_TRUE(h->IsCustomerEqual(Customer(5, "dev", 3), Customer(5, "dev", 3)));
    EXPECT_FALSE(h->IsCustomerEqual(Customer(5, "dev", 3), Customer(5, "dev2", 3)));
    EXPECT_FALSE(h->IsCustomerEqual(Customer(5, "dev", 3), Customer(6, "dev", 3)));
    EXPECT_FALSE(h->IsCustomerEqual(Customer(5, "dev", 3), Customer(5, "dev", 4)));
}

TEST_F(SignalTest, TargetCustomerIsThisDeviceOnly)
{
    const CCustomerInfo self = SetSelfCustomer(4242);
    ASSERT_FALSE(self.device_id.empty());
    struct Case {
        CCustomerInfo c;
        bool target;
        const char* line; // logged on the first mismatch
    } cases[] = {
        {self, true, nullptr},
        {Customer(4243, self.device_id, self.device_type), false, "[SIG]customID!= account-customID"},
        {Customer(4242, self.device_id + "x", self.device_type), false, "[SIG]device_id!= account-device_id"},
        {Customer(4242, self.device_id, self.device_type + 1), false, "[SIG]device_type!= CGlobal-device_type"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(h->IsTargetCustomer(c.c), c.target) << c.c.customer_id << "/" << c.c.device_id;
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
    }
}

TEST_F(SignalTest, RolesAndUserStatus)
{
    EXPECT_FALSE(h->IsHostOrAdmin()) << "no meeting joined yet";
    const std::pair<int, bool> roles[] = {{1, true}, {2, true}, {3, false}, {0, false}};
    for (const auto& r : roles) {
        h->SetSelfRole(r.first);
        EXPECT_EQ(h->IsHostOrAdmin(), r.second) << r.first;
    }
    h->SetSelfIdentity(1);
    EXPECT_EQ(h->m_selfInfo.identity, 1);
    h->m_n_status = 0;
    EXPECT_FALSE(h->IsUserValid());
    h->m_n_status = 1;
    EXPECT_TRUE(h->IsUserValid());
}

TEST_F(SignalTest, ThemeAccessorKeepsLastValue)
{
    h->SetCurrentMeetingTheme("weekly");
    EXPECT_EQ(h->GetCurrentMeetingTheme(), "weekly");
    h->SetCustomerIp("10.1.2.3");
    EXPECT_EQ(h->GetCustomerIp(), "10.1.2.3");
}

TEST_F(SignalTest, ToastGoesToListenerWithImageOneAndIsDroppedWithout)
{
    h->Toast(QStringLiteral("hello"), 1500);
    auto toasts = m_listener.Toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "hello");
    EXPECT_EQ(toasts[0].timeout, 1500);
    EXPECT_EQ(toasts[0].image, 1);

    h->SetListener(nullptr);
    h->Toast(QStringLiteral("lost"), 1000); // must not fail
    EXPECT_EQ(m_listener.Toasts().size(), 1u);
}

TEST_F(SignalTest, WriterLogsPrefixedLinesAndNothingForNull)
{
    LogCapture log;
    h->OnWriter(3, nullptr);
    EXPECT_EQ(log.Text(), "");
    h->OnWriter(0, "adapter line");
    EXPECT_TRUE(log.Contains("[SIG]: adapter line"));
}

TEST_F(SignalTest, NameCallbacksStoreWideTexts)
{
    char company[] = "\xE5\x85\xAC\xE5\x8F\xB8"; // two CJK characters
    char room[] = "room-1";
    char globalId[] = "g-77";
    char mainId[] = "123456";
    h->OnSetMeetingCompanyName(company);
    h->OnSetMeetingRoomName(room);
    h->OnSetMaingGlobalMeetingId(globalId);
    h->OnSetMainMeetingId(mainId);
    EXPECT_EQ(h->GetMeetingCompanyName(), QString::fromUtf8(company));
    EXPECT_EQ(h->GetMeetingCompanyName().size(), 2);
    EXPECT_EQ(h->GetMeetingRoomName(), QStringLiteral("room-1"));
    EXPECT_EQ(h->GetMainGlobalMeetingId(), QStringLiteral("g-77"));
    EXPECT_EQ(h->GetMainMeetingId(), QStringLiteral("123456"));
}

TEST_F(SignalTest, RequestIdIsCustomerHyphenMilliseconds)
{
    h->m_selfInfo.customer.customer_id = 42;
    komeeting_test::SetRequestIdClock([] { return int64_t(5000); });
    EXPECT_EQ(h->MakeRequestId(), "42-5000");
    komeeting_test::SetRequestIdClock([] { return int64_t(1765000000123); });
    h->m_selfInfo.customer.customer_id = 7;
    EXPECT_EQ(h->MakeRequestId(), "7-1765000000123");
}

TEST_F(SignalTest, SendersUseTheirOperationAndKeepTexts)
{
    const CCustomerInfo target = Customer(9, "dev-9", 2);
    struct Case {
        const char* op;
        std::function<int()> send;
        std::string requestId;
        std::string code;
        std::string param;
    } cases[] = {
        {"meeting", [&] { return h->SendMeetingEvent("010101", "{\"a\":1}"); }, "", "010101", "{\"a\":1}"},
        {"customer", [&] { return h->SendCustomerEvent("020201", "", target, "42-5000"); }, "42-5000", "020201",
         ""},
        {"info", [&] { return h->SendInfoUpdate("031201", ""); }, "", "031201", ""},
        {"apply", [&] { return h->SendApply("040101", "{}"); }, "", "040101", "{}"},
        {"discuss", [&] { return h->SendDiscussApply("050101", "x", "rq-1"); }, "rq-1", "050101", "x"},
        {"reply", [&] { return h->SendReply("100020", "no", "rq-2"); }, "rq-2", "100020", "no"},
    };
    for (int result : {0, -1}) {
        m_adapter.intResult = result;
        m_adapter.events.clear();
        for (const Case& c : cases) {
            EXPECT_EQ(c.send(), result) << c.op;
            ASSERT_FALSE(m_adapter.events.empty());
            const auto& e = m_adapter.events.back();
            EXPECT_EQ(e.op, c.op);
            EXPECT_EQ(e.request_id, c.requestId) << c.op;
            EXPECT_EQ(e.code, c.code) << c.op;
            EXPECT_EQ(e.param, c.param) << c.op << ": an empty parameter stays empty";
        }
        EXPECT_EQ(m_adapter.events[1].target.device_id, "dev-9");
    }
}

TEST_F(SignalTest, SendersWithoutAdapterRefuseExceptReply)
{
    h->m_pSignal = nullptr;
    EXPECT_EQ(h->SendMeetingEvent("010101", ""), -1);
    EXPECT_EQ(h->SendCustomerEvent("020201", "", CCustomerInfo{}), -1);
    EXPECT_EQ(h->SendInfoUpdate("031201", ""), -1);
    EXPECT_EQ(h->SendApply("040101", ""), -1);
    EXPECT_EQ(h->SendDiscussApply("050101", "", ""), -1);
    EXPECT_EQ(h->SendReply("000000", "", "id"), 0);
    EXPECT_TRUE(m_adapter.events.empty());
}

TEST_F(SignalTest, NullRecordsAreToastedAndChangeNothing)
{
    struct Case {
        std::function<void()> call;
        const char* toast;
    } cases[] = {
        {[&] { h->OnRequestMeeting(nullptr); }, "OnRequestMeeting信令返回会议信息为空!"},
        {[&] { h->OnLeaveMTGResponse(nullptr); }, "OnLeaveMTGResponse信令返回为空!"},
        {[&] { h->OnLeftMTGBroadcast(nullptr); }, "OnLeftMTGBroadcast信令返回信息为空!"},
        {[&] { h->OnMeetingPrivilegeManageResponse(nullptr); },
         "OnMeetingPrivilegeManageResponse信令返回信息为空!"},
        {[&] { h->OnCustomerPrivilegeManageBroadcast(nullptr, nullptr); },
         "OnCustomerPrivilegeManageBroadcast信令返回信息为空!"},
        {[&] { h->HandleOnJoinMeetingBroadcast(nullptr); }, "OnJoinedMTGBroadcast信令返回为空!"},
    };
    for (const Case& c : cases) {
        const size_t before = m_listener.Toasts().size();
        c.call();
        auto toasts = m_listener.Toasts();
        ASSERT_EQ(toasts.size(), before + 1) << c.toast;
        EXPECT_EQ(toasts.back().text, c.toast);
        EXPECT_EQ(toasts.back().timeout, 3000);
    }
    EXPECT_TRUE(m_listener.Msgs().empty());
    EXPECT_TRUE(m_adapter.passwordJoins.empty());
}
