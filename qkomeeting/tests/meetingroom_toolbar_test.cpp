// The room's tool bar and title bar hook-up: the bar's device arrows open
// the pop-ups over their buttons, a pop-up that asks to close goes with its
// arrow, and the title bar's window buttons change the room's state.
#include "controllerfixture.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog.h"
#include "dlgsharetoolbar.h"
#include "meetingroomdialog_form.h"

#include "chatrecord.h"
#include "attendeewidget.h"
#include "chatwidget.h"
#include "ckosignallistener.h"
#include "devicemenus/popmenudevicelist.h"
#include "dlglayoutaddattendee.h"
#include "dlglayoutselection.h"
#include "dualscreensource.h"
#include "qglobaldata.h"
#include "toolbarbutton.h"
#include "meetingroomscreentimetag.h"
#include "roomsmallbuttons.h"
#include "toolbarmorewidget.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

class RoomToolBarTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        RoomSurroundings surroundings;
        surroundings.devices.closeMs = 0;
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->show();
        room->InitRoom(stMsgContent(), false);
    }
    void TearDown() override
    {
        room.reset();
        ControllerTest::TearDown();
    }
    std::unique_ptr<MeetingRoomDialog> room;
};

TEST_F(RoomToolBarTest, DeviceArrowsOpenTheirPopUpsAndAClosingPopUpTakesItsArrowDown)
{
    struct Case {
        const char* button;
        PopMenuDeviceList* menu;
    };
    const Case cases[] = {{"toolButtonMic", MeetingRoomDialogTestAccess::PopMenuMic(*room)},
                          {"toolButtonSpeaker", MeetingRoomDialogTestAccess::PopMenuSpeak(*room)},
                          {"toolButtonCamera", MeetingRoomDialogTestAccess::PopMenuCamera(*room)}};
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ToolbarButton* button = bar->Button(c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(c.menu, nullptr);
        EXPECT_TRUE(c.menu->isHidden());

        // A press on the arrow strip opens the menu standing on the bar.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(66, button->height() / 2));
        ASSERT_TRUE(button->IsArrowUp());
        EXPECT_TRUE(c.menu->isVisible());
        const QRect placed = c.menu->geometry();
        EXPECT_EQ(placed.bottom() + 1, bar->mapToGlobal(QPoint(0, 0)).y() + 8);
        for (PopMenuDeviceList* other : {static_cast<PopMenuDeviceList*>(MeetingRoomDialogTestAccess::PopMenuMic(*room)),
                                         static_cast<PopMenuDeviceList*>(MeetingRoomDialogTestAccess::PopMenuSpeak(*room)),
                                         static_cast<PopMenuDeviceList*>(MeetingRoomDialogTestAccess::PopMenuCamera(*room))}) {
            if (other != c.menu) {
                EXPECT_TRUE(other->isHidden());
            }
        }

        // A second press on the arrow closes it at once.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(66, button->height() / 2));
        EXPECT_FALSE(button->IsArrowUp());
        EXPECT_TRUE(c.menu->isHidden());

        // The menu asking to close hides it later and puts the arrow down.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(66, button->height() / 2));
        ASSERT_TRUE(c.menu->isVisible());
        emit c.menu->sigCloseDialog();
        EXPECT_TRUE(c.menu->isVisible());
        EXPECT_TRUE(button->IsArrowUp());
        QTRY_VERIFY(c.menu->isHidden());
        EXPECT_FALSE(button->IsArrowUp());
    }
}

