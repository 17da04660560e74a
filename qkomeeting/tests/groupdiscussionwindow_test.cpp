// The discussion window and its small dialogs: options, status display,
// clocks against the server's time, invitations into group rooms, member
// moves and the end of a discussion.
#include "assignmywidget.h"
#include "discussgroupwindows.h"
#include "groupdiscussionassign.h"
#include "groupdiscussiondialogs.h"
#include "groupdiscussionpersoninfo.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"

#include "cloudmeetingjoin.h"

#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "groupdiscussionaccess.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QAction>
#include <QApplication>
#include <QSet>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

namespace {

// The window's handlers take the server's records as JSON text, so the tests write objects and
// turn them into text here.
QString JsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Fills only the role, the status and the group limit; other fields keep their defaults. The roles
// used are HOST, ADMIN and VIEWER; status 1 means prepared, 2 running.
GroupDiscussAuth Auth(const char* role, int status, int maxGroups = 5)
{
    GroupDiscussAuth a;
    a.auth = QString::fromLatin1(role);
    a.discuss_status = status;
    a.max_grs = maxGroups;
    return a;
}

// Numbering starts at 1: Groups(2) gives g1 named G1 and g2 named G2. The "default" group of the
// unassigned is not in the list; the window adds it by itself.
QJsonArray Groups(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"gr_id", QString("g%1").arg(i)}, {"gr_n", QString("G%1").arg(i)}});
    return list;
}

// Feeds records straight into the window's handlers, with no cloud behind them, and reads the
// reactions from the window, the message boxes, the tips and two singletons. As boxes, tips and
// singletons outlive a window, SetUp and TearDown clear them around each test.
class DiscussWindowTest : public ::testing::Test {
protected:
    // Some tests call SetUp and TearDown themselves for each table row, so both must stand being
    // run repeatedly; assigning window replaces the old one.
    void SetUp() override
    {
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        DlgTORMsgBox::EdnDlgCheckInTip(); // the single box too
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_bInGroupDiscussion = false;
        s.m_bReturnMainMeeting = false;
        s.m_strCurJoinedGroupId.clear();
        CGlobal& g = CGlobal::Instance();
        // -1 stands for no clock at all, 0 for a clock that has run down; the end of a discussion
        // brings back -1.
        g.m_iDiscussRemainSeconds = -1;
        g.m_iDiscussSecondRemainSeconds = -1;
        g.m_iDiscussEndCountdown = 0;
        g.m_bNoDiscussion = true;
        // The window gets its local time from this lambda, which reads localNow at each call. A
        // test moves time on by changing localNow, without waiting.
        window = std::make_unique<MeetingRoomGroupDiscussionIn>(nullptr, [this] { return localNow; });
    }
    void TearDown() override
    {
        window.reset();
        DlgTORMsgBox::CloseAll();
        DlgTORMsgBox::EdnDlgCheckInTip(); // the single box too
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_bInGroupDiscussion = false;
        s.m_bReturnMainMeeting = false;
        TipHook::Clear();
    }
    // A discussion record as the server sends it, at server time `serverNow`.
    QJsonObject Record(int status, const QString& group) const
    {
        // auto_join_discuss, allow_choose and the countdown are left out; a test adds what it
        // needs. cur_time lets the window work out how far the server is ahead.
        return {{"discuss_status", status}, {"allocate_grs", group}, {"cur_time", serverNow},
                {"grs_list", Groups(2)}};
    }
    QString Asked() const
    {
        return QString::fromStdString(CKoSignalHelper::GetInstance().GetCurrentJoinGroupDiscussId());
    }

    km::test::TempHome home;
    ClientFixture client;
    qint64 localNow = 1704412800;
    qint64 serverNow = 1704412800 + 3600; // the server's clock runs an hour ahead
    std::unique_ptr<MeetingRoomGroupDiscussionIn> window;
};

} // namespace

TEST(DiscussSettingsTest, DefaultsAndWhatTheBoxesYield)
{
    MeetingRoomGroupDiscussionSetting dlg(nullptr);
    const DiscussionSettings fresh = dlg.GetSettings();
    EXPECT_EQ(fresh, (DiscussionSettings{0, 0, 1, 0, 0, 0}));

    dlg.cbxCloseTime->setChecked(true);
    dlg.cbxCountdown->setChecked(true);
    // Ticking the boxes alone brings in the shown values, 30 and 60; unticked, the same two fields
    // read 0.
    EXPECT_EQ(dlg.GetSettings(), (DiscussionSettings{0, 0, 1, 30, 0, 60}));
    EXPECT_FALSE(dlg.spinBoxGroupTime->isReadOnly());

    dlg.cbxTimeOut->setChecked(true);
    EXPECT_EQ(dlg.GetSettings().timedEndRemind, 1);
    // The reminder depends on the time limit: removing the limit disables and unticks it. The spin
    // box goes on showing 30 while the settings yield 0, so the minutes must be taken from
    // GetSettings and not from the spin box.
    dlg.cbxCloseTime->setChecked(false);
    EXPECT_FALSE(dlg.cbxTimeOut->isEnabled());
    EXPECT_FALSE(dlg.cbxTimeOut->isChecked());
    EXPECT_TRUE(dlg.spinBoxGroupTime->isReadOnly());
    EXPECT_EQ(dlg.spinBoxGroupTime->value(), 30) << "the value stays shown";
    EXPECT_EQ(dlg.GetSettings().timedEndMinutes, 0);
    EXPECT_EQ(dlg.GetSettings().timedEndRemind, 0);
}

