// The room's hook-up to its child windows and the hub: the list frames'
// own float and close, the full-screen button and Esc, the display set
// changing, the tool bar shown from a share, combo lists answered by their
// dialogs, the settings entries of the pop-ups and the more panel, the
// quality monitor, the board's end question and the return from a group.
#include "controllerfixture.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "attendeewidget.h"
#include "chatwidget.h"
#include "ckosignallistener.h"
#include "qglobalfunc.h"
#include "devicemenus/popmenudevicelist.h"
#include "dlgtormsgbox.h"
#include "meetingroomcheckin.h"
#include "dualscreensource.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingroomgroupdiscussionin.h"
#include "meetingroomscreentimetag.h"
#include "qglobaldata.h"
#include "quality/dlgqosmonitor.h"
#include "quality/recordfloatbar.h"
#include "dlgsharetipbar.h"
#include "roomsmallbuttons.h"
#include "testenv.h"
#include "tiphook.h"
#include "toolbarbutton.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"
#include "videosettingpopwindow.h"
#include "windowtitlewidget.h"
#include "groupdiscussionaccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

// Displays whose primary scale the test chooses.
class ScaledDisplays : public DualScreenSource {
public:
    // PrimaryScaleFactor() answers this until GetScreenQRects() is called, which replaces it with
    // `next`. A test sets both to play a change of display: 1.0 and 1.0 for an unchanged scale,
    // 1.0 and 1.5 for a new one.
    double scale = 1.0;
    double next = 1.0;
    int reads = 0;
    bool dual = false;
    bool IsDualScreenMode() const override { return dual; }
    double PrimaryScaleFactor() const override { return scale; }
    QList<QRect> GetScreenQRects() override
    {
        // Reading the displays is what moves the scale, so code under test that remembers the
        // scale from before the read finds a difference after it. The counter lets a test prove
        // that the read took place.
        ++reads;
        scale = next;
        return {QRect(0, 0, 1920, 1080)};
    }
};

// Gives each test a room that is shown and initialised, on top of ControllerTest's session. The
// room talks to process-wide objects (QGlobalData, ShareManager, CGlobal, DualScreenSource), so a
// test that changes one of them has to put it back, or leave that to TearDown() where it does so.
class RoomChildWiringTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        MakeRoom(RoomProtection::kApplyDelayMs);
        // Kept from the time the room was made, because the room listens to this source's signals.
        // Tests that make `displays` current still emit sgScreenChanged() from `wired`.
        wired = DualScreenSource::Current();
    }
    // Display changes are followed at once.
    void MakeRoom(int protectionDelayMs)
    {
        RoomSurroundings surroundings;
        surroundings.displays = {0, 0};
        surroundings.protectionDelayMs = protectionDelayMs;
        // The old room goes before the new one is built. Assigning the new room directly would
        // construct it while the old one still lived and answered the same hub signals.
        room.reset();
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->show();
        room->InitRoom(stMsgContent(), false);
    }
    void TearDown() override
    {
        // `displays` is a member of this fixture and dies with it, so it must not stay the current
        // source. Null is passed if `wired` is `displays` itself, since putting that back would
        // leave a dangling pointer.
        DualScreenSource::SetCurrent(wired == &displays ? nullptr : wired);
        DlgTORMsgBox::CloseAll();
        // The share state lives in singletons that outlast the room. Without these two resets the
        // next test would start in the middle of a share.
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        QGlobalData::Instance()->SetMySelfShare(false);
        // A click of the test may have asked for the room's activation (the
        // list frame's drop button does). It lands here, while the room
        // lives: the offscreen platform delivers what is still pending
        // while the room's surfaces are taken down, after Qt has let go of
        // the room as active window, and the dying room would be made the
        // active window again, for the next room's activation to find.
        Settle();
        room.reset();
        ControllerTest::TearDown();
    }
    // Runs the event loop three times, so that events posted by a handler in one round get their
    // turn in a later one. It does not wait for timers that are not due yet; use SpinUntil() for
    // those.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Finds the first recorded box with exactly this text, or returns null. The result points to
    // one static copy: it survives TipHook::Clear(), but the next successful call overwrites it,
    // so two results cannot be held side by side.
    static const TipRecord* FindBox(const QString& text)
    {
        static TipRecord found;
        for (const TipRecord& r : TipHook::Records()) {
            if (r.text == text) {
                found = r;
                return &found;
            }
        }
        return nullptr;
    }

    std::unique_ptr<MeetingRoomDialog> room;
    DualScreenSource* wired = nullptr;
    ScaledDisplays displays;
};

