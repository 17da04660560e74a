/*
 * Feeds MoreMenuWidget with contact records and checks which items it offers, how it stacks and
 * sizes them, and what a click hands on before the menu hides. MoreMenuAttendee is checked for its
 * height rule and then for its requests, first without a meeting, where they end in failure
 * toasts, and then in a meeting joined against a local cloud script. The items also depend on
 * process-wide state in CGlobal and ShareManager, which the MoreMenuTest fixture sets before and
 * after each of its tests. Toasts are read back through TipHook, so the tests clear it around
 * their own clicks.
 */
#include "cloudmeetingjoin.h"
#include "cloudrequests.h"
#include "meetingcontroller.h"
#include "moremenuattendee.h"
#include "moremenuwidget.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QFrame>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The visible items' texts from top to bottom.
QStringList VisibleTexts(const MoreMenuWidget& menu)
{
    // Filters on isHidden() because isVisible() is false for every child of a menu that hasn't
    // been shown, and most tests here never show it. findChildren returns child order, not screen
    // order, hence the sort by y.
    QList<MoreMenuItem*> items = menu.widget->findChildren<MoreMenuItem*>();
    items.erase(std::remove_if(items.begin(), items.end(), [](MoreMenuItem* i) { return i->isHidden(); }),
                items.end());
    std::sort(items.begin(), items.end(), [](MoreMenuItem* a, MoreMenuItem* b) { return a->y() < b->y(); });
    QStringList texts;
    // The items must stand at 12, 47, 82 and so on. A hidden item that kept its place would leave
    // a gap and fail here.
    int expectedY = 12;
    for (MoreMenuItem* item : items) {
        EXPECT_EQ(item->y(), expectedY) << item->Text().toStdString();
        expectedY += 35;
        texts << item->Text();
    }
    return texts;
}

// Builds the record of the person the menu is opened on. As the case names below show, the roles
// are 1 for host, 2 for administrator and 3 for attendee, and identity is 1 for a guest and 0 for
// a viewer. Fields not set here, such as the microphone and camera states, keep the defaults of
// the struct.
MORE_MENU_CONTACT_INFO Record(int myRole, int userRole, bool self, int identity)
{
    MORE_MENU_CONTACT_INFO info;
    info.nCustomerID = 42;
    info.strUserId = "u-42";
    info.nSelfRole = myRole;
    info.nUserRole = userRole;
    info.bIsSelf = self;
    info.nIdentity = identity;
    return info;
}

// Both settings outlive a single test, so they are reset on the way in and on the way out.
// TearDown runs even after a failed assertion, which keeps one test's share or admin setting from
// reaching the next.
struct MoreMenuTest : ::testing::Test {
    void SetUp() override
    {
        CGlobal::Instance().m_bCanSetAdmin = true;
        ShareManager::GetInstance().Reset();
    }
    void TearDown() override
    {
        CGlobal::Instance().m_bCanSetAdmin = true;
        ShareManager::GetInstance().Reset();
    }
};

} // namespace

