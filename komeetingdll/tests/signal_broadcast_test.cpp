// Meeting-wide broadcasts: each row's state change, message or signal.
#include <QSignalSpy>

#include <functional>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

namespace {

MeetingPrivilegeBroadcast Broadcast(const std::string& code, const std::string& param,
                                    const std::string& extra = std::string())
{
    MeetingPrivilegeBroadcast b;
    b.customer.customer_id = 31;
    b.customer.device_id = "dev-31";
    b.customer.device_type = 2;
    b.event_code = code;
    b.event_param = param;
    b.left_time = extra;
    return b;
}

} // namespace

TEST_F(SignalTest, BroadcastRowsPostTheirMessageWithTheRecord)
{
    struct Case {
        const char* code;
        std::string param;
        int msg;
        uintptr_t lParam;
        std::string recordParam; // the record's event parameter text
    } cases[] = {
        {"010101", "", WM_SINGAL_CANCEL_MEETING_PWD, 0, ""},
        {"010300", "", WM_OVER_MEETING_BROADCAST, 0, ""},
        {"013300", "", WM_SINGAL_MEETING_SCOPE_CHANGED, 0, ""},
        {"013301", "", WM_SINGAL_MEETING_SCOPE_ORGANIZATION, 0, ""},
        {"010400", "", WM_SINGAL_CLOSE_JOIN_MUTE, 0, ""},
        {"010401", "", WM_SINGAL_OPEN_JOIN_MUTE, 0, ""},
        {"010402", "", WM_SINGAL_OPEN_AUTO_MUTE, 0, ""},
        {"010500", "not json", WM_SINGAL_CLOSE_MEETING_TIPS, 0, ""},
        {"010600", "", WM_SINGAL_FORBID_SHARE, 0, ""},
        {"010601", "", WM_SINGAL_ALLOW_SHARE, 0, ""},
        {"010700", "", WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, 0, ""},
        {"010701", "", WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, 0, ""},
        {"010710", "", WM_SINGAL_CLOSE_ALLOW_CAMERA, 0, ""},
        {"010711", "", WM_SINGAL_OPEN_ALLOW_CAMERA, 0, ""},
        {"010901", "", WM_CLOSE_ALL_MIC_BROADCAST, 0, ""},
        {"010900", "", WM_OPEN_ALL_MIC_BROADCAST, 0, ""},
        {"010102", "new", WM_SIGNAL_MEETING_PRIVILEGE_010102, 0, ""},
        {"010910", "", WM_HOST_CLOSE_CAMERA, 0, ""},
        {"010911", "", WM_HOST_REQUEST_OPEN_CAMERA, 0, ""},
        {"011800", "", WM_OPEN_SHARE_WATERMARK, 0, ""},
        {"011801", "", WM_OPEN_SHARE_WATERMARK, 1, ""},
        {"011810", "", WM_OPEN_FORBID_SCREENSHOT, 0, ""},
        {"011811", "", WM_OPEN_FORBID_SCREENSHOT, 1, ""},
        {"013600", "p1", WM_SIGNAL_DISCUSS_013600, 0, "p1"},
        {"013610", "p2", WM_SIGNAL_DISCUSS_013610, 0, "p2"},
        {"013620", "p3", WM_SIGNAL_DISCUSS_013620, 0, "p3"},
        {"013630", "p4", WM_SIGNAL_DISCUSS_013630, 0, "p4"},
        {"013501", "p5", WM_SIGNAL_ADD_DISCUSSION_GROUP, 0, "p5"},
        {"013502", "p6", WM_SIGNAL_DELETE_DISCUSSION_GROUP, 0, "p6"},
        {"013503", "p7", WM_SIGNAL_MODIFY_DISCUSSION_NAME, 0, "p7"},
        {"013510", "p8", WM_SIGNAL_DISCUSS_013510, 0, "p8"},
        {"013511", "p9", WM_SIGNAL_MEMBER_GROUP_STATUS, 0, "p9"},
        {"013520", "pa", WM_SIGNAL_END_DISCUSSION, 0, "pa"},
        {"013521", "pb", WM_SIGNAL_DISCUSS_013521, 0, "pb"},
        {"013522", "pc", WM_SIGNAL_START_DISCUSSION, 0, "pc"},
        {"013700", "pd", WM_SIGNAL_DISCUSSION_ALL_MSG, 0, "pd"},
        {"013523", "pe", WM_SIGNAL_GO_ON_DISCUSS, 0, "pe"},
        {"014100", "pf", WM_SIGNAL_DISCUSS_014100, 0, "pf"},
        {"014300", "pg", WM_SIGNAL_NOTIFY_TRANSLATION_GROUP, 0, "pg"},
        {"010303", "3600", WM_SIGNAL_SYNC_MEETING_TIME, 0, "3600"},
    };
    for (const Case& c : cases) {
        const size_t before = m_listener.Msgs().size();
        MeetingPrivilegeBroadcast b = Broadcast(c.code, c.param);
        h->OnMeetingPrivilegeManageBroadcast(&b);
        const auto msgs = m_listener.Msgs();
        ASSERT_EQ(msgs.size(), before + 1) << c.code;
        EXPECT_EQ(msgs.back().id, c.msg) << c.code;
        EXPECT_EQ(msgs.back().lParam, c.lParam) << c.code;
        ASSERT_TRUE(msgs.back().record) << c.code;
        EXPECT_EQ(msgs.back().record->acting.customer_id, 31) << c.code;
        EXPECT_EQ(msgs.back().record->acting.device_id, "dev-31") << c.code;
        EXPECT_EQ(msgs.back().record->event_param, c.recordParam) << c.code;
    }
}