TEST_F(RoomChildWiringTest, TheListFramesOwnButtonsFloatOrCloseTheDockedList)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    // Measured before the list is docked. Docking adds a column to the room, and both floating and
    // closing the list must take it away again, so the width has to come back to this value.
    const int width = room->width();
    ResizeableWindowWidget* frame = MeetingRoomDialogTestAccess::form(*room).widgetAttendee;
    struct Case {
        const char* what;
        QPushButton* button;
        int style;
        bool shown;
    };
    // A docked list has style 2. Floating it gives 4 and keeps the panel visible, while either
    // close button gives 0 and hides it.
    const Case cases[] = {{"弹出", frame->pushButtonFloat, 4, true},
                          {"关闭", frame->pushButtonClose, 0, false},
                          {"the title's close", frame->pushButtonTitleClose, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes whatever the case before left, such as the floating list of the first one, so
        // that the next call docks the list afresh.
        room->onPushButtonCloseAttendeeClicked(false);
        room->slotToolbarAttendeeclicked(true);
        ASSERT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
        c.button->click();
        EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), c.style);
        EXPECT_EQ(room->width(), width) << "no empty column stays behind";
        EXPECT_EQ(MeetingRoomDialogTestAccess::SidePanel(*room)->isVisible(), c.shown);
    }
}

TEST_F(RoomChildWiringTest, EachListFillsItsFrameAndTheToolBarClosesTheFramesDropDown)
{
    struct Case {
        const char* what;
        ResizeableWindowWidget* frame;
    };
    const Case cases[] = {{"all", MeetingRoomDialogTestAccess::form(*room).widgetAttendee}, {"not muted", MeetingRoomDialogTestAccess::form(*room).widgetMicOn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* list = c.frame->findChild<AttendeeWidget*>();
        ASSERT_NE(list, nullptr);
        // The list has to follow its frame when that is resized. It is compared with the content
        // area, not with the frame's own 319 x 420.
        c.frame->resize(319, 420);
        EXPECT_EQ(list->size(), c.frame->frameContent->size());
        EXPECT_FALSE(list->isHidden());
    }
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    room->slotToolbarAttendeeclicked(true);
    MeetingRoomDialogTestAccess::form(*room).stackedWidgetAllAttendee->setCurrentIndex(0);
    ResizeableWindowWidget* frame = MeetingRoomDialogTestAccess::form(*room).widgetAttendee;
    ASSERT_TRUE(frame->isVisible());
    frame->pushButtonDrop->click();
    ASSERT_TRUE(frame->framePopup->isVisible());
    // The tool bar's signal has to reach the frame's drop-down through the room; nothing here
    // touches the popup directly.
    emit MeetingRoomDialogTestAccess::form(*room).toolbarWidget->hideToolTip();
    EXPECT_FALSE(frame->framePopup->isVisible());
}

TEST_F(RoomChildWiringTest, FullScreenFromTheButtonOrTheTitleBarEndsWithEscAndTheButtonFollows)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    WidgetFullScreenButton* button = MeetingRoomDialogTestAccess::FullScreenButton(*room);
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* what;
        std::function<void()> enter;
    };
    // Both ways in are signals, emitted here without a click. The title bar's way does not pass
    // through the button, so the button's state is right only if the room passes it on.
    const Case cases[] = {
        {"the button", [button] { emit button->sigFullScreen(false); }},
        {"the title bar", [this] { emit MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->sigMeetingRoomFullScreen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(room->IsFullScreen());
        c.enter();
        EXPECT_TRUE(room->IsFullScreen());
        EXPECT_TRUE(button->IsFullScreen());
        // Esc reaches the room as a signal of the hub, not as a key event, so the test needs no
        // keyboard focus.
        emit QGlobalData::Instance()->sigPressKeyEsc();
        EXPECT_FALSE(room->IsFullScreen());
        EXPECT_FALSE(button->IsFullScreen());
    }
    // Outside full screen Esc changes nothing here.
    const QRect before = room->geometry();
    emit QGlobalData::Instance()->sigPressKeyEsc();
    EXPECT_FALSE(room->IsFullScreen());
    EXPECT_EQ(room->geometry(), before);
}

TEST_F(RoomChildWiringTest, ADisplayChangeTellsTheBoardAndOnlyANewPrimaryScaleRefitsTheRoomAndTellsTheUser)
{
    const QString notice = QStringLiteral("主屏幕已切换，您可以重启Kolo会议获得更好的适配效果");
    struct Case {
        const char* what;
        double next;
        bool told;
    };
    const Case cases[] = {{"same scale", 1.0, false}, {"new scale", 1.5, true}};
    // The source is swapped after the room was made. The change is still announced by `wired`, to
    // which the room is connected, but the displays are then read from the current source, which
    // is this one.
    DualScreenSource::SetCurrent(&displays);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TipHook::Clear();
        // Set again for each case because the read in the case before has moved `scale`. In the
        // second case the source answers 1.0 up to the read and 1.5 from then on; in the first it
        // stays at 1.0 and the user is told nothing.
        displays.scale = 1.0;
        displays.next = c.next;
        // The counter runs on over the cases, so the check is for one more than here. A second
        // read for the same change would fail it too.
        const int reads = displays.reads;
        QSignalSpy board(QGlobalData::Instance(), &QGlobalData::sigWBDulScreenChange);
        emit wired->sgScreenChanged();
        EXPECT_EQ(board.size(), 1);
        EXPECT_EQ(displays.reads, reads + 1) << "the displays are read again";
        if (c.told) {
            // The notice may come after the signal has returned, so the test waits for it. This is
            // an ASSERT because the next line dereferences the result.
            ASSERT_TRUE(SpinUntil([&] { return FindBox(notice) != nullptr; }));
            EXPECT_EQ(FindBox(notice)->opener, QStringLiteral("ShowSingleMsgBox"));
        } else {
            // Gives a notice that was wrongly posted the chance to appear before its absence is
            // checked.
            Settle();
            EXPECT_EQ(FindBox(notice), nullptr);
        }
        // With one display the room stays where it is and in sight.
        EXPECT_TRUE(room->isVisible());
    }
}