// Each row gives a record, the state around it and the exact texts from top to bottom. For
// example, a host gets the camera item on a guest but not on a viewer, the identity item goes away
// without viewers in the meeting or with bCanSetIdentity off, and an administrator gets the
// removal item on an attendee but not on the host or another administrator.
TEST_F(MoreMenuTest, ItemsOrderAndHeightFollowTheRecord)
{
    struct Case {
        const char* what;
        MORE_MENU_CONTACT_INFO info;
        bool hasViewer;
        bool canSetAdmin;
        bool shareRuns;
        QStringList texts;
    };
    // Takes the record by value, so a row can change a few fields inline and still yield a
    // finished record for the const table.
    auto with = [](MORE_MENU_CONTACT_INFO info, auto change) {
        change(info);
        return info;
    };
    const QString all = QStringLiteral("全员看TA"), lock = QStringLiteral("锁定看TA");
    // The last two rows differ from the rest in that a share runs. A guest with an open camera
    // then gets neither of the two look items, but the person everyone already looks at keeps the
    // item that cancels it.
    const Case cases[] = {
        {"attendee on another", Record(3, 3, false, 0), true, true, false, {"发消息"}},
        {"host on himself", with(Record(1, 1, true, 1), [](auto& i) { i.bMicOn = i.bCameraOn = true; }), false,
         true, false, {"静音", "关闭摄像头", "改名", all, lock}},
        {"host on a guest", Record(1, 3, false, 1), true, true, false,
         {"邀请发言", "打开摄像头", "发消息", "转让主持人", "设为管理员", "设为观众", "改名", "请出会议"}},
        {"host on a viewer", Record(1, 3, false, 0), true, true, false,
         {"邀请发言", "发消息", "转让主持人", "设为管理员", "设为嘉宾", "改名", "请出会议"}},
        {"host in a group discussion", Record(1, 3, false, 0), true, false, false,
         {"邀请发言", "发消息", "转让主持人", "设为嘉宾", "改名", "请出会议"}},
        {"no viewers in the meeting", Record(1, 3, false, 0), false, true, false,
         {"邀请发言", "发消息", "转让主持人", "设为管理员", "改名", "请出会议"}},
        {"identity locked", with(Record(1, 3, false, 1), [](auto& i) { i.bCanSetIdentity = false; }), true, true,
         false, {"邀请发言", "打开摄像头", "发消息", "转让主持人", "设为管理员", "改名", "请出会议"}},
        {"host on an administrator", Record(1, 2, false, 1), true, true, false,
         {"邀请发言", "打开摄像头", "发消息", "转让主持人", "改名", "请出会议"}},
        {"administrator on an attendee", Record(2, 3, false, 1), false, true, false,
         {"邀请发言", "打开摄像头", "发消息", "改名", "请出会议"}},
        {"administrator on the host", Record(2, 1, false, 1), false, true, false,
         {"邀请发言", "打开摄像头", "发消息", "改名"}},
        {"administrator on an administrator", Record(2, 2, false, 1), false, true, false,
         {"邀请发言", "打开摄像头", "发消息", "改名"}},
        {"attendee on a guest with camera", with(Record(3, 3, false, 1), [](auto& i) { i.bCameraOn = true; }),
         false, true, false, {"发消息", lock}},
        {"attendee while all-look is in force",
         with(Record(3, 3, false, 1), [](auto& i) { i.bCameraOn = i.bHasAllLook = i.bLockLook = true; }), false,
         true, false, {"发消息"}},
        {"attendee who pinned a closed camera", with(Record(3, 3, false, 1), [](auto& i) { i.bLockLook = true; }),
         false, true, false, {"发消息", "取消锁定看TA"}},
        {"host on a guest with camera during a share",
         with(Record(1, 3, false, 1), [](auto& i) { i.bCameraOn = true; }), false, true, true,
         {"邀请发言", "关闭摄像头", "发消息", "转让主持人", "设为管理员", "改名", "请出会议"}},
        {"host on the all-look focus during a share",
         with(Record(1, 3, false, 1), [](auto& i) { i.bCameraOn = i.bAllLook = i.bHasAllLook = true; }), false,
         true, true, {"邀请发言", "关闭摄像头", "发消息", "转让主持人", "设为管理员", "改名", "取消全员看TA", "请出会议"}},
    };
    // One menu serves all rows, so an item left visible by the record before shows up as a failure
    // in the next row.
    MoreMenuWidget menu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Admin right, share status and viewer flag are set ahead of SetContactInfo, so they are
        // in place when the record is applied.
        CGlobal::Instance().m_bCanSetAdmin = c.canSetAdmin;
        ShareManager::GetInstance().SetShareStatus(c.shareRuns ? ShareManager::ShareScreen
                                                               : ShareManager::NoShare);
        menu.SetHasViewer(c.hasViewer);
        MORE_MENU_CONTACT_INFO info = c.info;
        menu.SetContactInfo(info);
        const QStringList texts = VisibleTexts(menu);
        EXPECT_EQ(texts, c.texts);
        // 12 px above and below the items make the 24. Eight items need 24 + 280 = 304 px, and the
        // menu adds 16 px on every side: 336 high and 150 + 32 = 182 wide.
        const int content = 24 + 35 * texts.size();
        EXPECT_EQ(menu.size(), QSize(182, content + 32));
        EXPECT_EQ(menu.widget->geometry(), QRect(16, 16, 150, content));
    }
}

