// The meeting tool bar: layout, auto-hide, captions, device checks and the
// share button's decisions.
#include "cloudmeetingjoin.h"
#include "meetingroomdialogaccess.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomsharemanager.h"
#include "common/utility.h"
#include "dualscreensource.h"
#include "messagetip.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>
#include <localcloud/localcloudscript.h>
#include <platform/time.h>
#include <platform/overrides.h>
#include <testsupport/temphome.h>

#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// The singletons the bar works with live for the whole process, so whatever one test leaves in
// them would reach the next. This fixture puts them into one known state and gives each test a
// fresh bar: the user is an attendee (role 3) on net type 1, nobody shares, and attendees have no
// general leave to share.
class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time is a plain number here. The lambda reads m_tick at each call, so a test moves the
        // clock by assigning to it. It captures the fixture itself, which is why TearDown has to
        // take it out again.
        platform::OverrideTickSource([this] { return m_tick; });
        QGlobalData* hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        hub->GetMyVideoCtrl()->m_iRole = 3;
        CGlobal::Instance().m_iNetType = 1;
        CGlobal::Instance().SetOtherShareScreen(false);
        CGlobal::Instance().SetOtherShareBoard(false);
        CKoSignalHelper::GetInstance().m_cur_meeting_info.all_share_desktop = 0;
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        QGlobalData::Instance()->SetMySelfShare(false);
        hub->m_bShareCodeSharing = false;
        // The bar is built only after the singletons are set, so anything it reads while being
        // built is already the known state.
        bar = std::make_unique<ToolBarWidget>();
        // Cleared last, so that a toast raised while setting up does not show up in a test that
        // compares the whole list of texts.
        TipHook::Clear();
    }
    void TearDown() override
    {
        // The bar goes first, while the tick source and the state it may still ask for are in
        // place.
        bar.reset();
        // The message box is one shared instance. A box left open would look like the result of
        // the next test's click.
        QDlgMessageBox::GetInstance(nullptr, true)->hide();
        // Objects given to deleteLater() wait for a DeferredDelete event, which processEvents()
        // does not deliver for them here. Sending it by hand with no receiver named clears them
        // out for all objects of this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An empty function takes the place of the lambda, whose captured fixture is about to be
        // destroyed.
        platform::OverrideTickSource({});
        CKoSignalHelper::GetInstance().m_cur_meeting_info.all_share_desktop = 0;
        CGlobal::Instance().SetOtherShareScreen(false);
        CGlobal::Instance().m_iNetType = 1;
    }
    ToolbarButton* B(const char* name) { return bar->Button(name); }

    // At each tick the cursor stands where given, the hide check runs, and
    // the bar must be shown or hidden as given.
    struct CursorStep {
        uint64_t tick;
        QPoint cursor;
        bool visible;
    };
    // The hide check is called directly, so no real time has to pass. Tick and cursor are set
    // before the check because it judges both. The steps build on each other: the bar keeps its
    // last activity time and cursor place from one step, and one Walk, to the next.
    void Walk(std::initializer_list<CursorStep> steps)
    {
        for (const CursorStep& s : steps) {
            m_tick = s.tick;
            QCursor::setPos(s.cursor);
            bar->onTimerCheckHide();
            EXPECT_EQ(bar->isVisible(), s.visible) << s.tick;
        }
    }

    // Milliseconds, as the five-second rule is tested with differences of 5000 and 5001.
    uint64_t m_tick = 1000;
    std::unique_ptr<ToolBarWidget> bar;
};

// At width 1200 the free span runs from 260 to 1200 - 115 = 1085, with its middle at 672.5. The
// expected x of 372 fits a frame about 601 px wide, and 299 one about 146 px wider in a group. At
// width 1000 the group frame would start at 199, so the floor of 260 + 12 = 272 takes over. At 900
// both forms hit the floor.
TEST_F(ToolBarTest, CentreFrameSitsMidwayButNeverCloserThan12PxToTheCamera)
{
    // Camera right edge: 35 + 3 * 75 = 260; leave button at W - 115.
    struct Case {
        int width;
        bool group;
        int x;
    };
    const Case cases[] = {
        {1400, false, 472}, {1400, true, 399}, {1000, false, 272}, {1000, true, 272},
        {900, false, 272},  {900, true, 272},  {1200, false, 372}, {1200, true, 299},
    };
    bar->show();
    for (const Case& c : cases) {
        bar->SetInGroupDiscussion(c.group);
        bar->resize(c.width, 83);
        // Showing and resizing can leave layout work posted as events; the positions are read only
        // once these have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->CenterFrame()->x(), c.x) << c.width << " group " << c.group;
        EXPECT_EQ(B("toolButtonInvite")->isHidden(), c.group);
        // The right margin is 40 px and the button 75 px wide, which gives the 115 of the table's
        // comment.
        EXPECT_EQ(B("toolButtonExitMeeting")->x(), c.width - 40 - 75);
    }
    // This relies on the last row of the table being a group row. A row added at the end without
    // the group flag would change the caption found here.
    EXPECT_EQ(B("toolButtonExitMeeting")->Caption(), QStringLiteral("离开讨论组"));
    bar->SetInGroupDiscussion(false);
    EXPECT_EQ(B("toolButtonExitMeeting")->Caption(), QStringLiteral("结束会议"));
    EXPECT_TRUE(B("toolButtonExitMeeting")->IsExitStyle());
}

