// Rows of the room's message switch: a host switching the share watermark
// or the screenshot ban, a whiteboard share ended at the server, the
// discussion status; the request page's search over the requests those
// messages list, and the host hand-over refused inside a running discussion.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "applylistwidget.h"
#include "dlgtormsgbox.h"
#include "groupcardsmodel.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "moremenuwidget.h"
#include "meetingroomdialog_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QSignalSpy>

namespace {

// Adds to the room fixture two helpers that post a message with its record, as the room's switch
// receives them. The settings these messages change are held in shared instances, so TearDown puts
// them back by hand.
class RoomSwitchRowsTest : public RoomFocusTest {
protected:
    void TearDown() override
    {
        // This runs before the base TearDown because hub comes from the base fixture and is still
        // used here.
        CGlobal& g = CGlobal::Instance();
        g.m_bShareWatermark = false;
        g.m_bForbidScreenShot = false;
        g.SetOtherShareScreen(false);
        CKoSignalHelper::GetInstance().SetForbidSceenShot(false);
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        hub->SetMySelfShare(false);
        RoomFocusTest::TearDown();
    }
    // The record travels as an integer made from its address, and the test keeps no pointer to it
    // afterwards. The switch position goes in the last argument, 1 for on and 0 for off.
    void PostSwitch(int msg, bool on) { Post(msg, reinterpret_cast<uintptr_t>(new stMsgContent), on ? 1 : 0); }
    // acting is the one who ends the share and target the one who was sharing. A remind of 0 lets
    // the notice appear and 1 keeps it silent.
    void PostBoardEnd(const CCustomerInfo& ender, const CCustomerInfo& sharer, uintptr_t remind)
    {
        auto* record = new stMsgContent;
        record->acting = ender;
        record->target = sharer;
        Post(WM_CLOSE_SHARE_BOARD_BROADCAST, reinterpret_cast<uintptr_t>(record), remind);
    }
};

TEST_F(RoomSwitchRowsTest, AHostsWatermarkSwitchHoldsForTheMeetingAndArmsTheRenewalWhileAnotherShares)
{
    const QString customer = QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId());
    CGlobal& g = CGlobal::Instance();
    // Stores off as this customer's own default, so the later load can tell whether the host's
    // switch wrote over it.
    g.SetShareWatermark(false, customer);
    g.SetOtherShareScreen(true);
    // The screen module draws the watermark on network type 2.
    const int savedNetType = g.m_iNetType;
    g.m_iNetType = 2;
    QSignalSpy told(hub, &QGlobalData::sigOpenShareWatermark);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        PostSwitch(WM_OPEN_SHARE_WATERMARK, on);
        EXPECT_EQ(g.GetShareWatermark(), on);
        // Must stop the test when no signal came, because takeLast() on an empty list is not
        // allowed.
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.takeLast().at(0).toBool(), on);
        EXPECT_EQ(MeetingRoomDialogTestAccess::IsWaterMarkerTimerActive(*room), on)
            << "renewed at each whole minute only while on";
    }
    // Switches on once more, since the loop ended with off: now the meeting's value is on while
    // the stored default is still off, and the two can be told apart. It also leaves the renewal
    // timer running for the step below.
    PostSwitch(WM_OPEN_SHARE_WATERMARK, true);
    // The user's own default for new meetings is not the host's switch.
    EXPECT_FALSE(g.LoadShareWatermark(customer));
    // Elsewhere no text is drawn, so none is renewed.
    g.m_iNetType = 1;
    PostSwitch(WM_OPEN_SHARE_WATERMARK, true);
    EXPECT_TRUE(g.GetShareWatermark());
    // The timer was running from the switch before, so this shows that the message on network type
    // 1 also stops a renewal already started.
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWaterMarkerTimerActive(*room));
    g.m_iNetType = savedNetType;
}

TEST_F(RoomSwitchRowsTest, AHostsScreenshotBanReachesTheSignallingAndIsToldOnceAsNotEnforced)
{
    const QString customer = QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId());
    CGlobal& g = CGlobal::Instance();
    g.SetForbidScreenShot(false, customer);
    QSignalSpy told(hub, &QGlobalData::sigOpenForbidScreenShot);
    // Off comes first, while nothing has been logged yet, to show that only switching the ban on
    // brings the notice.
    PostSwitch(WM_OPEN_FORBID_SCREENSHOT, false);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsProtectionNoticeLogged(*room)) << "nothing to protect";
    // On is sent twice with an off between, so the setting, the signalling's copy and the signal
    // are each seen to follow a change in both directions.
    for (bool on : {true, false, true}) {
        PostSwitch(WM_OPEN_FORBID_SCREENSHOT, on);
        EXPECT_EQ(g.GetForbidScreenShot(), on);
        EXPECT_EQ(CKoSignalHelper::GetInstance().GetIsForbidScreenShot(), on) << "the clipboard guard reads it";
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.takeLast().at(0).toBool(), on);
    }
    EXPECT_TRUE(MeetingRoomDialogTestAccess::IsProtectionNoticeLogged(*room));
    EXPECT_FALSE(g.LoadForbidScreenShot(customer)) << "the user's default stays";
}