TEST_F(RoomToolBarTest, ThePopUpIsCentredOverItsButtonAndKeptInsideTheRoom)
{
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    PopMenuMicList* menu = MeetingRoomDialogTestAccess::PopMenuMic(*room);
    const int content = MeetingRoomDialogTestAccess::form(*room).widgetMeetingRoom->mapToGlobal(QPoint(0, 0)).x();
    const struct {
        int ixPos;
        int x;
    } cases[] = {{400, bar->mapToGlobal(QPoint(0, 0)).x() + 400 + 24 - menu->width() / 2}, {-2000, content - 8}};
    for (const auto& c : cases) {
        emit bar->sigToolMicMoreClicked(c.ixPos, true);
        EXPECT_TRUE(menu->isVisible()) << c.ixPos;
        EXPECT_EQ(menu->geometry().x(), std::max(c.x, content - 8)) << c.ixPos;
        emit bar->sigToolMicMoreClicked(c.ixPos, false);
        EXPECT_TRUE(menu->isHidden()) << c.ixPos;
    }
}

TEST_F(RoomToolBarTest, APopUpFromTheShareToolBarReadsItsListAgain300MsLater)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const std::vector<RTCDeviceRecord> saved = rtc.m_vecMicDevices;
    RTCDeviceRecord mic;
    mic.strName = "Desk Mic";
    mic.strId = "mic-a";
    rtc.m_vecMicDevices = {mic};
    PopMenuMicList* menu = MeetingRoomDialogTestAccess::PopMenuMic(*room);
    emit DlgShareToolBar::GetInstance()->sigToolMicMoreClicked(300, true);
    ASSERT_TRUE(menu->isVisible());
    const int listed = menu->Items().size();
    mic.strName = "USB Mic";
    mic.strId = "mic-b";
    rtc.m_vecMicDevices.push_back(mic);
    EXPECT_EQ(menu->Items().size(), listed) << "not at once";
    EXPECT_TRUE(SpinUntil([&] { return menu->Items().size() == listed + 1; }, 2000));
    emit DlgShareToolBar::GetInstance()->sigToolMicMoreClicked(300, false);
    EXPECT_TRUE(menu->isHidden());
    rtc.m_vecMicDevices = saved;
}

TEST_F(RoomToolBarTest, TitleBarButtonsChangeTheRoomsWindowState)
{
    WindowTitleWidget* title = MeetingRoomDialogTestAccess::form(*room).windowTitleWidget;
    emit title->sigMeetingRoomMaximize();
    EXPECT_TRUE(room->IsMaximizedState());
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(*room), QMargins(0, 0, 0, 0));
    emit title->sigMeetingRoomNormal();
    EXPECT_FALSE(room->IsMaximizedState());
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(*room), QMargins(8, 8, 8, 8));

    emit title->sigMeetingRoomFullScreen();
    EXPECT_TRUE(room->IsFullScreenState());
    emit title->sigMeetingRoomFullScreen();
    EXPECT_FALSE(room->IsFullScreenState());

    emit title->sigMeetingRoomMinimize();
    EXPECT_TRUE(room->windowState() & Qt::WindowMinimized);
}

TEST_F(RoomToolBarTest, ChatAndAttendeeButtonsOpenOneDockedTabAtATime)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    ToolbarButton* chat = f.toolbarWidget->Button("toolButtonChat");
    ToolbarButton* attendee = f.toolbarWidget->Button("toolButtonAttendee");
    ASSERT_TRUE(chat && attendee);
    ASSERT_TRUE(f.frameAttendeeAndChat->isHidden());

    chat->click();
    EXPECT_TRUE(f.frameAttendeeAndChat->isVisible());
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 1);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 2);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 0);
    EXPECT_TRUE(f.pushButtonChat->isChecked());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::GetChatWidget(*room)->isVisible());

    attendee->click();
    EXPECT_TRUE(f.frameAttendeeAndChat->isVisible());
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    EXPECT_TRUE(f.pushButtonAttendee->isChecked());
    EXPECT_FALSE(f.pushButtonChat->isChecked());
    EXPECT_FALSE(chat->isChecked());

    attendee->click();
    EXPECT_TRUE(f.frameAttendeeAndChat->isHidden());
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 0);
    EXPECT_FALSE(f.pushButtonAttendee->isChecked());
    EXPECT_FALSE(attendee->isChecked());
}