TEST_F(ToolBarTest, ARestingCursorHidesTheBarAfterFiveSeconds)
{
    bar->show();
    // Showing the bar can bring up its invite tip, and a visible tip keeps the bar from hiding.
    // The tip is closed and its deferred deletion run, so that only the cursor and the clock
    // decide below.
    bar->slotCloseMessageTip();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCursor::setPos(100, 100);
    // Some window systems do not let a program place the cursor. The test then has nothing to
    // measure, so it is skipped instead of failing.
    if (QCursor::pos() != QPoint(100, 100))
        GTEST_SKIP() << "this platform cannot place the cursor";
    // Stillness is measured from the last place that counted as movement, not from the previous
    // check. The cursor goes from (104, 104) to (104, 96), 8 px apart, yet both lie within 4 px of
    // (100, 100) on each axis, so the time keeps running from 1000.
    Walk({
        {1000, {100, 100}, true},  // first look: counts as movement
        {6000, {104, 104}, true},  // 4 px is still; 5000 ms is not more than 5 s
        {6001, {104, 96}, false},  // still, 5001 ms: hides
    });
    bar->slotShowToolbar(); // activity at 6001
    // The first check comes 4999 ms after the bar was shown again, so it would stay visible
    // anyway. The check at 16000 proves the renewal: counted from 6001 it would be 9999 ms and the
    // bar gone, but counted from 11000 it is exactly 5000 ms.
    Walk({
        {11000, {105, 100}, true}, // 5 px moves: activity renewed
        {16000, {105, 100}, true},
        {16001, {105, 100}, false},
    });
}

// A hidden bar comes back when the cursor moves over its room, wherever it
// moves there (the video tiles pass no move events to the room); moves
// outside the room and a resting cursor leave it hidden.
TEST_F(ToolBarTest, ACursorMovingOverTheRoomBringsTheHiddenBarBack)
{
    QWidget room;
    room.setGeometry(100, 100, 800, 600);
    // setParent() hides a widget, so the bar has to be shown again after it moves into the room.
    bar->setParent(&room);
    room.show();
    bar->show();
    bar->slotCloseMessageTip();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCursor::setPos(300, 300);
    if (QCursor::pos() != QPoint(300, 300))
        GTEST_SKIP() << "this platform cannot place the cursor";
    // The room covers x from 100 to 899 and y from 100 to 699. The point (1200, 900) is therefore
    // a real movement that must not count, while (500, 400) lies inside and brings the bar back at
    // the very next check.
    Walk({
        {1000, {300, 300}, true},   // first look
        {6001, {300, 300}, false},  // rests: hides
        {6501, {302, 302}, false},  // 2 px is resting still
        {7001, {1200, 900}, false}, // moves, but outside the room
        {7501, {500, 400}, true},   // moves over the room: back
    });
    // A Qt parent deletes its children. The bar leaves the room before the room goes out of scope,
    // because the fixture's unique_ptr owns it and would otherwise delete it a second time.
    bar->setParent(nullptr);
}

TEST_F(ToolBarTest, AVisibleTipBlocksHidingButUsesUpTheFiveSeconds)
{
    bar->show();
    bar->slotCloseMessageTip();
    QCursor::setPos(200, 200);
    if (QCursor::pos() != QPoint(200, 200))
        GTEST_SKIP() << "this platform cannot place the cursor";
    m_tick = 1000;
    bar->onTimerCheckHide();
    bar->ShowGroupDiscussTip();
    ASSERT_TRUE(bar->GroupDiscussTip()->isVisible());
    // This is 6000 ms after the first look, long enough to hide. The tip blocks it, but the
    // attempt still restarts the count, so hiding the tip does not make the bar vanish at the next
    // check. It gets a full five seconds from 7000.
    m_tick = 7000;
    bar->onTimerCheckHide();
    EXPECT_TRUE(bar->isVisible());
    bar->GroupDiscussTip()->hide();
    m_tick = 12000; // 5000 ms after the blocked attempt
    bar->onTimerCheckHide();
    EXPECT_TRUE(bar->isVisible());
    m_tick = 12001;
    bar->onTimerCheckHide();
    EXPECT_FALSE(bar->isVisible());
}

// While the more panel is open (its button checked) the bar stays, however
// long the cursor rests; once it closes the bar hides again by the rule.
TEST_F(ToolBarTest, AnOpenMorePanelKeepsTheBar)
{
    bar->show();
    bar->slotCloseMessageTip();
    QCursor::setPos(200, 200);
    if (QCursor::pos() != QPoint(200, 200))
        GTEST_SKIP() << "this platform cannot place the cursor";
    // setChecked() marks the panel as open without emitting clicked(), so no more-menu signal goes
    // out and only the button's state is tested.
    B("toolButtonMore")->setChecked(true);
    Walk({
        {1000, {200, 200}, true},
        {6001, {200, 200}, true},
        {30000, {200, 200}, true},
    });
    bar->UncheckMore();
    // 5001 ms after the last blocked check at 30000, so the bar has to be gone even if that
    // blocked check restarted the count.
    Walk({{35001, {200, 200}, false}});
}