// The arrows move along 15, 30, 60, 90, 120 by position, not by an amount. Three up from 60 give
// 90, 120, 120 and three down give 30, 15, 15: at either end the value stays.
TEST(DiscussSettingsTest, CountdownArrowsWalkTheFixedSteps)
{
    struct Case {
        int from;
        int steps; // positive up, negative down
        std::vector<int> seen;
    } cases[] = {
        {60, 3, {90, 120, 120}},
        {60, -3, {30, 15, 15}},
        {15, 1, {30}},
        {30, 1, {60}},
    };
    for (const Case& c : cases) {
        MeetingRoomGroupDiscussionSetting dlg(nullptr);
        dlg.cbxCountdown->setChecked(true);
        dlg.spinBoxCountdown->setValue(c.from);
        // setValue emits nothing if the value is already shown, so the handler is called as well;
        // the dialog then knows for sure which step it starts from.
        dlg.onSpinBoxCountdownValueChange(c.from);
        std::vector<int> seen;
        for (int i = 0; i < std::abs(c.steps); ++i) {
            dlg.spinBoxCountdown->stepBy(c.steps > 0 ? 1 : -1);
            seen.push_back(dlg.spinBoxCountdown->value());
        }
        EXPECT_EQ(seen, c.seen) << "from " << c.from;
    }
}

TEST(DiscussSettingsTest, CancelReturnsToTheStateAtOpeningAndOkKeeps)
{
    MeetingRoomGroupDiscussionSetting dlg(nullptr);
    QSignalSpy gray(&dlg, &MeetingRoomGroupDiscussionSetting::sigHideGrayWidget);
    dlg.cbxCloseTime->setChecked(true);
    dlg.spinBoxGroupTime->setValue(45);
    // SaveSettings both returns the state and keeps it as what Cancel goes back to: limit on, 45
    // minutes. The later 50, the untick and cbxChosen are all undone.
    const DiscussionSettings saved = dlg.SaveSettings();
    dlg.cbxChosen->setChecked(true);
    dlg.spinBoxGroupTime->setValue(50);
    dlg.cbxCloseTime->setChecked(false);
    dlg.pbCancel->click();
    EXPECT_EQ(dlg.GetSettings(), saved);
    EXPECT_EQ(gray.count(), 1);

    dlg.cbxAutoDistribute->setChecked(true);
    // OK keeps the change. It also sends sigHideGrayWidget, as Cancel did, so the count rises to
    // 2: either way of closing has to take the grey cover away.
    dlg.pbOk->click();
    EXPECT_EQ(dlg.GetSettings().autoJoinDiscuss, 1);
    EXPECT_EQ(gray.count(), 2);

    dlg.LockAllowChoose(true);
    EXPECT_TRUE(dlg.cbxChosen->isChecked());
    EXPECT_FALSE(dlg.cbxChosen->isEnabled());
    dlg.UnlockAllowChoose();
    EXPECT_TRUE(dlg.cbxChosen->isEnabled());
}

// The buttons belong to the host: the preparing ones in status 1, end and send-to-all in status 2.
// An admin keeps the window without these buttons. It closes for a viewer inside a group room, and
// in status 0 even for the host.
TEST_F(DiscussWindowTest, StatusShowsTitleAndButtonsByRole)
{
    struct Case {
        const char* role;
        int status;
        bool inGroupRoom;
        const char* title;
        std::array<bool, 6> shown; // reCreate, add, start, install, end, sendAll
        bool windowStays;
    } cases[] = {
        {"HOST", 1, false, "分组讨论", {true, true, true, true, false, false}, true},
        {"ADMIN", 1, false, "分组讨论", {false, false, false, false, false, false}, true},
        {"HOST", 2, false, "分组讨论·进行中", {false, false, false, false, true, true}, true},
        {"ADMIN", 2, false, "分组讨论·进行中", {false, false, false, false, false, false}, true},
        {"VIEWER", 2, true, "分组讨论·进行中", {false, false, false, false, false, false}, false},
        {"HOST", 0, false, "分组讨论", {false, false, false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.status));
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = c.inGroupRoom;
        window->SetAuthRecord(Auth(c.role, c.status));
        // Shown first, so that a hidden window afterwards is the work of UpdateDiscussStatus;
        // isVisible on the buttons needs a shown window too.
        window->show();
        window->UpdateDiscussStatus(c.status);
        EXPECT_EQ(window->isVisible(), c.windowStays);
        if (!c.windowStays)
            continue;
        EXPECT_EQ(window->lblTitle->text(), QString::fromUtf8(c.title));
        const QWidget* buttons[] = {window->pbReCreate, window->pbAdd,         window->pbStart,
                                    window->pbInstall,  window->btnEndDiscuss, window->btnSendAllMsg};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(buttons[i]->isVisible(), c.shown[i]) << buttons[i]->objectName().toStdString();
    }
}

TEST_F(DiscussWindowTest, AddIsDisabledOnceTheGroupLimitIsReached)
{
    window->SetAuthRecord(Auth("HOST", 1, 5));
    // Below, at and above the limit of 5. With 4 groups there are 4 + 1 entries, fewer than 6, so
    // one more may be added; a list already over the limit must not enable the button again.
    for (int count : {4, 5, 6}) {
        window->OnDiscussInfo(JsonText({{"grs_list", Groups(count)}}));
        // The unassigned pseudo group counts too: 5 real groups fill 5 + 1.
        EXPECT_EQ(window->pbAdd->isEnabled(), count < 5) << count;
    }
}

TEST_F(DiscussWindowTest, DiscussionClockTicksDownToTheEndQuestion)
{
    window->SetAuthRecord(Auth("HOST", 1));
    // The limit in this record is in seconds, while the settings dialog yields minutes. Starting
    // at the server's present time, nothing has passed yet, so all 90 s remain.
    window->OnJoinInfo(JsonText({{"discuss_status", 2},
                                    {"timed_end_discuss", 90},
                                    {"timed_end_remind", 1},
                                    {"discuss_start_time", serverNow},
                                    {"cur_time", serverNow}}));
    EXPECT_TRUE(window->DiscussTimer()->isActive());
    EXPECT_EQ(CGlobal::Instance().m_iDiscussRemainSeconds, 90);
    EXPECT_FALSE(CGlobal::Instance().m_bNoDiscussion);
    // Ticks are called directly instead of waiting 90 s; no event loop runs in between, so the
    // real timer adds none.
    window->slotTimeoutDiscuss();
    EXPECT_EQ(window->lblTitle->text(), QString::fromUtf8("分组讨论·进行中(01:29)"));
    // 1 + 89 ticks bring 90 down to 0, shown as 00:00. Only the next tick stops the timer and
    // opens the question, so zero stays on show for one tick.
    for (int i = 0; i < 89; ++i)
        window->slotTimeoutDiscuss();
    EXPECT_EQ(window->lblTitle->text(), QString::fromUtf8("分组讨论·进行中(00:00)"));
    EXPECT_EQ(CGlobal::Instance().m_iDiscussRemainSeconds, 0);
    EXPECT_FALSE(window->BreakDialog()->isVisible());
    window->slotTimeoutDiscuss();
    EXPECT_FALSE(window->DiscussTimer()->isActive());
    EXPECT_TRUE(window->BreakDialog()->isVisible()) << "the host chose to be asked";
    // Asked with isVisibleTo because the window itself is not shown here, and isVisible would then
    // be false for its children. The grey cover lies over the window as long as the question is
    // open.
    EXPECT_TRUE(window->meetingroomGrayWidget->isVisibleTo(window.get()));
    window->BreakDialog()->pushButtonClose->click();
    EXPECT_FALSE(window->meetingroomGrayWidget->isVisibleTo(window.get()));
}

