// The room's notices of meeting-wide settings on their own: the
// participants in the client's hub and a recording host in place of the room.
#include "roomnotices.h"

#include "qglobaldata.h"
#include "roommessagetable.h"
#include "thisclient.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps each kind of call in its own list or counter, so a test can check one effect and also that
// the others did not happen. Assigning a fresh object to it empties everything between cases.
class RecordingNoticesHost : public RoomNoticesHost {
public:
    void Notice(const QString& text) override { notices << text; }
    void DropApplySpeechQuestion() override { ++dropped; }
    void PasswordChanged(const QString& password) override { passwords << password; }
    void RefreshSettingsPage(int msg) override { refreshed.push_back(msg); }

    QStringList notices;
    int dropped = 0;
    QStringList passwords;
    std::vector<int> refreshed;
};

// Who made the change. None stands for a message without a record, Other for Wang with role 1, and
// Self for the local user with role 2.
enum class Actor { None, Other, Self };

class RoomNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        self = ThisClient();
        CVideoCtrl& me = BlankSelfAsThisClient();
        me.SetName(QStringLiteral("Me"));
        // Together with the name this decides how the local user appears in a notice: role 2 gives
        // "管理员Me", while Wang's role 1 gives "主持人".
        me.SetRole(2);
        me.SetIdentity(1);
        other = DesktopClient(811, "notice-host");
        AddToHub(other, QStringLiteral("Wang"), 1);
        auto owned = std::make_unique<RecordingNoticesHost>();
        // The plain pointer is taken before the ownership moves into the notices. It is valid only
        // as long as they live.
        host = owned.get();
        notices = std::make_unique<RoomNotices>(nullptr, std::move(owned));
    }
    void TearDown() override
    {
        notices.reset();
        // The hub outlives the test, so the participant is taken out again and, below, the own
        // control is blanked.
        hub->DeleteVideoCtrlByUserID(MeetingIdOf(other));
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }
    // Runs the concern's row for `msg` as the room's table does.
    bool Route(int msg, Actor actor, const std::string& password = std::string())
    {
        // release() gives up the unique_ptr's hold, so from here on the record is reached only
        // through the payload. For Actor::None the address is zero.
        const KoMsgPayload payload =
            KoMsgPayload::Adopt(msg, reinterpret_cast<uintptr_t>(RecordOf(actor, password).release()), 0);
        // Looks for the first row with this id and runs its handler. False means that no row has
        // it, which a caller has to check, as otherwise a missing row looks like a message without
        // effect.
        for (const RoomNotices::Row& row : RoomNotices::MessageRows())
            if (row.first == msg) {
                row.second(*notices, payload);
                return true;
            }
        return false;
    }

    std::unique_ptr<stMsgContent> RecordOf(Actor actor, const std::string& password = std::string()) const
    {
        // Without an actor there is no record at all, so a password given along with it is
        // dropped.
        if (actor == Actor::None)
            return nullptr;
        auto record = std::make_unique<stMsgContent>();
        record->acting = actor == Actor::Self ? self : other;
        record->new_password = password;
        return record;
    }

    QGlobalData* hub = nullptr;
    CCustomerInfo self;
    CCustomerInfo other;
    RecordingNoticesHost* host = nullptr;
    std::unique_ptr<RoomNotices> notices;
};

} // namespace

TEST_F(RoomNoticesTest, EachSettingTellsWhoChangedItAndRefreshesItsSettingsRow)
{
    struct Case {
        int msg;
        Actor actor;
        const char* notice; // "" for none
        bool refresh;
    };
    // The notice and the refresh are independent. The local user's change of the share rule is
    // untold but refreshes the page, while a camera change is told even when it is the user's own
    // and refreshes nothing. Closing the tips refreshes, opening them does not. The spaces around
    // the name differ between the texts and are part of the check.
    const Case cases[] = {
        {WM_SINGAL_FORBID_SHARE, Actor::Other, "主持人 Wang 禁止共享桌面", true},
        {WM_SINGAL_ALLOW_SHARE, Actor::Other, "主持人 Wang 取消共享桌面限制", true},
        // Only another participant's change of the share rule is told.
        {WM_SINGAL_FORBID_SHARE, Actor::Self, "", true},
        {WM_SINGAL_FORBID_SHARE, Actor::None, "", true},
        {WM_SINGAL_CLOSE_JOIN_MUTE, Actor::Other, "主持人关闭了加入会议时静音", true},
        {WM_SINGAL_OPEN_JOIN_MUTE, Actor::Other, "主持人打开了加入会议时静音", true},
        {WM_SINGAL_OPEN_AUTO_MUTE, Actor::Other, "主持人打开了超过6人后自动静音", true},
        {WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, Actor::Other, "主持人 Wang 关闭了允许参会者自己解除静音", true},
        // The local user's own change of the unmute rule goes untold.
        {WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, Actor::Self, "", true},
        {WM_SINGAL_CLOSE_ALLOW_CAMERA, Actor::Other, "主持人Wang关闭了允许参会者开启摄像头", false},
        {WM_SINGAL_OPEN_ALLOW_CAMERA, Actor::Self, "管理员Me打开了允许参会者开启摄像头", false},
        {WM_SINGAL_CLOSE_MEETING_TIPS, Actor::Other, "", true},
        {WM_SINGAL_OPEN_MEETING_TIPS, Actor::Other, "", false},
        {WM_SINGAL_MEETING_SCOPE_CHANGED, Actor::None, "", true},
        {WM_SINGAL_MEETING_SCOPE_ORGANIZATION, Actor::None, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msg << " actor " << static_cast<int>(c.actor));
        EXPECT_TRUE(RoomMessageTable::IsRoomMessage(c.msg)) << "the room's table carries the concern's row";
        *host = RecordingNoticesHost();
        // Stops here if there is no row, since the checks below would then only compare a blank
        // host.
        ASSERT_TRUE(Route(c.msg, c.actor));
        if (*c.notice)
            EXPECT_EQ(host->notices, QStringList{QString::fromUtf8(c.notice)});
        else
            EXPECT_TRUE(host->notices.isEmpty()) << host->notices.join('|').toStdString();
        // Exactly one refresh, carrying the id of the message itself, or none.
        EXPECT_EQ(host->refreshed, c.refresh ? std::vector<int>{c.msg} : std::vector<int>{});
    }
}

