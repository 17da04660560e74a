// Public parameters, meeting requests, join results, leaving and other
// participants' joins and leaves.
#include <QSignalSpy>

#include <cstring>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

namespace {

MTGParticipant Participant(const CCustomerInfo& c, int role, const std::string& name)
{
    MTGParticipant p;
    p.customer = c;
    p.role = role;
    p.userName = name;
    return p;
}

CCustomerInfo Other(int32_t id)
{
    CCustomerInfo c;
    c.customer_id = id;
    c.device_id = "other-device";
    c.device_type = 2;
    return c;
}

// A join answer of meeting "g-1" with the given result and participants.
JoinedMTGResponse JoinAnswer(const std::string& result, std::vector<MTGParticipant> participants)
{
    JoinedMTGResponse r;
    r.result_code = result;
    r.global_meeting_id = "g-1";
    r.customer_ip = "192.0.2.8";
    r.participant_scale = 1;
    r.settings.meeting_theme = "new theme";
    r.settings.meeting_pwd = "newpwd";
    r.settings.board_room_code = "board-1";
    r.settings.meeting_type = 4;
    r.participants = std::move(participants);
    return r;
}

int CountMsgs(SignalRecordingListener& l, int id)
{
    int n = 0;
    for (const auto& m : l.Msgs())
        n += m.id == id;
    return n;
}

} // namespace

// ---- public parameters -----------------------------------------------------------

TEST_F(SignalTest, PublicParametersFollowTheUserType)
{
    SetSelfCustomer(321);
    struct Case {
        int userType;
        int anonCloud;
        int netBefore;
        int netAfter;
        int flag;
        int32_t customer;
    } cases[] = {
        {1, 2, 1, 2, 1, 321}, // anonymous on cloud 2: network type follows
        {1, 1, 2, 1, 0, 321},
        {1, 0, 2, 2, 1, 321}, // unknown cloud type: unchanged
        {0, 2, 1, 1, 0, 321}, // current session, network type kept
        {7, 2, 2, 2, 1, 321}, // unknown user type acts like 0
    };
    CGlobal& global = CGlobal::Instance();
    for (const Case& c : cases) {
        m_account.anonCloudType = c.anonCloud;
        global.m_iNetType = c.netBefore;
        m_adapter.publicParams.clear();
        h->SetPublicParam(c.userType);
        EXPECT_EQ(global.m_iNetType, c.netAfter) << c.userType << "/" << c.anonCloud;
        ASSERT_EQ(m_adapter.publicParams.size(), 1u);
        const MTGPublicParams& p = m_adapter.publicParams[0];
        EXPECT_EQ(p.net_flag, c.flag) << c.userType << "/" << c.anonCloud;
        EXPECT_EQ(p.customer_id, c.customer);
        EXPECT_EQ(p.subscriber_id, 7);
        EXPECT_EQ(p.language, 0);
        EXPECT_STREQ(p.app_package_name, "com.velmora.windowstv.videoconference");
        EXPECT_STREQ(p.device_ext, "Windows");
        EXPECT_STREQ(p.product_code, "meeting");
        EXPECT_EQ(std::string(p.device_id), CKoAccountHelper::GetInstance().DeviceId().substr(0, 63));
        EXPECT_EQ(p.device_type, global.GetDeviceType());
    }
}

TEST_F(SignalTest, PublicParametersWithoutAdapterStillSetNetworkType)
{
    SetSelfCustomer(11);
    m_account.anonCloudType = 2;
    CGlobal::Instance().m_iNetType = 1;
    h->m_pSignal = nullptr;
    h->SetPublicParam(1);
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 2);
    EXPECT_TRUE(m_adapter.publicParams.empty());
}