TEST_F(ToolBarTest, AttendeeCaptionIsCappedAt9999)
{
    QGlobalData* hub = QGlobalData::Instance();
    std::vector<std::string> ids;
    for (int n : {0, 2, 12000}) {
        // The local user counts as one, hence the + 1: for 2 a single entry is added, and for
        // 12000 the list grows to 11999. The ids are kept between rounds, so each round adds only
        // what it lacks. For 0 nothing is added and the caption still says 1.
        while (static_cast<int>(ids.size()) + 1 < n) {
            ids.push_back("cap_user_" + std::to_string(ids.size()));
            hub->InsertVideoCtrl(ids.back(), new CVideoCtrl);
        }
        bar->UpdateAttendeeCount();
        const int shown = std::min(std::max(n, 1), 9999);
        EXPECT_EQ(B("toolButtonAttendee")->Caption(), QStringLiteral("参会者(%1)").arg(shown)) << n;
    }
    // The hub outlives this test, so the entries are taken out again. Otherwise later tests would
    // count them.
    for (const std::string& id : ids)
        hub->DeleteVideoCtrlByUserID(id);
    // UpdateAttendeeCount() is not called after the removal. The caption falls back to 1 because a
    // lock report makes the bar count again.
    emit SDKSignal::GetInstance()->sigMeetingLock(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(B("toolButtonAttendee")->Caption(), QStringLiteral("参会者(1)"));
}

TEST_F(ToolBarTest, ALockReportFromAnotherThreadChangesTheFaceOnTheUiThread)
{
    ToolbarButton* attendee = B("toolButtonAttendee");
    // A text the bar would not produce by itself, so any refresh of the caption can be seen.
    attendee->SetText(QStringLiteral("stale"));
    std::thread reporter([] { emit SDKSignal::GetInstance()->sigMeetingLock(true); });
    // After join() the signal has been emitted, but this thread has run no events since. A slot
    // called directly on the reporter's thread would already have replaced the text; a queued one
    // still waits.
    reporter.join();
    EXPECT_EQ(attendee->Caption(), QStringLiteral("stale")) << "nothing changes off the UI thread";
    const QString expected = QStringLiteral("参会者(%1)").arg(QGlobalData::Instance()->GetAttendeeCount());
    // The queued call is delivered once this thread handles its events, so the new caption is
    // waited for and not expected at once.
    EXPECT_TRUE(SpinUntil([&] { return attendee->Caption() == expected; }));
}

TEST_F(ToolBarTest, DeviceButtonsWithoutDevicesOnlyToast)
{
    // This machine has no devices; an engine an earlier test loaded with a
    // device table (and the presence it found) goes first.
    ASSERT_EQ(std::getenv("KORTC_DEVICE_TABLE"), nullptr);
    CKoRTCHelper::Release();
    QSignalSpy mic(bar.get(), &ToolBarWidget::sigToolbarMicClicked);
    QSignalSpy speaker(bar.get(), &ToolBarWidget::sigSpeakerClicked);
    QSignalSpy camera(bar.get(), &ToolBarWidget::cameraClicked);
    B("toolButtonMic")->click();
    B("toolButtonSpeaker")->click();
    B("toolButtonCamera")->click();
    EXPECT_EQ(mic.count() + speaker.count() + camera.count(), 0);
    // The whole list is compared, so this checks the order of the clicks and that each one gives
    // exactly one toast.
    EXPECT_EQ(TipTexts(), (QStringList{QStringLiteral("未检测到可用麦克风，请插入设备后重试"),
                                       QStringLiteral("未检测到可用扬声器，请插入设备后重试"),
                                       QStringLiteral("未检测到可用摄像头，请插入设备后重试")}));
}

TEST_F(ToolBarTest, ArrowPressesToggleTheMenuWithoutAClick)
{
    bar->show();
    QCoreApplication::processEvents();
    ToolbarButton* mic = B("toolButtonMic");
    QSignalSpy more(bar.get(), &ToolBarWidget::sigToolMicMoreClicked);
    QSignalSpy clicked(mic, &QToolButton::clicked);
    // The arrow strip covers x from 60 to 73 of the button, so a press at 66 falls in it and one
    // at 30 on the face. The strip takes the press for itself: it flips the arrow and reports the
    // new state, true and then false, and clicked() stays silent.
    QTest::mouseClick(mic, Qt::LeftButton, {}, QPoint(66, 30));
    QTest::mouseClick(mic, Qt::LeftButton, {}, QPoint(66, 30));
    ASSERT_EQ(more.count(), 2);
    // The first argument is the middle of the button in its parent's coordinates, a place to line
    // the menu up with.
    EXPECT_EQ(more[0][0].toInt(), mic->x() + mic->width() / 2);
    EXPECT_TRUE(more[0][1].toBool());
    EXPECT_FALSE(more[1][1].toBool());
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(mic, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(clicked.count(), 1);
    mic->ResetArrow();
    EXPECT_FALSE(mic->IsArrowUp());
}

TEST_F(ToolBarTest, ButtonsReachTheRoomAsSignals)
{
    QSignalSpy attendee(bar.get(), &ToolBarWidget::sigAttendeeBtnClicked);
    QSignalSpy chat(bar.get(), &ToolBarWidget::sigChatClicked);
    QSignalSpy more(bar.get(), &ToolBarWidget::sigMoreMenuClicked);
    QSignalSpy exit(bar.get(), &ToolBarWidget::sigExitMeetingClicked);
    QSignalSpy dual(bar.get(), &ToolBarWidget::sigDoubleScreenModeClicked);
    // The layout button reports through the shared QGlobalData object, not through a signal of the
    // bar, so its spy sits there.
    QSignalSpy layout(QGlobalData::Instance(), &QGlobalData::sigLayoutSelectionClick);
    bar->ShowNewMessageMark();
    EXPECT_TRUE(bar->IsNewMessageMarkShown());
    B("toolButtonAttendee")->click();
    B("toolButtonChat")->click();
    B("toolButtonMore")->click();
    B("toolButtonExitMeeting")->click();
    B("toolButtonWindowLayout")->click();
    B("toolButtonDoubleScreenMode")->click();
    ASSERT_EQ(attendee.count(), 1);
    EXPECT_TRUE(attendee[0][0].toBool());
    ASSERT_EQ(chat.count(), 1);
    EXPECT_TRUE(chat[0][0].toBool());
    // Opening the chat is what clears the new-message mark; ShowNewMessageMark() had set it before
    // the clicks.
    EXPECT_FALSE(bar->IsNewMessageMarkShown());
    EXPECT_EQ(more.count(), 1);
    EXPECT_EQ(exit.count(), 1);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(dual.count(), 1);
    // While this client shares, the dual-screen button only explains.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    QGlobalData::Instance()->SetMySelfShare(true);
    B("toolButtonDoubleScreenMode")->click();
    // The count is still the 1 from the earlier click: the press during the share gives a toast
    // and no signal.
    EXPECT_EQ(dual.count(), 1);
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("正在共享中,不能切换双屏模式。")));
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QGlobalData::Instance()->SetMySelfShare(false);
    // Anyone may uncheck the attendee button through the bar's own signal.
    bar->SetAttendeeChecked(true);
    // Mind the argument: emitting the signal with true leaves the button unchecked.
    emit bar->sigAttendeeButtonCheck(true);
    EXPECT_FALSE(B("toolButtonAttendee")->isChecked());
}