TEST_F(DiscussWindowTest, WithoutTheReminderTheTitleJustStops)
{
    window->SetAuthRecord(Auth("VIEWER", 1));
    // A limit of 1 s: the first tick reaches 0, the second ends the clock, and the title loses
    // both the time and the running mark. The reminder is set in the record, so it is the role
    // that keeps the question away.
    window->OnJoinInfo(JsonText({{"discuss_status", 2}, {"timed_end_discuss", 1}, {"timed_end_remind", 1}}));
    window->slotTimeoutDiscuss();
    window->slotTimeoutDiscuss();
    EXPECT_EQ(window->lblTitle->text(), QString::fromUtf8("分组讨论"));
    EXPECT_FALSE(window->BreakDialog()->isVisible()) << "only a host is asked";
}

TEST_F(DiscussWindowTest, CountdownsAreReadAgainstTheServersClock)
{
    window->SetAuthRecord(Auth("HOST", 1));
    window->OnJoinInfo(JsonText({{"discuss_status", 2},
                                    {"timed_end_discuss", 600},
                                    {"countdown", 10},
                                    {"discuss_start_time", serverNow - 100},
                                    {"cur_time", serverNow}}));
    // The end countdown started 2 s ago by the server's clock; the local
    // clock is an hour behind and must not matter.
    window->OnCountdownBroadcast(JsonText({{"countdown", 10}, {"cur_time", serverNow}, {"count_start_time", serverNow - 2}}));
    EXPECT_TRUE(CGlobal::Instance().m_bDiscussCountdownReceived);
    // The countdown has 10 - 2 = 8 s left. Measured with localNow, its start would lie 3598 s in
    // the future.
    EXPECT_EQ(CGlobal::Instance().m_iDiscussEndCountdown, 8);
    EXPECT_TRUE(window->IsEndCountdownRunning());
    EXPECT_FALSE(window->DiscussTimer()->isActive());
    window->slotTimeoutRemind();
    EXPECT_EQ(window->lblRemind->text(), QString::fromUtf8("讨论组将在07秒后结束"));
    ASSERT_TRUE(SpinUntil([&] { return window->countDownWidget->isVisibleTo(window.get()); }, 3000))
        << "the host sees the countdown bar a second later";
    EXPECT_FALSE(window->btnEndDiscuss->isVisibleTo(window.get()));
    // From at most 7 s left eight ticks are enough to end it, whatever the countdown's own timer
    // took off during the wait above.
    for (int i = 0; i < 8; ++i)
        window->slotTimeoutRemind();
    EXPECT_FALSE(window->IsEndCountdownRunning());
    EXPECT_FALSE(window->countDownWidget->isVisibleTo(window.get()));

    // Opened late: what is left of the 600 s limit after 100 s + 5 s more.
    localNow += 5;
    // 600 - 100 - 5 = 495. The 5 s come from the change of localNow, so the clocks' fixed
    // difference of an hour cancels out. The first tick then leaves 494 s, shown as 08:14.
    emit QGlobalData::Instance()->sigStartSecondClock();
    EXPECT_EQ(CGlobal::Instance().m_iDiscussSecondRemainSeconds, 495);
    window->slotTimeoutSecondDiscuss();
    EXPECT_EQ(window->lblTitle->text(), QString::fromUtf8("分组讨论·进行中(08:14)"));
}

// A record leads to at most one of three things: a box that asks, an immediate request for the
// group's room, or the tip about choosing. A running countdown and an own return win over
// auto_join_discuss; a client already in another group room is moved without being asked, even
// with auto_join_discuss 0.
TEST_F(DiscussWindowTest, DiscussionRecordsInviteAsTheCaseAsks)
{
    struct Case {
        const char* what;
        bool ownReturn;
        bool inGroupRoom;
        QString currentRoom; // the group room this client sits in
        QString group;
        int autoJoin;
        int allowChoose;
        int countStart; // seconds before now; 0: none
        QString asked;  // the group whose room was asked for at once
        bool box;
        bool chooseTip;
    } cases[] = {
        {"asked in a box", false, false, "", "g1", 0, 0, 0, "", true, false},
        {"moved at once", false, false, "", "g1", 1, 0, 0, "g1", false, false},
        {"from another group room", false, true, "g2", "g1", 0, 0, 0, "g1", false, false},
        {"already in that room", false, true, "g1", "g1", 0, 0, 0, "", false, false},
        {"came back by own choice", true, false, "", "g1", 1, 0, 0, "", false, false},
        {"unassigned may choose", false, false, "", "default", 0, 1, 0, "", false, true},
        {"unassigned", false, false, "", "default", 0, 0, 0, "", false, false},
        {"countdown outside any room", false, false, "", "g1", 1, 0, 3, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run by hand for each row, on top of the framework's own calls, so that no row sees the
        // window, the box or the flags of the one before. The row's flags are set afterwards,
        // because SetUp clears them.
        SetUp();
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_bReturnMainMeeting = c.ownReturn;
        s.m_bInGroupDiscussion = c.inGroupRoom;
        window->SetAuthRecord(Auth("VIEWER", 2));
        // The two rows inside a room differ only here: sitting in g2 the client asks for g1,
        // sitting in g1 it asks for nothing.
        if (!c.currentRoom.isEmpty())
            GroupDiscussionTestAccess::SetCurrentGroupRoom(*window, {c.currentRoom, "x", "r", ""});
        s.m_strCurJoinedGroupId.clear();
        QSignalSpy tip(window.get(), &MeetingRoomGroupDiscussionIn::sigGroupDiscussTip);
        QJsonObject r = Record(2, c.group);
        r["auto_join_discuss"] = c.autoJoin;
        r["allow_choose"] = c.allowChoose;
        if (c.countStart)
            r["count_start_time"] = serverNow - c.countStart;
        window->OnDiscussInfo(JsonText(r));
        EXPECT_EQ(Asked(), c.asked);
        EXPECT_EQ(DlgTORMsgBox::SingleBox() != nullptr, c.box);
        EXPECT_EQ(tip.count(), c.chooseTip ? 1 : 0);
        // An own return holds back a single record. The next one may invite again, so the flag
        // must be gone in each row.
        EXPECT_FALSE(s.m_bReturnMainMeeting) << "the flag is used once";
        if (!c.ownReturn && c.group != QLatin1String("default")) {
            EXPECT_EQ(window->InvitedGroupId(), c.group);
        }
        if (!c.asked.isEmpty()) {
            EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("主持人邀请您加入G1"))) << TipTexts().join("|").toStdString();
        }
        TearDown();
    }
}

