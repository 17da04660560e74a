// The room's tool bar and title bar hook-up: the bar's device arrows open
// the pop-ups over their buttons, a pop-up that asks to close goes with its
// arrow, and the title bar's window buttons change the room's state.
#include "controllerfixture.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "chatrecord.h"
#include "chatwidget.h"
#include "ckosignallistener.h"
#include "devicemenus/popmenudevicelist.h"
#include "toolbarbutton.h"

#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QApplication>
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
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        room->InitRoom(SignalEventRecord(), false);
        room->SetPopMenuCloseDelayForTesting(0);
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
    const Case cases[] = {{"toolButtonMic", room->PopMenuMic()},
                          {"toolButtonSpeaker", room->PopMenuSpeak()},
                          {"toolButtonCamera", room->PopMenuCamera()}};
    ToolBarWidget* bar = room->form().toolbarWidget;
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
        for (PopMenuDeviceList* other : {static_cast<PopMenuDeviceList*>(room->PopMenuMic()),
                                         static_cast<PopMenuDeviceList*>(room->PopMenuSpeak()),
                                         static_cast<PopMenuDeviceList*>(room->PopMenuCamera())}) {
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
    ToolBarWidget* bar = room->form().toolbarWidget;
    PopMenuMicList* menu = room->PopMenuMic();
    const int content = room->form().widgetMeetingRoom->mapToGlobal(QPoint(0, 0)).x();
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

TEST_F(RoomToolBarTest, TitleBarButtonsChangeTheRoomsWindowState)
{
    WindowTitleWidget* title = room->form().windowTitleWidget;
    emit title->sigMeetingRoomMaximize();
    EXPECT_TRUE(room->IsMaximizedState());
    EXPECT_EQ(room->LayoutMargins(), QMargins(0, 0, 0, 0));
    emit title->sigMeetingRoomNormal();
    EXPECT_FALSE(room->IsMaximizedState());
    EXPECT_EQ(room->LayoutMargins(), QMargins(8, 8, 8, 8));

    emit title->sigMeetingRoomFullScreen();
    EXPECT_TRUE(room->IsFullScreenState());
    emit title->sigMeetingRoomFullScreen();
    EXPECT_FALSE(room->IsFullScreenState());

    emit title->sigMeetingRoomMinimize();
    EXPECT_TRUE(room->windowState() & Qt::WindowMinimized);
}

TEST_F(RoomToolBarTest, ChatAndAttendeeButtonsOpenOneDockedTabAtATime)
{
    const MeetingRoomDialog::Form& f = room->form();
    ToolbarButton* chat = f.toolbarWidget->Button("toolButtonChat");
    ToolbarButton* attendee = f.toolbarWidget->Button("toolButtonAttendee");
    ASSERT_TRUE(chat && attendee);
    ASSERT_TRUE(f.frameAttendeeAndChat->isHidden());

    chat->click();
    EXPECT_TRUE(f.frameAttendeeAndChat->isVisible());
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 1);
    EXPECT_EQ(room->ChatStyle(), 2);
    EXPECT_EQ(room->AttendeeStyle(), 0);
    EXPECT_TRUE(f.pushButtonChat->isChecked());
    EXPECT_TRUE(room->GetChatWidget()->isVisible());

    attendee->click();
    EXPECT_TRUE(f.frameAttendeeAndChat->isVisible());
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 0);
    EXPECT_EQ(room->ChatStyle(), 0);
    EXPECT_EQ(room->AttendeeStyle(), 2);
    EXPECT_TRUE(f.pushButtonAttendee->isChecked());
    EXPECT_FALSE(f.pushButtonChat->isChecked());
    EXPECT_FALSE(chat->isChecked());

    attendee->click();
    EXPECT_TRUE(f.frameAttendeeAndChat->isHidden());
    EXPECT_EQ(room->AttendeeStyle(), 0);
    EXPECT_FALSE(f.pushButtonAttendee->isChecked());
    EXPECT_FALSE(attendee->isChecked());
}

// The docked chat panel fits the room whatever its height: its send button
// stays inside the room's window.
TEST_F(RoomToolBarTest, TheDockedChatPanelKeepsItsSendButtonInsideTheRoom)
{
    const MeetingRoomDialog::Form& f = room->form();
    ToolbarButton* chat = f.toolbarWidget->Button("toolButtonChat");
    ASSERT_TRUE(chat);
    chat->click();
    QPushButton* send = room->GetChatWidget()->findChild<QPushButton*>(QStringLiteral("pushButtonSend"));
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
    ChatWidget* chat = room->GetChatWidget();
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