// The docked chat panel fits the room whatever its height: its send button
// stays inside the room's window.
TEST_F(RoomToolBarTest, TheDockedChatPanelKeepsItsSendButtonInsideTheRoom)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    ToolbarButton* chat = f.toolbarWidget->Button("toolButtonChat");
    ASSERT_TRUE(chat);
    chat->click();
    QPushButton* send =
        MeetingRoomDialogTestAccess::GetChatWidget(*room)->findChild<QPushButton*>(QStringLiteral("pushButtonSend"));
    ASSERT_TRUE(send);
    for (int height : {room->minimumHeight(), 718, 900}) {
        room->resize(room->width(), height);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        const QRect inRoom(send->mapTo(room.get(), QPoint(0, 0)), send->size());
        EXPECT_TRUE(room->rect().contains(inRoom)) << "room height " << room->height() << ", send button at "
                                                  << inRoom.y() << ".." << inRoom.bottom();
        EXPECT_TRUE(f.frameAttendeeAndChat->rect().contains(
            QRect(f.WidgetAttendeeAndChat->pos(), f.WidgetAttendeeAndChat->size())))
            << "room height " << room->height();
    }
}

TEST_F(RoomToolBarTest, ReceivedChatRecordsReachTheRoomsChatPanel)
{
    ChatWidget* chat = MeetingRoomDialogTestAccess::GetChatWidget(*room);
    ASSERT_NE(chat, nullptr);
    const auto post = [](const std::string& text, const char* sender) {
        auto* record = new RTCReceivedMessageRecord();
        record->qstrMessage = QString::fromStdString(text);
        record->qstrSender = QString::fromLatin1(sender);
        record->qstrReceiver = QStringLiteral("0");
        CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_RTC_RECEIVED_MESSAGE,
                                                              reinterpret_cast<uintptr_t>(record), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const struct {
        std::string text;
        bool shown;
    } cases[] = {
        {chatrecord::Encode(1700000000, "2_bob", "0", QStringLiteral("hello <b>all</b>"), chatrecord::kTypeEveryone),
         true},
        {"not base64 at all!", false},
        {chatrecord::Encode(1700000001, "2_bob", "0", QStringLiteral("second"), chatrecord::kTypeEveryone), true},
    };
    int bubbles = 0;
    for (const auto& c : cases) {
        post(c.text, "2_bob");
        if (c.shown)
            ++bubbles;
        EXPECT_EQ(chat->Bubbles().size(), bubbles) << c.text;
    }
    EXPECT_TRUE(chat->History().contains(QStringLiteral("hello <b>all</b>")));
    EXPECT_TRUE(chat->History().contains(QStringLiteral("second")));
}

} // namespace

namespace {

TEST_F(RoomToolBarTest, ADockedPanelWidensTheRoomAndClosingNarrowsIt)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const QRect before = room->geometry();
    room->slotToolbarAttendeeclicked(true);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
    EXPECT_EQ(room->geometry().left(), before.left()) << "the room grows on the right";
    EXPECT_EQ(room->width(), before.width() + MeetingRoomDialog::kSidePanelWidth);
    EXPECT_EQ(room->minimumWidth(),
              MeetingRoomDialogTestAccess::MinRoomWidth(*room) + MeetingRoomDialog::kSidePanelWidth);
    EXPECT_NE(room->GetAttendeeWidget(), nullptr);
    EXPECT_TRUE(room->GetAttendeeWidget()->isVisible());

    // Switching to the chat keeps the width; closing narrows it again.
    room->slotToolbarChatClicked(true);
    EXPECT_EQ(room->width(), before.width() + MeetingRoomDialog::kSidePanelWidth);
    room->slotToolbarChatClicked(false);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
    EXPECT_EQ(room->width(), before.width());
    EXPECT_EQ(room->minimumWidth(), MeetingRoomDialogTestAccess::MinRoomWidth(*room));
    EXPECT_TRUE(f.frameAttendeeAndChat->isHidden());
}