TEST_F(SignalTest, ChatAppParametersUseOldNetworkTypeAndNeverLogTheToken)
{
    const std::string token = "tok-SECRET-123";
    struct Case {
        int netBefore;
        int flag;
        std::string token;
        std::string sent;
    } cases[] = {
        {1, 0, token, token},
        {2, 1, token, token},
        {1, 0, std::string(255, 't'), std::string(255, 't')},
        {1, 0, std::string(256, 't'), ""}, // does not fit with its NUL: left empty
    };
    for (const Case& c : cases) {
        CGlobal::Instance().m_iNetType = c.netBefore;
        m_adapter.publicParams.clear();
        LogCapture log;
        h->SetPublicParamForKochat("88abc", "x9", c.token);
        EXPECT_EQ(CGlobal::Instance().m_iNetType, 2);
        ASSERT_EQ(m_adapter.publicParams.size(), 1u);
        const MTGPublicParams& p = m_adapter.publicParams[0];
        EXPECT_EQ(p.net_flag, c.flag);
        EXPECT_EQ(p.customer_id, 88);
        EXPECT_EQ(p.subscriber_id, 0) << "no leading digits";
        EXPECT_EQ(p.app_env, 0);
        EXPECT_EQ(p.device_type, 0);
        EXPECT_EQ(std::string(p.token, strnlen(p.token, sizeof(p.token))), c.sent);
        EXPECT_FALSE(log.Contains("SECRET"));
        if (!c.sent.empty()) {
            EXPECT_FALSE(log.Contains(c.sent));
        }
        EXPECT_TRUE(log.Contains("[SIG]CKoSignalHelper::SetPublicParam customer_id:88 subscriber_id:0"));
    }
}

// ---- meeting requests ------------------------------------------------------------

TEST_F(SignalTest, EnterSendsJoinTypeZeroAndOnlyItsOwnValues)
{
    const CCustomerInfo self = SetSelfCustomer(555);
    CGlobal::Instance().SetEnterMeetingMode(1);
    h->m_iCompanyId = 31;
    h->m_bLanguageChecked = true;
    const std::string nick(70, 'n');
    LogCapture log;
    EXPECT_TRUE(h->EnterMeetingReg("987654", nick, "pw-SECRET", 123456789012LL, CKoSignalHelper::MeetingType_Audio));
    ASSERT_EQ(m_adapter.requests.size(), 1u);
    const MTGRequestParam& r = m_adapter.requests[0];
    EXPECT_EQ(r.customer_id, 555);
    EXPECT_EQ(r.device_id, self.device_id);
    EXPECT_EQ(r.device_type, self.device_type);
    EXPECT_STREQ(r.meeting_id, "987654");
    EXPECT_STREQ(r.meeting_password, "pw-SECRET");
    EXPECT_EQ(r.join_type, 0);
    EXPECT_EQ(r.company_id, 31);
    EXPECT_EQ(std::string(r.nick_name), nick.substr(0, 63));
    EXPECT_EQ(r.call_type, int(CKoSignalHelper::MeetingType_Audio));
    EXPECT_EQ(r.meeting_type, 0);
    EXPECT_EQ(r.launch_type, 0);
    EXPECT_EQ(r.appoint_id, 0);
    EXPECT_EQ(r.join_meeting_mute, 0);
    EXPECT_EQ(r.join_video_mute, 0);
    EXPECT_EQ(r.join_leave_remind, 0);
    EXPECT_EQ(r.share_screen_directly, 0);
    EXPECT_EQ(r.remove_audio_mute, 0);
    EXPECT_EQ(r.meeting_scope, 0);
    EXPECT_EQ(r.request_mode, 2);
    EXPECT_EQ(r.request_flag, 1);
    EXPECT_EQ(r.reconnect_timeout, 60);
    EXPECT_EQ(r.heartbeat_time, 5);
    EXPECT_EQ(r.custom_id, 123456789012LL);
    EXPECT_FALSE(h->m_bLanguageChecked);
    EXPECT_EQ(h->m_iJoinType, 0);
    EXPECT_EQ(h->GetMainMeetingId(), QStringLiteral("987654"));
    EXPECT_FALSE(log.Contains("SECRET")) << "passwords never reach the log";
}