TEST_F(RoomNoticesTest, TheJoinMuteBroadcastsSetTheModeOfTheNextJoin)
{
    const std::pair<int, int> cases[] = {
        {WM_SINGAL_CLOSE_JOIN_MUTE, 0}, {WM_SINGAL_OPEN_JOIN_MUTE, 1}, {WM_SINGAL_OPEN_AUTO_MUTE, 2}};
    for (const auto& c : cases) {
        // Set to -1 before each message, so the value found afterwards must come from this one:
        // opening the automatic mute takes it from -1 to 2.
        CGlobal::Instance().SetTempEnterMeetingMode(-1);
        Route(c.first, Actor::Other);
        EXPECT_EQ(CGlobal::Instance().GetTempEnterMeetingMode(), c.second) << c.first;
    }
    // Without a known actor nothing changes.
    CGlobal::Instance().SetTempEnterMeetingMode(-1);
    Route(WM_SINGAL_OPEN_JOIN_MUTE, Actor::None);
    EXPECT_EQ(CGlobal::Instance().GetTempEnterMeetingMode(), -1);
}

TEST_F(RoomNoticesTest, AllowingUnmutingAgainDropsTheQuestionToAskToSpeak)
{
    Route(WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, Actor::Self);
    EXPECT_EQ(host->dropped, 1) << "whoever allowed it";
    EXPECT_TRUE(host->notices.isEmpty());
    // The host is not reset in between, so a count still at 1 means that closing the rule dropped
    // nothing more.
    Route(WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, Actor::Other);
    EXPECT_EQ(host->dropped, 1);
}

TEST_F(RoomNoticesTest, ThePasswordReachesTheInvitationWhoeverChangedIt)
{
    // The new password travels in the record and must arrive in two places, at the host and in the
    // global room password.
    Route(WM_SINGAL_MODIFY_MEETING_PWD, Actor::Other, "4321");
    EXPECT_EQ(host->passwords, QStringList{QStringLiteral("4321")});
    EXPECT_EQ(CGlobal::Instance().m_qstrRoomPwd, QStringLiteral("4321"));
    ASSERT_EQ(host->notices.size(), 1);
    // Only the beginning and the end of the text are checked here; the full wording is compared in
    // the table of kinds below.
    EXPECT_TRUE(host->notices[0].endsWith(QString::fromUtf8("入会密码"))) << host->notices[0].toStdString();
    EXPECT_TRUE(host->notices[0].startsWith(QStringLiteral("Wang")));
    EXPECT_EQ(host->refreshed, std::vector<int>{WM_SINGAL_MODIFY_MEETING_PWD});

    // No password is given, so an empty one is handed on: the host gets a second entry and the
    // global password is cleared. The user is told nothing, but the invitation still has to
    // change.
    Route(WM_SINGAL_CANCEL_MEETING_PWD, Actor::Self);
    EXPECT_EQ(host->passwords, (QStringList{QStringLiteral("4321"), QString()}));
    EXPECT_TRUE(CGlobal::Instance().m_qstrRoomPwd.isEmpty());
    EXPECT_EQ(host->notices.size(), 1) << "the local user's own change goes untold";
}