TEST_F(SignalTest, BroadcastRowsChangeMeetingState)
{
    MeetingInfoRecord& info = h->m_cur_meeting_info;
    struct Case {
        const char* code;
        std::string param;
        std::function<void()> before;
        std::function<bool()> check;
    } cases[] = {
        {"013300", "", [&] { info.meeting_scope = 1; }, [&] { return info.meeting_scope == 0; }},
        {"013301", "", [&] { info.meeting_scope = 0; }, [&] { return info.meeting_scope == 1; }},
        {"010400", "", [&] { info.temp_enter_meeting_mode = 1; }, [&] { return info.temp_enter_meeting_mode == 0; }},
        {"010401", "{\"not_modify\":1}", [&] { h->m_iMuteModeLock = 0; },
         [&] { return info.temp_enter_meeting_mode == 1 && !h->CanChangeMuteMode(); }},
        {"010401", "", [&] { h->m_iMuteModeLock = 0; }, [&] { return h->CanChangeMuteMode(); }},
        {"010401", "{\"not_modify\":\"x\"}", [&] { h->m_iMuteModeLock = 0; }, [&] { return h->CanChangeMuteMode(); }},
        {"010402", "", [&] { info.temp_enter_meeting_mode = 0; }, [&] { return info.temp_enter_meeting_mode == 2; }},
        {"010500", "{\"set_remind_receiver\":2}", [&] { info.not_meeting_remind = 1; },
         [&] { return info.set_remind_receiver == 2 && info.not_meeting_remind == 0; }},
        {"010500", "{\"set_remind_receiver\":3,\"not_meeting_remind\":1}", [&] {},
         [&] { return info.set_remind_receiver == 3 && info.not_meeting_remind == 1; }},
        {"010500", "broken", [&] { info.set_remind_receiver = 5; }, [&] { return info.set_remind_receiver == 5; }},
        {"010500", "{\"set_remind_receiver\":\"2\"}", [&] { info.set_remind_receiver = 5; },
         [&] { return info.set_remind_receiver == 5; }},
        {"010600", "", [&] { info.all_share_desktop = 1; }, [&] { return info.all_share_desktop == 0; }},
        {"010601", "", [&] { info.all_share_desktop = 0; }, [&] { return info.all_share_desktop == 1; }},
        {"010700", "", [&] { info.allow_cancel_mute = 1; }, [&] { return info.allow_cancel_mute == 0; }},
        {"010701", "", [&] { info.allow_cancel_mute = 0; }, [&] { return info.allow_cancel_mute == 1; }},
        {"010710", "", [&] { info.allow_open_camera = 1; }, [&] { return info.allow_open_camera == 0; }},
        {"010711", "", [&] { info.allow_open_camera = 0; }, [&] { return info.allow_open_camera == 1; }},
        {"010901", "{\"remove_audio_mute\":0}", [&] { info.allow_cancel_mute = 1; },
         [&] { return info.allow_cancel_mute == 0; }},
        {"010901", "not json", [&] { info.allow_cancel_mute = 0; }, [&] { return info.allow_cancel_mute == 1; }},
        {"010101", "", [&] { h->m_strMeetingPwd = "x"; }, [&] { return h->GetMeetingPwd().empty(); }},
        {"011000", "", [&] { CGlobal::Instance().m_bSpeechRecognition = true; },
         [&] { return !CGlobal::Instance().m_bSpeechRecognition; }},
        {"011001", "", [&] { CGlobal::Instance().m_bSpeechRecognition = false; },
         [&] { return CGlobal::Instance().m_bSpeechRecognition; }},
        {"011100", "1",
         [&] { CGlobal::Instance().m_bSubtitles_Show_Chinese = CGlobal::Instance().m_bSubtitles_Show_English = true; },
         [&] { return CGlobal::Instance().m_bSubtitles_Show_Chinese && !CGlobal::Instance().m_bSubtitles_Show_English; }},
        {"011100", "2",
         [&] { CGlobal::Instance().m_bSubtitles_Show_Chinese = CGlobal::Instance().m_bSubtitles_Show_English = true; },
         [&] { return CGlobal::Instance().m_bSubtitles_Show_Chinese && CGlobal::Instance().m_bSubtitles_Show_English; }},
        {"011101", "0",
         [&] { CGlobal::Instance().m_bSubtitles_Show_Chinese = CGlobal::Instance().m_bSubtitles_Show_English = false; },
         [&] { return CGlobal::Instance().m_bSubtitles_Show_Chinese && !CGlobal::Instance().m_bSubtitles_Show_English; }},
        {"011300", "", [&] { CGlobal::Instance().SetCurrentEnableMeetingMinutes(1); },
         [&] { return CGlobal::Instance().IsCurrentEnableMeetingMinutes() == 0; }},
        {"011301", "", [&] { CGlobal::Instance().SetCurrentEnableMeetingMinutes(0); },
         [&] { return CGlobal::Instance().IsCurrentEnableMeetingMinutes() == 1; }},
        {"012800", "", [&] { h->m_strCommentRoomCode = "c"; }, [&] { return h->m_strCommentRoomCode.empty(); }},
        {"012801", "{\"board_room_code\":\"room-9\"}", [&] { h->m_strCommentRoomCode = "c"; },
         [&] { return h->m_strCommentRoomCode == "room-9"; }},
        {"012801", "{\"other\":1}", [&] { h->m_strCommentRoomCode = "c"; },
         [&] { return h->m_strCommentRoomCode == "c"; }},
        {"013801", "", [&] { info.meeting_lock = 0; }, [&] { return !h->IsMeetingLock(); }},
    };
    int i = 0;
    for (const Case& c : cases) {
        c.before();
        MeetingPrivilegeBroadcast b = Broadcast(c.code, c.param);
        h->OnMeetingPrivilegeManageBroadcast(&b);
        EXPECT_TRUE(c.check()) << "case " << i << ": " << c.code << " " << c.param;
        ++i;
    }
}