// A default record leaves a single item: 24 + 35 + 32 = 91.
TEST_F(MoreMenuTest, SendMessageAloneIs182By91)
{
    MoreMenuWidget menu;
    MORE_MENU_CONTACT_INFO info;
    menu.SetContactInfo(info);
    EXPECT_EQ(VisibleTexts(menu), QStringList{QStringLiteral("发消息")});
    EXPECT_EQ(menu.size(), QSize(182, 91));
    EXPECT_TRUE(menu.line->isHidden());
}

TEST_F(MoreMenuTest, OwnMicrophoneItemAsksOrUnmutesByTheMeetingsRule)
{
    MoreMenuWidget menu;
    MORE_MENU_CONTACT_INFO info = Record(3, 3, true, 1);
    menu.SetContactInfo(info);
    // The meeting's rule isn't set by this test, so the expected text is asked from the same
    // helper. Either answer must lead to the matching label, while the icon shows a closed
    // microphone in both cases.
    const QString expected = CKoSignalHelper::GetInstance().CanOpenLocalMic() ? QStringLiteral("取消静音")
                                                                               : QStringLiteral("申请发言");
    EXPECT_EQ(menu.toolButtonMute->Text(), expected);
    EXPECT_TRUE(menu.toolButtonMute->IconPath().endsWith(QStringLiteral("VideoSvg/menu_audio_off.svg")));
    EXPECT_EQ(VisibleTexts(menu), (QStringList{expected, QStringLiteral("打开摄像头"), QStringLiteral("改名")}));
}

