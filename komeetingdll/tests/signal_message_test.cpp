// Captions through custom messages: send, resend, broadcast.
#include "komeetingdll/komsgids.h"
#include "signal_fixture.h"

namespace {

std::vector<MTGMessageInfo> Items(const std::string& text)
{
    return {MTGMessageInfo{0, 0, text}, MTGMessageInfo{0, 1, text + "-en"}};
}

MessageResponse Answer(const std::string& result, const std::string& id)
{
    return MessageResponse{result, "", id};
}

} // namespace

TEST_F(SignalTest, CaptionsAreResentAtMostThreeTimes)
{
    h->ClearCustomerMessageMap();
    h->SendCustomerMessage("m1", Items("first"));
    ASSERT_EQ(m_adapter.messages.size(), 1u);
    EXPECT_EQ(m_adapter.messages[0].message_id, "m1");
    const int64_t firstStamp = m_adapter.messages[0].timestamp;
    EXPECT_GT(firstStamp, 1600000000);

    // The pending id sent again (an utterance's final text after its
    // interim one, before the interim's answer): the new text goes out, the
    // first record stays for the resends.
    h->SendCustomerMessage("m1", Items("second"));
    ASSERT_EQ(m_adapter.messages.size(), 2u);
    EXPECT_EQ(m_adapter.messages[1].message_id, "m1");
    ASSERT_EQ(m_adapter.messages[1].items.size(), 2u);
    EXPECT_EQ(m_adapter.messages[1].items[0].message_body, "second");
    EXPECT_EQ(m_adapter.messages[1].items[1].message_body, "second-en");
    EXPECT_EQ(h->m_mapCustomerMsgRetry["m1"], 1);

    for (int i = 0; i < 4; ++i) {
        MessageResponse r = Answer("100027", "m1");
        h->OnCustomerMessageResponse(&r);
    }
    ASSERT_EQ(m_adapter.messages.size(), 5u) << "three resends, the fourth failure sends nothing";
    for (size_t i = 2; i < m_adapter.messages.size(); ++i) {
        const auto& m = m_adapter.messages[i];
        EXPECT_EQ(m.items.size(), 2u);
        EXPECT_EQ(m.items[0].message_body, "first");
        EXPECT_EQ(m.timestamp, firstStamp);
    }
    EXPECT_EQ(h->m_mapCustomerMsg.count("m1"), 1u) << "the entry stays pending";

    MessageResponse ok = Answer("000000", "m1");
    h->OnCustomerMessageResponse(&ok);
    EXPECT_EQ(h->m_mapCustomerMsg.count("m1"), 0u);
    EXPECT_EQ(h->m_mapCustomerMsgRetry.count("m1"), 0u);
}

TEST_F(SignalTest, CaptionAnswersForUnknownIdsChangeNothing)
{
    h->ClearCustomerMessageMap();
    h->SendCustomerMessage("m2", Items("x"));
    h->ClearCustomerMessageMap();
    MessageResponse fail = Answer("5", "m2");
    h->OnCustomerMessageResponse(&fail);
    MessageResponse ok = Answer("0", "unknown");
    h->OnCustomerMessageResponse(&ok);
    h->OnCustomerMessageResponse(nullptr);
    EXPECT_EQ(m_adapter.messages.size(), 1u);
    EXPECT_TRUE(h->m_mapCustomerMsg.empty());
    EXPECT_TRUE(h->m_mapCustomerMsgRetry.empty());

    // Without an adapter the message is kept unsent with count 0.
    h->m_pSignal = nullptr;
    h->SendCustomerMessage("m3", Items("y"));
    EXPECT_EQ(h->m_mapCustomerMsg.count("m3"), 1u);
    EXPECT_EQ(h->m_mapCustomerMsgRetry["m3"], 0);
    h->ClearCustomerMessageMap();
}

TEST_F(SignalTest, CaptionBroadcastPostsItemsAndLogsNoText)
{
    MTGCustomerMessageBroadcast bc;
    bc.customer.customer_id = 8;
    bc.customer.device_id = "dev-8";
    bc.customer.device_type = 1;
    bc.message_id = "m9";
    bc.timestamp = 1765000000;
    const std::string longBody = "SECRETCAPTION" + std::string(200, 'z');
    bc.items = {MTGMessageInfo{0, 0, longBody}};
    LogCapture log;
    h->OnCustomerMessageBroadcast(&bc);
    MTGCustomerMessageBroadcast empty;
    empty.message_id = "m10";
    h->OnCustomerMessageBroadcast(&empty);
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_CUSTOMER_MESSAGE_BROADCAST);
    EXPECT_EQ(msgs[0].record->message_sender.customer_id, 8);
    EXPECT_EQ(msgs[0].record->message_id, "m9");
    EXPECT_EQ(msgs[0].record->message_timestamp, 1765000000);
    ASSERT_EQ(msgs[0].record->message_items.size(), 1u);
    EXPECT_EQ(msgs[0].record->message_items[0].message_body, longBody) << "the record keeps the whole body";
    EXPECT_TRUE(msgs[1].record->message_items.empty());
    EXPECT_FALSE(log.Contains("SECRETCAPTION"));
    // 99 bytes in hex: "SECRETCAPTION" is 5345435245544341505449 4f4e ...
    EXPECT_TRUE(log.Contains("534543524554434150544" "94f4e7a7a"));
    std::string zs;
    for (int i = 0; i < 99 - 13; ++i)
        zs += "7a";
    EXPECT_TRUE(log.Contains(zs));
    EXPECT_FALSE(log.Contains(zs + "7a")) << "only the first 99 bytes";

    h->OnCustomerMessageBroadcast(nullptr);
    ASSERT_EQ(m_listener.Toasts().size(), 1u);
    EXPECT_EQ(m_listener.Toasts()[0].text, "OnCustomerMessageBroadcast信令返回为空!");
}