TEST_F(RoomChildWiringTest, InDualModeTheCornerTagsStayInTheVideoAreaWhileSharing)
{
    DualScreenSource::SetCurrent(&displays);
    QGlobalData* hub = QGlobalData::Instance();
    const QWidget* area = MeetingRoomDialogTestAccess::form(*room).widgetAttendeeVideoLayout;
    // The own share comes first: the tags are laid out for a local share, and that share stays on
    // through both switches below. What moves the tags is therefore the display mode alone.
    hub->SetMySelfShare(true);
    room->ShowScreenTagForLocalShare();
    ASSERT_TRUE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow())
        << "one display: the tags float on the primary display";
    // The room stays in sight on its own display: the switch brings them home.
    displays.dual = true;
    // The source's `dual` and the signal's argument are changed together, so it makes no
    // difference which of the two a handler goes by.
    emit hub->sigSwitchDualMode(true);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow());
    EXPECT_EQ(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->parentWidget(), area);
    // Laying the tags out again must take the dual mode into account. The same call made them
    // windows of their own a few lines above, when there was one display.
    room->ShowScreenTagForLocalShare();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow()) << "a later layout keeps them there";
    displays.dual = false;
    emit hub->sigSwitchDualMode(false);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow());
}

TEST_F(RoomChildWiringTest, ASignInTagAlreadyShownStaysInFrontWhileACheckInStarts)
{
    QGlobalData* hub = QGlobalData::Instance();
    QWidget* area = MeetingRoomDialogTestAccess::form(*room).widgetAttendeeVideoLayout;
    QWidget* tag = MeetingRoomDialogTestAccess::SignInTag(*room);
    ASSERT_NE(tag, nullptr);
    // Stands in for something lying over the tag. It is a child of the room's video area but lives
    // on the stack, so it is destroyed, and leaves its parent, before the room goes.
    QWidget cover(area);
    cover.show();
    // Returns the topmost visible child of the video area. Qt keeps sibling widgets in stacking
    // order and raise() moves one to the end of children(), so the last match is in front. Windows
    // are skipped because they do not stack with the siblings.
    const auto front = [area] {
        QWidget* last = nullptr;
        for (QObject* child : area->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible() && !w->isWindow())
                last = w;
        return last;
    };
    // While this flag is set ShowScreenTag() leaves a hidden tag hidden, yet it still has to raise
    // one that is visible. Both halves are checked with the flag on.
    hub->m_bStartCheckIn = true;
    tag->hide();
    room->ShowScreenTag();
    EXPECT_TRUE(tag->isHidden()) << "not shown while the check-in starts";
    tag->show();
    cover.raise();
    ASSERT_EQ(front(), &cover);
    room->ShowScreenTag();
    EXPECT_EQ(front(), tag);
    hub->m_bStartCheckIn = false;
}

