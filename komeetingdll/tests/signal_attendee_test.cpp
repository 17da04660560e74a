// Attendee control: senders, answers to the requester and broadcasts.
#include <functional>

#include "komeetingdll/komsgids.h"
#include "signal_fixture.h"
#include "testhooks.h"

TEST_F(SignalTest, AttendeeSendersProduceCodeParameterAndRequestId)
{
    h->m_selfInfo.customer.customer_id = 42;
    komeeting_test::SetRequestIdClock([] { return int64_t(5000); });
    CCustomerInfo t = Peer(9);
    struct Case {
        std::function<int()> send;
        const char* code;
        const char* param;
        const char* requestId;
    } cases[] = {
        {[&] { return h->AssignmentHost(t); }, "020100", "3", ""},
        {[&] { return h->RetrieveHost(t); }, "020100", "1", ""},
        {[&] { return h->AssignmentAdmin(t); }, "020101", "4", ""},
        {[&] { return h->MuteCustomer(t, true); }, "020200", "1", ""},
        {[&] { return h->MuteCustomer(t, false); }, "020201", "1", "42-5000"},
        {[&] { return h->CloseCustomerCamera(t, true); }, "020300", "", ""},
        {[&] { return h->CloseCustomerCamera(t, false); }, "020301", "", "42-5000"},
        {[&] { return h->Kickout(t); }, "020500", "", ""},
        {[&] { return h->ModifyOtherNickName(t, "新名"); }, "020600", "新名", ""},
        {[&] { return h->CloseFocusUserMeeting(t); }, "020700", "", ""},
        {[&] { return h->SetFocusUserMeeting(t); }, "020701", "", ""},
        {[&] { return h->LayDownOtherHand(t); }, "020800", "", ""},
        {[&] { return h->InviteSpeak(t); }, "020900", "", "42-5000"},
        {[&] { return h->RemoveGuest(t); }, "021000", "", ""},
        {[&] { return h->NameGuest(t); }, "021001", "", ""},
        {[&] { return h->CloseOtherShareScreen(t); }, "020401", "", ""},
        {[&] { return h->CloseOtherShareWindow(t); }, "020402", "", ""},
        {[&] { return h->CloseOtherShareBroad(t); }, "020403", "", ""},
    };
    for (int result : {0, -1}) {
        m_adapter.intResult = result;
        for (const Case& c : cases) {
            m_adapter.events.clear();
            EXPECT_EQ(c.send(), result) << c.code;
            ASSERT_EQ(m_adapter.events.size(), 1u) << c.code;
            const auto& e = m_adapter.events[0];
            EXPECT_EQ(e.op, "customer") << c.code;
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.param, c.param) << c.code;
            EXPECT_EQ(e.request_id, c.requestId) << c.code;
            EXPECT_EQ(e.target.customer_id, 9) << c.code;
            EXPECT_EQ(e.target.device_id, "dev-9") << c.code;
        }
    }
    h->m_pSignal = nullptr;
    for (const Case& c : cases)
        EXPECT_EQ(c.send(), -1) << c.code;
}

TEST_F(SignalTest, AttendeeAnswersFollowTheTable)
{
    struct Case {
        const char* code;
        const char* result;
        bool withReply;
        const char* toast;
        int msg;
        uintptr_t lParam;
    } cases[] = {
        {"020201", "0", true, nullptr, WM_OPEN_MIC_APPLY_RESULT, 0},
        {"020201", "100040", true, nullptr, WM_OPEN_MIC_APPLY_RESULT, 1},
        {"020201", "100040", false, nullptr, WM_OPEN_MIC_APPLY_RESULT, 1},
        {"020201", "100005", true, nullptr, 0, 0},
        {"020301", "0", false, nullptr, WM_OPEN_OTHER_CAMERA_APPLY_RESULT, 0},
        {"020301", "100040", true, nullptr, WM_OPEN_OTHER_CAMERA_APPLY_RESULT, 1},
        {"020900", "0", true, nullptr, WM_INVITE_SPEAK_APPLY, 0},
        {"020900", "100040", false, nullptr, WM_INVITE_SPEAK_APPLY, 1},
        {"020900", "7", false, nullptr, 0, 0},
        {"020101", "100049", true, "该参会者不能被设置管理员", 0, 0},
        {"020101", "5", true, "设置管理员失败，请重试", 0, 0},
        {"020101", "0", true, nullptr, 0, 0},
        {"021001", "100041", true, "请设置一个嘉宾为观众后再执行此操作", 0, 0},
        {"020700", "3", true, "取消全员看TA失败", 0, 0},
        {"020701", "3", true, "设置全员看TA失败", 0, 0},
        {"020701", "0", true, nullptr, 0, 0},
        {"020200", "3", true, nullptr, 0, 0},
        {"020500", "3", true, nullptr, 0, 0},
        {"020100", "5", true, nullptr, 0, 0},
        {"029999", "3", true, nullptr, 0, 0},
    };
    CCustomerInfo reply = Peer(12);
    for (const Case& c : cases) {
        const size_t toasts = m_listener.Toasts().size();
        const size_t msgs = m_listener.Msgs().size();
        CustomerPrivilegeResponse r{"", c.result, "detail", c.code, ""};
        h->OnCustomerPrivilegeManageResponse(&r, c.withReply ? &reply : nullptr);
        const auto t = m_listener.Toasts();
        if (c.toast) {
            ASSERT_EQ(t.size(), toasts + 1) << c.code << "/" << c.result;
            EXPECT_EQ(t.back().text, c.toast);
        } else {
            EXPECT_EQ(t.size(), toasts) << c.code << "/" << c.result;
        }
        const auto m = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(m.size(), msgs) << c.code << "/" << c.result;
            continue;
        }
        ASSERT_EQ(m.size(), msgs + 1) << c.code << "/" << c.result;
        EXPECT_EQ(m.back().id, c.msg);
        EXPECT_EQ(m.back().lParam, c.lParam);
        ASSERT_TRUE(m.back().record);
        EXPECT_EQ(m.back().record->acting.customer_id, c.withReply ? 12 : 0);
        EXPECT_EQ(m.back().record->acting.device_id, c.withReply ? "dev-12" : "");
    }
}

