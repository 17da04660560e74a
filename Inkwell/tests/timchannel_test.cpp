// The IM board channel: its message texts, the parsing tolerance of received
// messages, and the round trip through the real IM tunnel and the local
// cloud's IM socket with a second member on a raw socket.
#include "channels/timchannel.h"
#include "channelfixture.h"

#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <Service/serviceevent.h>
#include <wire/cloudhttp.h>

#include <gtest/gtest.h>

#include <QHash>
#include <QUuid>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using channeltest::DotCount;
using channeltest::Pump;
using channeltest::Stroke;

// One page switch as the sink received it. The text is copied into a std::wstring, which needs a
// non-null pointer, so a switch without a url has to arrive with an empty text.
struct SwitchEvent {
    wid_t sid;
    uint64_t ts;
    uint64_t tpl;
    uint32_t page_count;
    std::wstring url;
    float w;
    float h;
    int32_t image_mode;
};

// Keeps each callback's arguments by value, in order of arrival, because they come as references
// that need not outlive the call. It has no lock, so the callbacks have to come on the test's own
// thread, which happens while Receive or Pump runs.
class RecordingTimSink final : public CTIMSketchapdEvt {
public:
    void OnTimNotifyNonSwitchPage(const uint32_t& from, const wid_t& sid, const IntermediateActionList& a) override
    {
        vectors.push_back({from, sid, a});
    }
    void OnTimNotifySwitchPage(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl, const uint32_t& count,
                               const wchar_t* url, const float& w, const float& h, const int32_t& mode,
                               const uint64_t&) override
    {
        switches.push_back({sid, ts, tpl, count, url, w, h, mode});
    }
    void OnTimUploadRealActionResult(const long& hr, const wid_t& sid, const uint64_t&) override
    {
        results.emplace_back(hr, sid);
    }
    struct Vector {
        uint32_t from;
        wid_t sid;
        IntermediateActionList actions;
    };
    std::vector<Vector> vectors;
    std::vector<SwitchEvent> switches;
    std::vector<std::pair<long, wid_t>> results;
};

// Wall-clock milliseconds, the unit in which the page switch cases expect their time back.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives each test a channel for local user 100001, wired to a recording sink. Page switches are
// accepted from 100001 and 500 only, which leaves 100002 as the member whose switches must be
// dropped.
class TimChannelTest : public channeltest::BoardCloudTest {
protected:
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        Util::Path::SetCurrentUIDInt(100001);
        Util::Path::SetCurrentUID(L"100001");
        channel = std::make_unique<CTIMChannel>(&sink);
        channel->SetSwitchSenderCheck([](uint32_t sender) { return sender == 100001 || sender == 500; });
    }
    void TearDown() override
    {
        // The channel goes before the base class takes the cloud down, the reverse of SetUp.
        channel.reset();
        BoardCloudTest::TearDown();
    }
    // Parses on this task, as a delivered message would be.
    void Receive(const std::string& sender, const std::string& body) { channel->ParseBoardMessage(sender, body); }

    // Declared before the channel, which holds its address, so the sink is still there while the
    // channel is being destroyed.
    RecordingTimSink sink;
    std::unique_ptr<CTIMChannel> channel;
};