TEST_F(DiscussWindowTest, TheInvitationBoxAnswersWithTheGroupInvitedLast)
{
    window->SetAuthRecord(Auth("VIEWER", 2));
    window->OnDiscussInfo(JsonText(Record(2, "g1")));
    DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    const QString shown = box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))
                              ? box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))->text()
                              : QString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("主持人邀请您加入“G1”"))) << shown.toStdString();
    // Moved to another group before answering: the answer follows the move.
    const QString uuid = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId());
    window->OnMemberGroupStatusBroadcast(JsonText({{"gr_id", "g2"}, {"uuid", uuid}, {"u_n", "me"}, {"u_s", 0}}));
    // Looked up again, since the move may have put up a new box in place of the first. OK must now
    // ask for g2, the group of the latest move.
    box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    EXPECT_EQ(Asked(), QStringLiteral("g2"));

    // After the end an open box closes, and a late answer asks for nothing.
    window->OnDiscussInfo(JsonText(Record(2, "g1")));
    ASSERT_NE(DlgTORMsgBox::SingleBox(), nullptr);
    // A QPointer turns null if closing deletes the box, so the wait below accepts a deleted box as
    // well as a hidden one.
    QPointer<DlgTORMsgBox> open = DlgTORMsgBox::SingleBox();
    window->OnEndDiscussionBroadcast();
    EXPECT_TRUE(SpinUntil([&] { return !open || !open->isVisible(); }, 2000));
    EXPECT_TRUE(CGlobal::Instance().m_bNoDiscussion);
    EXPECT_EQ(window->GetDiscussStatus(), 1);
}

TEST_F(DiscussWindowTest, MovesOfTheLocalMemberFollowTheHost)
{
    window->SetAuthRecord(Auth("VIEWER", 2));
    window->OnDiscussInfo(JsonText(Record(2, "default")));
    const QString uuid = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId());
    // The broadcast concerns a member by uuid; with the client's own meeting user id the window
    // treats it as a move of itself.
    auto move = [&](const char* group) {
        window->OnMemberGroupStatusBroadcast(JsonText({{"gr_id", group}, {"uuid", uuid}, {"u_n", "me"}, {"u_s", 0}}));
    };
    // In a group room, moved to "default": back to the main meeting.
    CKoSignalHelper::GetInstance().m_bInGroupDiscussion = true;
    // Set on purpose, to see it cleared: a move by the host must not count as an own return, which
    // would swallow the next invitation.
    CKoSignalHelper::GetInstance().m_bReturnMainMeeting = true;
    move("default");
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("主持人邀请您返回主会场")));
    EXPECT_FALSE(CKoSignalHelper::GetInstance().m_bReturnMainMeeting) << "a host's move is no own return";
    EXPECT_EQ(window->Info().allocate_grs, QStringLiteral("default"));

    // In the main meeting the same move changes only the group.
    TipHook::Clear();
    CKoSignalHelper::GetInstance().m_bInGroupDiscussion = false;
    move("default");
    EXPECT_TRUE(TipTexts().isEmpty());

    // While the end countdown runs nobody is invited.
    window->OnJoinInfo(JsonText({{"discuss_status", 2}, {"countdown", 30}, {"cur_time", serverNow}}));
    window->OnCountdownBroadcast(JsonText({{"countdown", 30}, {"cur_time", serverNow}, {"count_start_time", serverNow}}));
    move("g2");
    EXPECT_EQ(window->InvitedGroupId(), QStringLiteral("g2"));
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), nullptr);
    EXPECT_TRUE(Asked().isEmpty());
}

TEST_F(DiscussWindowTest, MemberNamesAreShownDeciphered)
{
    window->SetAuthRecord(Auth("HOST", 1));
    window->OnDiscussInfo(JsonText(Record(1, "default")));
    std::array<char, 128> enciphered{};
    ASSERT_EQ(MeetingApi_EncryptMessage("张三", enciphered.data(), int(enciphered.size()), 3), 0);
    window->OnMemberGroupStatusBroadcast(
        JsonText({{"gr_id", "g1"}, {"uuid", "u-1"}, {"u_n", QString::fromUtf8(enciphered.data())}, {"u_s", 0}}));
    // This name was not enciphered, and deciphering it fails; the received text is then shown
    // instead of an empty name.
    window->OnMemberGroupStatusBroadcast(JsonText({{"gr_id", "g1"}, {"uuid", "u-2"}, {"u_n", "plain name"}, {"u_s", 2}}));
    const QVector<DiscussMemberItem>& members = window->Cards().Members("g1");
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0].u_n, QString::fromUtf8("张三"));
    EXPECT_EQ(members[1].u_n, QStringLiteral("plain name")) << "what cannot be deciphered is shown as received";
    EXPECT_EQ(window->GetMemberDiscussState("u-2"), 2);

    // Both members of g1 must turn up in "default", or the host could no longer see or assign
    // them.
    window->OnDeleteGroupBroadcast(JsonText({{"gr_id", "g1"}, {"gr_n", "G1"}}));
    EXPECT_EQ(window->Cards().Members("default").size(), 2) << "a deleted group's members are unassigned";
}