TEST_F(SignalTest, PasswordBroadcastNeedsAPasswordMember)
{
    LogCapture log;
    for (const char* param : {"", "not json", "{\"other\":\"x\"}", "{\"password\":5}"}) {
        h->m_strMeetingPwd = "keep";
        MeetingPrivilegeBroadcast b = Broadcast("010100", param);
        h->OnMeetingPrivilegeManageBroadcast(&b);
        EXPECT_EQ(h->GetMeetingPwd(), "keep") << param;
    }
    EXPECT_TRUE(m_listener.Msgs().empty());

    h->m_strMeetingPwd.clear();
    MeetingPrivilegeBroadcast first = Broadcast("010100", "{\"password\":\"p-SECRET-1\"}");
    h->OnMeetingPrivilegeManageBroadcast(&first);
    EXPECT_FALSE(h->m_bPwdChanged);
    EXPECT_EQ(h->GetMeetingPwd(), "p-SECRET-1");
    MeetingPrivilegeBroadcast second = Broadcast("010100", "{\"password\":\"p-SECRET-2\"}");
    h->OnMeetingPrivilegeManageBroadcast(&second);
    EXPECT_TRUE(h->m_bPwdChanged);
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_SINGAL_MODIFY_MEETING_PWD);
    EXPECT_EQ(msgs[0].record->new_password, "p-SECRET-1");
    EXPECT_EQ(msgs[1].record->new_password, "p-SECRET-2");
    EXPECT_FALSE(log.Contains("SECRET")) << "passwords never reach the log";
}