TEST_F(TimChannelTest, VectorMessageOfOneAction)
{
    std::string json;
    ASSERT_TRUE(CTIMChannel::VectorMessageJson({42, 3}, {Stroke(100001, 1, 2)}, json));
    Json::Value m;
    ASSERT_TRUE(localcloud::ParseJsonText(json, m)) << json;
    // The parser hands the names back sorted, so this proves which members exist but not the order
    // in which they were written; the text searches at the end check that.
    EXPECT_EQ(m.getMemberNames(), (std::vector<std::string>{"data", "type"}));
    EXPECT_EQ(m["type"].asString(), "vector");
    // The page and the board id have to be JSON numbers; a quoted "3" would fail here although
    // reading it as a number might still work.
    EXPECT_TRUE(m["data"]["page"].isIntegral());
    EXPECT_EQ(m["data"]["page"].asUInt(), 3u);
    EXPECT_TRUE(m["data"]["wbid"].isIntegral());
    EXPECT_EQ(m["data"]["wbid"].asUInt64(), 42u);
    ASSERT_TRUE(m["data"]["vectors"].isArray());
    EXPECT_EQ(m["data"]["vectors"].size(), 1u);
    EXPECT_TRUE(m["data"]["senderNick"].isString());
    // Member order as written.
    EXPECT_LT(json.find("\"type\""), json.find("\"data\""));
    EXPECT_LT(json.find("\"page\""), json.find("\"wbid\""));
    EXPECT_LT(json.find("\"vectors\""), json.find("\"senderNick\""));
}

TEST_F(TimChannelTest, SwitchPageMessageWritesResourceAsText)
{
    // An empty url and a null one are treated alike: the member is left out, not written as an
    // empty text.
    const struct {
        const wchar_t* url;
        bool has_url;
    } cases[] = {{L"", false}, {nullptr, false}, {L"http://127.0.0.1/p.jpg", true}};
    for (const auto& c : cases) {
        // The resource 9876543210 does not fit in 32 bits, whose top is 4294967295, so a narrowed
        // value would show up. The ID joins the local user and the time: 100001 and 1234 give
        // 100001_1234.
        const std::string json = CTIMChannel::SwitchPageMessageJson({42, 3}, 1234, 9876543210ull, 12, c.url, 1);
        SCOPED_TRACE(json);
        Json::Value m;
        ASSERT_TRUE(localcloud::ParseJsonText(json, m));
        const Json::Value& d = m["data"];
        EXPECT_EQ(m["type"].asString(), "switchPage");
        EXPECT_TRUE(d["resource"].isString());
        EXPECT_EQ(d["resource"].asString(), "9876543210");
        EXPECT_EQ(d["ID"].asString(), "100001_1234");
        EXPECT_EQ(d["WBID"].asUInt64(), 42u);
        EXPECT_EQ(d["curPage"].asUInt(), 3u);
        EXPECT_EQ(d["totalPage"].asUInt(), 12u);
        EXPECT_EQ(d["ts"].asInt64(), 1234);
        EXPECT_EQ(d["w"].asDouble(), static_cast<double>(GetAxisWidth()));
        EXPECT_EQ(d["h"].asDouble(), static_cast<double>(GetAxisHeight()));
        EXPECT_TRUE(d["imageMode"].asBool());
        EXPECT_EQ(d.isMember("url"), c.has_url);
        const char* order[] = {"\"ID\"", "\"resource\"", "\"WBID\"", "\"curPage\"", "\"totalPage\"", "\"ts\"",
                               "\"senderNick\"", "\"type\"", "\"w\"", "\"h\"", "\"imageMode\""};
        // The search starts at "data", so a "type" written ahead of it cannot stand in for the one
        // inside. Each key is then looked for from the place of the last one, which makes a key
        // out of order come back as not found. The quotes are part of the keys, so "h" cannot
        // match within a longer name.
        size_t at = json.find("\"data\"");
        for (const char* key : order) {
            const size_t found = json.find(key, at);
            ASSERT_NE(found, std::string::npos) << key;
            at = found;
        }
    }
}