TEST_F(SignalTest, SponsorChecksUserInformationFirst)
{
    SetSelfCustomer(77);
    CGlobal::Instance().m_strACurMeetingID = "111222";

    // No user information yet and nobody logged on: network toast, no request.
    h->m_strUserRoomId.clear();
    EXPECT_TRUE(h->SponsorMeetingReg("me", "", 0, 0, 0, "", CKoSignalHelper::LanchType_Normal,
                                     CKoSignalHelper::MeetingType_Video, CKoSignalHelper::MeetingType_Video,
                                     CKoSignalHelper::JoinMute_Off, CKoSignalHelper::Mind_On,
                                     CKoSignalHelper::Mind_On, CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_Off));
    ASSERT_FALSE(m_listener.Toasts().empty());
    EXPECT_EQ(m_listener.Toasts().back().text, "网络异常，请检查网络");
    EXPECT_TRUE(m_adapter.requests.empty());

    // A disabled account.
    h->m_strUserRoomId = "room";
    h->m_n_status = 0;
    EXPECT_TRUE(h->SponsorMeetingReg("me", "", 0, 0, 0, "", CKoSignalHelper::LanchType_Normal,
                                     CKoSignalHelper::MeetingType_Video, CKoSignalHelper::MeetingType_Video,
                                     CKoSignalHelper::JoinMute_Off, CKoSignalHelper::Mind_On,
                                     CKoSignalHelper::Mind_On, CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_Off));
    EXPECT_EQ(m_listener.Toasts().back().text, "您的账号已被禁用,不能发起会议");
    EXPECT_TRUE(m_adapter.requests.empty());

    // A valid account: join type 1 for CGlobal's current meeting id.
    h->m_n_status = 1;
    m_adapter.boolResult = false; // the adapter's refusal is reported as such
    EXPECT_FALSE(h->SponsorMeetingReg("me", "", 1, 1, 12, "", CKoSignalHelper::LanchType_Appointment,
                                      CKoSignalHelper::MeetingType_Video, CKoSignalHelper::MeetingType_Call,
                                      CKoSignalHelper::JoinMute_On, CKoSignalHelper::Mind_On,
                                      CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_On, CKoSignalHelper::Mind_Off));
    ASSERT_EQ(m_adapter.requests.size(), 1u);
    const MTGRequestParam& r = m_adapter.requests[0];
    EXPECT_EQ(r.join_type, 1);
    EXPECT_STREQ(r.meeting_id, "111222");
    EXPECT_EQ(r.appoint_id, 12);
    EXPECT_EQ(r.use_meeting_minutes, 1);
    EXPECT_EQ(r.meeting_scope, 1);
    EXPECT_EQ(r.launch_type, int(CKoSignalHelper::LanchType_Appointment));
    EXPECT_EQ(r.call_type, int(CKoSignalHelper::MeetingType_Call));
    EXPECT_EQ(r.join_meeting_mute, 1);
    EXPECT_EQ(r.join_leave_remind, 1);
    EXPECT_EQ(r.share_screen_directly, 0);
    EXPECT_EQ(r.remove_audio_mute, 1);
    EXPECT_EQ(r.remind_receiver, CGlobal::Instance().GetRemindReceiver());
}

TEST_F(SignalTest, ReSponsorReplacesEnterModeAndTakesLocalSwitches)
{
    SetSelfCustomer(78);
    h->m_n_status = 1;
    CGlobal& global = CGlobal::Instance();
    global.m_strACurMeetingID = "333444";
    global.SetEnterMeetingMode(2);
    global.SetOpenMeetingTips(false);
    global.SetOpenAllShareDesktop(1);
    global.SetOpenAllowCancelMute(true);
    EXPECT_TRUE(h->OwnerReSponsorMeetingReg(1, "me", "", 0, 0, CKoSignalHelper::LanchType_Normal,
                                            CKoSignalHelper::MeetingType_Video, CKoSignalHelper::MeetingType_Video,
                                            CKoSignalHelper::JoinMute_EnterMode, CKoSignalHelper::Mind_On,
                                            CKoSignalHelper::Mind_On, CKoSignalHelper::Mind_On,
                                            CKoSignalHelper::Mind_On, "title"));
    ASSERT_EQ(m_adapter.requests.size(), 1u);
    const MTGRequestParam& r = m_adapter.requests[0];
    EXPECT_EQ(r.join_type, 2);
    EXPECT_EQ(r.join_meeting_mute, 2);
    EXPECT_EQ(r.join_leave_remind, 0);
    EXPECT_EQ(r.share_screen_directly, 1);
    EXPECT_EQ(r.remove_audio_mute, 1);
    EXPECT_STREQ(r.meeting_id, "333444");
    EXPECT_STREQ(r.title, "title");

    m_adapter.requests.clear();
    EXPECT_TRUE(h->OwnerReEnterMeetingReg("555666", "me", "", CKoSignalHelper::MeetingType_Video));
    ASSERT_EQ(m_adapter.requests.size(), 1u);
    EXPECT_EQ(m_adapter.requests[0].join_type, 3);
    EXPECT_STREQ(m_adapter.requests[0].meeting_id, "555666");
}

TEST_F(SignalTest, RequestsWithoutAdapterFail)
{
    SetSelfCustomer(79);
    h->m_pSignal = nullptr;
    EXPECT_FALSE(h->EnterMeetingReg("1", "n", "", 0, CKoSignalHelper::MeetingType_Video));
    EXPECT_FALSE(h->OwnerReEnterMeetingReg("1", "n", "", CKoSignalHelper::MeetingType_Video));
    h->m_bLanguageChecked = true;
    EXPECT_FALSE(h->JoinMeetingWithPassword("pw"));
    EXPECT_FALSE(h->m_bLanguageChecked);
    EXPECT_EQ(h->GetMeetingPwd(), "");
}