TEST_F(RoomSwitchRowsTest, TheEndOfAWhiteboardShareIsToldByTheEndersRoleAndResetsTheShare)
{
    // An id that none of the room's participants has, used in one row as the sharer and in another
    // as the ender.
    CCustomerInfo stranger;
    stranger.customer_id = 999;
    stranger.device_id = "dev-999";
    // The ender decides the wording: the host gets the title in front of the name, an attendee
    // only the name. An unknown sharer shortens the sentence to the ender alone, and an unknown
    // ender leaves no notice at all.
    const struct {
        const char* what;
        CCustomerInfo ender;
        CCustomerInfo sharer;
        uintptr_t remind;
        QString notice;
    } cases[] = {
        {"the host", Other(1).customer, Other(2).customer, 0, QStringLiteral("主持人 P1 结束 P2 的白板共享")},
        {"an attendee", Other(3).customer, Other(2).customer, 0, QStringLiteral("P3 结束 P2 的白板共享")},
        {"an unknown sharer", Other(3).customer, stranger, 0, QStringLiteral("P3 结束共享")},
        {"asked not to tell", Other(1).customer, Other(2).customer, 1, QString()},
        {"an unknown ender", stranger, Other(2).customer, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TipHook::Clear();
        // The share is set up anew for each row because the message before it has cleared all
        // three marks. This way the resets are checked even in the rows that show no notice.
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
        CGlobal::Instance().SetOtherShareBoard(true);
        hub->SetMySelfShare(true);
        PostBoardEnd(c.ender, c.sharer, c.remind);
        if (c.notice.isEmpty())
            EXPECT_TRUE(Tips().isEmpty()) << Tips().join('|').toStdString();
        else
            EXPECT_EQ(Tips(), QStringList{c.notice});
        EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare));
        EXPECT_FALSE(CGlobal::Instance().IsOtherShareBoard());
        EXPECT_FALSE(hub->IsMySelfShare());
    }
    // The own share ended at the server is told in the first person.
    TipHook::Clear();
    // Only the share status is set here; ender and sharer are the same person, so the notice says
    // "我" and leaves the sharer out.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    PostBoardEnd(Self().customer, Self().customer, 0);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("我 结束共享")});
    EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare));
}

TEST_F(RoomSwitchRowsTest, TheSetAdministratorEntryIsOfferedOnlyWhileNoDiscussionRuns)
{
    CGlobal& g = CGlobal::Instance();
    // The order of the rows matters, because a text without a usable status falls back on what
    // came before. "[1]" gives false after status 2 and true after status 0, while "not json"
    // leaves the flag as it was. The third row shows that status 2 withholds the entry without any
    // auth field too.
    const struct {
        const char* text;
        bool offered;
    } cases[] = {
        {R"({"auth":"HOST","discuss_status":2,"max_grs":8})", false},
        {R"({"auth":"HOST","discuss_status":1})", true},
        {R"({"discuss_status":2})", false},
        {"not json", false},   // no change
        {"[1]", false},        // JSON, not an object: the last status decides
        {R"({"discuss_status":0})", true},
        {"[1]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        room->OnGroupDiscussionAuth(QString::fromUtf8(c.text));
        EXPECT_EQ(g.m_bCanSetAdmin, c.offered);
    }
    // The flag lives in the shared CGlobal, so it is left on for the tests that follow.
    g.m_bCanSetAdmin = true;
}

TEST_F(RoomSwitchRowsTest, ANewMeetingThemeReachesTheSignallingsMeetingRecord)
{
    // A known old theme is set first, so the check cannot pass on a value left by another test.
    CKoSignalHelper::GetInstance().SetCurrentMeetingTheme("old");
    stMsgContent record;
    record.new_theme = "周会";
    // The handler is called directly with a record on the stack, so nothing is posted and the
    // record stays the test's own.
    room->OnModifyMeetingTheme(record);
    EXPECT_EQ(CKoSignalHelper::GetInstance().GetCurrentMeetingTheme(), "周会");
}

TEST_F(RoomSwitchRowsTest, TheRequestPageSearchTellsAnEmptyListFromNoMatch)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    f.stackedWidgetAllAttendee->setCurrentIndex(2);
    // The empty text depends on the search field and not only on the list: with no request at all,
    // "P" already changes the words from no requests to no results. Once a request is there, an
    // empty search lists it and "zzz" hides it.
    const struct {
        const char* what;
        bool request;
        const char* text;
        bool listed;
        const char* empty;
    } cases[] = {
        {"nothing asked", false, "", false, "没有申请信息"},
        {"nothing asked, searched", false, "P", false, "没有搜索结果"},
        {"asked, all", true, "", true, nullptr},
        {"asked, matching", true, "P2", true, nullptr},
        {"asked, no match", true, "zzz", false, "没有搜索结果"},
    };
    bool asked = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The request is posted only once and stays listed for the remaining rows; posting it in
        // each would add more than the one under test.
        if (c.request && !asked) {
            auto* r = new stMsgContent;
            r->acting = Other(2).customer;
            r->event_code = "040400";
            r->request_id = "id-speak";
            Post(WM_PRIVILEGE_APPLY, reinterpret_cast<uintptr_t>(r), 0);
            asked = true;
        }
        // QLineEdit reports a change only when the text differs, so "x" goes in first; without it
        // a row with an empty text could leave the search untouched.
        f.searchLineEdit->setText(QStringLiteral("x"));
        f.searchLineEdit->setText(QString::fromUtf8(c.text));
        ApplyListWidget* list = MeetingRoomDialogTestAccess::ApplyList(*room);
        auto* empty = f.widgetApply->parentWidget()->findChild<QLabel*>(QStringLiteral("widgetNoApply"));
        ASSERT_NE(empty, nullptr);
        // The list fills its frame; the frame gives way to the empty text.
        EXPECT_TRUE(f.widgetApply->isAncestorOf(list));
        // isHidden() tells whether the widget itself was hidden, so the result does not depend on
        // the room or the page being on screen, as isVisible() would.
        EXPECT_EQ(!f.widgetApply->isHidden(), c.listed);
        EXPECT_EQ(!empty->isHidden(), !c.listed);
        if (c.empty) {
            EXPECT_EQ(empty->text(), QString::fromUtf8(c.empty));
        }
    }
    f.searchLineEdit->clear();
}