TEST_F(DiscussWindowTest, TheEndTellsMembersInAGroupRoomButNotTheHost)
{
    for (const char* role : {"VIEWER", "HOST"}) {
        SCOPED_TRACE(role);
        // SetUp clears the group-room flag, so it is set after it. Both roles then sit in a group
        // room, and only the role can make the difference in the box.
        SetUp();
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = true;
        window->SetAuthRecord(Auth(role, 2));
        window->OnJoinInfo(JsonText({{"discuss_status", 2}, {"timed_end_discuss", 60}}));
        window->OnEndDiscussionBroadcast();
        EXPECT_EQ(CGlobal::Instance().m_iDiscussRemainSeconds, -1);
        EXPECT_FALSE(window->DiscussTimer()->isActive());
        DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
        if (QLatin1String(role) == QLatin1String("HOST")) {
            EXPECT_EQ(box, nullptr);
        } else {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))->text(),
                      QString::fromUtf8("分组讨论已结束"));
        }
        TearDown();
    }
}

TEST_F(DiscussWindowTest, HelpRequestsAreAllKeptAndReadBack)
{
    window->SetAuthRecord(Auth("HOST", 2));
    window->OnDiscussInfo(JsonText(Record(2, "default")));
    window->OnApplyList(JsonText({{"gr_id", "g1"},
                                      {"apply_list", QJsonArray{QJsonObject{{"apply_uuid", "a"}, {"apply_id", "1"}},
                                                                QJsonObject{{"apply_uuid", "b"}, {"apply_id", "2"}}}}}));
    // The second list repeats b and lacks a, yet both requests remain: lists are merged by
    // request, not replaced, and a repeated one is not added twice.
    window->OnApplyList(JsonText({{"gr_id", "g1"},
                                      {"apply_list", QJsonArray{QJsonObject{{"apply_uuid", "b"}, {"apply_id", "2"}}}}}));
    EXPECT_EQ(window->Cards().HelpRequests().size(), 2) << "each request once";
    EXPECT_TRUE(window->HasHelpApply("g1"));
    QString group, name, applyId;
    // The text carries no group name; G2 is found through the groups of the record above. Text
    // that is no JSON yields false.
    EXPECT_TRUE(window->ParseHelpApply(R"({"gr_id":"g2","apply_id":"7"})", group, name, applyId));
    EXPECT_EQ(group, QStringLiteral("g2"));
    EXPECT_EQ(name, QStringLiteral("G2"));
    EXPECT_EQ(applyId, QStringLiteral("7"));
    EXPECT_FALSE(window->ParseHelpApply("{broken", group, name, applyId));
}

TEST(DiscussCreationTest, TheGroupLimitFollowsTheRightsAndOnlyArrowsCount)
{
    km::test::TempHome home;
    MeetingRoomGroupDiscussion dlg(nullptr);
    EXPECT_EQ(dlg.spinBoxGroups->value(), 2);
    EXPECT_EQ(dlg.spinBoxGroups->maximum(), 5);
    EXPECT_TRUE(dlg.radioAuto->isChecked());
    EXPECT_EQ(dlg.AllocationType(), 0);
    dlg.spinBoxGroups->setValue(5);
    // Lowering the limit below the chosen 5 pulls the value down to 3, so the dialog does not keep
    // a count beyond the rights.
    dlg.SetMaxGroups(3);
    EXPECT_EQ(dlg.spinBoxGroups->maximum(), 3);
    EXPECT_EQ(dlg.spinBoxGroups->value(), 3) << "a larger count drops to the new limit";
    EXPECT_EQ(dlg.lblGroupsToast->text(), QString::fromUtf8("本场会议最多支持3个分组，如需更多请联系企业管理员"));
    dlg.SetMaxGroups(8);
    EXPECT_EQ(dlg.spinBoxGroups->maximum(), 8);
    dlg.SetMaxGroups(0);
    // A limit of 0 still leaves the range 1 to 1, so the count does not fall to 0.
    EXPECT_EQ(dlg.spinBoxGroups->minimum(), 1);
    EXPECT_EQ(dlg.spinBoxGroups->maximum(), 1);
    EXPECT_TRUE(dlg.spinBoxGroups->findChild<QLineEdit*>()->isReadOnly()) << "no typing";
    dlg.radioFree->setChecked(true);
    EXPECT_EQ(dlg.AllocationType(), 2);
    dlg.radioHandle->setChecked(true);
    EXPECT_EQ(dlg.AllocationType(), 1);
    EXPECT_FALSE(dlg.radioAuto->isChecked()) << "one choice at a time";
}

TEST(DiscussCreationTest, CreateSendsTheCountAndTheAllocationEachTime)
{
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000295", "分组");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000295"), name = QStringLiteral("Host");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Room() && meeting.Room()->inits > 0; }, 15000));
    MeetingRoomGroupDiscussion dlg(nullptr);
    dlg.spinBoxGroups->setValue(3);
    dlg.radioHandle->setChecked(true);
    const long long since = script.lastSeq();
    std::vector<Json::Value> sent;
    // Each poll builds the list anew, because requests returns everything since the mark and would
    // otherwise be added again. The first request gets 10 s; for the second 100 ms do, since the
    // loop around it clicks and tries again.
    auto sentCount = [&](size_t n) {
        return SpinUntil([&] {
            sent.clear();
            for (const Json::Value& r : script.requests("signal:meeting_event", since))
                if (r["body"]["meeting_event"].asString() == "013500")
                    sent.push_back(r["body"]);
            return sent.size() >= n;
        }, n == 1 ? 10000 : 100);
    };
    dlg.pbSetUp->click();
    ASSERT_TRUE(sentCount(1));
    EXPECT_TRUE(dlg.isHidden()) << "it stays as it was until the server confirms";
    // Once the first is answered, another click asks again.
    ASSERT_TRUE(SpinUntil([&] {
        // A click while the first request is unanswered may send nothing, so clicking goes on
        // until a second request is there. Several may get through, hence at least n and not
        // exactly n.
        dlg.pbSetUp->click();
        return sentCount(2);
    }, 10000));
    Json::Value param;
    ASSERT_TRUE(localcloud::ParseJsonText(sent[0]["meeting_event_param"].asString(), param));
    EXPECT_EQ(param["create_grs"].asInt(), 3);
    EXPECT_EQ(param["allocate_type"].asInt(), 1);
}