TEST_F(SignalTest, PasswordJoinForwardsAndStores)
{
    EXPECT_TRUE(h->JoinMeetingWithPassword("pw1"));
    ASSERT_EQ(m_adapter.passwordJoins.size(), 1u);
    EXPECT_EQ(m_adapter.passwordJoins[0], "pw1");
    EXPECT_EQ(h->GetMeetingPwd(), "pw1");
    m_adapter.boolResult = false;
    EXPECT_FALSE(h->JoinMeetingWithPassword("pw2"));
}

TEST_F(SignalTest, RequestedMeetingContinuesTheJoin)
{
    MTGInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.meeting_id, "246810");
    info.enter_way = 1;
    CGlobal::Instance().m_strACurMeetingID.clear();
    h->OnRequestMeeting(&info);
    EXPECT_EQ(CGlobal::Instance().m_strACurMeetingID, "246810");
    EXPECT_STREQ(h->m_requestMeetingInfo.meeting_id, "246810");
    ASSERT_EQ(m_adapter.passwordJoins.size(), 1u);
    EXPECT_EQ(m_adapter.passwordJoins[0], "");

    info.enter_way = 0;
    std::strcpy(info.meeting_id, "999");
    h->OnRequestMeeting(&info);
    EXPECT_EQ(CGlobal::Instance().m_strACurMeetingID, "246810") << "only a share-code entry sets it";
}

// ---- join results ----------------------------------------------------------------

TEST_F(SignalTest, SuccessfulJoinStoresStateAndPostsJoined)
{
    const CCustomerInfo self = SetSelfCustomer(600);
    CGlobal& global = CGlobal::Instance();
    global.m_strACurGlobalMeetingID.clear();
    global.m_bSubtitles_Show_English = false;
    h->m_strRequestMeetingId = "700800";
    h->m_iMuteModeLock = 3;
    QSignalSpy pwd(SDKSignal::GetInstance(), &SDKSignal::sigChangeMeetingPwd);

    JoinedMTGResponse r = JoinAnswer("0", {Participant(Other(1), 1, "host"), Participant(self, 3, "me")});
    r.participant_scale = 0;
    r.settings.use_speech_recognition = 1;
    r.settings.subtitle_languages = {1};
    r.settings.forbid_screen_shot = 1;
    r.settings.allow_cancel_mute = 0;
    r.settings.keep_camera_off = 1;
    h->HandleOnJoinMeeting(new JoinedMTGResponse(r));

    EXPECT_EQ(h->GetCurrentMeetingId(), "700800");
    EXPECT_EQ(h->GetMeetingPwd(), "newpwd");
    EXPECT_EQ(pwd.count(), 1);
    EXPECT_EQ(h->GetCurrentMeetingTheme(), "new theme");
    EXPECT_EQ(h->GetMeetingType(), 4);
    EXPECT_EQ(h->GetCustomerIp(), "192.0.2.8");
    EXPECT_EQ(h->m_strBoardRoomCode, "board-1");
    EXPECT_TRUE(h->CanChangeMuteMode());
    EXPECT_TRUE(h->m_bForbidScreenShot);
    EXPECT_EQ(h->m_selfInfo.userName, "me");
    EXPECT_EQ(h->m_selfInfo.role, 3);
    EXPECT_TRUE(global.IsOver6Participants());
    EXPECT_FALSE(global.IsOpenAllowCancelMute());
    EXPECT_TRUE(global.m_bSpeechRecognition);
    EXPECT_TRUE(global.IsCurKeepCameraOff());
    EXPECT_TRUE(global.m_bSubtitles_Show_English);

    EXPECT_EQ(CountMsgs(m_listener, WM_SIGNAL_MEETING_PRIVILEGE_011001), 1);
    ASSERT_EQ(CountMsgs(m_listener, WM_JOINED_MEETING), 1);
    for (const auto& m : m_listener.Msgs()) {
        if (m.id != WM_JOINED_MEETING)
            continue;
        ASSERT_TRUE(m.record);
        EXPECT_EQ(m.record->participants.size(), 2u);
        EXPECT_EQ(m.record->event_param, "g-1");
        EXPECT_EQ(m.record->acting.customer_id, 0) << "other fields stay empty";
        EXPECT_TRUE(m.record->request_id.empty());
        EXPECT_EQ(m.lParam, 0u);
    }
}

