// Answers to our own attendee information requests, the attendee information
// broadcasts about any participant, and joining by share code.
#include <QCryptographicHash>
#include <QSignalSpy>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

namespace {

std::vector<std::string> ToastTexts(SignalRecordingListener& l)
{
    std::vector<std::string> out;
    for (const auto& t : l.Toasts())
        out.push_back(t.text);
    return out;
}

} // namespace

// ---- answers ---------------------------------------------------------------------

TEST_F(SignalTest, InformationAnswersTable)
{
    QSignalSpy noRight(SDKSignal::GetInstance(), &SDKSignal::sigCustomerNoSubtitleRight);
    QSignalSpy yesRight(SDKSignal::GetInstance(), &SDKSignal::sigCustomerYesSubtitleRight);
    QSignalSpy startComments(SDKSignal::GetInstance(), &SDKSignal::sigCommentsStartComents);
    QSignalSpy commentNoRight(SDKSignal::GetInstance(), &SDKSignal::sigCommentNoRight);
    struct Case {
        const char* code;
        const char* result;
        int msg;            // 0: nothing posted
        const char* toast;  // nullptr: no toast
        int noSub, yesSub, start, noComment;
    } cases[] = {
        {"030401", "100037", 0, nullptr, 1, 0, 0, 0},
        {"030401", "000000", 0, nullptr, 0, 1, 0, 0},
        {"030401", "100099", 0, nullptr, 0, 0, 0, 0},
        {"030701", "000000", WM_APPLY_SHARE_BOARD, nullptr, 0, 0, 0, 0},
        {"030701", "100020", 0, nullptr, 0, 0, 0, 0},
        {"030701", "100025", WM_REFUSE_SHARE_BOARD, "他人正在共享时您无法发起共享", 0, 0, 0, 0},
        {"030701", "100026", WM_REFUSE_SHARE_BOARD, "会议现在不允许进行共享", 0, 0, 0, 0},
        {"030701", "100043", WM_REFUSE_SHARE_BOARD, "当前版本不支持共享白板", 0, 0, 0, 0},
        {"030701", "100001", WM_REFUSE_SHARE_BOARD, "申请共享失败!", 0, 0, 0, 0},
        {"030900", "100001", WM_PUT_DOWN_HANDS_SELF, nullptr, 0, 0, 0, 0},
        {"030901", "000000", WM_PUT_UP_HANDS_SELF, nullptr, 0, 0, 0, 0},
        {"030721", "000000", 0, nullptr, 0, 0, 1, 0},
        {"030721", "100063", 0, nullptr, 0, 0, 0, 1},
        {"030721", "100064", 0, "当前共享不支持批注", 0, 0, 0, 0},
        {"030721", "100065", 0, nullptr, 0, 0, 0, 0},
        {"030100", "000000", 0, nullptr, 0, 0, 0, 0},
        {"030400", "000000", 0, nullptr, 0, 0, 0, 0},
        {"031101", "000000", 0, nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto msgsBefore = m_listener.Msgs().size();
        const auto toastsBefore = m_listener.Toasts().size();
        noRight.clear();
        yesRight.clear();
        startComments.clear();
        commentNoRight.clear();
        CustomerInfoUpdateResponse r{c.result, "detail", c.code, "", ""};
        h->OnCustomerInfoUpdateResponse(&r);
        const std::string what = std::string(c.code) + "/" + c.result;
        const auto msgs = m_listener.Msgs();
        if (c.msg) {
            ASSERT_EQ(msgs.size(), msgsBefore + 1) << what;
            EXPECT_EQ(msgs.back().id, c.msg) << what;
            EXPECT_EQ(msgs.back().wParam, 0u) << what;
        } else {
            EXPECT_EQ(msgs.size(), msgsBefore) << what;
        }
        const auto toasts = ToastTexts(m_listener);
        if (c.toast) {
            ASSERT_EQ(toasts.size(), toastsBefore + 1) << what;
            EXPECT_EQ(toasts.back(), c.toast) << what;
            EXPECT_EQ(m_listener.Toasts().back().timeout, 3000);
        } else {
            EXPECT_EQ(toasts.size(), toastsBefore) << what;
        }
        EXPECT_EQ(noRight.count(), c.noSub) << what;
        EXPECT_EQ(yesRight.count(), c.yesSub) << what;
        EXPECT_EQ(startComments.count(), c.start) << what;
        EXPECT_EQ(commentNoRight.count(), c.noComment) << what;
    }
}

TEST_F(SignalTest, CommentModeAndBoardRoomFollowOwnAnswers)
{
    const std::pair<const char*, int> modes[] = {{"030703", 1}, {"030702", 0}, {"030704", 2}, {"030703", 1}};
    for (const auto& m : modes) {
        CustomerInfoUpdateResponse r{"100001", "", m.first, "", ""}; // whatever the result
        h->OnCustomerInfoUpdateResponse(&r);
        EXPECT_EQ(h->m_cur_meeting_info.current_edit_control, m.second) << m.first;
    }

    h->SetBoardRoomCode("room-1");
    CustomerInfoUpdateResponse failed{"100001", "", "030700", "", ""};
    h->OnCustomerInfoUpdateResponse(&failed);
    EXPECT_EQ(h->GetBoardRoomCode(), "room-1") << "a refused close keeps the board";
    CustomerInfoUpdateResponse closed{"000000", "", "030700", "", ""};
    h->OnCustomerInfoUpdateResponse(&closed);
    EXPECT_EQ(h->GetBoardRoomCode(), "");

    h->OnCustomerInfoUpdateResponse(nullptr);
    const auto toasts = ToastTexts(m_listener);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), "OnCustomerInfoUpdateResponse信令返回信息为空!");
}

