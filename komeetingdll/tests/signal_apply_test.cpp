// Applications to the host, replies, and answers to a host's open requests.
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "komeetingdll/komsgids.h"
#include "signal_fixture.h"

// Exercises both directions of privilege requests through the handler h. Outgoing calls end up as
// events recorded by m_adapter, where a test checks operation, code, parameter and request ID.
// Incoming callbacks are invoked directly, and the messages or toasts they produce are read from
// m_listener. Events are cleared before each send, whereas listener messages pile up, so tests
// compare counts or look at the last one.
TEST_F(SignalTest, ApplicationsAndRepliesUseTheirOperations)
{
    // The callables run later and repeatedly, first for both adapter results and then again
    // without an adapter.
    struct Case {
        std::function<int()> send;
        const char* op;
        const char* code;
        const char* requestId;
    } cases[] = {
        {[&] { return h->RequestpermissionRecord(); }, "apply", "040200", ""},
        {[&] { return h->RequestpermissionShare(); }, "apply", "040300", ""},
        {[&] { return h->RequestpermissionSpeech(); }, "apply", "040400", ""},
        {[&] { return h->RequestpermissionOpenComera(); }, "apply", "040500", ""},
        {[&] { return h->ApplyCustPrivilege("app-1"); }, "reply", "000000", "app-1"},
        {[&] { return h->RefuseCustPrivilege("app-2"); }, "reply", "100020", "app-2"},
    };
    // The adapter's result has to reach the caller unchanged, for success and failure alike, and
    // the event is sent in both cases.
    for (int result : {0, -1}) {
        m_adapter.intResult = result;
        for (const Case& c : cases) {
            // Cleared so that a size of 1 proves this one call sent exactly one event.
            m_adapter.events.clear();
            EXPECT_EQ(c.send(), result) << c.code;
            ASSERT_EQ(m_adapter.events.size(), 1u);
            EXPECT_EQ(m_adapter.events[0].op, c.op);
            EXPECT_EQ(m_adapter.events[0].code, c.code);
            EXPECT_EQ(m_adapter.events[0].param, "") << c.code << ": empty parameter / detail";
            EXPECT_EQ(m_adapter.events[0].request_id, c.requestId);
        }
    }
    // With no adapter set, each call has to return -1 instead of using the null pointer.
    h->m_pSignal = nullptr;
    for (const Case& c : cases)
        EXPECT_EQ(c.send(), -1) << c.code;
    RespParam reply{"000000", ""};
    EXPECT_EQ(h->CustPrivilegeReply(&reply, "x"), -1) << "a reply without adapter is not sent";
}

// Answers to the host quote the request ID stored for the microphone or camera, while AgreeOpenMic
// and RefuseOpenMic take the ID as an argument. The codes are the same for both devices, 031001
// for agreeing and 031000 for refusing, so the quoted ID is what tells the answers apart.
TEST_F(SignalTest, AnswersToOpenRequestsQuoteTheRequest)
{
    // The quotation marks inside the ID make sure it is escaped. Pasted into the JSON text
    // unescaped, it would make the parse below fail.
    h->m_strMicRequestId = "mic-\"1\"";
    h->m_strCameraRequestId = "cam-2";
    const CCustomerInfo requester = Peer(66, 3);
    struct Case {
        std::function<int()> send;
        const char* code;
        const char* requestId;
    } cases[] = {
        {[&] { return h->AgreeHostOrAdminOpenMic(requester); }, "031001", "mic-\"1\""},
        {[&] { return h->RefuseHostOrAdminOpenMic(requester); }, "031000", "mic-\"1\""},
        {[&] { return h->AgreeHostOrAdminOpenCamera(requester); }, "031001", "cam-2"},
        {[&] { return h->RefuseHostOrAdminOpenCamera(requester); }, "031000", "cam-2"},
        {[&] { return h->AgreeOpenMic("speak-3", requester); }, "031001", "speak-3"},
        {[&] { return h->RefuseOpenMic("speak-4", requester); }, "031000", "speak-4"},
    };
    for (const Case& c : cases) {
        m_adapter.events.clear();
        EXPECT_EQ(c.send(), 0);
        ASSERT_EQ(m_adapter.events.size(), 1u);
        const auto& e = m_adapter.events[0];
        EXPECT_EQ(e.op, "info");
        EXPECT_EQ(e.code, c.code);
        QJsonParseError err;
        // Parsing the parameter keeps the test independent of key order.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(e.param), &err);
        ASSERT_TRUE(doc.isObject()) << e.param;
        const QJsonObject o = doc.object();
        // Exactly these four keys are sent, so adding a field means updating this test.
        EXPECT_EQ(o.size(), 4);
        EXPECT_EQ(o.value("request_id").toString().toStdString(), c.requestId);
        EXPECT_EQ(o.value("customer_id").toInt(), 66);
        EXPECT_EQ(o.value("device_id").toString(), QStringLiteral("dev-66"));
        EXPECT_EQ(o.value("device_type").toInt(), 3);
        // Indented JSON output would contain line breaks.
        EXPECT_EQ(e.param.find('\n'), std::string::npos) << "compact form";
    }
}