TEST_F(SignalTest, JoinWithoutMatchingParticipantKeepsSelfRecord)
{
    SetSelfCustomer(601);
    CGlobal::Instance().m_strACurGlobalMeetingID.clear();
    h->m_selfInfo.userName = "before";
    h->HandleOnJoinMeeting(new JoinedMTGResponse(JoinAnswer("0", {Participant(Other(2), 1, "x")})));
    EXPECT_EQ(h->m_selfInfo.userName, "before");
    EXPECT_EQ(CountMsgs(m_listener, WM_JOINED_MEETING), 1);
}

TEST_F(SignalTest, JoinWhileShowingAnotherRoomAsksToLeaveItFirst)
{
    SetSelfCustomer(602);
    CGlobal::Instance().m_strACurGlobalMeetingID = "g-main";
    QSignalSpy exitSpy(SDKSignal::GetInstance(), &SDKSignal::sigExitRTCBeforeJoinGroup);
    h->HandleOnJoinMeeting(new JoinedMTGResponse(JoinAnswer("0", {})));
    ASSERT_EQ(exitSpy.count(), 1);
    const auto record = exitSpy.at(0).at(0).value<SharedEventRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->event_param, "g-1");
    EXPECT_EQ(CountMsgs(m_listener, WM_JOINED_MEETING), 0);

    // Re-joining the room's own meeting posts 2079 as usual.
    CGlobal::Instance().m_strACurGlobalMeetingID = "g-1";
    h->HandleOnJoinMeeting(new JoinedMTGResponse(JoinAnswer("0", {})));
    EXPECT_EQ(CountMsgs(m_listener, WM_JOINED_MEETING), 1);
    CGlobal::Instance().m_strACurGlobalMeetingID.clear();
}

TEST_F(SignalTest, FailedJoinsKeepTheMeetingTheUserIsIn)
{
    // In meeting "current" with its room shown.
    struct Case {
        const char* result;
        bool toast;
    } cases[] = {{"100034", false}, {"100024", true}, {"1", false}};
    for (const Case& c : cases) {
        h->m_strCurMeetingId = "current";
        h->m_strMeetingPwd = "curpwd";
        h->m_cur_meeting_info.meeting_theme = "cur theme";
        h->m_cur_meeting_info.meeting_type = 9;
        h->m_strBoardRoomCode = "cur-board";
        h->m_strCommentRoomCode = "cur-comment";
        h->m_strRequestMeetingId = "other";
        CGlobal::Instance().m_strACurGlobalMeetingID = "g-current";
        const size_t toasts = m_listener.Toasts().size();
        h->HandleOnJoinMeeting(new JoinedMTGResponse(JoinAnswer(c.result, {})));
        EXPECT_EQ(h->GetCurrentMeetingId(), "current") << c.result;
        EXPECT_EQ(h->GetMeetingPwd(), "curpwd") << c.result;
        EXPECT_EQ(h->GetCurrentMeetingTheme(), "cur theme") << c.result;
        EXPECT_EQ(h->GetMeetingType(), 9) << c.result;
        EXPECT_EQ(h->m_strBoardRoomCode, "cur-board") << c.result;
        EXPECT_EQ(h->m_strCommentRoomCode, "cur-comment") << c.result;
        EXPECT_EQ(m_listener.Toasts().size(), toasts + (c.toast ? 1 : 0)) << c.result;
    }
    EXPECT_TRUE(m_listener.Msgs().empty());
    CGlobal::Instance().m_strACurGlobalMeetingID.clear();
}

TEST_F(SignalTest, WrongPasswordOutsideAMeetingClearsTheRequest)
{
    CGlobal::Instance().m_strACurGlobalMeetingID.clear();
    h->m_strCurMeetingId = "stale";
    h->m_strMeetingPwd = "stale-pwd";
    h->m_cur_meeting_info.meeting_theme = "stale theme";
    QSignalSpy pwd(SDKSignal::GetInstance(), &SDKSignal::sigChangeMeetingPwd);
    h->HandleOnJoinMeeting(new JoinedMTGResponse(JoinAnswer("100024", {})));
    EXPECT_EQ(h->GetCurrentMeetingId(), "");
    EXPECT_EQ(h->GetMeetingPwd(), "");
    EXPECT_EQ(h->GetCurrentMeetingTheme(), "");
    EXPECT_EQ(pwd.count(), 1);
    ASSERT_FALSE(m_listener.Toasts().empty());
    EXPECT_EQ(m_listener.Toasts().back().text, "密码错误");
    EXPECT_TRUE(m_listener.Msgs().empty());
}