TEST_F(ToolBarTest, ButtonsPaintTheirOwnIconsAndTheArrowStrip)
{
    bar->show();
    QCoreApplication::processEvents();
    // Counts the pixels that are clearly painted. The alpha limit of 100 leaves out faint edges
    // and the transparent ground that grab() gives a widget without a background. QRect's bottom()
    // and right() are the last row and column inside it, hence the <= in both loops.
    auto inked = [](const QImage& image, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qAlpha(image.pixel(x, y)) > 100 ? 1 : 0;
        return n;
    };
    ToolbarButton* chat = B("toolButtonChat");
    const QImage face = chat->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = face.devicePixelRatio();
    // The icon is 28 px square, centred across the button and 5 px below its top. grab() returns
    // device pixels, so the area is scaled by the ratio; at a ratio of 2 it is 56 px square. More
    // than 20 painted pixels prove that an icon was drawn, without fixing its shape.
    EXPECT_GT(inked(face, QRect(QPoint((chat->width() - 28) / 2, 5) * ratio, QSize(28, 28) * ratio)), 20);
    ToolbarButton* mic = B("toolButtonMic");
    const QImage micFace = mic->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The arrow image is 13 px square at the left end of the strip and centred in height. It has
    // little ink, so the limit is only 3.
    EXPECT_GT(inked(micFace, QRect(QPoint(60, (mic->height() - 13) / 2) * ratio, QSize(13, 13) * ratio)), 3);
    EXPECT_EQ(mic->ArrowRect(), QRect(60, 0, 14, mic->height()));
    EXPECT_EQ(mic->CaptionColor(), QColor(QStringLiteral("#AFB1B3")));
    EXPECT_EQ(B("toolButtonExitMeeting")->CaptionColor(), QColor(QStringLiteral("#EE4D4B")));
    bar->ShowNewMessageMark();
    const QLabel* mark = chat->findChild<QLabel*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->pixmap(Qt::ReturnByValue).isNull());
}

// With devices in the engine stand-in's table the clicks reach the room;
// the room's handler reports the new state before the toast is chosen.
class ToolBarDeviceTest : public ToolBarTest {
protected:
    // The order matters. The table and the variable have to be there before the engine loads
    // again, and Release() drops an engine that was loaded without them. The base class then
    // builds the bar, which thus finds the devices from the start.
    void SetUp() override
    {
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"c1","caps":[[640,480,30]]}],
                                       "mics":[{"name":"M","id":"m1"}],"speakers":[{"name":"S","id":"s1"}]})");
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        CKoRTCHelper::Release();
        ToolBarTest::SetUp();
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        signal.m_selfInfo.role = 3;
        signal.m_selfInfo.identity = 1;
    }
    void TearDown() override
    {
        // The base class destroys the bar before the engine under it is released.
        ToolBarTest::TearDown();
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        signal.m_selfInfo.role = 0;
        signal.m_cur_meeting_info.allow_cancel_mute = 0;
        signal.m_cur_meeting_info.allow_open_camera = 0;
        CKoRTCHelper::Release();
        // The test of the buttons without devices asserts that this variable is unset, so it must
        // not outlive these tests.
        unsetenv("KORTC_DEVICE_TABLE");
    }
    km::test::TempDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above the path
    // made from it.
    std::string table = dir.file("devices.json");
};