TEST_F(RoomChildWiringTest, AMeetingTimeRunningBeforeTheRoomCountsOnItsTag)
{
    QGlobalData* hub = QGlobalData::Instance();
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        // Set before the room is made, since the case is a meeting time that is already running by
        // then. The flag belongs to the hub and is cleared after the loop for the tests that
        // follow.
        hub->m_bTimingStarted = running;
        // A second room beside the fixture's one, made anew for each value so that its tag starts
        // without a past. Only InitChildDlg() is called on it.
        MeetingRoomDialog other;
        other.InitChildDlg();
        EXPECT_EQ(MeetingRoomDialogTestAccess::ScreenTimeTag(other)->IsTimerRunning(), running);
        EXPECT_EQ(MeetingRoomDialogTestAccess::ScreenTimeTag(other)->isHidden(), !running);
    }
    hub->m_bTimingStarted = false;
}

TEST_F(RoomChildWiringTest, TheFullScreenSwitchPlacesTheAnnotationLayerAgain300MsLater)
{
    // Round 0 enters full screen and round 1 leaves it; both have to place the layer again.
    for (int round = 0; round < 2; ++round) {
        // The counter is not tied to a room and keeps growing, so each round compares with its own
        // starting value. The 2000 ms limit below leaves ample room for the 300 ms delay.
        const int before = MeetingRoomDialogTestAccess::KeepNoteBoardPosCalls();
        MeetingRoomDialogTestAccess::Geometry(*room).ToggleFullScreen();
        EXPECT_EQ(room->IsFullScreen(), round == 0);
        EXPECT_EQ(MeetingRoomDialogTestAccess::KeepNoteBoardPosCalls(), before) << "not at once";
        EXPECT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::KeepNoteBoardPosCalls() > before; }, 2000));
    }
}

TEST_F(RoomChildWiringTest, TheRecordingBarStandsAboveTheToolBarAndOnTopWhileThisClientShares)
{
    QGlobalData* hub = QGlobalData::Instance();
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    // With a required free space of 0 the start of the recording does not depend on how full the
    // disk of the test machine is. The limit is set to 5120 again as soon as the recording has
    // been started.
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    stMsgContent agreed;
    room->OnRecordApplyResult(&agreed, false);
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
    ASSERT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording());
    RecordFloatBar* bar = MeetingRoomDialogTestAccess::Recording(*room).Bar();
    // Worked out anew at each call from where the room and tool bar are then. With the room at
    // (100, 50), the tool bar at y 600 in it and a bar 40 high, the result is (96, 596): 50 + 600
    // - 40 - 14.
    const auto aboveToolBar = [&] {
        return QPoint(room->x() - 4, room->y() + MeetingRoomDialogTestAccess::form(*room).toolbarWidget->y() - bar->height() - 14);
    };
    EXPECT_TRUE(bar->isWindow()) << "a window of its own, not a child painted over the room";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->pos(), aboveToolBar());
    EXPECT_FALSE(bar->windowFlags() & Qt::WindowStaysOnTopHint);

    hub->SetMySelfShare(true);
    // The flag is set before the signal because the signal carries no state; whoever handles it
    // has to ask the hub.
    emit hub->sigLocalShareStatusChange();
    const QRect r = hub->GetCurAvailableRect(DlgShareTipBar::GetInstance());
    // Qt hides a window when its flags are changed, so the bar must be shown again after it gains
    // the stay-on-top flag. That is why visibility is checked once more below.
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(bar->pos(), QPoint(r.left() + 10, r.top() + 28));
    EXPECT_TRUE(bar->isVisible()) << "new flags do not hide a running recording's bar";

    hub->SetMySelfShare(false);
    emit hub->sigLocalShareStatusChange();
    EXPECT_FALSE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(bar->pos(), aboveToolBar());
    // Ends the recording while the room still exists, so that TearDown() does not destroy a room
    // that is recording.
    bar->StopRecord(false);
}