TEST_F(SignalTest, HostHandoverRefusalNamesTheRightCase)
{
    // Not the creator's account: the target cannot take the host role.
    h->m_cur_meeting_info.creater = Peer(999);
    CustomerPrivilegeResponse r{"", "100048", "", "020100", ""};
    h->OnCustomerPrivilegeManageResponse(&r, nullptr);
    ASSERT_EQ(m_listener.Toasts().size(), 1u);
    EXPECT_EQ(m_listener.Toasts().back().text, "该参会者不能被转让主持人");
    EXPECT_TRUE(m_listener.Msgs().empty());
}

TEST_F(SignalTest, AttendeeBroadcastsPostTheirMessage)
{
    const CCustomerInfo self = SetSelfCustomer(500);
    const CCustomerInfo other = Peer(501);
    struct Case {
        const char* code;
        std::string param;
        const CCustomerInfo* target;
        int msg; // 0: nothing
        uintptr_t lParam;
        bool on;
    } cases[] = {
        {"020100", "{\"retrieve\":1}", &other, WM_SIGNAL_ASSIGN_HOST, 1, false},
        {"020100", "{\"retrieve\":0}", &other, WM_SIGNAL_ASSIGN_HOST, 0, false},
        {"020100", "{\"retrieve\":3}", &other, WM_SIGNAL_ASSIGN_HOST, 0, false}, // a hand-over
        {"020100", "{\"retrieve\":null}", &other, WM_SIGNAL_ASSIGN_HOST, 0, false},
        {"020100", "not json", &other, WM_SIGNAL_ASSIGN_HOST, 0, false},
        {"020101", "", &other, WM_SET_ADMIN_BROADCAST, 0, false},
        {"020200", "", &other, WM_OPEN_MIC_BROADCAST, 0, false},
        {"020201", "", &other, WM_OPEN_MIC_BROADCAST, 0, true},
        {"020300", "", &other, WM_CLOSE_CAMERA_BROADCAST, 0, false},
        {"020301", "", &other, WM_CLOSE_CAMERA_BROADCAST, 0, true},
        {"020401", "", &self, WM_ADMIN_CLOSE_MY_SHARESCREEN, 0, false},
        {"020401", "", &other, WM_ADMIN_CLOSE_SHARESCREEN_BROADCAST, 0, false},
        {"020402", "", &self, WM_ADMIN_CLOSE_MY_SHAREWINDOW, 0, false},
        {"020402", "", nullptr, WM_ADMIN_CLOSE_SHARE_BROADCAST, 0, false},
        {"020403", "", &other, WM_CLOSE_SHARE_BOARD_BROADCAST, 0, false},
        {"020500", "", &other, WM_KICKOUT_BROADCAST, 0, false},
        {"020700", "", &other, WM_CLOSE_ALL_LOOK_BROADCAST, 0, false},
        {"020700", "", nullptr, 0, 0, false},
        {"020701", "", &other, WM_SET_ALL_LOOK_BROADCAST, 0, false},
        {"020701", "", nullptr, 0, 0, false},
        {"020800", "", &other, WM_PUT_DOWN_HANDS_BROADCAST, 0, false},
        {"021001", "", &other, WM_SET_GUEST_BROADCAST, 0, false},
        {"021000", "", &other, WM_REMOVE_GUEST_BROADCAST, 0, false},
        {"020900", "", &other, WM_INVITE_SPEAK, 0, false},
        {"021200", "{\"pub\":1}", &other, WM_SIGNAL_SET_PUBLISHER, 0, false},
        {"020202", "", &other, WM_HOST_OPEN_MIC, 0, false},
        {"020302", "", &other, WM_HOST_OPEN_CAMERA, 0, false},
        {"020600", "not json", &other, 0, 0, false},
        {"020600", "{\"x\":1}", &other, 0, 0, false},
        {"020102", "", &other, 0, 0, false},
    };
    for (const Case& c : cases) {
        const size_t before = m_listener.Msgs().size();
        CustomerPrivilegeBroadcast b{Peer(77), "rq-7", c.code, c.param};
        CCustomerInfo target = c.target ? *c.target : CCustomerInfo();
        h->OnCustomerPrivilegeManageBroadcast(&b, c.target ? &target : nullptr);
        const auto msgs = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(msgs.size(), before) << c.code << " " << c.param;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.code << " " << c.param;
        const auto& m = msgs.back();
        EXPECT_EQ(m.id, c.msg) << c.code;
        EXPECT_EQ(m.lParam, c.lParam) << c.code << " " << c.param;
        ASSERT_TRUE(m.record);
        EXPECT_EQ(m.record->on, c.on) << c.code;
        EXPECT_EQ(m.record->acting.customer_id, 77);
        EXPECT_EQ(m.record->request_id, "rq-7");
        EXPECT_EQ(m.record->target.customer_id, c.target ? c.target->customer_id : 0) << c.code;
        if (std::string(c.code) == "021200") {
            EXPECT_EQ(m.record->publisher_param, c.param);
        }
    }
}

