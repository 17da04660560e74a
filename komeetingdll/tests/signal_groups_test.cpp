// Discussion groups: management requests, help requests, moving between the
// main meeting and a group, group information.
#include <QSignalSpy>

#include <json/json.h>

#include <functional>

#include "KoMeetingApi/KoMeetingApi.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

namespace {

// A parse error is a non-fatal failure that prints the text; the caller's field checks then still
// run on whatever root holds, so one bad request can show several failures.
Json::Value Parse(const std::string& text)
{
    Json::Value root;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    return root;
}

// Returns a readable marker when deciphering is refused. A name sent in plain text then appears in
// the failure output as "(not enciphered)" against the expected name, and the test goes on.
std::string Decipher(const std::string& text)
{
    char out[256] = {};
    if (MeetingApi_DecryptMessage(text.c_str(), out, int(sizeof(out)), 3) != 0)
        return "(not enciphered)";
    return out;
}

} // namespace

// Each row keeps its call as a lambda that reads h when it runs, so the same table can be replayed
// after the adapter pointer is taken away.
TEST_F(SignalTest, GroupManagementParameters)
{
    struct Case {
        std::function<int()> send;
        const char* op;
        const char* code;
        // Compared character by character with the text the adapter got: keys stand in
        // alphabetical order, as jsoncpp stores them, and the final newline counts.
        // CreateDiscussionGroup(3, 1) therefore reads allocate_type 1 first and create_grs 3
        // second, the reverse of the argument order.
        std::string param;
        const char* requestId;
    } cases[] = {
        {[&] { return h->CreateDiscussionGroup(3, 1); }, "meeting", "013500", "{\"allocate_type\":1,\"create_grs\":3}\n", ""},
        {[&] { return h->AddDiscussionGroup(); }, "meeting", "013501", "", ""},
        {[&] { return h->DeleteDiscussionGroup("g1"); }, "meeting", "013502", "{\"gr_id\":\"g1\"}\n", ""},
        {[&] { return h->DeleteDiscussionGroupMember("g1", "u1"); }, "meeting", "013510",
         "{\"gr_id\":\"g1\",\"uuid\":\"u1\"}\n", ""},
        {[&] { return h->EndDiscussion(); }, "meeting", "013520", "", ""},
        {[&] { return h->EndDiscussionCountDown(); }, "meeting", "013521", "", ""},
        {[&] { return h->StartDiscussion(0, 0, 0, 0, 0, 0); }, "meeting", "013522",
         "{\"allow_choose\":0,\"auto_join_discuss\":0,\"countdown\":0,\"free_return\":0,\"timed_end_discuss\":0,"
         "\"timed_end_remind\":0}\n",
         ""},
        {[&] { return h->GoOnDiscuss(); }, "meeting", "013523", "", ""},
        {[&] { return h->SyncDiscussionGroupMember("g2"); }, "meeting", "013620", "{\"gr_id\":\"g2\"}\n", ""},
        {[&] { return h->ApplyDisGroupHelp("g3", "rq-1", "ap-1", true); }, "discuss", "050101",
         "{\"apply_id\":\"ap-1\",\"gr_id\":\"g3\"}\n", "rq-1"},
        {[&] { return h->ApplyDisGroupHelp("g3", "rq-2", "ap-1", false); }, "discuss", "050100",
         "{\"apply_id\":\"ap-1\",\"gr_id\":\"g3\"}\n", "rq-2"},
        {[&] { return h->ReplyDisGroupHelp("g3", "ap-1", "uu-1", "rq-3", true); }, "discuss", "050001",
         "{\"apply_id\":\"ap-1\",\"apply_uuid\":\"uu-1\",\"gr_id\":\"g3\"}\n", "rq-3"},
        {[&] { return h->ReplyDisGroupHelp("g3", "ap-1", "uu-1", "rq-4", false); }, "discuss", "050000",
         "{\"apply_id\":\"ap-1\",\"apply_uuid\":\"uu-1\",\"gr_id\":\"g3\"}\n", "rq-4"},
        {[&] { return h->UpdateGetMasterPlaceInfo(); }, "info", "032810", "", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a size of 1 proves that this call sent exactly one request and
        // that index 0 belongs to it.
        m_adapter.events.clear();
        EXPECT_EQ(c.send(), 0) << c.code;
        ASSERT_EQ(m_adapter.events.size(), 1u) << c.code;
        EXPECT_EQ(m_adapter.events[0].op, c.op) << c.code;
        EXPECT_EQ(m_adapter.events[0].code, c.code);
        EXPECT_EQ(m_adapter.events[0].param, c.param) << c.code;
        EXPECT_EQ(m_adapter.events[0].request_id, c.requestId) << c.code;
    }
    // Without an adapter every row must return -1 and not touch the null pointer.
    h->m_pSignal = nullptr;
    for (const Case& c : cases)
        EXPECT_EQ(c.send(), -1) << c.code;
}

// The name mixes a multi-byte character with a double quote, which would end the JSON string early
// if it were pasted in unescaped. The text is parsed back, not compared literally, so the way the
// writer escapes characters does not matter.
TEST_F(SignalTest, GroupNameTravelsAsJsonText)
{
    h->ModifyDiscussionName("g1", "组\"A");
    ASSERT_EQ(m_adapter.events.size(), 1u);
    EXPECT_EQ(m_adapter.events[0].code, "013503");
    Json::Value root = Parse(m_adapter.events[0].param);
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(root["gr_id"].asString(), "g1");
    EXPECT_EQ(root["gr_n"].asString(), "组\"A");
}

TEST_F(SignalTest, GroupUserNamesAreEnciphered)
{
    h->SetMemerGroupStatus("g1", "u1", "小明", 2);
    h->SendDiscussionGroupAllMsg("小明", "hello");
    ASSERT_EQ(m_adapter.events.size(), 2u);
    Json::Value status = Parse(m_adapter.events[0].param);
    EXPECT_EQ(status["u_s"].asInt(), 2);
    // The two checks belong together: the sent value differs from the plain name, and deciphering
    // it gives the name back. The message text "hello" in the second request, by contrast, stays
    // readable.
    EXPECT_NE(status["u_n"].asString(), "小明");
    EXPECT_EQ(Decipher(status["u_n"].asString()), "小明");
    Json::Value all = Parse(m_adapter.events[1].param);
    EXPECT_EQ(all["msg"].asString(), "hello");
    EXPECT_EQ(Decipher(all["u_n"].asString()), "小明");

    // A name whose cipher does not fit 128 bytes goes out unchanged.
    const std::string longName(100, 'n');
    // The recorded events are not cleared in this test, so this third request is found at index 2.
    h->SetMemerGroupStatus("g1", "u1", longName, 1);
    EXPECT_EQ(Parse(m_adapter.events[2].param)["u_n"].asString(), longName);
}

TEST_F(SignalTest, JoiningAndLeavingAGroup)
{
    qRegisterMetaType<QString>();
    // The spy is never cleared, so its counts add up over the test: 2 after the refused join, 3
    // after the accepted return.
    QSignalSpy loading(SDKSignal::GetInstance(), &SDKSignal::sigShowOrHideDiscussLoading);
    h->m_selfInfo.userName = "me";
    h->m_bLanguageChecked = true;
    m_adapter.boolResult = false;
    EXPECT_FALSE(h->JoinDiscussGroup("grp-1", "g-grp-1", "room", 1, 2));
    // A refused join still leaves its traces: the language flag has been reset and the current
    // meeting id is already that of the group. Code that handles a refusal can't take the id as
    // proof of having joined.
    EXPECT_FALSE(h->m_bLanguageChecked);
    EXPECT_EQ(CGlobal::Instance().m_strACurMeetingID, "grp-1");
    // Refusal gives a pair of signals, one that shows the loading text and one that hides it with
    // an empty text. Without the second, the loading display would stay up after a join that never
    // started.
    ASSERT_EQ(loading.count(), 2);
    EXPECT_TRUE(loading.at(0).at(0).toBool());
    EXPECT_EQ(loading.at(0).at(1).toString(), QString::fromUtf8("正在加入讨论"));
    EXPECT_FALSE(loading.at(1).at(0).toBool());
    EXPECT_TRUE(loading.at(1).at(1).toString().isEmpty());

    m_adapter.boolResult = true;
    h->m_bLanguageChecked = true;
    EXPECT_TRUE(h->ReturnMasterPlace("main-1", "g-main-1", "room", 2, 1));
    EXPECT_TRUE(h->m_bLanguageChecked) << "returning keeps the flag";
    EXPECT_EQ(CGlobal::Instance().m_strACurMeetingID, "main-1");
    // An accepted request adds one signal, the showing one; the call itself does not hide the
    // loading display again.
    ASSERT_EQ(loading.count(), 3);
    EXPECT_EQ(loading.at(2).at(1).toString(), QString::fromUtf8("正在返回主会场"));
    // The refused join is recorded too, so it is entry 0 and the return is entry 1. Microphone and
    // camera are 1, 2 in the first and 2, 1 in the second, so swapped arguments would be noticed.
    ASSERT_EQ(m_adapter.groupJoins.size(), 2u);
    EXPECT_EQ(m_adapter.groupJoins[0].meetingId, "grp-1");
    EXPECT_EQ(m_adapter.groupJoins[0].globalId, "g-grp-1");
    EXPECT_TRUE(m_adapter.groupJoins[0].group);
    EXPECT_EQ(m_adapter.groupJoins[0].microphone, 1);
    EXPECT_EQ(m_adapter.groupJoins[0].camera, 2);
    EXPECT_EQ(m_adapter.groupJoins[0].nickname, "me");
    EXPECT_EQ(m_adapter.groupJoins[1].meetingId, "main-1");
    EXPECT_FALSE(m_adapter.groupJoins[1].group);
    EXPECT_EQ(m_adapter.groupJoins[1].microphone, 2);
    EXPECT_EQ(m_adapter.groupJoins[1].camera, 1);

    h->m_pSignal = nullptr;
    EXPECT_FALSE(h->JoinDiscussGroup("grp-2", "", "", 1, 1));
    EXPECT_FALSE(h->ReturnMasterPlace("main-2", "", "", 1, 1));
}

TEST_F(SignalTest, GroupInformationIsForTheAskingDeviceOnly)
{
    const CCustomerInfo self = SetSelfCustomer(700);
    h->m_pSignal = nullptr;
    EXPECT_EQ(h->UpdateGetGroupMeetingInfo("grp-9"), -1);
    EXPECT_EQ(h->GetCurrentJoinGroupDiscussId(), "grp-9") << "stored even when nothing is sent";

    SDKSignal* s = SDKSignal::GetInstance();
    QSignalSpy info(s, &SDKSignal::sigSignalGetGroupMeetingInfo);
    QSignalSpy master(s, &SDKSignal::sigSignalGetMasterPlaceInfo);
    QSignalSpy resp(s, &SDKSignal::sigSignalGetGroupMeetingInfoResponse);
    // Copies the whole identity and changes just the customer id, 700 to 701. The device id stays
    // equal, so a filter that looked at the device alone would let this broadcast through and fail
    // the test.
    CCustomerInfo other = self;
    other.customer_id = 701;
    CustomerInfoUpdateBroadcast forOther{other, "032800", "{}", {}};
    h->OnCustomerInfoUpdateBroadcast(&forOther, nullptr);
    EXPECT_EQ(info.count(), 0);
    CustomerInfoUpdateBroadcast forMe{self, "032800", "{\"g\":1}", {}};
    h->OnCustomerInfoUpdateBroadcast(&forMe, nullptr);
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), QStringLiteral("{\"g\":1}"));
    // Same identity but code 032810: the code decides which signal is emitted, here the one for
    // the main meeting place.
    CustomerInfoUpdateBroadcast masterForMe{self, "032810", "{\"m\":1}", {}};
    h->OnCustomerInfoUpdateBroadcast(&masterForMe, nullptr);
    EXPECT_EQ(master.count(), 1);
    // A response names no participant, so it is routed by its code alone, and the result text
    // "100005" reaches the receiver as the number 100005.
    CustomerInfoUpdateResponse r{"100005", "", "032800", "", ""};
    h->OnCustomerInfoUpdateResponse(&r);
    ASSERT_EQ(resp.count(), 1);
    EXPECT_EQ(resp.at(0).at(0).toInt(), 100005);
}