// ---- broadcasts ----------------------------------------------------------------------

TEST_F(SignalTest, NicknameBroadcasts)
{
    const CCustomerInfo self = SetSelfCustomer(900);
    h->m_selfInfo.userName = "old";
    struct Case {
        CCustomerInfo who;
        std::string param;
        bool posted;
        std::string selfName;
    } cases[] = {
        {Peer(901, 3), "{\"meeting_nick_name\":\"Ann\"}", true, "old"},
        {self, "{\"meeting_nick_name\":\"Me again\"}", true, "Me again"},
        {self, "{\"other\":\"x\"}", false, "Me again"},
        {self, "{\"meeting_nick_name\":12}", false, "Me again"},
        {self, "not json", false, "Me again"},
    };
    for (const Case& c : cases) {
        const auto before = m_listener.Msgs().size();
        CustomerInfoUpdateBroadcast b{c.who, "030100", c.param, {}};
        h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
        EXPECT_EQ(h->m_selfInfo.userName, c.selfName) << c.param;
        const auto msgs = m_listener.Msgs();
        if (!c.posted) {
            EXPECT_EQ(msgs.size(), before) << c.param;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.param;
        EXPECT_EQ(msgs.back().id, WM_SIGNAL_NICKNAME_CHANGED);
        ASSERT_TRUE(msgs.back().record);
        EXPECT_EQ(msgs.back().record->acting.customer_id, c.who.customer_id);
        EXPECT_EQ(msgs.back().record->nickname_changed, 1);
        EXPECT_FALSE(msgs.back().record->new_nickname.empty());
    }
}

TEST_F(SignalTest, WhiteboardShareBroadcasts)
{
    SetSelfCustomer(910);
    const CCustomerInfo sharer = Peer(911, 3);
    const CCustomerInfo annotator = Peer(912, 3);
    MeetingInfoRecord& info = h->m_cur_meeting_info;

    // A full start sets every board field and posts the switch value.
    CustomerInfoUpdateBroadcast start{sharer, "030701",
                                      "{\"switch_share\":1,\"board_sdk\":\"tor\",\"board_room_code\":\"R-7\","
                                      "\"en_board_edit\":1,\"edit_control_limit\":2,\"current_edit_control\":1,"
                                      "\"ver\":\"3.2\"}",
                                      {}};
    h->OnCustomerInfoUpdateBroadcast(&start, nullptr);
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs.back().id, WM_SHARE_BOARD_BROADCAST);
    EXPECT_EQ(msgs.back().lParam, 1u);
    ASSERT_TRUE(msgs.back().record);
    EXPECT_EQ(msgs.back().record->event_code, "030701");
    EXPECT_EQ(h->m_nShareType, 3);
    EXPECT_EQ(h->GetCurrentShareSource().customer_id, 911);
    EXPECT_EQ(h->GetBoardShareInfo().customer_id, 911);
    EXPECT_EQ(info.board_sdk, "tor");
    EXPECT_EQ(h->GetBoardRoomCode(), "R-7");
    EXPECT_EQ(info.en_board_edit, 1);
    EXPECT_EQ(info.edit_control_limit, 2);
    EXPECT_EQ(info.current_edit_control, 1);
    EXPECT_EQ(info.board_version, "3.2");

    // An annotation start keeps the board sharer; an empty parameter only
    // empties the board type.
    CustomerInfoUpdateBroadcast annotate{annotator, "030721", "", {}};
    h->OnCustomerInfoUpdateBroadcast(&annotate, nullptr);
    msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs.back().id, WM_SHARE_BOARD_BROADCAST);
    EXPECT_EQ(msgs.back().lParam, 0u);
    EXPECT_EQ(msgs.back().record->event_code, "030721");
    EXPECT_EQ(h->GetBoardShareInfo().customer_id, 911);
    EXPECT_EQ(h->GetCurrentShareSource().customer_id, 912);
    EXPECT_EQ(info.board_sdk, "");
    EXPECT_EQ(h->GetBoardRoomCode(), "R-7");
    EXPECT_EQ(info.current_edit_control, 1);
    EXPECT_EQ(info.board_version, "3.2");

    // Members of another type are skipped, the rest still read.
    CustomerInfoUpdateBroadcast odd{sharer, "030701", "{\"switch_share\":\"2\",\"board_room_code\":5,\"ver\":\"4\"}",
                                    {}};
    h->OnCustomerInfoUpdateBroadcast(&odd, nullptr);
    msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs.back().lParam, 0u);
    EXPECT_EQ(h->GetBoardRoomCode(), "R-7");
    EXPECT_EQ(info.board_version, "4");

    // Broken JSON: the share state changes, nothing is posted.
    h->m_nShareType = 0;
    CustomerInfoUpdateBroadcast broken{annotator, "030721", "{broken", {}};
    h->OnCustomerInfoUpdateBroadcast(&broken, nullptr);
    EXPECT_EQ(m_listener.Msgs().size(), 3u);
    EXPECT_EQ(h->m_nShareType, 3);

    // The end of a whiteboard share, from anyone, keeps the share source.
    const std::pair<std::string, uintptr_t> ends[] = {{"{\"not_remind\":1}", 1}, {"broken", 0}};
    for (const auto& e : ends) {
        CustomerInfoUpdateBroadcast end{sharer, "030700", e.first, {}};
        h->OnCustomerInfoUpdateBroadcast(&end, nullptr);
        msgs = m_listener.Msgs();
        EXPECT_EQ(msgs.back().id, WM_CLOSE_SHARE_BOARD_BROADCAST);
        EXPECT_EQ(msgs.back().lParam, e.second);
        EXPECT_EQ(h->m_nShareType, 0);
        EXPECT_EQ(h->GetCurrentShareSource().customer_id, 912);
    }
}