TEST(DiscussAssignTest, CheckedMembersAreAssignedWithTheirNamesEnciphered)
{
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000296", "分配");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000296"), name = QStringLiteral("Host");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Room() && meeting.Room()->inits > 0; }, 15000));

    GroupDiscussionAssign popup(nullptr);
    EXPECT_FALSE(popup.pbOK->isEnabled());
    // The third value is the member's state; 2 marks a client that has no groups, so u2 is left
    // out and two rows remain.
    popup.SetAssignData("g7", {{"u1", QString::fromUtf8("张三"), 0}, {"u2", "old client", 2}, {"u3", "Bob", 1}});
    popup.show();
    AssignMyWidget* list = popup.List();
    list->grab();
    ASSERT_EQ(list->AllRows().size(), 2) << "a client without groups is not offered";

    // "确定" with nothing checked sends nothing and closes.
    long long since = script.lastSeq();
    // Nothing is checked, so the button is off and must be enabled by hand to reach this path.
    popup.pbOK->setEnabled(true);
    popup.pbOK->click();
    EXPECT_FALSE(popup.isVisible());
    popup.show();
    list->grab();

    // Checking a row enables "确定" on release.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_TRUE(list->AllRows()[0]->isChecked);
    EXPECT_TRUE(popup.pbOK->isEnabled());
    popup.pbOK->click();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.pbOK->isEnabled()) << "disabled again after 确定";
    std::vector<Json::Value> sent;
    ASSERT_TRUE(SpinUntil([&] {
        sent.clear();
        for (const Json::Value& r : script.requests("signal:meeting_event", since))
            if (r["body"]["meeting_event"].asString() == "013511")
                sent.push_back(r["body"]);
        return !sent.empty();
    }, 10000));
    // Exactly one: the mark was taken before the empty OK, so this also shows that it sent
    // nothing.
    ASSERT_EQ(sent.size(), 1u);
    Json::Value param;
    ASSERT_TRUE(localcloud::ParseJsonText(sent[0]["meeting_event_param"].asString(), param));
    EXPECT_EQ(param["gr_id"].asString(), "g7");
    EXPECT_EQ(param["uuid"].asString(), "u1");
    EXPECT_EQ(param["u_s"].asInt(), 0);
    EXPECT_NE(param["u_n"].asString(), "张三") << "the name travels enciphered";
    EXPECT_EQ(groupdiscuss::DecipherMemberName(QString::fromStdString(param["u_n"].asString())),
              QString::fromUtf8("张三"));

    // The search field's clear action comes and goes with the text.
    popup.lineEditSearch->setText(QStringLiteral("bo"));
    // "bo" finds Bob, so case does not matter. With text in the field a second action appears,
    // placed last, and triggering it empties the field and ends the search.
    EXPECT_EQ(list->ShownRows().size(), 1);
    EXPECT_EQ(popup.lineEditSearch->actions().size(), 2);
    popup.lineEditSearch->actions().last()->trigger();
    EXPECT_TRUE(popup.lineEditSearch->text().isEmpty());
    EXPECT_EQ(popup.lineEditSearch->actions().size(), 1);
    EXPECT_FALSE(list->Searching());
}

TEST_F(DiscussWindowTest, CardsLayOutGroupsAndMembersWithTheirActions)
{
    window->SetAuthRecord(Auth("HOST", 1));
    window->OnDiscussInfo(JsonText(Record(1, "default")));
    window->OnGroupMembers(JsonText({{"gr_id", "g1"},
                                         {"u_list", QJsonArray{QJsonObject{{"uuid", "u1"}, {"u_n", "Ann"}, {"u_s", 0}},
                                                               QJsonObject{{"uuid", "u2"}, {"u_n", "Bo"}, {"u_s", 1}}}}}));
    GroupDiscussionPersonInfo* view = window->CardsView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), QRect(20, 62, 492, 424));
    // PaintedRows and its rectangles are filled by painting, and grab paints even what is not on
    // screen. So each change below is followed by grab before the rows are read.
    view->grab();
    // Three headers, all folded: a new group starts folded.
    ASSERT_EQ(view->PaintedRows().size(), 3);
    // A reference into the painted rows: it is read before the next grab, which lays them out
    // anew.
    const DiscussionPersonData& g1 = view->PaintedRows()[1];
    EXPECT_TRUE(g1.isGroup);
    EXPECT_EQ(g1.rcItem, QRect(0, 40, 480, 36));
    // The button ends at 440 + 28 = 468, 12 px before the right edge at 480, and starts 8 px below
    // the row's top at 40.
    EXPECT_EQ(g1.rcAssign, QRect(440, 48, 28, 20)) << "分配 while the groups wait";
    EXPECT_TRUE(view->PaintedRows()[0].rcAssign.isNull()) << "the unassigned group has no action";

    // Unfolded: the first member 12 px below its header, the next 48 further.
    window->Cards().UpdateShownRows("g1", false);
    view->grab();
    ASSERT_EQ(view->PaintedRows().size(), 5);
    EXPECT_EQ(view->PaintedRows()[2].rcItem, QRect(0, 40 + 40 + 12, 480, 32));
    EXPECT_EQ(view->PaintedRows()[3].rcItem, QRect(0, 40 + 40 + 12 + 48, 480, 32));
    EXPECT_EQ(view->PaintedRows()[2].rcMoveTo, QRect(426, 100, 42, 20));
    // 120 for three headers, 12 for the gap and 96 for two members: 228 px, less than the view's
    // height of 424.
    EXPECT_EQ(view->ContentHeight(), 40 * 3 + 12 + 48 * 2);
    EXPECT_TRUE(view->ThumbRect().isNull()) << "content shorter than the cards: no thumb";

    // The host's hover: 改名 and 删除 with two real groups.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the view, so no real mouse is needed. Height 50 falls into g1's header,
    // which reaches from 40 to 76.
    QApplication::sendEvent(view, &move);
    view->grab();
    EXPECT_EQ(view->PaintedRows()[1].rcDelete, QRect(400, 48, 28, 20));
    EXPECT_EQ(view->PaintedRows()[1].rcRename, QRect(360, 48, 28, 20));

    // Running: 加入 on groups, 未加入 members; a viewer has no 移动至.
    window->SetAuthRecord(Auth("HOST", 2));
    window->OnDiscussInfo(JsonText({{"discuss_status", 2}}));
    window->Cards().UpdateShownRows("g1", false);
    view->grab();
    EXPECT_EQ(view->PaintedRows()[1].rcJoin, QRect(440, 48, 28, 20));
    EXPECT_TRUE(view->PaintedRows()[1].rcAssign.isNull());
    window->AddHelpApply("g1", "a-1", "u1", "me");
    view->grab();
    // With a request open both buttons are 56 px wide: 344 to 400 and 412 to 468. The right edge
    // stays, so the accepting button takes the place of the joining one.
    EXPECT_EQ(view->PaintedRows()[1].rcRefuse, QRect(344, 48, 56, 20));
    EXPECT_EQ(view->PaintedRows()[1].rcJoin, QRect(412, 48, 56, 20)) << "接受请求";
    window->Cards().SetAuthority("VIEWER");
    view->grab();
    EXPECT_TRUE(view->PaintedRows()[2].rcMoveTo.isNull());
}