// The microphone starts open, so the first click asks to close it, and each row starts from the
// state the row before it left. In the last row the room refuses: the click still asks for true,
// but the bar stays closed and shows no toast.
TEST_F(ToolBarDeviceTest, MicrophoneClicksFollowTheRoomsAnswer)
{
    ASSERT_TRUE(CKoRTCHelper::GetInstance().HasMic());
    struct Step {
        int allowUnmute;
        bool roomAccepts;
        bool asked;          // the argument of sigToolbarMicClicked
        bool openAfter;
        const char* toast;   // nullptr: none
    };
    const Step steps[] = {
        {1, true, false, false, "麦克风已关闭"},
        {1, true, true, true, "麦克风已打开"},
        {0, true, false, false, "麦克风已关闭"}, // closing needs nobody's leave
        {0, false, true, false, nullptr},        // opening is asked of the host by the room
    };
    bool accept = true;
    QObject ctx;
    // This stands in for the room. The connection is direct, so OpenLocalMic() has finished before
    // click() returns and the bar can choose its toast by the new state. ctx is declared after
    // accept and is destroyed first, which ends the connection while the captured variable still
    // exists.
    QObject::connect(bar.get(), &ToolBarWidget::sigToolbarMicClicked, &ctx, [&](bool open) {
        if (accept)
            bar->OpenLocalMic(open);
    });
    QSignalSpy mic(bar.get(), &ToolBarWidget::sigToolbarMicClicked);
    QSignalSpy status(QGlobalData::Instance(), &QGlobalData::sigLocalMicStatus);
    for (const Step& s : steps) {
        CKoSignalHelper::GetInstance().m_cur_meeting_info.allow_cancel_mute = s.allowUnmute;
        accept = s.roomAccepts;
        TipHook::Clear();
        mic.clear();
        B("toolButtonMic")->click();
        ASSERT_EQ(mic.count(), 1);
        EXPECT_EQ(mic[0][0].toBool(), s.asked);
        EXPECT_EQ(bar->IsMicOpen(), s.openAfter);
        EXPECT_EQ(TipTexts(), s.toast ? QStringList{QString::fromUtf8(s.toast)} : QStringList());
        // Both mute flags have to be the opposite of the open state after every row, including the
        // refused one, where nothing may change them.
        EXPECT_EQ(CGlobal::Instance().m_bLocalMicMuted, !s.openAfter);
        EXPECT_EQ(CGlobal::Instance().m_b_currMeetingMute, !s.openAfter);
    }
    ASSERT_FALSE(status.isEmpty());
    // The last change that took effect was the closing in the third row, reported as 0. The
    // refused opening must not be reported as open.
    EXPECT_EQ(status.last()[0].toInt(), 0);
}

TEST_F(ToolBarDeviceTest, SpeakerAndCameraClicks)
{
    QObject ctx;
    QObject::connect(bar.get(), &ToolBarWidget::sigSpeakerClicked, &ctx, [&](bool on) { bar->OpenLocalSpeaker(on); });
    bool acceptCamera = true;
    QObject::connect(bar.get(), &ToolBarWidget::cameraClicked, &ctx, [&](bool open, bool) {
        if (acceptCamera)
            bar->OpenLocalCamera(open);
    });
    // The speaker starts open as well, so one click closes it. The room's slot calls
    // OpenLocalSpeaker(), which also has to update the flag in QGlobalData.
    B("toolButtonSpeaker")->click();
    EXPECT_FALSE(bar->IsSpeakerOpen());
    EXPECT_FALSE(QGlobalData::Instance()->m_bLocalSpeakerOpen);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("扬声器已关闭")});

    struct Step {
        int allowCamera;
        bool roomAccepts;
        bool openAfter;
        const char* toast;
    };
    // The camera starts open: the first click closes it without leave, the second is refused and
    // leaves it closed with no toast, and the third opens it.
    const Step steps[] = {
        {0, true, false, "摄像头已关闭"},
        {0, false, false, nullptr}, // refused opening: the room told the user
        {1, true, true, "摄像头已打开"},
    };
    QSignalSpy camera(bar.get(), &ToolBarWidget::cameraClicked);
    for (const Step& s : steps) {
        CKoSignalHelper::GetInstance().m_cur_meeting_info.allow_open_camera = s.allowCamera;
        acceptCamera = s.roomAccepts;
        TipHook::Clear();
        B("toolButtonCamera")->click();
        EXPECT_EQ(bar->IsCameraOpen(), s.openAfter);
        EXPECT_EQ(TipTexts(), s.toast ? QStringList{QString::fromUtf8(s.toast)} : QStringList());
    }
    // The refused click counts too. The bar passes every one of these requests to the room and
    // leaves the refusal to it.
    EXPECT_EQ(camera.count(), 3);
    EXPECT_FALSE(camera[0][1].toBool());
    // A device taken away shows the "none" face and status 2.
    QSignalSpy status(QGlobalData::Instance(), &QGlobalData::sigLcoalCameraStatus);
    bar->SetCameraPresent(false);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][0].toInt(), 2);
}

// ---- share button ---------------------------------------------------------------

struct ShareCase {
    const char* name;
    bool codeStarting;
    bool otherShares;
    int role;
    int netType;
    bool allowed;
    bool mine;
    bool shareStatus;
    int emitted;       // sigToolbarClickShareScreen count
    bool share;        // its first argument
    int box;           // message id of the box shown, -1 none
    const char* toast; // or nullptr
};