TEST_F(SignalTest, HandsCommentRightsAndAssistantBroadcasts)
{
    SetSelfCustomer(920);
    const CCustomerInfo who = Peer(921, 3);
    struct Case {
        const char* code;
        int msg; // 0: nothing posted
        uintptr_t lParam;
        bool record;
        int editControl; // -1: unchanged
    } cases[] = {
        {"030900", WM_HANDS_DOWN_BROADCAST, 0, true, -1},
        {"030901", WM_HANDS_UP_BROADCAST, 0, true, -1},
        {"030704", WM_COMMENT_RIGHT_CHANGED, 1, true, 2},
        {"030702", WM_COMMENT_RIGHT_CHANGED, 0, true, 0},
        {"030706", WM_COMMENT_RIGHT_CHANGED, 1, true, 2},
        {"030705", WM_COMMENT_RIGHT_CHANGED, 0, true, 0},
        {"014201", WM_SIGNAL_NOTIFY_CONNECT_NMAI, 0, true, -1},
        {"014200", WM_SIGNAL_NOTIFY_DISCONNECT_NMAI, 0, false, -1},
        {"014300", 0, 0, false, -1},
        {"031200", 0, 0, false, -1},
        {"030703", 0, 0, false, -1},
        {"030400", 0, 0, false, -1},
        {"030800", 0, 0, false, -1},
    };
    for (const Case& c : cases) {
        h->m_cur_meeting_info.current_edit_control = 7;
        const auto before = m_listener.Msgs().size();
        CustomerInfoUpdateBroadcast b{who, c.code, "{\"ai\":1}", {}};
        h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
        EXPECT_EQ(h->m_cur_meeting_info.current_edit_control, c.editControl < 0 ? 7 : c.editControl) << c.code;
        const auto msgs = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(msgs.size(), before) << c.code;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.code;
        EXPECT_EQ(msgs.back().id, c.msg) << c.code;
        EXPECT_EQ(msgs.back().lParam, c.lParam) << c.code;
        EXPECT_EQ(bool(msgs.back().record), c.record) << c.code;
        if (c.record) {
            EXPECT_EQ(msgs.back().record->acting.customer_id, 921) << c.code;
        }
        if (std::string(c.code) == "014201") {
            EXPECT_EQ(msgs.back().record->event_param, "{\"ai\":1}");
            EXPECT_FALSE(msgs.back().record->on);
        }
        if (std::string(c.code) == "014200") {
            EXPECT_EQ(msgs.back().wParam, 0u);
        }
    }

    h->OnCustomerInfoUpdateBroadcast(nullptr, nullptr);
    const auto toasts = ToastTexts(m_listener);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.back(), "OnCustomerInfoUpdateBroadcast信令返回信息为空!");
}