TEST_F(RoomChildWiringTest, AMessageToAllGroupsReachesTheChatAndOnlyAnothersCountsAsUnread)
{
    auto* chat = room->findChild<ChatWidget*>();
    ASSERT_NE(chat, nullptr);
    // The unread count matters only while the chat is out of sight, so the cases rest on it being
    // hidden.
    ASSERT_FALSE(chat->isVisible());
    // The message travels as Base64 of its UTF-8 bytes, and the size given to the encoder is in
    // bytes, not characters. These 11 characters are 33 bytes and become 44 Base64 characters.
    const QByteArray text = QStringLiteral("各组五分钟后回到主会场").toUtf8();
    const QString encoded = QString::fromStdString(
        QGlobalFunc::Base64Encode(reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size())));
    struct Case {
        const char* what;
        bool own;
        int unread;
    };
    const Case cases[] = {{"another's", false, 1}, {"own", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy unread(chat, &ChatWidget::sigHadRecvMessage);
        // Bubbles stay in the chat from case to case, so the check is for one more than before.
        // The spy is new in each case and starts at 0. Both messages get a bubble; only the one
        // from somebody else is signalled as received.
        const int before = chat->Bubbles().size();
        room->AddChatMessage(encoded, c.own ? QStringLiteral("我") : QStringLiteral("主持人"),
                             QStringLiteral("全体讨论组"), 2, c.own);
        EXPECT_EQ(chat->Bubbles().size(), before + 1);
        EXPECT_EQ(unread.size(), c.unread);
    }
}

TEST_F(RoomChildWiringTest, TheControllersRecognitionRequestsGoThroughTheCaptionSettings)
{
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy languages(hub, &QGlobalData::sigSubtitleChangeLanguage);
    QSignalSpy recognition(hub, &QGlobalData::sigSubtitleStartRecognition);
    room->InitSpeechRecognize(-1);
    EXPECT_EQ(languages.size(), 1) << "recognition asked with the dialog's languages";
    room->StopSpeechRecognize();
    // The spy has listened during both calls. A single signal therefore means that
    // InitSpeechRecognize() asked through the language signal alone, and that the false seen here
    // came from the stop.
    ASSERT_EQ(recognition.size(), 1);
    EXPECT_FALSE(recognition.first().at(0).toBool());
}

TEST_F(RoomChildWiringTest, TheProtectionIsAppliedAgainOnceTheTilesAreInPlace)
{
    // Replaces the fixture's room by one without a protection delay. The flag is set only after
    // that, so that the new room cannot have logged the notice while it was being set up.
    MakeRoom(0);
    CGlobal::Instance().m_bForbidScreenShot = true;
    ASSERT_FALSE(MeetingRoomDialogTestAccess::IsProtectionNoticeLogged(*room));
    emit QGlobalData::Instance()->sigForbiddenScrShot();
    // Even a delay of 0 goes through the event loop, so nothing may be logged yet when the signal
    // returns.
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsProtectionNoticeLogged(*room)) << "not before its delay";
    EXPECT_TRUE(SpinUntil([this] { return MeetingRoomDialogTestAccess::IsProtectionNoticeLogged(*room); }));
    CGlobal::Instance().m_bForbidScreenShot = false;
}

TEST_F(RoomChildWiringTest, CentringOnTheSecondDisplayCutsTheFraction)
{
    // Half the free space is 37.5 across and 152.5 down. Cutting the fraction gives 1920 + 37 =
    // 1957 and 0 + 152 = 152.
    EXPECT_EQ(RoomDisplayMoves::CentredOnDisplay(QRect(1920, 0, 1280, 1024), QSize(1205, 719)), QPoint(1957, 152));
    // A display left of the primary one has negative coordinates. The room is 100 higher than the
    // display here, so it starts 50 above the display's top: 100 - 50 = 50. It is not pushed back
    // inside.
    EXPECT_EQ(RoomDisplayMoves::CentredOnDisplay(QRect(-1280, 100, 1280, 800), QSize(1280, 900)), QPoint(-1280, 50));
}