TEST_F(SignalTest, BroadcastRowsWithPlainMessagesOrNone)
{
    struct Case {
        const char* code;
        std::string param;
        std::string extra;
        int msg; // 0: nothing posted
        uintptr_t wParam;
        bool record;
    } cases[] = {
        {"010301", "2", "", WM_SINGAL_OWNER_FORCE_CLOSE, 2, false},
        {"011000", "", "", WM_SIGNAL_MEETING_PRIVILEGE_011000, 0, false},
        {"011001", "", "", WM_SIGNAL_MEETING_PRIVILEGE_011001, 0, false},
        {"014200", "", "", WM_SIGNAL_NOTIFY_DISCONNECT_NMAI, 0, false},
        {"014201", "nmai", "", WM_SIGNAL_NOTIFY_CONNECT_NMAI, 0, true},
        {"010302", "7200", "300", WM_SIGNAL_DURATION_REMINDER, 0, true},
        {"011100", "0", "", 0, 0, false},
        {"011200", "", "", 0, 0, false},
        {"011300", "", "", 0, 0, false},
        {"999999", "", "", 0, 0, false},
        {"", "", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        const size_t before = m_listener.Msgs().size();
        MeetingPrivilegeBroadcast b = Broadcast(c.code, c.param, c.extra);
        h->OnMeetingPrivilegeManageBroadcast(&b);
        const auto msgs = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(msgs.size(), before) << c.code;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.code;
        EXPECT_EQ(msgs.back().id, c.msg);
        if (c.record) {
            ASSERT_TRUE(msgs.back().record) << c.code;
        } else {
            EXPECT_EQ(msgs.back().wParam, c.wParam) << c.code;
        }
    }
    const auto msgs = m_listener.Msgs();
    // 014201 carries the parameter and the on flag; 010302 the remaining time.
    for (const auto& m : msgs) {
        if (m.id == WM_SIGNAL_NOTIFY_CONNECT_NMAI) {
            EXPECT_EQ(m.record->event_param, "nmai");
            EXPECT_TRUE(m.record->on);
        }
        if (m.id == WM_SIGNAL_DURATION_REMINDER) {
            EXPECT_EQ(m.record->event_param, "300");
        }
    }
}

TEST_F(SignalTest, BroadcastRowsEmitTheirSignals)
{
    SDKSignal* s = SDKSignal::GetInstance();
    struct Case {
        const char* code;
        QSignalSpy* spy;
    };
    QSignalSpy launch(s, &SDKSignal::sigLanuchSignInBroadcast);
    QSignalSpy list(s, &SDKSignal::sigSignInListBroadcast);
    QSignalSpy timeStart(s, &SDKSignal::sigTimeStart);
    QSignalSpy timeStop(s, &SDKSignal::sigTimeStop);
    QSignalSpy invite(s, &SDKSignal::sigKoChatInviteJoinBroadcast);
    QSignalSpy unjoined(s, &SDKSignal::sigKoChatUnJoinUserList);
    QSignalSpy joined(s, &SDKSignal::sigKoChatJoined);
    QSignalSpy timeout(s, &SDKSignal::sigKoChatCallTimeout);
    QSignalSpy cancel(s, &SDKSignal::sigKoChatCallCancel);
    QSignalSpy reject(s, &SDKSignal::sigKoChatCallReject);
    QSignalSpy del(s, &SDKSignal::sigKoChatDelUnjoin);
    QSignalSpy room(s, &SDKSignal::sigCommentsCreateRoom4Windows);
    QSignalSpy lock(s, &SDKSignal::sigMeetingLock);
    QSignalSpy finish(s, &SDKSignal::sigFinishSignInBroadcast);
    const Case cases[] = {
        {"011901", &launch},  {"011902", &list},   {"012002", &timeStart}, {"012000", &timeStop},
        {"012100", &invite},  {"012101", &unjoined}, {"012110", &joined},  {"012111", &timeout},
        {"012112", &cancel},  {"012113", &reject}, {"012114", &del},       {"012801", &room},
        {"013801", &lock},    {"011900", &finish},
    };
    for (const Case& c : cases) {
        MeetingPrivilegeBroadcast b = Broadcast(c.code, "{\"k\":\"中\"}");
        h->OnMeetingPrivilegeManageBroadcast(&b);
        ASSERT_EQ(c.spy->count(), 1) << c.code;
        const QList<QVariant> args = c.spy->at(0);
        if (!args.isEmpty() && args.at(0).type() == QVariant::String) {
            EXPECT_EQ(args.at(0).toString(), QString::fromUtf8("{\"k\":\"中\"}")) << c.code;
        }
    }
    EXPECT_TRUE(lock.at(0).at(0).toBool());
    const auto record = finish.at(0).at(0).value<SharedEventRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->acting.customer_id, 31);
    EXPECT_TRUE(m_listener.Msgs().empty()) << "signal rows post nothing";
}

TEST_F(SignalTest, NullBroadcastIsToasted)
{
    h->OnMeetingPrivilegeManageBroadcast(nullptr);
    ASSERT_EQ(m_listener.Toasts().size(), 1u);
    EXPECT_EQ(m_listener.Toasts()[0].text, "OnMeetingPrivilegeManageBroadcast信令返回信息为空!");
    EXPECT_TRUE(m_listener.Msgs().empty());
}
