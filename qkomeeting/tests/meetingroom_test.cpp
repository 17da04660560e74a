// The meeting room window: its size rules, a fresh room's widget state, and
// the controller handing a joined meeting to a real room and removing it.
#include "controllerfixture.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "ckosignallistener.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>

namespace {

TEST(MeetingRoomSizeTest, MinimumSizeFollowsTheScreenWidth)
{
    struct Case {
        int screen, width, height;
    };
    const Case cases[] = {
        {800, 860, 526},   {914, 860, 526},   {915, 914, 560},   {1201, 914, 560},  {1202, 1024, 618},
        {1282, 1024, 618}, {1283, 1100, 654}, {1366, 1100, 654}, {1500, 1100, 654}, {1501, 1204, 718},
        {1920, 1204, 718}, {3840, 1204, 718},
    };
    for (const Case& c : cases) {
        const RoomMinSize s = MinRoomSizeForScreenWidth(c.screen);
        EXPECT_EQ(s.width, c.width) << c.screen;
        EXPECT_EQ(s.height, c.height) << c.screen;
    }
}

TEST(MeetingRoomSizeTest, FloatingToolBarIsAtLeast914ButNeverWiderThanTheArea)
{
    const std::pair<int, int> cases[] = {{800, 800}, {914, 914}, {1280, 914}, {1428, 914},
                                         {1430, 915}, {1920, 1228}, {2560, 1638}};
    for (const auto& c : cases)
        EXPECT_EQ(FloatToolBarWidth(c.first), c.second) << c.first;
}

TEST(MeetingRoomFormTest, AFreshRoomIsHiddenWithItsSidePanelClosed)
{
    QPointer<MeetingRoomDialog> room = new MeetingRoomDialog;
    const MeetingRoomDialog::Form& f = room->form();
    EXPECT_FALSE(room->isVisible());
    EXPECT_FALSE(room->IsRoomReady());
    EXPECT_EQ(room->objectName(), QStringLiteral("MeetingRoomDialog"));
    EXPECT_TRUE(room->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(room->windowTitle(), CGlobal::Instance().GetAppName());

    EXPECT_EQ(f.pushButtonAllAttendee->text(), QStringLiteral("全部(1人)"));
    EXPECT_TRUE(f.pushButtonAllAttendee->isChecked());
    EXPECT_EQ(f.pushButtonNotMute->text(), QStringLiteral("未静音(0人)"));
    EXPECT_FALSE(f.pushButtonNotMute->isChecked());
    EXPECT_EQ(f.pushButtonApply->text(), QStringLiteral("申请(0人)"));
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 0);
    EXPECT_TRUE(f.frameAttendeeAndChat->isHidden());
    EXPECT_TRUE(f.showTitlewidget->isHidden());
    EXPECT_TRUE(f.labelDot->isHidden());
    EXPECT_EQ(f.searchLineEdit->placeholderText(), QStringLiteral("搜索"));

    // The size rules applied to the screen the room is on.
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const RoomMinSize min = MinRoomSizeForScreenWidth(screenWidth);
    EXPECT_EQ(room->MinRoomWidth(), min.width);
    EXPECT_EQ(room->minimumWidth(), min.width);
    EXPECT_EQ(room->minimumHeight(), min.height);
    EXPECT_EQ(room->size(), QSize(min.width, min.height));

    // The page buttons switch the attendee pages; the tabs the panel's page.
    f.pushButtonApply->click();
    EXPECT_EQ(f.stackedWidgetAllAttendee->currentIndex(), 2);
    EXPECT_FALSE(f.pushButtonAllAttendee->isChecked());
    f.pushButtonChat->click();
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 1);
    EXPECT_EQ(f.labelTitle->text(), QStringLiteral("聊天"));
    f.pushButtonAttendee->click();
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 0);

    // Only deletion removes the room: a close request is refused.
    room->show();
    EXPECT_FALSE(room->close());
    EXPECT_TRUE(room->isVisible());
    delete room;
    EXPECT_TRUE(room.isNull());
}

class MeetingRoomControllerTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        MeetingRoomDialog::RegisterMeetingRoomFactory(mc.get());
    }
};

TEST_F(MeetingRoomControllerTest, AJoinedMeetingShowsARealRoomUntilTheMeetingEnds)
{
    CGlobal::Instance().m_strRoomMeetingId = "912345678";
    auto* joined = new SignalEventRecord;
    joined->participants.resize(3);
    CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(joined), 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QPointer<MeetingRoomDialog> room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget());
    ASSERT_FALSE(room.isNull());
    EXPECT_EQ(mc->GetMeetingRoom(), static_cast<IMeetingRoom*>(room.data()));
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(room->MeetingId(), "912345678");
    EXPECT_EQ(room->form().labelMeetingNumber->text(), QStringLiteral("912345678"));
    EXPECT_EQ(room->form().pushButtonAllAttendee->text(), QStringLiteral("全部(3人)"));
    EXPECT_EQ(room->GetDiscussGroupName(), QStringLiteral("HOST"));
    EXPECT_FALSE(room->IsRoomReady());
    RunScheduled(MeetingController::kRoomReadyDelayMs);
    EXPECT_TRUE(room->IsRoomReady());

    // The meeting ends from inside the room's own call: the room goes later.
    emit QGlobalData::Instance()->sigExitMeetingRoom(65561);
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(room.isNull());
}

} // namespace