TEST_F(RoomToolBarTest, APanelFloatsOverAMaximisedRoomAndTheBarOnlyRaisesIt)
{
    room->slotShowMaximized();
    const QRect before = room->geometry();
    room->slotToolbarAttendeeclicked(true);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 4);
    EXPECT_EQ(room->geometry(), before) << "a maximised room keeps its size";
    QWidget* panel = MeetingRoomDialogTestAccess::SidePanel(*room);
    EXPECT_TRUE(panel->isWindow());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(520, 500)) << "a host's floating attendee panel";

    // The bar's button does not close a floating tab; its own close does.
    room->slotToolbarAttendeeclicked(false);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 4);
    EXPECT_TRUE(panel->isVisible());
    MeetingRoomDialogTestAccess::form(*room).pushButtonCloseAttendeeAndChat->click();
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 0);
    EXPECT_FALSE(panel->isVisible());

    // Back in the normal state the tab docks inside its frame again.
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    room->slotToolbarAttendeeclicked(true);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    EXPECT_FALSE(panel->isWindow()) << "back in its frame";
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(RoomToolBarTest, PoppingTheDockedChatOutNarrowsTheRoom)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const int width = room->width();
    room->slotToolbarChatClicked(true);
    ASSERT_TRUE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
    room->onPushButtonPopupClicked(true);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 4);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
    EXPECT_EQ(room->width(), width);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::SidePanel(*room)->isWindow());
    EXPECT_EQ(MeetingRoomDialogTestAccess::SidePanel(*room)->size(), QSize(520, 580)) << "the floating chat's own form";
}

TEST_F(RoomToolBarTest, OverAnotherWhiteboardTheBarFloatsThePanelAndKeepsTheWidth)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const QRect before = room->geometry();
    CGlobal::Instance().SetOtherShareBoard(true);
    room->slotToolbarAttendeeclicked(true);
    CGlobal::Instance().SetOtherShareBoard(false);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 4);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
    EXPECT_EQ(room->geometry(), before);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::SidePanel(*room)->isWindow());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::SidePanel(*room)->isVisible());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
}

TEST_F(RoomToolBarTest, TheListsOwnFloatAndCloseLeaveNoEmptyColumn)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const int width = room->width();
    struct Case {
        const char* what;
        const char* slot;
        int style;
        bool shown;
    };
    const Case cases[] = {{"float", "floatAttendee", 4, true}, {"close", "hideAttendee", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        room->onPushButtonCloseAttendeeClicked(false);
        room->slotToolbarAttendeeclicked(true);
        ASSERT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
        ASSERT_EQ(room->width(), width + MeetingRoomDialog::kSidePanelWidth);
        ASSERT_TRUE(QMetaObject::invokeMethod(room.get(), c.slot));
        EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), c.style);
        EXPECT_EQ(room->width(), width);
        EXPECT_FALSE(MeetingRoomDialogTestAccess::IsWidenedForSidePanel(*room));
        EXPECT_EQ(MeetingRoomDialogTestAccess::SidePanel(*room)->isVisible(), c.shown);
        EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
    }
}

TEST_F(RoomToolBarTest, ClosingTheTabThatIsNotOpenKeepsTheDockedOne)
{
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const int width = room->width();
    room->slotToolbarAttendeeclicked(true);
    room->slotToolbarChatClicked(false);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    EXPECT_EQ(room->width(), width + MeetingRoomDialog::kSidePanelWidth);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).pushButtonAttendee->isChecked());
}