TEST_F(SignalTest, DeviceBroadcastsShareTheRecordWithEveryReceiver)
{
    const CCustomerInfo who = Peer(931, 3);
    {
        QSignalSpy camera(SDKSignal::GetInstance(), &SDKSignal::sigHasCameraBroadcast);
        QSignalSpy mic(SDKSignal::GetInstance(), &SDKSignal::sigHasMicBroadcast);
        struct Case {
            const char* code;
            bool camera;
            bool present;
        } cases[] = {{"031401", true, true}, {"031201", true, true}, {"031400", true, false},
                     {"031301", false, true}, {"031300", false, false}};
        for (const Case& c : cases) {
            camera.clear();
            mic.clear();
            CustomerInfoUpdateBroadcast b{who, c.code, "", {}};
            h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
            QSignalSpy& got = c.camera ? camera : mic;
            ASSERT_EQ(got.count(), 1) << c.code;
            EXPECT_EQ((c.camera ? mic : camera).count(), 0) << c.code;
            EXPECT_EQ(got[0][0].toBool(), c.present) << c.code;
            const auto record = got[0][1].value<SharedEventRecord>();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->acting.customer_id, 931);
        }
    }
    // Two receivers read the same record, which outlives neither of them; with
    // none connected it is freed at once (the sanitizer build shows a double
    // free or a leak).
    std::vector<SharedEventRecord> seen;
    QObject one, two;
    QObject::connect(SDKSignal::GetInstance(), &SDKSignal::sigHasMicBroadcast, &one,
                     [&](bool, SharedEventRecord r) { seen.push_back(r); });
    QObject::connect(SDKSignal::GetInstance(), &SDKSignal::sigHasMicBroadcast, &two,
                     [&](bool, SharedEventRecord r) { seen.push_back(r); });
    CustomerInfoUpdateBroadcast b{who, "031301", "", {}};
    h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].get(), seen[1].get());
    EXPECT_EQ(seen[0].use_count(), 2) << "only the receivers hold it now";
    QObject::disconnect(SDKSignal::GetInstance(), &SDKSignal::sigHasMicBroadcast, &one, nullptr);
    QObject::disconnect(SDKSignal::GetInstance(), &SDKSignal::sigHasMicBroadcast, &two, nullptr);
    h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
    EXPECT_TRUE(m_listener.Msgs().empty());
}