TEST_F(SignalTest, ApplicationArrivesAtTheHost)
{
    CustPrivilegeApply a{Peer(70, 3), "app-70", "040300", "{}"};
    h->OnCustomerPrivilegeApply(&a);
    // A null application posts no message, which is why the count below stays at 1; it shows a
    // toast instead.
    h->OnCustomerPrivilegeApply(nullptr);
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WM_PRIVILEGE_APPLY);
    EXPECT_EQ(msgs[0].record->request_id, "app-70");
    EXPECT_EQ(msgs[0].record->event_code, "040300");
    EXPECT_EQ(msgs[0].record->acting.customer_id, 70);
    ASSERT_EQ(m_listener.Toasts().size(), 1u);
    EXPECT_EQ(m_listener.Toasts()[0].text, "OnCustomerPrivilegeApply信令返回信息为空!");
}

// Application code and result together choose the message. Unknown codes post nothing, and neither
// does a record answer that is neither grant nor refusal, such as 100001.
TEST_F(SignalTest, ApplicationAnswersFollowTheTable)
{
    struct Case {
        const char* code;
        const char* result;
        int msg; // 0: none
        // The meaning differs by message: for sharing, 1 is a grant and 0 a refusal, while for
        // recording and speaking 0 is the grant. A camera refusal has a message of its own, so
        // lParam stays 0 there.
        uintptr_t lParam;
        // Set when 050101 is answered with 000000. The same code with "123" still posts its
        // message, but with on false.
        bool on;
    } cases[] = {
        {"040200", "000000", WM_RECORD_APPLY_RESULT, 0, false},
        {"040200", "100020", WM_RECORD_APPLY_RESULT, 1, false},
        {"040200", "100001", 0, 0, false},
        {"040300", "000000", WM_SHARE_APPLY_RESULT, 1, false},
        {"040300", "100020", WM_SHARE_APPLY_RESULT, 0, false},
        {"040400", "000000", WM_SPEAK_APPLY_RESULT, 0, false},
        {"040400", "100020", WM_SPEAK_APPLY_RESULT, 1, false},
        {"040500", "000000", WM_OPEN_CAMERA_APPLY_RESULT, 0, false},
        {"040500", "100020", WM_OPEN_CAMERA_APPLY_REFUSED, 0, false},
        {"050101", "000000", WM_PRIVILEGE_APPLY, 0, true},
        {"050100", "100020", WM_PRIVILEGE_APPLY, 0, false},
        {"050101", "123", WM_PRIVILEGE_APPLY, 0, false},
        {"049999", "000000", 0, 0, false},
        {"040300", "0", 0, 0, false}, // exact text comparison
    };
    CCustomerInfo host = Peer(80, 3);
    for (const Case& c : cases) {
        // Messages from earlier rows are still in the listener, so each row checks how far the
        // count grew.
        const size_t before = m_listener.Msgs().size();
        PrivilegeResponse r{c.result, "", c.code, ""};
        h->OnCustomerPrivilegeApplyResponse(&r, &host);
        const auto msgs = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(msgs.size(), before) << c.code << "/" << c.result;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.code << "/" << c.result;
        // The new message is the last one, since the count has just been seen to grow by one.
        EXPECT_EQ(msgs.back().id, c.msg) << c.code << "/" << c.result;
        EXPECT_EQ(msgs.back().lParam, c.lParam) << c.code << "/" << c.result;
        EXPECT_EQ(msgs.back().record->on, c.on) << c.code << "/" << c.result;
        EXPECT_EQ(msgs.back().record->acting.customer_id, 80);
        EXPECT_EQ(msgs.back().record->event_code, c.code);
    }
    // Without the answering host nothing is posted.
    PrivilegeResponse r{"000000", "", "040300", ""};
    // Code and result here would post a share message if a host were given, so the null host alone
    // is what stops it.
    const size_t before = m_listener.Msgs().size();
    h->OnCustomerPrivilegeApplyResponse(&r, nullptr);
    EXPECT_EQ(m_listener.Msgs().size(), before);
}

// The answering host decides how the record is filled. With a host, the host becomes the acting
// person and the applicant the target. Without one, both IDs stay 0, even though the broadcast
// names applicant 92.
TEST_F(SignalTest, ApplicationOutcomeBroadcast)
{
    CCustomerInfo host = Peer(90, 3);
    PrivilegeBroadcast withHost{Peer(91, 3), "rq", "000000", "040300", "{\"a\":1}", "uuid-1"};
    h->OnCustomerPrivilegeApplyBroadcast(&withHost, &host);
    PrivilegeBroadcast help{Peer(92, 3), "rq", "000000", "050101", "{\"b\":2}", "uuid-2"};
    h->OnCustomerPrivilegeApplyBroadcast(&help, nullptr);
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_PRIVILEGE_APPLY_BROADCAST);
    EXPECT_EQ(msgs[0].record->acting.customer_id, 90);
    EXPECT_EQ(msgs[0].record->target.customer_id, 91);
    EXPECT_EQ(msgs[0].record->event_param, "{\"a\":1}");
    // The request UUID is left out when a host is present, although the broadcast carried
    // "uuid-1"; in the call without a host it is passed on.
    EXPECT_EQ(msgs[0].record->request_uuid, "");
    EXPECT_EQ(msgs[1].record->acting.customer_id, 0);
    EXPECT_EQ(msgs[1].record->target.customer_id, 0);
    EXPECT_EQ(msgs[1].record->request_uuid, "uuid-2");
    EXPECT_EQ(msgs[1].record->event_code, "050101");
}