// The tab buttons of the docked strip open their tab as the tool bar's
// buttons do: styles, the bar's checks and the widened room stay in step.
TEST_F(RoomToolBarTest, TheStripsTabButtonsSwitchTheDockedTabLikeTheBar)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    ToolbarButton* chat = f.toolbarWidget->Button("toolButtonChat");
    ToolbarButton* attendee = f.toolbarWidget->Button("toolButtonAttendee");
    ASSERT_TRUE(chat && attendee);
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    const int width = room->width();
    room->slotToolbarAttendeeclicked(true);
    ASSERT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);

    const struct {
        const char* what;
        QPushButton* tab;
        int page;
        int attendeeStyle;
        int chatStyle;
    } cases[] = {{"to the chat", f.pushButtonChat, 1, 0, 2},
                 {"the chat again", f.pushButtonChat, 1, 0, 2},
                 {"back to the attendees", f.pushButtonAttendee, 0, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.tab->click();
        EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), c.page);
        EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), c.attendeeStyle);
        EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), c.chatStyle);
        EXPECT_EQ(chat->isChecked(), c.chatStyle == 2);
        EXPECT_EQ(attendee->isChecked(), c.attendeeStyle == 2);
        EXPECT_TRUE(c.tab->isChecked());
        EXPECT_EQ(room->width(), width + MeetingRoomDialog::kSidePanelWidth) << "the room stays widened once";
        EXPECT_EQ(f.pushButtonDrop->geometry().right(), c.tab->geometry().right());
    }
    // The bar closes the tab the strip opened.
    attendee->click();
    EXPECT_EQ(room->width(), width);
    EXPECT_TRUE(f.frameAttendeeAndChat->isHidden());
}

// Each attendee page keeps its own search text, and the underline goes
// under the text of the page's button.
TEST_F(RoomToolBarTest, EachAttendeePageKeepsItsSearchAndItsUnderline)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    room->slotToolbarAttendeeclicked(true);
    QFrame* line = f.lineSelAttendee;
    QPushButton* notMute = f.pushButtonNotMute;
    const auto text = [](QPushButton* b) { return QFontMetrics(b->font()).horizontalAdvance(b->text()); };
    // Odd margins on both sides of the middle button's text: the line's
    // place is worked out in whole pixels from the text's left edge.
    const int t = text(notMute);
    line->setFixedSize(t % 2 ? 20 : 21, 2);
    notMute->resize(t + 21, notMute->height());
    const int w = line->width();

    const struct {
        QPushButton* button;
        int page;
        const char* typed;
        int lineX;
    } cases[] = {
        {f.pushButtonAllAttendee, 0, "ab", f.pushButtonAllAttendee->x() + (text(f.pushButtonAllAttendee) - w) / 2},
        {notMute, 1, "", notMute->x() + 10 + (t - w) / 2},
        {f.pushButtonApply, 2, "zz",
         f.pushButtonApply->x() + f.pushButtonApply->width() - text(f.pushButtonApply) +
             (text(f.pushButtonApply) - w) / 2},
    };
    for (const auto& c : cases) {
        c.button->click();
        f.searchLineEdit->setText(QString::fromUtf8(c.typed));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        c.button->click();
        EXPECT_EQ(f.stackedWidgetAllAttendee->currentIndex(), c.page);
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_EQ(f.searchLineEdit->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(line->pos(), QPoint(c.lineX, 40));
    }
}

// A display source in or out of the dual-screen mode.
class DualModeDisplays : public DualScreenSource {
public:
    bool dual = false;
    bool IsDualScreenMode() const override { return dual; }
};

TEST_F(RoomToolBarTest, ADisplayChangeInDualModeRepaintsTheRoomFiveTimes)
{
    DualModeDisplays displays;
    DualScreenSource::SetCurrent(&displays);
    // Outside the dual mode nothing is scheduled.
    room->ScheduleExtendScreenUpdate();
    SpinUntil([] { return false; }, MeetingRoomDialog::kExtendRepaintMs + 300);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExtendRepaintCount(*room), 0);

    displays.dual = true;
    room->ScheduleExtendScreenUpdate();
    std::vector<int> seen;
    ASSERT_TRUE(SpinUntil(
        [&] {
            const int n = MeetingRoomDialogTestAccess::ExtendRepaintCount(*room);
            if (seen.empty() || seen.back() != n)
                seen.push_back(n);
            return seen.size() > 1 && n == 0;
        },
        10000))
        << "the chain did not end";
    const std::vector<int> chain = {0, 1, 2, 3, 4, 5, 0};
    EXPECT_EQ(seen, chain) << "five repaints a second apart, then the count starts again";
    DualScreenSource::SetCurrent(nullptr);
}