TEST_F(SignalTest, CommentPrivilegeBroadcastNamesTheParticipant)
{
    const CCustomerInfo who = Peer(941, 3);
    QSignalSpy rights(SDKSignal::GetInstance(), &SDKSignal::sigUpdateCommentRights4Windows);
    const std::string param = "{\"current_edit_control\":1}";
    CustomerInfoUpdateBroadcast b{who, "030730", param, {}};
    h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
    ASSERT_EQ(rights.count(), 1);
    EXPECT_EQ(rights[0][0].toString().toStdString(), param);
    const QByteArray expected = QCryptographicHash::hash(QByteArray("dev-9413941"), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(rights[0][1].toString().toLower(), QString::fromLatin1(expected));
    EXPECT_TRUE(m_listener.Msgs().empty());
}

// ---- joining by share code ---------------------------------------------------------

TEST_F(SignalTest, ShareCodeJoinFillsTheRequest)
{
    const CCustomerInfo self = SetSelfCustomer(950);
    h->m_n_status = 1;
    LogCapture log;
    EXPECT_EQ(h->EnterMeetingWithShareCode(QStringLiteral("SC-SECRET-42"), QString()), 1);
    ASSERT_EQ(m_adapter.sharedRequests.size(), 1u);
    const MTGSharedRequestParam& r = m_adapter.sharedRequests[0];
    EXPECT_STREQ(r.share_code, "SC-SECRET-42");
    EXPECT_EQ(std::string(r.nick_name), "电脑用户");
    EXPECT_EQ(r.customer_id, 950);
    EXPECT_EQ(r.subscriber_id, 7);
    EXPECT_EQ(r.device_id, self.device_id);
    EXPECT_EQ(r.device_type, self.device_type);
    EXPECT_EQ(std::string(r.token), CKoAccountHelper::GetInstance().GetAppToken());
    EXPECT_EQ(std::string(r.app_version_name), CGlobal::Instance().GetKoMeetingVerName());
    EXPECT_FALSE(std::string(r.app_version_code).empty());
    EXPECT_FALSE(log.Contains("SC-SECRET-42")) << "the share code stays out of the log";

    m_adapter.boolResult = false;
    EXPECT_EQ(h->EnterMeetingWithShareCode(QStringLiteral("SC-2"), QStringLiteral("Room A")), 0);
    ASSERT_EQ(m_adapter.sharedRequests.size(), 2u);
    EXPECT_EQ(std::string(m_adapter.sharedRequests[1].nick_name), "Room A");

    // A long name is cut to the field without splitting a character.
    const QString longName = QStringLiteral("a") + QString(30, QChar(0x4F1A));
    h->EnterMeetingWithShareCode(QStringLiteral("SC-2"), longName);
    ASSERT_EQ(m_adapter.sharedRequests.size(), 3u);
    const std::string cut = m_adapter.sharedRequests[2].nick_name;
    EXPECT_EQ(cut.size(), 61u);
    EXPECT_EQ(QString::fromStdString(cut), longName.left(21));

    h->m_pSignal = nullptr;
    EXPECT_EQ(h->EnterMeetingWithShareCode(QStringLiteral("SC-3"), QString()), -1);
}

TEST_F(SignalTest, ShareCodeJoinRefusedForADisabledAccount)
{
    SetSelfCustomer(960);
    h->m_n_status = 0;
    EXPECT_EQ(h->EnterMeetingWithShareCode(QStringLiteral("SC-1"), QString()), 1);
    EXPECT_TRUE(m_adapter.sharedRequests.empty());
    const auto toasts = ToastTexts(m_listener);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "您的账号已被禁用,不能进入会议");
}