// The rows also fix which rule wins. A starting share code stops the host too. During somebody
// else's share a host or admin ends it, while an attendee with leave gets only a toast. What
// decides between start and end differs: on net 1 the status told to the bar, on net 2 the
// client's own share. So the attendee on net 2 can end a share without leave and sees no apply
// box.
TEST_F(ToolBarTest, ShareClickDecisionTable)
{
    const ShareCase cases[] = {
        {"share code starting", true, false, 1, 1, true, false, false, 0, false, -1, "正在发起屏幕共享请稍候..."},
        {"host ends the other share", false, true, 1, 1, false, false, false, 1, false, -1, nullptr},
        {"admin ends it on net 2", false, true, 2, 2, false, false, false, 1, false, -1, nullptr},
        {"attendee, other shares, net 1", false, true, 3, 1, true, false, false, 0, false, -1,
         "他人正在共享时您无法发起共享"},
        {"attendee not allowed", false, false, 3, 1, false, false, false, 0, false, 5, nullptr},
        {"attendee allowed, net 1", false, false, 3, 1, true, false, false, 1, true, -1, nullptr},
        {"net 1 with a share on ends it", false, false, 1, 1, false, false, true, 1, false, -1, nullptr},
        {"net 2 own share ends", false, false, 3, 2, false, true, false, 1, false, -1, nullptr},
        {"net 2 nobody shares", false, false, 1, 2, false, false, false, 1, true, -1, nullptr},
    };
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, true);
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The attendee without leave opens the shared box. Hidden here, it cannot be taken for the
        // result of the next row.
        box->hide();
        TipHook::Clear();
        QGlobalData::Instance()->m_bShareCodeSharing = c.codeStarting;
        CGlobal::Instance().SetOtherShareScreen(c.otherShares);
        QGlobalData::Instance()->GetMyVideoCtrl()->m_iRole = c.role;
        CGlobal::Instance().m_iNetType = c.netType;
        CKoSignalHelper::GetInstance().m_cur_meeting_info.all_share_desktop = c.allowed ? 1 : 0;
        ShareManager::GetInstance().SetShareStatus(c.mine ? ShareManager::ShareScreen : ShareManager::NoShare);
        QGlobalData::Instance()->SetMySelfShare(c.mine);
        bar->OnToolbarShareStatus(c.shareStatus);
        // A new spy for each row starts at zero, so the count belongs to this click alone.
        QSignalSpy share(bar.get(), &ToolBarWidget::sigToolbarClickShareScreen);
        B("toolButtonShareScreen")->click();
        ASSERT_EQ(share.count(), c.emitted);
        if (c.emitted) {
            EXPECT_EQ(share[0][0].toBool(), c.share);
            // The second argument is false for a click on the button. StopOwnShare() sends true
            // there.
            EXPECT_FALSE(share[0][1].toBool());
        }
        // The box can be asked for its message id while hidden, so visibility is checked first and
        // a hidden box counts as -1.
        EXPECT_EQ(box->isVisible() ? box->GetMsgType() : -1, c.box);
        EXPECT_EQ(TipTexts().contains(QString::fromUtf8(c.toast ? c.toast : "")), c.toast != nullptr);
    }
    QGlobalData::Instance()->m_bShareCodeSharing = false;
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QGlobalData::Instance()->SetMySelfShare(false);
}

TEST_F(ToolBarTest, ApplyBoxAnswersOnceAfterTwoClicks)
{
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, true);
    // The fixture's attendee has no leave to share, so each click asks for the apply box. If each
    // also connected a handler of its own, one OK would send two requests and leave two toasts.
    B("toolButtonShareScreen")->click();
    B("toolButtonShareScreen")->click();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetMsgType(), 5);
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->text(), QStringLiteral("申请"));
    TipHook::Clear();
    box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    // No signalling session here: the request cannot be sent, told once.
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请求共享接口失败")});
    TipHook::Clear();
    // The same signal the bar hears answers through, sent by hand. With code 1 for box 5 nothing
    // may be requested, so the list of toasts stays empty.
    emit QGlobalData::Instance()->sigEndDlgMessage(1, 5);
    EXPECT_TRUE(TipTexts().isEmpty());
    QSignalSpy share(bar.get(), &ToolBarWidget::sigToolbarClickShareScreen);
    // An answer of 0 for message 26 makes the bar ask for a share at once, with true as first
    // argument. The box itself need not be on screen for that.
    emit QGlobalData::Instance()->sigEndDlgMessage(0, 26);
    ASSERT_EQ(share.count(), 1);
    EXPECT_TRUE(share[0][0].toBool());
}

TEST_F(ToolBarTest, ShareFaceFollowsTheStatus)
{
    ToolbarButton* button = B("toolButtonShareScreen");
    QGlobalData::Instance()->GetMyVideoCtrl()->m_iRole = 1;
    bar->OnToolbarShareStatus(true);
    EXPECT_EQ(button->Caption(), QStringLiteral("结束共享"));
    bar->ResetShareButton();
    EXPECT_EQ(button->Caption(), QStringLiteral("共享屏幕"));
    EXPECT_FALSE(bar->IsShareStatus());
    // An attendee watching somebody else's share keeps the face.
    QGlobalData::Instance()->GetMyVideoCtrl()->m_iRole = 3;
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    QGlobalData::Instance()->SetMySelfShare(true);
    // The face is set to ending while the attendee shares. Then the own share stops and another
    // one begins, so the reset clears the status but leaves the caption as it was. Caption and
    // IsShareStatus() can therefore differ, and code must not read one from the other.
    bar->OnToolbarShareStatus(true);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QGlobalData::Instance()->SetMySelfShare(false);
    CGlobal::Instance().SetOtherShareScreen(true);
    bar->ResetShareButton();
    EXPECT_EQ(button->Caption(), QStringLiteral("结束共享"));
    EXPECT_FALSE(bar->IsShareStatus());
    // Nothing to stop while not sharing.
    QSignalSpy share(bar.get(), &ToolBarWidget::sigToolbarClickShareScreen);
    bar->StopOwnShare();
    EXPECT_EQ(share.count(), 0);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    QGlobalData::Instance()->SetMySelfShare(true);
    bar->StopOwnShare();
    ASSERT_EQ(share.count(), 1);
    EXPECT_FALSE(share[0][0].toBool());
    // True as second argument sets this stop apart from a click on the button, which sends false.
    EXPECT_TRUE(share[0][1].toBool());
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QGlobalData::Instance()->SetMySelfShare(false);
}