TEST_F(RoomToolBarTest, TheLayoutDialogOpensTheCustomOrderEditorWithItsMode)
{
    EXPECT_EQ(room->findChild<DlgLayoutSelection*>(), nullptr) << "made when first asked for";
    emit QGlobalData::Instance()->sigLayoutSelectionClick();
    auto* layouts = room->findChild<DlgLayoutSelection*>();
    ASSERT_NE(layouts, nullptr);
    EXPECT_TRUE(layouts->isVisible());
    DlgLayoutAddAttendee* editor = MeetingRoomDialogTestAccess::LayoutEditor(*room);
    ASSERT_NE(editor, nullptr) << "made with the layout dialog";
    EXPECT_TRUE(editor->isHidden());
    layouts->hide();
    emit QGlobalData::Instance()->sigLayoutSelectionClick();
    EXPECT_EQ(room->findChildren<DlgLayoutSelection*>().size(), 1) << "the tool bar opens the same dialog";

    emit layouts->sendMessageOpenLayout(1);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Chips().size(), QGlobalData::Instance()->GetAttendeeCount())
        << "one chip per attendee, the local user first";
    int shown = 0;
    for (DlgLayoutWindow* w : editor->Windows())
        shown += w->isVisible();
    EXPECT_EQ(shown, 6) << "the equal split's six slots";
}

TEST_F(RoomToolBarTest, CountsAndTitlesFollowTheAttendeesOnceAfterABurst)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    ASSERT_NE(me, nullptr);
    for (int i = 0; i < 4; ++i) {
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId("burst-" + std::to_string(i));
        hub->InsertVideoCtrl(ctrl->GetUserId(), ctrl);
        room->UpdateParticipantUI(ctrl, 6);
    }
    const int count = hub->GetAttendeeCount();
    const struct {
        int role;
        QString tab;
    } cases[] = {{3, QStringLiteral("  参会者(%1人)").arg(count)}, {1, QStringLiteral("  参会者")}};
    for (const auto& c : cases) {
        me->SetRole(c.role);
        room->UpdateParticipantUI(me, 6);
        EXPECT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::form(*room).pushButtonAttendee->text() == c.tab; }, 2000))
            << c.role << ": " << MeetingRoomDialogTestAccess::form(*room).pushButtonAttendee->text().toStdString();
        EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonAllAttendee->text(), QStringLiteral("全部(%1人)").arg(count));
    }
    hub->DeleteAllVideoCtrls();
}

} // namespace

namespace {

TEST_F(RoomToolBarTest, TheMorePanelStandsOverTheBarAndTheToolTipClosesIt)
{
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    emit bar->sigMoreMenuClicked();
    auto* more = room->findChild<ToolBarMoreWidget*>();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->pos(), ToolBarMoreWidget::PositionOverToolBar(bar->mapToGlobal(QPoint(0, 0)),
                                                                  bar->GetMoreMenuPos(), more->size(), false));
    emit bar->hideToolTip();
    EXPECT_FALSE(more->isVisible());
}

} // namespace

