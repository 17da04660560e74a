// Meeting control: each sender's code and parameter, the answer table and the
// capability checks.
#include <QSignalSpy>

#include <json/json.h>

#include <functional>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

TEST_F(SignalTest, ControlSendersProduceTheirCodeAndParameter)
{
    struct Case {
        std::function<int()> send;
        const char* code;
        std::string param;
    } cases[] = {
        {[&] { return h->ModifyPasswordMeeting("1234"); }, "010100", "1234"},
        {[&] { return h->DeletePasswordMeeting(); }, "010101", ""},
        {[&] { return h->OverMeetingReq(); }, "010300", ""},
        {[&] { return h->DissolutionMeeting(); }, "010300", ""},
        {[&] { return h->CloseMuteMeeting(); }, "010400", ""},
        {[&] { return h->OpenMuteMeeting(); }, "010401", ""},
        {[&] { return h->Open6ParicipantsMuteMeeting(); }, "010402", ""},
        {[&] { return h->CloseTipsMeeting(); }, "010500", ""},
        {[&] { return h->setTipsMeeting(3); }, "010500", "{\"not_meeting_remind\":1,\"set_remind_receiver\":3}\n"},
        {[&] { return h->setTipsMeeting(1); }, "010500", "{\"not_meeting_remind\":0,\"set_remind_receiver\":1}\n"},
        {[&] { return h->CloseScnShareMeeting(); }, "010600", ""},
        {[&] { return h->OpenScnShareMeeting(); }, "010601", ""},
        {[&] { return h->CloseAudioMuteMeeting(); }, "010700", ""},
        {[&] { return h->OpenAudioMuteMeeting(); }, "010701", ""},
        {[&] { return h->OpenAllowOpenCamera(false); }, "010710", ""},
        {[&] { return h->OpenAllowOpenCamera(true); }, "010711", ""},
        {[&] { return h->CloseAllMuteMeeting(); }, "010900", ""},
        {[&] { return h->OpenAllMuteMeeting(true); }, "010901", "1"},
        {[&] { return h->OpenAllMuteMeeting(false); }, "010901", "0"},
        {[&] { return h->OpenAllCamera(false); }, "010910", ""},
        {[&] { return h->OpenAllCamera(true); }, "010911", ""},
        {[&] { return h->OpenShareWatermark(false); }, "011800", ""},
        {[&] { return h->OpenShareWatermark(true); }, "011801", ""},
        {[&] { return h->OpenForbidScreenShot(false); }, "011810", ""},
        {[&] { return h->OpenForbidScreenShot(true); }, "011811", ""},
        {[&] { return h->KochatInviteJoin("{\"x\":1}"); }, "012100", "{\"x\":1}"},
        {[&] { return h->KoChatCallCancel("oid-1"); }, "012112", "{\"ko_open_id\":\"oid-1\"}"},
        {[&] { return h->KoChatDelUnJoined("oid-2"); }, "012114", "{\"ko_open_id\":\"oid-2\"}"},
        {[&] { return h->SetMeetingAllJoinRange(); }, "013300", ""},
        {[&] { return h->SetMeetingOrganizationJoinRange(); }, "013301", ""},
    };
    for (int result : {0, -1}) {
        m_adapter.intResult = result;
        for (const Case& c : cases) {
            m_adapter.events.clear();
            EXPECT_EQ(c.send(), result) << c.code;
            ASSERT_EQ(m_adapter.events.size(), 1u) << c.code;
            EXPECT_EQ(m_adapter.events[0].op, "meeting") << c.code;
            EXPECT_EQ(m_adapter.events[0].code, c.code);
            EXPECT_EQ(m_adapter.events[0].param, c.param) << c.code;
            EXPECT_EQ(m_adapter.events[0].request_id, "") << c.code;
        }
    }
    h->m_pSignal = nullptr;
    for (const Case& c : cases)
        EXPECT_EQ(c.send(), -1) << c.code << ": no adapter";
}

TEST_F(SignalTest, ChatAppOpenIdCannotChangeTheParameterShape)
{
    const std::string hostile = "a\",\"ko_open_id\":\"b\"}";
    h->KoChatCallCancel(hostile);
    ASSERT_EQ(m_adapter.events.size(), 1u);
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    const std::string& text = m_adapter.events[0].param;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root.size(), 1u);
    EXPECT_EQ(root["ko_open_id"].asString(), hostile);
}