TEST_F(RoomSwitchRowsTest, RecreatingTheGroupsForgetsTheRunningDiscussionAndOpensTheCreation)
{
    room->OnGroupDiscussionAuth(QStringLiteral(R"({"auth":"HOST","discuss_status":2,"max_grs":8})"));
    // The running status must be in the record first, or the 0 expected after the signal would
    // prove nothing.
    ASSERT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).discuss_status, 2);
    // The signal is emitted on the window's behalf, so the room's own connection to it is tested
    // without clicking through the window.
    emit MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room)->sigRecreateGroup();
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).discuss_status, 0);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::GroupCreationDialog(*room)->isVisible());
    // The dialog is hidden again so that it does not stay open over the tests that follow.
    MeetingRoomDialogTestAccess::GroupCreationDialog(*room)->hide();
}

TEST_F(RoomSwitchRowsTest, TheHostRoleIsNotHandedToAParticipantInARunningDiscussionGroup)
{
    room->OnGroupDiscussionAuth(QStringLiteral(R"({"auth":"HOST","discuss_status":2,"max_grs":8})"));
    ASSERT_EQ(MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room)->GetDiscussStatus(), 2);
    // Both members sit in the same group and differ only in u_s: 2 makes the hand-over refused, 1
    // lets it through. Being listed in a group is therefore not enough to refuse.
    DiscussMemberItem inGroup;
    inGroup.uuid = QString::fromStdString(IdOf(Other(2)));
    inGroup.u_s = 2;
    DiscussMemberItem waiting;
    waiting.uuid = QString::fromStdString(IdOf(Other(3)));
    waiting.u_s = 1;
    MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room)->Cards().SetGroupMembers(QStringLiteral("g1"), {inGroup, waiting});
    const struct {
        int id;
        bool refused;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TipHook::Clear();
        // Requests to the server are counted before and after, so events sent earlier in the test
        // do not disturb the result.
        const int before = Events("020100");
        // The refusal's box waits for its answer: "确定" from inside its loop.
        QTimer answer;
        // The timer ticks inside the box's own event loop while the slot below has not yet
        // returned. Each tick looks through the recorded tips, skips those whose widget is gone
        // and clicks the button by its object name; without it the refused row would wait for
        // ever.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (const TipRecord& r : TipHook::Records())
                if (r.opener == QLatin1String("ShowTORMsgBox") && r.tip)
                    if (auto* ok = r.tip->findChild<QPushButton*>(QStringLiteral("pushButtonOK")))
                        ok->click();
        });
        answer.start(20);
        MORE_MENU_CONTACT_INFO info;
        info.strUserId = IdOf(Other(c.id));
        room->slotMoreMenuTransferModeratorClicked(info);
        answer.stop();
        // Tips from other openers may be recorded as well, so only the message boxes are compared.
        QStringList boxes;
        for (const TipRecord& r : TipHook::Records())
            if (r.opener == QLatin1String("ShowTORMsgBox"))
                boxes << r.text;
        if (c.refused) {
            EXPECT_EQ(boxes, QStringList{QStringLiteral("P2不支持控制分组讨论，请先结束分组讨论后再转让主持人")});
            EXPECT_EQ(Events("020100"), before) << "nothing asked of the server";
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(Events("020100"), before + 1);
        }
    }
    // Status 0 ends the discussion and lets the administrator entry be offered again, so the
    // shared flag is not left off.
    room->OnGroupDiscussionAuth(QStringLiteral(R"({"discuss_status":0})"));
}

} // namespace