TEST(DiscussMoveToTest, ThePopupGrowsWithItsTargetsUpToEight)
{
    km::test::TempHome home;
    DiscussGroupMoveTo popup(nullptr);
    EXPECT_EQ(popup.size(), QSize(200, 300));
    auto targets = [](int n) {
        QVector<DiscussionGroupData> out;
        for (int i = 0; i < n; ++i)
            out.append({QString("g%1").arg(i), QString("G%1").arg(i), QRect(), i});
        return out;
    };
    // Each target takes 36 px, with 8 px above and below: 1 gives 52, 8 give 16 + 288 = 304. Nine
    // would need 340 but stop at 312, and from there a thumb shows.
    const struct {
        int n, height;
        bool thumb;
    } cases[] = {{0, 16, false}, {1, 52, false}, {8, 304, false}, {9, 312, true}, {20, 312, true}};
    for (const auto& c : cases) {
        popup.SetTargetGroups(targets(c.n));
        EXPECT_EQ(popup.size(), QSize(200, c.height)) << c.n;
        popup.grab();
        EXPECT_EQ(!popup.ThumbRect().isNull(), c.thumb) << c.n;
    }
    popup.SetTargetGroups(targets(3));
    popup.grab();
    EXPECT_EQ(popup.Targets()[0].rcItem, QRect(8, 8, 184, 36));
    EXPECT_EQ(popup.Targets()[2].rcItem, QRect(8, 80, 184, 36));
}

TEST(DiscussMoveToTest, AMoveAndAMessageToAllGroupsReachTheCloud)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000297", "移动");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000297"), name = QStringLiteral("Host");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Room() && meeting.Room()->inits > 0; }, 15000));
    const long long since = script.lastSeq();
    // Picks the requests with this event code sent since the mark and returns their parsed
    // parameters. Built anew at each call, so the waits can compare the whole count.
    auto sentEvents = [&](const char* code) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : script.requests("signal:meeting_event", since))
            if (r["body"]["meeting_event"].asString() == code) {
                Json::Value param;
                localcloud::ParseJsonText(r["body"]["meeting_event_param"].asString(), param);
                out.push_back(param);
            }
        return out;
    };

    DiscussGroupMoveTo popup(nullptr);
    DiscussionPersonData member;
    member.strUuid = "u9";
    member.strName = "Ann";
    member.iStatus = 1;
    popup.SetMoveMember(member);
    popup.SetTargetGroups({{"g1", "G1", QRect(), 2}, {"g2", "G2", QRect(), 0}});
    popup.show();
    popup.grab();
    QTest::mouseClick(&popup, Qt::LeftButton, {}, popup.Targets()[1].rcItem.center());
    EXPECT_FALSE(popup.isVisible());
    ASSERT_TRUE(SpinUntil([&] { return sentEvents("013511").size() == 1; }, 10000));
    EXPECT_EQ(sentEvents("013511")[0]["gr_id"].asString(), "g2");
    EXPECT_EQ(sentEvents("013511")[0]["uuid"].asString(), "u9");
    EXPECT_EQ(sentEvents("013511")[0]["u_s"].asInt(), 1);

    QWidget window;
    DlgDisGrpChat chat(&window);
    chat.show();
    // Enter on an empty edit: the tip, nothing sent.
    QTest::keyClick(chat.plainTextEdit, Qt::Key_Return);
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("发送消息不能为空")));
    // Ctrl+Enter breaks the line at the end, wherever the cursor is.
    chat.plainTextEdit->setPlainText(QStringLiteral("ab"));
    // The cursor stands between a and b. A break at the cursor would split the two letters, but
    // the expected text keeps them together with the break after b.
    QTextCursor cursor = chat.plainTextEdit->textCursor();
    cursor.setPosition(1);
    chat.plainTextEdit->setTextCursor(cursor);
    QTest::keyClick(chat.plainTextEdit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chat.plainTextEdit->toPlainText(), QStringLiteral("ab\n"));
    chat.plainTextEdit->setPlainText(QString::fromUtf8("还有五分钟"));
    // The keypad's Enter sends like Return; then the panel hides and empties itself. One request
    // in all also shows that the empty Return sent nothing.
    QTest::keyClick(chat.plainTextEdit, Qt::Key_Enter);
    EXPECT_TRUE(chat.isHidden());
    EXPECT_TRUE(chat.plainTextEdit->toPlainText().isEmpty());
    ASSERT_TRUE(SpinUntil([&] { return sentEvents("013700").size() == 1; }, 10000));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(sentEvents("013700")[0]["msg"].asString())),
              QString::fromUtf8("还有五分钟").toUtf8())
        << "the message travels as Base64 of its UTF-8";

    // The limit keeps 2000 characters.
    chat.plainTextEdit->setPlainText(QString(2000, QLatin1Char('x')));
    EXPECT_EQ(chat.plainTextEdit->toPlainText().size(), 2000);
    chat.plainTextEdit->setPlainText(QString(2005, QLatin1Char('x')));
    EXPECT_EQ(chat.plainTextEdit->toPlainText().size(), 2000);
    TipHook::Clear();
}