TEST_F(TimChannelTest, ReceivedSwitchPageToleranceTable)
{
    const int64_t now = NowMs();
    // The same moment in microseconds. The fourth case sends it and expects milliseconds back, so
    // a time that large is scaled down by 1000, while 5 and -4 pass through unchanged.
    const std::string nowUs = std::to_string(now * 1000);
    // Board and resource are accepted as number or text, a missing resource reads as 0, and an
    // image mode of 3 is reduced to 1.
    const struct {
        std::string data;
        uint64_t board;
        uint64_t tpl;
        int64_t ts;
        int32_t image_mode;
    } cases[] = {
        {R"("WBID":"42","resource":7,"ts":5)", 42, 7, 5, 0},
        {R"("WBID":42,"resource":"7","ts":5)", 42, 7, 5, 0},
        {R"("WBID":42,"imageMode":true,"ts":)" + std::to_string(now), 42, 0, now, 1},
        {R"("WBID":42,"imageMode":3,"ts":)" + nowUs, 42, 0, now, 1},
        {R"("WBID":42,"imageMode":false,"ts":-4)", 42, 0, -4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        sink.switches.clear();
        Receive("100001", R"({"type":"switchPage","data":{)" + c.data + "}}");
        ASSERT_EQ(sink.switches.size(), 1u);
        EXPECT_EQ(sink.switches[0].sid.board, c.board);
        EXPECT_EQ(sink.switches[0].tpl, c.tpl);
        // The sink gets the time as an unsigned value, so it is cast back to compare the -4 case.
        EXPECT_EQ(static_cast<int64_t>(sink.switches[0].ts), c.ts);
        EXPECT_EQ(sink.switches[0].image_mode, c.image_mode);
    }
    // Without "data": the zero page and zero values.
    sink.switches.clear();
    Receive("100001", R"({"type":"switchPage"})");
    // A message with no data still counts as a switch and is raised with zeros; it is not dropped
    // as malformed.
    ASSERT_EQ(sink.switches.size(), 1u);
    EXPECT_TRUE(sink.switches[0].sid.IsZero());
    EXPECT_EQ(sink.switches[0].page_count, 0u);
    EXPECT_TRUE(sink.switches[0].url.empty());
}

TEST_F(TimChannelTest, SwitchPageFromAnyoneButThePresenterIsRefused)
{
    // The message is the same for both senders, so only the sender check can account for the
    // different outcome.
    Receive("100002", R"({"type":"switchPage","data":{"WBID":42,"curPage":9}})");
    EXPECT_TRUE(sink.switches.empty());
    Receive("500", R"({"type":"switchPage","data":{"WBID":42,"curPage":9}})");
    EXPECT_EQ(sink.switches.size(), 1u);
}

TEST_F(TimChannelTest, ReceivedVectorToleranceAndNicknameOfTheSender)
{
    std::string vec;
    // Records taken from a message the channel wrote itself, so the cases below vary only the
    // fields around them. Their author is 777 while the message comes from 100002, which lets the
    // test tell author and sender apart.
    ASSERT_TRUE(CTIMChannel::VectorMessageJson({1, 1}, {Stroke(777, 1, 3)}, vec));
    Json::Value m;
    ASSERT_TRUE(localcloud::ParseJsonText(vec, m));
    const std::string records = localcloud::ToJsonText(m["data"]["vectors"]);
    // A negative board id becomes 0 and the batch is still raised. When "vectors" is an object or
    // is missing, nothing is raised; the board and page in those rows are not looked at.
    const struct {
        std::string data;
        uint64_t board;
        uint32_t page;
        bool raised;
    } cases[] = {
        {R"("wbid":"42","page":2,"vectors":)" + records, 42, 2, true},
        {R"("wbid":42,"page":2,"vectors":)" + records, 42, 2, true},
        {R"("wbid":-5,"page":2,"vectors":)" + records, 0, 2, true},
        {R"("wbid":42,"page":2,"vectors":{})", 0, 0, false},
        {R"("wbid":42,"page":2)", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        sink.vectors.clear();
        Receive("100002", R"({"type":"vector","data":{)" + c.data + R"(,"senderNick":"Bee"}})");
        ASSERT_EQ(sink.vectors.size(), c.raised ? 1u : 0u);
        if (!c.raised)
            continue;
        // The sender comes from the delivery, not from the author 777 inside the records.
        EXPECT_EQ(sink.vectors[0].from, 100002u);
        EXPECT_EQ(sink.vectors[0].sid.board, c.board);
        EXPECT_EQ(sink.vectors[0].sid.page, c.page);
        EXPECT_EQ(DotCount(sink.vectors[0].actions), 3u);
    }
    // The name goes to the sender, not to the author the records name.
    EXPECT_EQ(Util::Path::GetPeerNickNameUtf8(100002), "Bee");
    EXPECT_NE(Util::Path::GetPeerNickNameUtf8(777), "Bee");
    // Texts that are no board message raise nothing.
    for (const char* body : {"not json", R"({"data":{}})", R"({"type":5})", R"({"type":"other"})"})
        Receive("100002", body);
    // The last row of the table cleared this list and raised nothing, so an entry here could only
    // come from the four texts above.
    EXPECT_TRUE(sink.vectors.empty());
    EXPECT_TRUE(sink.switches.empty());
}

TEST_F(TimChannelTest, SendersAreNumberedAsTheLoginNumbersBoardUsers)
{
    std::string vec;
    ASSERT_TRUE(CTIMChannel::VectorMessageJson({1, 1}, {Stroke(777, 1, 3)}, vec));
    Json::Value m;
    ASSERT_TRUE(localcloud::ParseJsonText(vec, m));
    const std::string records = localcloud::ToJsonText(m["data"]["vectors"]);
    // The expected number is worked out here with a fixed seed of 0, so the channel has to hash
    // the parsed id the same way. Hashing the QUuid and not its text is what makes the forms with
    // and without braces give one number.
    const uint32_t uuid_number = qHash(QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")), 0);
    // 0 is also what an unreadable sender gets, so a hash of 0 would make the cases below prove
    // nothing.
    ASSERT_NE(uuid_number, 0u);
    const struct {
        std::string sender;
        uint32_t from;
    } cases[] = {
        {"100002", 100002u},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", uuid_number},
        {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", uuid_number},
        {"12abc", 0u},
    };
    // "12abc" gives 0 and not 12, so a sender is not read by its leading digits. Its batch is
    // still raised, with 0 as the sender.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        sink.vectors.clear();
        Receive(c.sender, R"({"type":"vector","data":{"wbid":42,"page":2,"vectors":)" + records + "}}");
        ASSERT_EQ(sink.vectors.size(), 1u);
        EXPECT_EQ(sink.vectors[0].from, c.from);
    }
}

TEST_F(TimChannelTest, DisabledChannelRefusesToSend)
{
    channel->Enable(0);
    // Both kinds of send fail at once through their return value, so the caller need not wait for
    // a result in the sink.
    EXPECT_EQ(channel->SendNonSwitchPage({1, 1}, {Stroke(100001, 1, 2)}, 0), WB_E_IM_SEND_FAILED);
    EXPECT_EQ(channel->SendSwitchPage({1, 1}, 1, 0, 1, L"", 0, 0, 0), WB_E_IM_SEND_FAILED);
}

TEST_F(TimChannelTest, RoundTripThroughTheTunnel)
{
    LogInIm("100001");
    // A second member of the same room on a socket of its own, so what it receives has really
    // passed through the cloud.
    channeltest::ImPeer peer(m_server.port(), "100002", ImSignature("100002"), "room-1");
    ASSERT_TRUE(peer.ok());

    // Out: the peer gets the text stamped with our id; our result comes back.
    const wid_t sid{42, 3};
    // A return of 0 means only that the send was accepted; the outcome follows through the sink
    // with the page it belongs to.
    ASSERT_EQ(channel->SendNonSwitchPage(sid, {Stroke(100001, 1, 4)}, 0), 0);
    ASSERT_TRUE(Pump([&] { return !sink.results.empty(); }));
    EXPECT_EQ(sink.results[0].first, 0);
    EXPECT_EQ(sink.results[0].second, sid);
    // Our own result can come before the peer has read the text, so the peer's arrival needs a
    // wait of its own.
    ASSERT_TRUE(km::test::waitUntil([&] { return !peer.messages().empty(); }));
    EXPECT_EQ(peer.messages()[0]["sender"].asString(), "100001");

    // In: a peer's batch arrives with the peer as sender, on this task.
    std::string vec;
    ASSERT_TRUE(CTIMChannel::VectorMessageJson({42, 3}, {Stroke(100002, 5, 6)}, vec));
    peer.sendBoardText(vec);
    ASSERT_TRUE(Pump([&] { return !sink.vectors.empty(); }));
    EXPECT_EQ(sink.vectors[0].from, 100002u);
    EXPECT_EQ(DotCount(sink.vectors[0].actions), 6u);
    // The peer is not the presenter: its switch is dropped.
    peer.sendBoardText(R"({"type":"switchPage","data":{"WBID":42,"curPage":9}})");
    // Sent after the switch as a marker: once this second batch has arrived, the switch before it
    // has been handled too, so an empty list means that it was dropped and is not merely late.
    peer.sendBoardText(vec);
    ASSERT_TRUE(Pump([&] { return sink.vectors.size() == 2; }));
    EXPECT_TRUE(sink.switches.empty());

    // Over the tunnel's limit: nothing goes out.
    ASSERT_EQ(channel->SendNonSwitchPage(sid, {Stroke(100001, 2, 900)}, 0), WB_E_IM_TOO_LONG);
}

TEST_F(TimChannelTest, ImChannelModeKeysSendsBySequence)
{
    // From here on sends go through the group session, which must be joined first, and no longer
    // through the tunnel.
    Util::Path::SetIsKoIMChannel(true);
    // Not joined yet: the session refuses, and the send fails at once.
    EXPECT_EQ(channel->SendNonSwitchPage({1, 1}, {Stroke(100001, 1, 2)}, 0), WB_E_IM_SEND_FAILED);

    JoinGroupSession("100001");

    ASSERT_EQ(channel->SendNonSwitchPage({5, 1}, {Stroke(100001, 2, 2)}, 0), 0);
    ASSERT_EQ(channel->SendSwitchPage({5, 2}, 10, 0, 1, L"", 0, 0, 0), 0);
    ASSERT_TRUE(Pump([&] { return sink.results.size() == 2; }));
    // The refused first send used key 0 and gave it back; these go as 1 and 2.
    EXPECT_EQ(sink.results[0].first, 0);
    // Results come in the order of the sends, so the second belongs to the switch to page 2 of
    // board 5.
    EXPECT_EQ(sink.results[1].second, (wid_t{5, 2}));
    // Read from the requests that reached the server. The refused send is not among them, and key
    // 0 is not used again for the next one.
    std::vector<std::string> keys;
    for (const auto& r : m_script->requests("im:send"))
        keys.push_back(r["body"]["id"].asString());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2"}));
    // A failed send reports its own page.
    ASSERT_TRUE(m_script->injectCode("im:send", 10007));
    // The send is accepted and returns 0; the injected code 10007 comes back later and reaches the
    // sink as WB_E_IM_SEND_FAILED, with the page of this send and not of an earlier one.
    ASSERT_EQ(channel->SendNonSwitchPage({6, 1}, {Stroke(100001, 3, 2)}, 0), 0);
    ASSERT_TRUE(Pump([&] { return sink.results.size() == 3; }));
    EXPECT_EQ(sink.results[2].first, WB_E_IM_SEND_FAILED);
    EXPECT_EQ(sink.results[2].second, (wid_t{6, 1}));
    // A result for a key that is not waiting raises nothing.
    ServiceEvent::OnSend()("77", "", "", "", 1, "", "");
    // The condition is never true, so this pumps for the full time and gives a wrongly raised
    // result the chance to arrive before the count is checked.
    Pump([] { return false; }, 50);
    EXPECT_EQ(sink.results.size(), 3u);
}

} // namespace