namespace {

// The video area's corner overlays: placement rules, and the tags floating
// on the primary display while this client shares.
TEST(MeetingRoomRulesTest, CornerOverlaysStandRightToLeftWithTenPixelGaps)
{
    const struct {
        int top;
        bool counted;
        QPoint button, time, sign;
    } cases[] = {
        {12, true, {1000 - 40 - 12, 12}, {948 - 183 - 10, 12}, {755 - 198 - 10, 12}},
        {12, false, {948, 12}, {755, 12}, {948 - 198 - 10, 12}},
        {12 + 40, true, {948, 52}, {755, 52}, {547, 52}},
    };
    for (const auto& c : cases) {
        const ScreenTagPlaces p = ScreenTagPlacesInArea(1000, c.top, 40, 183, 198, c.counted);
        EXPECT_EQ(p.button, c.button) << c.top << c.counted;
        EXPECT_EQ(p.time, c.time) << c.top << c.counted;
        EXPECT_EQ(p.sign, c.sign) << c.top << c.counted;
    }
    // On a 1920-wide primary display: right() is 1919.
    const ScreenTagPlaces shared = ScreenTagPlacesOnDisplay(QRect(0, 0, 1920, 1080), 183, 198, true);
    EXPECT_EQ(shared.time, QPoint(1919 - 183 - 10, 12));
    EXPECT_EQ(shared.sign, QPoint(1919 - 183 - 10 - 198 - 10, 12));
    EXPECT_EQ(ScreenTagPlacesOnDisplay(QRect(0, 0, 1920, 1080), 183, 198, false).sign, QPoint(1919 - 198 - 10, 12));
}

TEST_F(RoomToolBarTest, TheCornerTagsFloatWhileSharingAndComeBackAfterwards)
{
    QWidget sign;
    sign.resize(198, 32);
    MeetingRoomDialogTestAccess::SetSignInTag(*room, &sign);
    ASSERT_NE(MeetingRoomDialogTestAccess::FullScreenButton(*room), nullptr);
    room->UpdateFullScreenButtonPos();
    const QWidget* area = MeetingRoomDialogTestAccess::form(*room).widgetAttendeeVideoLayout;
    const WidgetFullScreenButton* button = MeetingRoomDialogTestAccess::FullScreenButton(*room);
    EXPECT_EQ(button->pos(), QPoint(area->width() - button->width() - 12, 12));
    EXPECT_FALSE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow());
    EXPECT_EQ(sign.x(), button->x() - 198 - 10) << "no meeting time: next to the button";

    QGlobalData::Instance()->SetMySelfShare(true);
    room->ShowScreenTagForLocalShare();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow());
    EXPECT_TRUE(sign.isWindow());
    EXPECT_EQ(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->pos().y(), 12);

    QGlobalData::Instance()->SetMySelfShare(false);
    room->ShowScreenTagForLocalShare();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::ScreenTimeTag(*room)->isWindow());
    EXPECT_FALSE(sign.isWindow());
    EXPECT_EQ(sign.parentWidget(), area);
    MeetingRoomDialogTestAccess::SetSignInTag(*room, nullptr);
    sign.setParent(nullptr);
    QGlobalData::Instance()->SetMySelfShare(false);
}

} // namespace

namespace {

// The screen module's layout modes: the full-screen mode (9) tells that
// voice activation stops working and takes the docked side panel out of the
// room.
TEST_F(RoomToolBarTest, TheFullScreenLayoutWarnsOfVoiceActivationAndFloatsTheDockedPanel)
{
    CGlobal& g = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    const struct {
        int mode;
        bool voice;
        bool told;
    } cases[] = {{9, true, true}, {9, false, false}, {4, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.voice);
        g.m_bOpenVoiceActivate = c.voice;
        TipHook::Clear();
        emit hub->ScreenMod_NotifyCurMode(c.mode, nullptr);
        EXPECT_EQ(TipHook::Texts(), c.told ? QStringList{QStringLiteral("全屏状态下语音激励失效")} : QStringList{});
    }
    g.m_bOpenVoiceActivate = true;

    MeetingRoomDialogTestAccess::Geometry(*room).ShowNormalState();
    room->slotToolbarAttendeeclicked(true);
    ASSERT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    emit hub->sigSelectPlayScreenMode(4);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2) << "another layout keeps the panel docked";
    emit hub->sigSelectPlayScreenMode(9);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 4);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isHidden());
}

} // namespace