// The record that goes out holds the state asked for, not the current one: with microphone and
// camera off, a click on the microphone item sends bMicOn true. Removal and identity change
// neither field. The action has to come before the hide signal.
TEST_F(MoreMenuTest, AnActionCarriesTheRequestedStateThenTheMenuHides)
{
    MoreMenuWidget menu;
    QStringList order;
    MORE_MENU_CONTACT_INFO seen;
    // Makes one slot per signal. Each logs its name and copies the record, so the checks after the
    // click don't depend on what the menu does with its own record later.
    auto record = [&order, &seen](const char* name) {
        return [&order, &seen, name](MORE_MENU_CONTACT_INFO& i) {
            order << QString::fromLatin1(name);
            seen = i;
        };
    };
    QObject::connect(&menu, &MoreMenuWidget::sigMenuOpenMicClicked, &menu, record("mic"));
    QObject::connect(&menu, &MoreMenuWidget::sigMenuCloseCameraClicked, &menu, record("camera"));
    QObject::connect(&menu, &MoreMenuWidget::sigMenuKickOutAtteneeClicked, &menu, record("kick"));
    QObject::connect(&menu, &MoreMenuWidget::sigIdentityClicked, &menu, record("identity"));
    // Leaves `seen` alone, so it still holds the record of the action once the menu has hidden.
    QObject::connect(&menu, &MoreMenuWidget::sigMoreMenuHide, &menu, [&order](MORE_MENU_CONTACT_INFO&) {
        order << QStringLiteral("hide");
    });
    struct Case {
        // A pointer to member lets the table name the button without a menu instance; it is bound
        // to `menu` at the click.
        MoreMenuItem* MoreMenuWidget::*item;
        const char* name;
        bool mic, camera; // the record's states afterwards
    };
    const Case cases[] = {
        {&MoreMenuWidget::toolButtonMute, "mic", true, false},
        {&MoreMenuWidget::toolButtonCloseCarmera, "camera", false,
         true},
        {&MoreMenuWidget::toolButtonExitMeeting, "kick", false,
         false},
        {&MoreMenuWidget::toolButtonIdentity, "identity", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MORE_MENU_CONTACT_INFO info = Record(1, 3, false, 1);
        // The identity item is offered on a guest only while the meeting has viewers, and one of
        // the rows clicks it.
        menu.SetHasViewer(true);
        menu.SetContactInfo(info);
        menu.show();
        // Drops whatever setting up and showing the menu may have logged, so the list holds just
        // what the click caused.
        order.clear();
        (menu.*(c.item))->click();
        EXPECT_EQ(order, (QStringList{QString::fromLatin1(c.name), QStringLiteral("hide")}));
        EXPECT_FALSE(menu.isVisible());
        EXPECT_EQ(seen.strUserId, "u-42");
        EXPECT_EQ(seen.bMicOn, c.mic);
        EXPECT_EQ(seen.bCameraOn, c.camera);
    }
}

// Being the creator isn't enough: a creator who is the host himself gets the short menu too. The
// host item isn't hidden there. It lies below the frame's end, and the 45 px between 100 and 145
// bring it into view.
TEST(MoreMenuAttendeeTest, HeightShowsTheHostItemOnlyToACreatorWhoIsNotHost)
{
    struct Case {
        bool creator;
        int role;
        int height;
        bool hostItemInside;
    };
    const Case cases[] = {{true, 1, 100, false}, {true, 2, 145, true}, {true, 3, 145, true}, {false, 3, 100, false}};
    MoreMenuAttendee menu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const int height = MoreMenuAttendee::MenuHeight(c.creator, c.role);
        EXPECT_EQ(height, c.height);
        menu.setFixedHeight(height);
        // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is
        // read after show().
        menu.show();
        const QRect frame = menu.frame->rect();
        // The menu keeps 10 px for itself, which leaves a frame of 90 or 135 px.
        EXPECT_EQ(frame.height(), height - 10);
        EXPECT_TRUE(frame.contains(menu.toolButtonAllCloseCamera->geometry()));
        EXPECT_EQ(frame.contains(menu.toolButtonRetrieveHost->geometry()), c.hostItemInside);
        menu.hide();
    }
    // With this flag the menu can open without taking the keyboard focus from the window in use.
    EXPECT_TRUE(menu.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// No meeting is joined, so both requests fail and each says so in its own toast. The menu hides on
// the click whatever the outcome and has to be shown again for the second one.
TEST(MoreMenuAttendeeTest, WithoutSignallingTheCameraRequestsTellTheirFailure)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    MoreMenuAttendee menu;
    menu.show();
    menu.toolButtonAllCloseCamera->click();
    EXPECT_FALSE(menu.isVisible());
    menu.show();
    menu.toolButtonAllOpenCamera->click();
    // The texts are compared as a list, so their order must follow the clicks: close first, then
    // open.
    EXPECT_EQ(TipTexts(), (QStringList{QStringLiteral("发送全员关闭摄像头请求失败"),
                                       QStringLiteral("发送全员开启摄像头请求失败")}));
    TipHook::Clear();
}

TEST(MoreMenuAttendeeTest, InAMeetingTheRequestsReachTheCloud)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000261", "Attendee menu");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000261"), name = QStringLiteral("Menu");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    // Joining runs through the event loop and may take up to 15 seconds. The room widget marks its
    // end, and without it the requests below would have no meeting to go to.
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));

    MoreMenuAttendee menu;
    struct Case {
        QToolButton* MoreMenuAttendee::*button;
        const char* event;
        const char* toast; // empty: none
    };
    // The first two requests confirm themselves with a toast; retrieving the host role stays
    // silent.
    const Case cases[] = {
        {&MoreMenuAttendee::toolButtonAllOpenCamera, "010911", "已发送全员开启摄像头请求"},
        {&MoreMenuAttendee::toolButtonAllCloseCamera, "010910", "已发送全员关闭摄像头请求"},
        {&MoreMenuAttendee::toolButtonRetrieveHost, "020100", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        TipHook::Clear();
        // Taken before the click, so a signal the cloud got in an earlier row can't be mistaken
        // for this one.
        const long long since = script.lastSeq();
        // At 145 px the host item lies inside the frame, as the third row needs.
        menu.setFixedHeight(145);
        menu.show();
        (menu.*(c.button))->click();
        EXPECT_FALSE(menu.isVisible());
        ASSERT_TRUE(CloudReceivedSignal(script, c.event, since));
        // Tests the first character: "" gives an empty list, not a list with one empty string,
        // which would never match a silent click.
        const QStringList expected = *c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList{};
        EXPECT_EQ(TipTexts(), expected);
    }
    TipHook::Clear();
}