TEST_F(RoomChildWiringTest, AShareButtonShowsTheToolBarAboveItAndHigherOverABoard)
{
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    struct Case {
        const char* what;
        ShareManager::ShareStatus status;
        bool show;
        int above;
    };
    // The hidden case comes last on purpose: the bar is visible from the case before, so the check
    // shows that it was really taken away.
    const Case cases[] = {{"a screen share", ShareManager::ShareScreen, true, 0},
                          {"a board share", ShareManager::ShareWhiteboard, true, 70},
                          {"hidden", ShareManager::ShareScreen, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShareManager::GetInstance().SetShareStatus(c.status);
        emit QGlobalData::Instance()->sigShowMeetingRoomToolbar(c.show, QPoint(300, 600));
        EXPECT_EQ(bar->isVisible(), c.show);
        if (c.show) {
            // The bar's lower edge lies on the given y of 600, or 70 higher over a board. A bar 60
            // high thus stands at 540 for a screen share and at 470 for a board.
            EXPECT_EQ(bar->y(), 600 - bar->height() - c.above);
        }
    }
}

TEST_F(RoomChildWiringTest, ThePopUpsSettingsButtonsOpenTheirSettingsAndAComboListBringsItsDialogBack)
{
    struct Case {
        const char* what;
        PopMenuDeviceList* menu;
        std::function<QWidget*()> dialog;
    };
    // The dialogs are given as functions and not as pointers because one may not exist until its
    // button is pressed. Microphone and speaker lead to the same audio page.
    const Case cases[] = {
        {"microphone", MeetingRoomDialogTestAccess::PopMenuMic(*room), [this] { return static_cast<QWidget*>(MeetingRoomDialogTestAccess::Settings(*room).AudioPage()); }},
        {"speaker", MeetingRoomDialogTestAccess::PopMenuSpeak(*room), [this] { return static_cast<QWidget*>(MeetingRoomDialogTestAccess::Settings(*room).AudioPage()); }},
        {"camera", MeetingRoomDialogTestAccess::PopMenuCamera(*room), [this] { return static_cast<QWidget*>(MeetingRoomDialogTestAccess::Settings(*room).VideoPop()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The speaker case finds the audio page still open from the microphone case. Without
        // hiding it first, the visibility check would pass even if the button did nothing.
        if (c.dialog())
            c.dialog()->hide();
        emit c.menu->sigBtnSettingsClicked();
        QWidget* dialog = c.dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // A combo list of the dialog took the front; the answer raises the dialog again.
        dialog->hide();
        // The first argument names the window the combo list belongs to. The room must match it
        // against its own dialogs before raising one; the stranger below checks the other side of
        // that rule.
        emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(dialog, nullptr, QStringLiteral("x"), 0);
        EXPECT_TRUE(dialog->isVisible());
    }
    // A list of some other window brings nothing of the room's forward.
    QWidget stranger;
    MeetingRoomDialogTestAccess::Settings(*room).AudioPage()->hide();
    emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(&stranger, nullptr, QStringLiteral("x"), 0);
    EXPECT_FALSE(stranger.isVisible());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Settings(*room).AudioPage()->isVisible());
}

TEST_F(RoomChildWiringTest, TheMorePanelsVideoEntryOpensTheVideoSettingsAndItsClosingUnchecksTheMoreButton)
{
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    ToolbarButton* more = bar->Button("toolButtonMore");
    ASSERT_NE(more, nullptr);
    // The signal below is emitted without a click on the button, so the checked state a click
    // would have left is set by hand. Otherwise the last check would hold from the start.
    more->setChecked(true);
    emit bar->sigMoreMenuClicked();
    auto* panel = room->findChild<ToolBarMoreWidget*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    panel->toolButtonVideoSetting->click();
    ASSERT_NE(MeetingRoomDialogTestAccess::Settings(*room).VideoPop(), nullptr);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Settings(*room).VideoPop()->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(more->isChecked()) << "the panel went: its button is up again";
}

TEST_F(RoomChildWiringTest, TheTitleBarsQualityButtonOpensTheMonitor)
{
    EXPECT_EQ(MeetingRoomDialogTestAccess::Settings(*room).QosMonitor(), nullptr) << "made on the first request";
    emit MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->sigBtnQosMonitorClicked();
    ASSERT_NE(MeetingRoomDialogTestAccess::Settings(*room).QosMonitor(), nullptr);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Settings(*room).QosMonitor()->isVisible());
    // Kept to compare with after the second request, which has to show the hidden monitor again
    // instead of making another one.
    DlgQosMonitor* first = MeetingRoomDialogTestAccess::Settings(*room).QosMonitor();
    MeetingRoomDialogTestAccess::Settings(*room).QosMonitor()->hide();
    emit MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->sigBtnQosMonitorClicked();
    EXPECT_EQ(MeetingRoomDialogTestAccess::Settings(*room).QosMonitor(), first) << "one monitor per room";
    EXPECT_TRUE(first->isVisible());
}

TEST_F(RoomChildWiringTest, TheBoardsEndButtonsAskFirstAndOnlyTheConfirmationEndsTheOwnBoardShare)
{
    const QString question = QStringLiteral("是否要结束白板共享?");
    QWidget board;
    board.show();
    struct Case {
        const char* what;
        std::function<void()> press;
        QWidget* over;
        const char* button;
        bool ends;
    };
    // The cancelled case runs first and must leave the share standing; the confirmed one then ends
    // it. The two buttons also differ in the window their question belongs to: the board for its
    // exit, the room for the end button.
    const Case cases[] = {
        {"the board's exit, cancelled", [&] { emit QGlobalData::Instance()->sigWBBtnPressExit(&board); }, &board,
         "pushButtonCancel", false},
        {"the room's end, confirmed", [] { emit QGlobalData::Instance()->sigWBBtnEndShare(); }, room.get(),
         "pushButtonOK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        // A board share of this client is set up anew for each case, as the question is about
        // ending just that.
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
        QGlobalData::Instance()->SetMySelfShare(true);
        // The question is looked up right after this returns, so the box has to open without
        // blocking. Its answer is given by clicking the button found inside it.
        c.press();
        const TipRecord* box = FindBox(question);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parent.data(), c.over);
        ASSERT_NE(box->tip.data(), nullptr);
        auto* answer = box->tip->findChild<QPushButton*>(QLatin1String(c.button));
        ASSERT_NE(answer, nullptr);
        answer->click();
        if (c.ends) {
            EXPECT_TRUE(SpinUntil([] { return !QGlobalData::Instance()->IsMySelfShare(); }));
            EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare));
        } else {
            // The condition is never true, so this simply runs the event loop for 50 ms. The
            // confirmed end takes effect through the loop, and a wrong end after a cancel would
            // need the same time to show.
            SpinUntil([] { return false; }, 50);
            EXPECT_TRUE(QGlobalData::Instance()->IsMySelfShare());
            EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::ShareWhiteboard));
        }
    }
}