TEST_F(DiscussWindowTest, SendToAllOpensThePanelAlongTheBottom)
{
    window->SetAuthRecord(Auth("HOST", 2));
    window->show();
    window->UpdateDiscussStatus(2);
    window->btnSendAllMsg->click();
    DlgDisGrpChat* chat = window->AllGroupsMessage();
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isVisible());
    // The panel reaches 16 px beyond the window on the left and at the bottom: its lower edge lies
    // at window height + 16.
    EXPECT_EQ(chat->pos(), QPoint(-16, window->height() - chat->height() + 16));
    chat->pushButtonCancel->click();
    EXPECT_FALSE(chat->isVisible());
}

TEST_F(DiscussWindowTest, PressesOnTheCardsStartTheirActions)
{
    window->SetAuthRecord(Auth("HOST", 1));
    window->OnDiscussInfo(JsonText(Record(1, "default")));
    window->OnGroupMembers(JsonText(
        {{"gr_id", "g1"}, {"u_list", QJsonArray{QJsonObject{{"uuid", "u1"}, {"u_n", "Ann"}, {"u_s", 0}},
                                                 QJsonObject{{"uuid", "old"}, {"u_n", "Old"}, {"u_s", 2}}}}}));
    window->OnGroupMembers(
        JsonText({{"gr_id", "default"}, {"u_list", QJsonArray{QJsonObject{{"uuid", "u3"}, {"u_n", "Cy"}, {"u_s", 0}}}}}));
    GroupDiscussionPersonInfo* view = window->CardsView();
    window->show();
    view->grab();
    // Each press is followed by a repaint, because a click can change the rows and the next press
    // aims at their newly painted rectangles.
    auto press = [&](const QPoint& at) {
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        view->grab();
    };
    // A header's free area unfolds it.
    const int before = view->PaintedRows().size();
    // Falls into g1's header, left of its buttons. Its two members add two rows; row 2 is then Ann
    // and row 3 Old.
    press(QPoint(100, 50));
    EXPECT_EQ(view->PaintedRows().size(), before + 2);

    // 分配 offers the unassigned members.
    press(view->PaintedRows()[1].rcAssign.center());
    ASSERT_TRUE(view->AssignPopup()->isVisible());
    EXPECT_EQ(view->AssignPopup()->GroupId(), QStringLiteral("g1"));
    view->AssignPopup()->hide();

    // 移动至: a client without groups only gets the tip; another member the other groups.
    TipHook::Clear();
    // Old has state 2, so its move ends in a tip and the popup stays closed; Ann in row 2 gets the
    // popup.
    press(view->PaintedRows()[3].rcMoveTo.center());
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("用户版本不支持分组会议")));
    EXPECT_FALSE(view->MovePopup()->isVisible());
    press(view->PaintedRows()[2].rcMoveTo.center());
    ASSERT_TRUE(view->MovePopup()->isVisible());
    QStringList offered;
    for (const DiscussionGroupData& t : view->MovePopup()->Targets())
        offered << t.strGroupId;
    EXPECT_EQ(offered, (QStringList{"default", "g2"})) << "every group but its own, the unassigned one too";
    view->MovePopup()->hide();

    // Running with a help request: 拒绝请求 answers every request of the group.
    window->SetAuthRecord(Auth("HOST", 2));
    window->OnDiscussInfo(JsonText({{"discuss_status", 2}}));
    // Two requests from different members in one group, so that a single press has to send two
    // answers. Both fail without a connection, yet the requests are gone from the window: they are
    // dropped whatever the answer brings.
    window->AddHelpApply("g1", "a-1", "u1", "me");
    window->AddHelpApply("g1", "a-2", "u2", "me");
    view->grab();
    TipHook::Clear();
    press(view->PaintedRows()[1].rcRefuse.center());
    EXPECT_FALSE(window->HasHelpApply("g1"));
    EXPECT_EQ(TipTexts().count(QString::fromUtf8("拒绝请求接口失败")), 2) << "no signalling here: each answer fails";
    EXPECT_EQ(view->PaintedRows()[1].rcJoin, QRect(440, 48, 28, 20)) << "加入 again";

    // Once the end countdown is announced, the place of 加入 folds instead.
    CGlobal::Instance().m_bDiscussCountdownReceived = true;
    const int rows = view->PaintedRows().size();
    press(view->PaintedRows()[1].rcJoin.center());
    EXPECT_NE(view->PaintedRows().size(), rows);
    EXPECT_EQ(DlgTORMsgBox::TypedBoxCount(), 0);
    // SetUp does not reset this flag, so it is put back here, or later tests would start as if a
    // countdown were announced.
    CGlobal::Instance().m_bDiscussCountdownReceived = false;
}

// The boxes' forms live inside their boxes: building a box shows no window
// of its own (a form without a parent became a stray window on the desktop).
TEST(GroupDiscussionBoxesTest, FormsStayInsideTheirBoxes)
{
    // Windows an earlier test of the program left shown are not the boxes'.
    QSet<QWidget*> shownBefore;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shownBefore.insert(w);
    QWidget room;
    BreakDiscussion breakBox(&room);
    ToastDiscussCutDown toast(&room);
    DlgDisGrpChat chat(&room);
    // window() gives the widget itself for a form without a parent, so the comparison fails for a
    // form that was left outside its box.
    EXPECT_EQ(breakBox.labelTORMsgBoxTip->window(), &breakBox);
    EXPECT_EQ(toast.lblTitle->window(), &toast);
    EXPECT_EQ(chat.frame->window(), chat.window());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!shownBefore.contains(w))
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " " << w->objectName().toStdString();
}
