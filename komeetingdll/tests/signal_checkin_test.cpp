// Check-in entries, the minutes switch and their answers and broadcasts.
#include <QSignalSpy>

#include <json/json.h>

#include <functional>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"
#include "testhooks.h"

namespace {

Json::Value ParseEntry(const std::string& text)
{
    Json::Value root;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    return root;
}

} // namespace

TEST_F(SignalTest, CheckInSendersBuildTheirEntries)
{
    // A known private-room range, so the contact choice asks no server.
    CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral(R"([{"f":100000,"t":199999}])"));
    h->m_strCurMeetingId = "123456";
    komeeting_test::SetCheckInClock([] { return int64_t(1765000000123); });

    EXPECT_EQ(h->LaunchCheckIn(false, "host"), 0);
    ASSERT_EQ(m_adapter.events.size(), 1u);
    EXPECT_EQ(m_adapter.events[0].code, "011901");
    EXPECT_EQ(m_adapter.events[0].param, "");

    EXPECT_EQ(h->LaunchCheckIn(true, "主持人\"x"), 0);
    ASSERT_EQ(m_adapter.events.size(), 2u);
    const std::string& launch = m_adapter.events[1].param;
    EXPECT_EQ(launch.back(), '\n');
    Json::Value e = ParseEntry(launch);
    EXPECT_EQ(e.size(), 5u);
    EXPECT_EQ(e["nick"].asString(), "主持人\"x");
    EXPECT_EQ(e["uuid"].asString(), CKoAccountHelper::GetInstance().GetMeetingUserId());
    EXPECT_EQ(e["device_type"].asInt(), CGlobal::Instance().GetDeviceType());
    EXPECT_EQ(e["time"].asInt64(), 1765000000123LL);
    EXPECT_EQ(e["contact"].asString(), "") << "neither e-mail nor phone";
    EXPECT_LT(launch.find("\"contact\""), launch.find("\"uuid\"")) << "keys in ascending order";

    EXPECT_EQ(h->UpdateCheckIn("8842", "me"), 0);
    ASSERT_EQ(m_adapter.events.size(), 3u);
    EXPECT_EQ(m_adapter.events[2].op, "info");
    EXPECT_EQ(m_adapter.events[2].code, "032000");
    Json::Value u = ParseEntry(m_adapter.events[2].param);
    EXPECT_EQ(u.size(), 4u);
    EXPECT_EQ(u["sign_code"].asString(), "8842");
    EXPECT_EQ(u["nick"].asString(), "me");
    EXPECT_EQ(u["time"].asInt64(), 1765000000123LL);

    const std::pair<std::function<int()>, const char*> plain[] = {
        {[&] { return h->FinishCheckIn(); }, "011900"},
        {[&] { return h->OpenMeetingMinutes(); }, "011301"},
        {[&] { return h->CloseMeetingMinutes(); }, "011300"},
    };
    for (const auto& p : plain) {
        m_adapter.events.clear();
        EXPECT_EQ(p.first(), 0);
        ASSERT_EQ(m_adapter.events.size(), 1u);
        EXPECT_EQ(m_adapter.events[0].code, p.second);
        EXPECT_EQ(m_adapter.events[0].param, "");
    }
    h->m_pSignal = nullptr;
    EXPECT_EQ(h->LaunchCheckIn(true, "x"), -1);
    EXPECT_EQ(h->UpdateCheckIn("1", "x"), -1);
    EXPECT_EQ(h->FinishCheckIn(), -1);
    komeeting_test::SetCheckInClock(nullptr);
}

TEST_F(SignalTest, CheckInAnswersAndBroadcasts)
{
    SDKSignal* s = SDKSignal::GetInstance();
    QSignalSpy resp(s, &SDKSignal::sigSignInUpdateResp);
    QSignalSpy update(s, &SDKSignal::sigSignInUpdateBroadcast);
    QSignalSpy event(s, &SDKSignal::sigSignInUpdateEventBroadcast);
    struct Case {
        const char* result;
        const char* toast;
        int emitted;
    } cases[] = {
        {"0", nullptr, 1},
        {"100056", "重复签到", 0},
        {"100057", "签到已过期", 0},
        {"100003", "签到失败，请重新签到", 0},
    };
    for (const Case& c : cases) {
        const int before = resp.count();
        const size_t toasts = m_listener.Toasts().size();
        CustomerInfoUpdateResponse r{c.result, "", "032000", "{\"list\":[]}", ""};
        h->OnCustomerInfoUpdateResponse(&r);
        EXPECT_EQ(resp.count() - before, c.emitted) << c.result;
        if (c.toast) {
            ASSERT_EQ(m_listener.Toasts().size(), toasts + 1);
            EXPECT_EQ(m_listener.Toasts().back().text, c.toast);
        } else {
            EXPECT_EQ(m_listener.Toasts().size(), toasts);
        }
    }
    EXPECT_EQ(resp.at(0).at(0).toString(), QStringLiteral("{\"list\":[]}"));

    CustomerInfoUpdateBroadcast b1{CCustomerInfo{}, "032000", "{\"e\":1}", {}};
    h->OnCustomerInfoUpdateBroadcast(&b1, nullptr);
    CustomerInfoUpdateBroadcast b2{CCustomerInfo{}, "032001", "{\"e\":2}", {}};
    h->OnCustomerInfoUpdateBroadcast(&b2, nullptr);
    ASSERT_EQ(update.count(), 1);
    ASSERT_EQ(event.count(), 1);
    EXPECT_EQ(update.at(0).at(0).toString(), QStringLiteral("{\"e\":1}"));
    EXPECT_EQ(event.at(0).at(0).toString(), QStringLiteral("{\"e\":2}"));
    EXPECT_TRUE(m_listener.Msgs().empty());
}