TEST_F(RoomChildWiringTest, ReturningToTheMainMeetingForgetsTheGroupsCallForHelp)
{
    QGlobalData* hub = QGlobalData::Instance();
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    hub->m_strHelpRequestId = QStringLiteral("u-1-1700000000");
    hub->m_qstrHelpGroupID = QStringLiteral("g-1");
    bar->SetHelpRequested(true);
    ToolbarButton* help = bar->Button("toolButtonHelp");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isChecked());
    // Three things make up an open call for help: the request's id, the group's id and the checked
    // button. All three have to be cleared together, or the next press would withdraw a call that
    // is gone.
    MeetingRoomDialogTestAccess::ReturnToMainMeeting(*room);
    EXPECT_TRUE(hub->m_strHelpRequestId.isEmpty());
    EXPECT_TRUE(hub->m_qstrHelpGroupID.isEmpty());
    EXPECT_FALSE(help->isChecked()) << "the next press asks for help again";
}

TEST_F(RoomChildWiringTest, TheDiscussionsEndDropsTheOwnCallForHelpAndTheHelpButtonAsksAgain)
{
    QGlobalData* hub = QGlobalData::Instance();
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    ToolbarButton* help = bar->Button("toolButtonHelp");
    ASSERT_NE(help, nullptr);
    // Sends the message through the signal listener, as a broadcast would arrive. It is posted and
    // not called, so Settle() has to run before the result can be checked.
    auto post = [](int msg) {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, reinterpret_cast<uintptr_t>(new stMsgContent),
                                                              0);
        Settle();
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        bool drops;
    };
    // Status 2 keeps the call and status 1 drops it. In the last case the call goes although the
    // status is still 2, because the role has become VIEWER.
    const Case cases[] = {
        {"a record of a running discussion", [&] { room->OnGroupDiscussionInfo(R"({"discuss_status":2})"); }, false},
        {"the end broadcast", [&] { post(WM_SIGNAL_END_DISCUSSION); }, true},
        {"a record of a stopped discussion", [&] { room->OnGroupDiscussionInfo(R"({"discuss_status":1})"); }, true},
        {"the authority becoming a member's",
         [&] { room->OnGroupDiscussionAuth(R"({"auth":"VIEWER","discuss_status":2,"max_grs":8})"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in every round, since a case that drops the call leaves both ids empty and the
        // button up.
        hub->m_qstrHelpGroupID = QStringLiteral("g-1");
        hub->m_strHelpRequestId = QStringLiteral("u-1-1700000000");
        bar->SetHelpRequested(true);
        ASSERT_EQ(help->Caption(), QStringLiteral("取消请求"));
        c.run();
        EXPECT_EQ(hub->m_qstrHelpGroupID.isEmpty(), c.drops);
        EXPECT_EQ(hub->m_strHelpRequestId.isEmpty(), c.drops);
        EXPECT_EQ(help->isChecked(), !c.drops);
        EXPECT_EQ(help->Caption(), c.drops ? QStringLiteral("请求帮助") : QStringLiteral("取消请求"));
        // The next press asks for help instead of withdrawing a request
        // that no longer stands.
        QSignalSpy pressed(hub, &QGlobalData::sigToolbarClickHelp);
        // Cuts the room off from the help signal so that the click is recorded by the spy without
        // the room acting on it. The spy is a receiver of its own and stays connected. The room
        // stays cut off in later rounds, which need only the spy.
        QObject::disconnect(hub, &QGlobalData::sigToolbarClickHelp, room.get(), nullptr);
        help->click();
        ASSERT_EQ(pressed.count(), 1);
        // The signal carries true when the press asks for help and false when it withdraws the
        // request, so it must be true exactly in the cases where the call was dropped.
        EXPECT_EQ(pressed.at(0).at(0).toBool(), c.drops);
        DlgTORMsgBox::CloseAll();
    }
}

TEST_F(RoomChildWiringTest, ReturningIntoTheGroupAskedForHelpDropsThatCallOnly)
{
    QGlobalData* hub = QGlobalData::Instance();
    ToolbarButton* help = MeetingRoomDialogTestAccess::form(*room).toolbarWidget->Button("toolButtonHelp");
    ASSERT_NE(help, nullptr);
    // Makes g-1 the group the room is in. The rejoin below names it by its global id, while the
    // hub keeps the call under the short one; this record links the two.
    GroupDiscussionTestAccess::SetCurrentGroupRoom(*MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room), {"g-1", "global-g-1", "room-g-1", "A"});
    // The other group comes first: a call made to g-2 has to outlive a return into g-1. The second
    // round then asks g-1 itself, and that call is dropped.
    for (const char* asked : {"g-2", "g-1"}) {
        SCOPED_TRACE(asked);
        const bool same = QLatin1String(asked) == QLatin1String("g-1");
        hub->m_qstrHelpGroupID = QString::fromLatin1(asked);
        hub->m_strHelpRequestId = QStringLiteral("u-1-1700000000");
        MeetingRoomDialogTestAccess::form(*room).toolbarWidget->SetHelpRequested(true);
        MeetingRoomDialogTestAccess::GroupDiscussionRejoined(*room, "global-g-1");
        EXPECT_EQ(hub->m_qstrHelpGroupID.isEmpty(), same);
        EXPECT_EQ(hub->m_strHelpRequestId.isEmpty(), same);
        EXPECT_EQ(help->Caption(), same ? QStringLiteral("请求帮助") : QStringLiteral("取消请求"));
    }
}

TEST_F(RoomChildWiringTest, DockingAndClosingThePanelLeavesTheVideoWidthAndItsRoomToShrink)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    QFrame* video = MeetingRoomDialogTestAccess::form(*room).MeetingRoomDialogFrame;
    // Lets the layout finish before the widths are read; a width taken earlier could still change
    // and spoil the comparisons below.
    Settle();
    const int videoWidth = video->width();
    const int roomWidth = room->width();
    room->slotToolbarAttendeeclicked(true);
    Settle();
    // The room grows by exactly the panel's width while the video keeps its own. Were the column
    // cut out of the video instead, the room's width would stay as it was.
    EXPECT_EQ(room->width(), roomWidth + MeetingRoomDialog::kSidePanelWidth);
    EXPECT_EQ(video->width(), videoWidth) << "only the panel's column was added";
    room->slotToolbarAttendeeclicked(false);
    Settle();
    EXPECT_EQ(room->width(), roomWidth);
    EXPECT_EQ(video->width(), videoWidth);
    // The video no longer holds a fixed width: the room narrows to its minimum.
    EXPECT_LT(video->minimumWidth(), video->maximumWidth());
    room->resize(room->minimumWidth(), room->height());
    Settle();
    EXPECT_EQ(room->width(), room->minimumWidth());
}

} // namespace