// Each kind as the room's named methods hand it over: what it tells, the
// state it keeps, and no settings page refreshed (the message's row does that).
TEST_F(RoomNoticesTest, EachKindTellsAndKeepsWhatItsChangeSays)
{
    using N = RoomNotices::Notice;
    struct Case {
        N kind;
        Actor actor;
        const char* notice; // "" for none
        int joinMode;       // -1: unchanged
        int dropped;
        // How often the hub's sigApplySpeechVisible is emitted during the call.
        int speechShown;
        const char* password; // nullptr: unchanged
    };
    // Opening the unmute rule drops the question for every actor, even none, but the signal is
    // emitted only for another participant. The join modes change only where a notice is told, so
    // the user's own automatic mute leaves -1. A password is stored whoever set it. For
    // CancelPassword the empty string means that an empty password is handed on, which is not the
    // same as null.
    const Case cases[] = {
        {N::ForbidShare, Actor::Other, "主持人 Wang 禁止共享桌面", -1, 0, 0, nullptr},
        {N::AllowShare, Actor::Other, "主持人 Wang 取消共享桌面限制", -1, 0, 0, nullptr},
        {N::AllowShare, Actor::Self, "", -1, 0, 0, nullptr},
        {N::CloseAllowUnmute, Actor::Other, "主持人 Wang 关闭了允许参会者自己解除静音", -1, 0, 1, nullptr},
        {N::OpenAllowUnmute, Actor::Other, "主持人 Wang 打开了允许参会者自己解除静音", -1, 1, 1, nullptr},
        {N::OpenAllowUnmute, Actor::Self, "", -1, 1, 0, nullptr},
        {N::OpenAllowUnmute, Actor::None, "", -1, 1, 0, nullptr},
        {N::CloseTips, Actor::Other, "", -1, 0, 0, nullptr},
        {N::OpenTips, Actor::Other, "", -1, 0, 0, nullptr},
        {N::CloseJoinMute, Actor::Other, "主持人关闭了加入会议时静音", 0, 0, 0, nullptr},
        {N::OpenJoinMute, Actor::Other, "主持人打开了加入会议时静音", 1, 0, 0, nullptr},
        {N::OpenAutoMute, Actor::Other, "主持人打开了超过6人后自动静音", 2, 0, 0, nullptr},
        {N::OpenAutoMute, Actor::Self, "", -1, 0, 0, nullptr},
        {N::CloseAllowCamera, Actor::Other, "主持人Wang关闭了允许参会者开启摄像头", -1, 0, 0, nullptr},
        {N::OpenAllowCamera, Actor::Self, "管理员Me打开了允许参会者开启摄像头", -1, 0, 0, nullptr},
        {N::OpenAllowCamera, Actor::None, "", -1, 0, 0, nullptr},
        {N::ModifyPassword, Actor::Other, "Wang设置了入会密码", -1, 0, 0, "2468"},
        {N::ModifyPassword, Actor::Self, "", -1, 0, 0, "1357"},
        {N::CancelPassword, Actor::Other, "Wang取消入会密码", -1, 0, 0, ""},
    };
    CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
    // The helper is a singleton, so the flag is put into a known state before the password kinds
    // run.
    sig.Guarded([&] { sig.m_bPwdChanged = false; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " actor "
                                        << static_cast<int>(c.actor));
        *host = RecordingNoticesHost();
        CGlobal::Instance().SetTempEnterMeetingMode(-1);
        // A value that differs from the empty string, so that an untouched password can be told
        // from a cancelled one.
        CGlobal::Instance().m_qstrRoomPwd = QStringLiteral("old");
        // Created anew for each case, so its size counts the signals of this call only.
        QSignalSpy speech(hub, &QGlobalData::sigApplySpeechVisible);
        // Unlike in Route(), the record stays owned here and is only lent to Apply(), so it has to
        // live through the call. It is null for Actor::None.
        const auto record = RecordOf(c.actor);
        // The password goes in as an argument of its own, and the one in the record stays empty. A
        // null entry in the table becomes an empty string here, which the kinds without a password
        // must not store.
        notices->Apply(c.kind, record.get(), c.password ? QString::fromUtf8(c.password) : QString());
        if (*c.notice)
            EXPECT_EQ(host->notices, QStringList{QString::fromUtf8(c.notice)});
        else
            EXPECT_TRUE(host->notices.isEmpty()) << host->notices.join('|').toStdString();
        EXPECT_EQ(CGlobal::Instance().GetTempEnterMeetingMode(), c.joinMode);
        EXPECT_EQ(host->dropped, c.dropped);
        EXPECT_EQ(speech.size(), c.speechShown);
        EXPECT_TRUE(host->refreshed.empty());
        // Tests the pointer and not the text, so the empty password of CancelPassword takes this
        // branch and must be found at the host and in the global state.
        if (c.password) {
            EXPECT_EQ(host->passwords, QStringList{QString::fromUtf8(c.password)});
            EXPECT_EQ(CGlobal::Instance().m_qstrRoomPwd, QString::fromUtf8(c.password));
        } else {
            EXPECT_TRUE(host->passwords.isEmpty());
            EXPECT_EQ(CGlobal::Instance().m_qstrRoomPwd, QStringLiteral("old"));
        }
    }
}