TEST_F(SignalTest, PendingOpenRequestsFollowOnlyRequestsForThisDevice)
{
    CCustomerInfo self = SetSelfCustomer(510);
    CCustomerInfo other = Peer(511);
    h->m_strMicRequestId = "mine-mic";
    h->m_strCameraRequestId = "mine-cam";
    CustomerPrivilegeBroadcast mic{Peer(1), "for-other", "020201", ""};
    h->OnCustomerPrivilegeManageBroadcast(&mic, &other);
    CustomerPrivilegeBroadcast cam{Peer(1), "for-other", "020301", ""};
    h->OnCustomerPrivilegeManageBroadcast(&cam, &other);
    h->OnCustomerPrivilegeManageBroadcast(&cam, nullptr);
    EXPECT_EQ(h->m_strMicRequestId, "mine-mic");
    EXPECT_EQ(h->m_strCameraRequestId, "mine-cam");

    CustomerPrivilegeBroadcast micMine{Peer(1), "new-mic", "020201", ""};
    h->OnCustomerPrivilegeManageBroadcast(&micMine, &self);
    CustomerPrivilegeBroadcast camMine{Peer(1), "new-cam", "020301", ""};
    h->OnCustomerPrivilegeManageBroadcast(&camMine, &self);
    EXPECT_EQ(h->m_strMicRequestId, "new-mic");
    EXPECT_EQ(h->m_strCameraRequestId, "new-cam");
}

TEST_F(SignalTest, NicknameBroadcastRenamesOnlyTheLocalUser)
{
    CCustomerInfo self = SetSelfCustomer(520);
    CCustomerInfo other = Peer(521);
    h->m_strNickName = "old";
    h->m_qstrNickName = QStringLiteral("old");
    CustomerPrivilegeBroadcast forOther{Peer(1), "", "020600", "{\"meeting_nick_name\":\"别人\"}"};
    h->OnCustomerPrivilegeManageBroadcast(&forOther, &other);
    EXPECT_EQ(h->GetNickName(), "old");
    ASSERT_EQ(m_listener.Msgs().size(), 1u);
    EXPECT_EQ(m_listener.Msgs()[0].id, WM_SIGNAL_NICKNAME_CHANGED);
    EXPECT_EQ(m_listener.Msgs()[0].record->new_nickname, "别人");
    EXPECT_EQ(m_listener.Msgs()[0].record->nickname_changed, 0);

    CustomerPrivilegeBroadcast forMe{Peer(1), "", "020600", "{\"meeting_nick_name\":\"新名字\"}"};
    h->OnCustomerPrivilegeManageBroadcast(&forMe, &self);
    EXPECT_EQ(h->GetNickName(), "新名字");
    EXPECT_EQ(h->GetNickNameW(), QString::fromUtf8("新名字"));
    EXPECT_EQ(h->m_selfInfo.userName, "新名字");
}

TEST_F(SignalTest, ShareEndedByHostResetsTheShare)
{
    CCustomerInfo other = Peer(530);
    for (const char* code : {"020401", "020402"}) {
        h->m_nShareType = 2;
        h->m_shareCustomer = other;
        CustomerPrivilegeBroadcast b{Peer(1), "", code, ""};
        h->OnCustomerPrivilegeManageBroadcast(&b, &other);
        EXPECT_EQ(h->m_nShareType, 0) << code;
        EXPECT_EQ(h->m_shareCustomer.customer_id, 0) << code;
        EXPECT_TRUE(h->m_shareCustomer.device_id.empty()) << code;
    }
}