TEST_F(SignalTest, ControlAnswersFollowTheirRow)
{
    struct Case {
        const char* code;
        const char* result;
        const char* toast; // null: none
        int msg;           // 0: none
        uintptr_t lParam;
    } cases[] = {
        {"010101", "100020", "关闭会议密码失败!", 0, 0},
        {"010400", "1", "关闭加入会议时静音失败!", 0, 0},
        {"010400", "000000", nullptr, 0, 0},
        {"010401", "2", "打开加入会议时静音失败!", 0, 0},
        {"010500", "2", "关闭进出会议提示失败!", 0, 0},
        {"010600", "2", "关闭允许所有人共享桌面失败!", 0, 0},
        {"010601", "2", "打开允许所有人共享桌面失败!", 0, 0},
        {"010700", "2", "关闭允许参会者自己解除静音失败!", 0, 0},
        {"010701", "2", "打开允许参会者自己解除静音失败!", 0, 0},
        {"010901", "2", "全体静音失败!", 0, 0},
        {"010900", "2", "解除全体静音失败!", 0, 0},
        {"011300", "2", "关闭保存发言到会议纪要失败!", 0, 0},
        {"011301", "2", "打开保存发言到会议纪要失败!", 0, 0},
        {"011901", "2", "发起签到失败，请稍后重试", 0, 0},
        {"012112", "2", "取消呼叫失败，请稍后重试", 0, 0},
        {"012114", "2", "删除未入会用户失败，请稍后重试", 0, 0},
        {"012100", "2", "邀请用户入会失败，请稍后重试", 0, 0},
        {"011810", "000000", nullptr, WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, 0},
        {"011811", "", nullptr, WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, 1}, // empty result counts as success
        {"011811", "5", nullptr, 0, 0},
        {"013500", "0", nullptr, WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE, 0},
        {"013500", "3", "创建讨论组失败，请稍后重试", 0, 0},
        {"013501", "3", "添加讨论组失败，请稍后重试", 0, 0},
        {"013502", "3", "删除讨论组失败，请稍后重试", 0, 0},
        {"013503", "3", "讨论组改名失败，请稍后重试", 0, 0},
        {"013522", "0", "分组讨论已经开始", 0, 0},
        {"013522", "3", "开始讨论失败，请稍后重试", 0, 0},
        {"013520", "3", "结束讨论失败，请稍后重试", 0, 0},
        {"013700", "0", "消息发送成功", 0, 0},
        {"013700", "3", "消息发送失败", 0, 0},
        {"013523", "3", "继续讨论失败", 0, 0},
        {"010300", "3", nullptr, 0, 0},
        {"013300", "3", nullptr, 0, 0},
        {"999999", "3", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t toasts = m_listener.Toasts().size();
        const size_t msgs = m_listener.Msgs().size();
        PrivilegeResponse r{c.result, "detail", c.code, ""};
        h->OnMeetingPrivilegeManageResponse(&r);
        const auto t = m_listener.Toasts();
        if (c.toast) {
            ASSERT_EQ(t.size(), toasts + 1) << c.code << "/" << c.result;
            EXPECT_EQ(t.back().text, c.toast);
            EXPECT_EQ(t.back().timeout, 3000);
        } else {
            EXPECT_EQ(t.size(), toasts) << c.code << "/" << c.result;
        }
        const auto m = m_listener.Msgs();
        if (c.msg) {
            ASSERT_EQ(m.size(), msgs + 1) << c.code;
            EXPECT_EQ(m.back().id, c.msg);
            EXPECT_EQ(m.back().lParam, c.lParam);
        } else {
            EXPECT_EQ(m.size(), msgs) << c.code << "/" << c.result;
        }
    }
}

TEST_F(SignalTest, ControlAnswersChangeStateAndEmitSignals)
{
    // Password set or changed.
    PrivilegeResponse set{"000000", "", "010100", ""};
    h->m_strMeetingPwd.clear();
    h->OnMeetingPrivilegeManageResponse(&set);
    EXPECT_EQ(m_listener.Toasts().back().text, "已设置入会密码");
    h->m_strMeetingPwd = "old";
    h->OnMeetingPrivilegeManageResponse(&set);
    EXPECT_EQ(m_listener.Toasts().back().text, "已修改入会密码");

    // A refused removal keeps the password; only a removal that succeeded
    // empties it.
    PrivilegeResponse refused{"100020", "", "010101", ""};
    h->OnMeetingPrivilegeManageResponse(&refused);
    EXPECT_EQ(h->GetMeetingPwd(), "old");
    EXPECT_EQ(m_listener.Toasts().back().text, "关闭会议密码失败!");
    PrivilegeResponse removed{"000000", "", "010101", ""};
    h->OnMeetingPrivilegeManageResponse(&removed);
    EXPECT_EQ(h->GetMeetingPwd(), "");

    // Cameras allowed / not allowed.
    PrivilegeResponse camOn{"0", "", "010711", ""};
    h->OnMeetingPrivilegeManageResponse(&camOn);
    EXPECT_EQ(h->m_cur_meeting_info.allow_open_camera, 1);
    PrivilegeResponse camOffFailed{"7", "", "010710", ""};
    h->OnMeetingPrivilegeManageResponse(&camOffFailed);
    EXPECT_EQ(h->m_cur_meeting_info.allow_open_camera, 1);
    PrivilegeResponse camOff{"0", "", "010710", ""};
    h->OnMeetingPrivilegeManageResponse(&camOff);
    EXPECT_EQ(h->m_cur_meeting_info.allow_open_camera, 0);

    // Speech recognition follows the code whatever the result.
    CGlobal::Instance().m_bSpeechRecognition = true;
    PrivilegeResponse speechOff{"9", "", "011000", ""};
    h->OnMeetingPrivilegeManageResponse(&speechOff);
    EXPECT_FALSE(CGlobal::Instance().m_bSpeechRecognition);
    PrivilegeResponse speechOn{"9", "", "011001", ""};
    h->OnMeetingPrivilegeManageResponse(&speechOn);
    EXPECT_TRUE(CGlobal::Instance().m_bSpeechRecognition);

    // Check-in: launch emits its parameter; finishing emits the result even on failure.
    SDKSignal* s = SDKSignal::GetInstance();
    QSignalSpy launch(s, &SDKSignal::sigLaunchSignIn);
    QSignalSpy finish(s, &SDKSignal::sigFinishSignIn);
    QSignalSpy cancel(s, &SDKSignal::sigKoChatCallCancel);
    QSignalSpy invite(s, &SDKSignal::sigKoChatInViteJoinRep);
    PrivilegeResponse launchOk{"0", "", "011901", "{\"id\":\"签\"}"};
    h->OnMeetingPrivilegeManageResponse(&launchOk);
    ASSERT_EQ(launch.count(), 1);
    EXPECT_EQ(launch.at(0).at(0).toString(), QString::fromUtf8("{\"id\":\"签\"}"));
    PrivilegeResponse finishFailed{"100500", "", "011900", ""};
    h->OnMeetingPrivilegeManageResponse(&finishFailed);
    ASSERT_EQ(finish.count(), 1);
    EXPECT_EQ(finish.at(0).at(0).toInt(), 100500);
    EXPECT_EQ(m_listener.Toasts().back().text, "结束签到失败，请稍后重试");
    PrivilegeResponse cancelOk{"0", "", "012112", "p"};
    h->OnMeetingPrivilegeManageResponse(&cancelOk);
    EXPECT_EQ(cancel.count(), 1);
    PrivilegeResponse inviteFailed{"4", "", "012100", "p"};
    h->OnMeetingPrivilegeManageResponse(&inviteFailed);
    EXPECT_EQ(invite.count(), 0);
}

TEST_F(SignalTest, CapabilityChecks)
{
    // Without the adapter's role table nothing is allowed.
    h->m_pSignal = nullptr;
    EXPECT_FALSE(h->CanMuteAll());
    EXPECT_FALSE(h->IsEnableOverMeeting());
    CKoSignalHelper::_tag_PrivilegeState state;
    state.flags[3] = 1;
    h->UpdatePrivilege(state);
    for (uint8_t f : state.flags)
        EXPECT_EQ(f, 0);

    // With it, each flag is the adapter's check of its index.
    h->m_pSignal = &m_adapter;
    m_adapter.privileges = {8, 11, 19};
    h->UpdatePrivilege(state);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(state.flags[i], (i == 8 || i == 11 || i == 19) ? 1 : 0) << i;
    EXPECT_TRUE(h->CanMuteAll());
    EXPECT_TRUE(h->IsEnableOverMeeting());
    EXPECT_TRUE(h->IsEnableStopOthersShare());
    m_adapter.privileges.clear();
    EXPECT_FALSE(h->CanMuteAll());

    struct Case {
        int role;
        int identity;
        int removeAudio;
        int removeVideo;
        bool mic;
        bool camera;
    } cases[] = {
        {1, 1, 0, 0, true, true},   // host
        {2, 1, 0, 0, true, true},   // administrator
        {3, 0, 0, 0, false, true},  // audience may open the camera freely
        {3, 1, 0, 0, false, false}, // guest, nothing allowed
        {3, 1, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        h->m_selfInfo.role = c.role;
        h->m_selfInfo.identity = c.identity;
        h->m_cur_meeting_info.allow_cancel_mute = c.removeAudio;
        h->m_cur_meeting_info.allow_open_camera = c.removeVideo;
        EXPECT_EQ(h->CanOpenLocalMic(), c.mic) << c.role << "/" << c.identity;
        EXPECT_EQ(h->IsAllowOpenLocalCamera(), c.camera) << c.role << "/" << c.identity;
    }
    h->m_cur_meeting_info.temp_enter_meeting_mode = 2;
    EXPECT_TRUE(h->IsJoinMeetingMute()) << "the six-participant mode counts";
    h->m_cur_meeting_info.meeting_lock = 2;
    EXPECT_TRUE(h->IsMeetingLock());
    h->m_cur_meeting_info.meeting_lock = 1;
    EXPECT_FALSE(h->IsMeetingLock());
    h->m_strMeetingPwd = "x";
    EXPECT_TRUE(h->IsNeedPwd());
}