TEST_F(ToolBarTest, CheckCanShareHasNoExceptionForAnOwnShare)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    QGlobalData::Instance()->SetMySelfShare(true);
    // An own running share does not stand in for leave: the attendee is turned down and the apply
    // box comes up. The apply flag lifts this, but somebody else's share outweighs even the flag.
    EXPECT_FALSE(bar->CanShareNow());
    EXPECT_EQ(QDlgMessageBox::GetInstance(nullptr, true)->GetMsgType(), 5);
    bar->SetShareApplyFlag(true);
    EXPECT_TRUE(bar->CanShareNow());
    CGlobal::Instance().SetOtherShareScreen(true);
    EXPECT_FALSE(bar->CanShareNow());
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QGlobalData::Instance()->SetMySelfShare(false);
}

// ---- tips ---------------------------------------------------------------------------

TEST_F(ToolBarTest, InviteTipComesUpOnceInTheNormalSkin)
{
    bar->show();
    QCoreApplication::processEvents();
    ASSERT_NE(bar->InviteTip(), nullptr);
    EXPECT_EQ(bar->InviteTip()->Text(), QStringLiteral("邀请更多人加入会议"));
    QSignalSpy invite(bar.get(), &ToolBarWidget::sigInviteClicked);
    // The tip's own signal is emitted in place of a mouse click. The bar drops the tip in
    // response, so the pointer has to be fetched again afterwards.
    emit bar->InviteTip()->sigClickMessageTip();
    ASSERT_EQ(invite.count(), 1);
    EXPECT_FALSE(invite[0][0].toBool());
    EXPECT_EQ(bar->InviteTip(), nullptr);
    bar->resize(1300, 83);
    // Once the tip has been used, neither a new width nor a direct request brings it back on this
    // bar.
    bar->showInvateTip(true);
    EXPECT_EQ(bar->InviteTip(), nullptr);
}

TEST_F(ToolBarTest, ChatAppSkinOffersTheInviteTipOnTheArrowToAHost)
{
    // The skin is a global switch that the bar picks up when it is shown. It is set before show()
    // here, and further down the bar is hidden and shown again to get the normal face back.
    SetIsNewSkin(true);
    QGlobalData::Instance()->GetMyVideoCtrl()->m_iRole = 1;
    bar->show();
    QCoreApplication::processEvents();
    ToolbarButton* invite = B("toolButtonInvite");
    EXPECT_EQ(invite->pos(), QPoint(15, 0));
    EXPECT_EQ(invite->width(), 56);
    EXPECT_TRUE(invite->HasArrow());
    EXPECT_EQ(bar->InviteTip(), nullptr) << "no tip before the arrow";
    QTest::mouseClick(invite, Qt::LeftButton, {}, QPoint(62, 30));
    ASSERT_NE(bar->InviteTip(), nullptr);
    EXPECT_EQ(bar->InviteTip()->Text(), QStringLiteral("复制入会信息"));
    EXPECT_TRUE(invite->IsArrowUp());
    QTest::mouseClick(invite, Qt::LeftButton, {}, QPoint(62, 30));
    EXPECT_EQ(bar->InviteTip(), nullptr);
    EXPECT_FALSE(invite->IsArrowUp());
    // A click on the button itself lets a host pick persons.
    QSignalSpy clicked(bar.get(), &ToolBarWidget::sigInviteClicked);
    QTest::mouseClick(invite, Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_EQ(clicked.count(), 1);
    // True tells the room that the host may pick persons. A click on the invite tip in the normal
    // skin sends false.
    EXPECT_TRUE(clicked[0][0].toBool());
    SetIsNewSkin(false);
    bar->hide();
    bar->show();
    EXPECT_EQ(invite->pos(), QPoint(5, 0));
    EXPECT_FALSE(invite->HasArrow());
}

TEST_F(ToolBarTest, HelpTipClickAsksForHelp)
{
    QSignalSpy help(QGlobalData::Instance(), &QGlobalData::sigToolbarClickHelp);
    bar->ShowDiscussHelpTip();
    ASSERT_NE(bar->HelpTip(), nullptr);
    EXPECT_EQ(bar->HelpTip()->Text(), QStringLiteral("可以邀请主持人加入讨论组帮助您"));
    EXPECT_TRUE(bar->HelpTip()->isVisible());
    // The bar hides the tip and passes the click on through QGlobalData, with true for asking for
    // help.
    emit bar->HelpTip()->sigClickDiscussHelpTip();
    EXPECT_FALSE(bar->HelpTip()->isVisible());
    ASSERT_EQ(help.count(), 1);
    EXPECT_TRUE(help[0][0].toBool());
    bar->ShowGroupDiscussTip();
    bar->HideAllTips();
    EXPECT_FALSE(bar->GroupDiscussTip()->isVisible());
}

TEST_F(ToolBarTest, GroupDiscussTipTwiceStillOneClick)
{
    QSignalSpy group(bar.get(), &ToolBarWidget::sigGrouDiscussClicked);
    bar->ShowGroupDiscussTip();
    // The second call finds the tip already there. If it connected the tip again, a single click
    // would be reported twice.
    bar->ShowGroupDiscussTip();
    emit bar->GroupDiscussTip()->SigClickGroupDiscussTip();
    EXPECT_EQ(group.count(), 1);
    EXPECT_FALSE(bar->GroupDiscussTip()->isVisible());
}

TEST_F(ToolBarTest, HelpButtonCancelsAPendingRequest)
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_strHelpRequestId = QStringLiteral("req-7");
    QString seen;
    QObject ctx;
    QObject::connect(hub, &QGlobalData::sigToolbarClickHelp, &ctx,
                     [&](bool ask) { seen = QStringLiteral("%1 %2").arg(ask).arg(hub->m_strHelpRequestId); });
    bar->SetHelpRequested(true);
    EXPECT_EQ(B("toolButtonHelp")->Caption(), QStringLiteral("取消请求"));
    B("toolButtonHelp")->click();
    EXPECT_EQ(seen, QStringLiteral("0 req-7"));
    EXPECT_EQ(B("toolButtonHelp")->Caption(), QStringLiteral("请求帮助"));
    EXPECT_TRUE(hub->m_strHelpRequestId.isEmpty());
    B("toolButtonHelp")->click();
    // With no request pending the same button asks for help: the argument is 1 and the id empty,
    // which leaves the blank at the end.
    EXPECT_EQ(seen, QStringLiteral("1 "));
}