TEST_F(SignalTest, JoinAnswerFromAdapterThreadIsHandledOnTheUiThread)
{
    SetSelfCustomer(603);
    CGlobal::Instance().m_strACurGlobalMeetingID.clear();
    h->m_strRequestMeetingId = "135790";
    JoinedMTGResponse r = JoinAnswer("0", {});
    std::thread adapterThread([&] { h->OnJoinedMeeting(&r); });
    adapterThread.join();
    r.global_meeting_id = "changed after the call"; // the adapter's record is its own again
    ASSERT_TRUE(m_listener.WaitMsg(WM_JOINED_MEETING));
    EXPECT_EQ(h->GetCurrentMeetingId(), "135790");
    for (const auto& m : m_listener.Msgs()) {
        if (m.id == WM_JOINED_MEETING) {
            EXPECT_EQ(m.record->event_param, "g-1");
        }
    }
}

TEST_F(SignalTest, MeetingOnGoingPostsOwnedCopies)
{
    std::string id = "112233";
    std::string theme = "busy";
    h->OnMeetingOnGoing(id.c_str(), theme.c_str());
    id.assign("xxxxxx");
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WM_SIGNAL_MEETING_ONGOING);
    EXPECT_EQ(msgs[0].text1, "112233");
    EXPECT_EQ(msgs[0].text2, "busy");
}

// ---- leaving -----------------------------------------------------------------------

TEST_F(SignalTest, LeavingForwardsAndAnswersAlwaysPost)
{
    h->m_strCurMeetingId = "left-one";
    m_adapter.intResult = -1;
    EXPECT_EQ(h->LeaveMeetingReq(), -1);
    EXPECT_EQ(m_adapter.leaves, 1);
    m_adapter.intResult = 0;
    EXPECT_EQ(h->LeaveMeetingReq(), 0);

    for (const char* code : {"0", "100500"}) {
        RespParam resp{code, "detail"};
        h->OnLeaveMTGResponse(&resp);
    }
    EXPECT_EQ(CountMsgs(m_listener, WM_SIGNAL_LEAVE_RESPONSE), 2);
    EXPECT_EQ(h->GetCurrentMeetingId(), "left-one");

    h->m_pSignal = nullptr;
    EXPECT_EQ(h->LeaveMeetingReq(), -1) << "nothing was sent";
    EXPECT_EQ(m_adapter.leaves, 2);
}

// ---- other participants ------------------------------------------------------------

TEST_F(SignalTest, ParticipantJoinHopsAndPostsOnce)
{
    JoinedMTGBroadcast bc;
    bc.global_meeting_id = "g-9";
    bc.participant = Participant(Other(44), 3, "guest");
    std::thread adapterThread([&] { h->OnJoinedMTGBroadcast(&bc); });
    adapterThread.join();
    ASSERT_TRUE(m_listener.WaitMsg(WM_SIGNAL_USER_JOINED));
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    ASSERT_TRUE(msgs[0].record);
    EXPECT_EQ(msgs[0].record->joined.customer.customer_id, 44);
    EXPECT_EQ(msgs[0].record->joined.userName, "guest");
    EXPECT_EQ(msgs[0].record->event_param, "g-9");

    h->OnJoinedMTGBroadcast(nullptr);
    EXPECT_EQ(m_listener.Msgs().size(), 1u);
    EXPECT_TRUE(m_listener.Toasts().empty()) << "a null join is only logged";
}

TEST_F(SignalTest, ParticipantLeavePostsTargetAndLeaveType)
{
    LeftMTGBroadcast bc;
    bc.customer_id = 45;
    bc.device_id = "dev-45";
    bc.device_type = 6;
    bc.leaveType = 3;
    h->OnLeftMTGBroadcast(&bc);
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WM_LEFT_MEETING_BROADCAST);
    ASSERT_TRUE(msgs[0].record);
    EXPECT_EQ(msgs[0].record->leave_type, 3);
    EXPECT_EQ(msgs[0].record->target.customer_id, 45);
    EXPECT_EQ(msgs[0].record->target.device_id, "dev-45");
    EXPECT_EQ(msgs[0].record->target.device_type, 6);
    EXPECT_EQ(msgs[0].record->acting.customer_id, 0);
    EXPECT_TRUE(msgs[0].record->acting.device_id.empty());
}