TEST(RoomBarsTest, TheRoomHoldsBothBarsAndAMovingCursorBringsTheToolBarBack)
{
    QPointer<MeetingRoomDialog> room = new MeetingRoomDialog;
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    ASSERT_NE(f.toolbarWidget, nullptr);
    ASSERT_NE(f.windowTitleWidget, nullptr);
    EXPECT_EQ(f.toolbarWidget->objectName(), QStringLiteral("toolbarWidget"));
    // The bar floats or sits along the bottom as a child of the room itself.
    EXPECT_EQ(f.toolbarWidget->parentWidget(), room.data());
    EXPECT_EQ(f.labelMeetingNumber, f.windowTitleWidget->findChild<QLabel*>(QStringLiteral("labelMeetingNum")));
    room->show();
    f.toolbarWidget->hide();
    const QPoint inside = room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(inside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent() calls the handlers before it returns, so the tool bar can be checked straight
    // away. The event goes to the meeting area, not to the bar, and its global position is the
    // middle of the room.
    QApplication::sendEvent(f.widgetMeetingRoom, &move);
    EXPECT_TRUE(f.toolbarWidget->isVisible());
    delete room;
}

// The apply box's OK sends the share request to the host through the real
// signalling client; the cloud receives it.
TEST(ToolBarCloudTest, ApplyingToShareReachesTheCloud)
{
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000081", "Share apply");
    ASSERT_TRUE(meeting.ok());
    QString name = QStringLiteral("Applicant"), number = QStringLiteral("912000081");
    ASSERT_EQ(meeting.Controller()->JoinMeeting(name, number, false, true, nullptr), 0);
    // JoinMeeting() returning 0 does not mean the room is there yet; its window is waited for
    // separately.
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));

    // Role and permissions are set after the join, so the click finds them as the test needs them,
    // whatever the join put there.
    QGlobalData::Instance()->CreateMyVideoCtrl();
    QGlobalData::Instance()->GetMyVideoCtrl()->m_iRole = 3;
    CKoSignalHelper::GetInstance().m_cur_meeting_info.all_share_desktop = 0;
    CGlobal::Instance().SetOtherShareScreen(false);
    ToolBarWidget bar;
    TipHook::Clear();
    // Taken before the click, so that signalling requests sent during the join cannot be mistaken
    // for the application.
    const long long since = script.lastSeq();
    bar.Button("toolButtonShareScreen")->click();
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, true);
    ASSERT_TRUE(box->isVisible());
    ASSERT_EQ(box->GetMsgType(), 5);
    box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    // The body is searched as text, so the code is found wherever it is nested. The lambda asks
    // the script anew at each call, because the request arrives some time after the click.
    auto applied = [&] {
        for (const Json::Value& r : script.requests("signal:", since))
            if (r["body"].toStyledString().find("040300") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(SpinUntil(applied, 15000));
    // With a signalling session there is one toast, for success. Without one, the same click on OK
    // ends in the failure toast.
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("已发送共享申请")});
}

} // namespace

namespace {

// A display source in or out of the dual-screen mode.
class DualDisplays : public DualScreenSource {
public:
    bool dual = false;
    bool IsDualScreenMode() const override { return dual; }
};

TEST_F(ToolBarTest, TheDualScreenButtonFollowsTheDisplaySourcesMode)
{
    DualDisplays displays;
    // The bar built in SetUp is already there, so it has to notice the new source through the
    // signal below.
    DualScreenSource::SetCurrent(&displays);
    ToolbarButton* dual = B("toolButtonDoubleScreenMode");
    ToolbarButton* more = B("toolButtonMore");
    ToolbarButton* layout = B("toolButtonWindowLayout");
    ASSERT_TRUE(dual && more && layout);
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        // The source changes before the signal goes out, so a slot that asks the source and one
        // that uses the argument see the same mode.
        displays.dual = on;
        emit QGlobalData::Instance()->sigSwitchDualMode(on);
        // The bar is not shown in this test, so isVisible() would be false throughout. isHidden()
        // tells whether the button itself was hidden.
        EXPECT_EQ(!dual->isHidden(), on);
        if (on) {
            // The buttons stand 73 px apart. With the dual-screen button present, more is 146 px
            // right of layout; without it, more moves up to 73 and no gap remains.
            EXPECT_EQ(dual->x(), layout->x() + 73);
            EXPECT_EQ(more->x(), dual->x() + 73);
        } else {
            EXPECT_EQ(more->x(), layout->x() + 73);
        }
    }
    // The source is a local object, so it has to be taken out before it is destroyed.
    DualScreenSource::SetCurrent(nullptr);
}

} // namespace
