// The meeting room as a user sees it: a meeting of the local cloud that this
// client hosts, others in it as signalling participants of their own, every
// window reached by real clicks on the room, its tool bar and its more panel,
// read back from the X server and checked. Pictures in build/screens/room-*.
#include "screensfixture.h"

#include "ckosignallistener.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "dlgselectsharesource.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "openmeeting.h"
#include "roomexitmachine.h"
#include "roomsmallbuttons.h"
#include "signalattendee.h"
#include "toolbarbutton.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <localcloud/cloudhttp.h>

#include <platform/time.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QTimer>
#include <QPointer>
#include <QScreen>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace screens;

// The top-level windows a user sees now.
QSet<QWidget*> ShownWindows()
{
    QSet<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->inherits("QDesktopWidget") && top->width() > 8 && top->height() > 8)
            shown.insert(top);
    return shown;
}

class RoomScreensTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        if (HasFatalFailure())
            return;
        // A room of this cloud's own is joined as its guests join it.
        if (!PrivateRoom())
            SignIn();
        if (HasFatalFailure())
            return;
        if (PrivateRoom()) {
            // This cloud's own rooms: captions and the summary come from it.
            const QString ranges = QStringLiteral(R"([{"f":912000000,"t":912999999}])");
            CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(ranges);
            Json::Value none, reply;
            ASSERT_EQ(localcloud::PostJson("/meeting/getSysConfiguration", none, reply), 200);
            Json::Value config = reply.isMember("data") ? reply["data"] : reply;
            config["private_room_range"] = ranges.toStdString();
            ASSERT_TRUE(script->put("config", "sys", config));
            number = "912" + std::to_string(100000 + getpid() % 900000);
        } else {
            number = "83" + std::to_string(1000000 + getpid() % 9000000);
        }
        gid = "g-" + number;
        Json::Value record = openmeeting::Record(number, "画面会议");
        record["translation_right"] = 1;
        record["summary_right"] = 1;
        ASSERT_TRUE(openmeeting::Put(*script, record));
        meetingKey = record["meeting_key"].asString(); // as the meeting's lookup hands it
        MeetingController* controller = MeetingController::GetInstance();
        controller->AttachAppManager(manager.get());
        MeetingRoomDialog::RegisterMeetingRoomFactory(controller);
        // The signalling's user record, which the main window asked for after
        // the sign-in, comes before a signed-in user can join.
        if (!PrivateRoom()) {
            ASSERT_TRUE(SpinUntil([] { return CKoSignalHelper::GetInstance().IsGetUserInfoSuccess(); }, 15000));
        }
        // Marked once the room has taken its RTC entry: the message reaches
        // this watcher before the room, and the mark waits its turn after it.
        QObject::connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, &rtcWatch,
                         [this](KoMsgPayload payload) {
                             if (payload.msg() == WM_RTC_ENTER_ROOM)
                                 QTimer::singleShot(0, &rtcWatch, [this] { rtcEntered = true; });
                         });
        QString name = QStringLiteral("画面 测试"), room = QString::fromStdString(number);
        ASSERT_GE(controller->JoinMeeting(name, room, false, false, main), 0);
        ASSERT_TRUE(SpinUntil(
            [&] {
                this->room = qobject_cast<MeetingRoomDialog*>(manager->GetMeetingRoomWidget());
                return this->room && this->room->isVisible();
            },
            20000))
            << "the room did not open";
        // The entry brings the notices of missing devices over the room; a
        // press meant for a dialog opened before then met one of them.
        ASSERT_TRUE(SpinUntil([&] { return rtcEntered; }, 20000)) << "the room never entered its RTC room";
        Present(this->room);
    }
    void TearDown() override
    {
        others.clear();
        if (room) {
            // Left as the user leaves it: the room's own leave, then its RTC
            // exit's report or time-out.
            room->on_ExitMeeting(EXIT_CODE_LEAVE);
            EXPECT_TRUE(SpinUntil([&] { return manager->GetMeetingRoomWidget() == nullptr; }, 10000))
                << "the room did not close";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        MeetingController::GetInstance()->SetMeetingRoomFactory(nullptr);
        ScreensTest::TearDown();
    }
    // Others join until the meeting holds `count` participants, this client
    // included; true once the room shows them all.
    bool Participants(int count)
    {
        while (int(others.size()) + 1 < count) {
            const int n = int(others.size()) + 1;
            auto other = std::make_unique<SignalAttendee>(script->port(), 7000 + n, "dev-screens-" + std::to_string(n),
                                                          "参会者" + std::to_string(n));
            other->meetingKey = meetingKey;
            if (other->join(gid) != "0")
                return false;
            others.push_back(std::move(other));
        }
        return SpinUntil(
            [&] {
                QGlobalData* hub = QGlobalData::Instance();
                QMutexLocker lock(&hub->m_mutexUserVideo);
                return int(hub->m_UserVideoMap.size()) == count - 1;
            },
            15000);
    }
    virtual bool PrivateRoom() const { return false; }
    ToolbarButton* Bar(const char* name) const { return room->form().toolbarWidget->Button(name); }
    // Clicks `button` and returns the windows that appeared (at most 5 s).
    std::vector<QWidget*> ClickForWindows(QWidget* button)
    {
        const QSet<QWidget*> before = ShownWindows();
        if (!Click(button))
            return {};
        std::vector<QWidget*> appeared;
        SpinUntil(
            [&] {
                appeared.clear();
                for (QWidget* w : ShownWindows())
                    if (!before.contains(w))
                        appeared.push_back(w);
                return !appeared.empty();
            },
            5000);
        return appeared;
    }
    ToolBarMoreWidget* OpenMore()
    {
        ToolbarButton* more = Bar("toolButtonMore");
        if (!more)
            return nullptr;
        // The bar hides while the pointer rests (a slow set-up is past its
        // five seconds): the pointer comes over it first, as a user's does.
        MovePointerTo(more->mapToGlobal(more->rect().center()), 8);
        if (!SpinUntil([&] { return more->isVisible(); }) || !Click(more))
            return nullptr;
        ToolBarMoreWidget* panel = nullptr;
        SpinUntil([&] {
            panel = room->findChild<ToolBarMoreWidget*>();
            return panel && panel->isVisible();
        });
        return panel && panel->isVisible() ? panel : nullptr;
    }
    // The more panel's item `name`, clicked; the windows it opened are
    // pictured as room-<page>[-n].
    // The more panel's item `name`, whose question box is answered "确定":
    // the box and then what the answer opened (a window, or the room's own
    // panel) are pictured.
    void FromMoreConfirmed(const char* name, const QString& page)
    {
        SCOPED_TRACE(name);
        ToolBarMoreWidget* panel = OpenMore();
        ASSERT_NE(panel, nullptr) << "the more panel did not open";
        auto* item = panel->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(item && item->isVisible()) << "the item is not offered";
        const std::vector<QWidget*> boxes = ClickForWindows(item);
        ASSERT_EQ(boxes.size(), 1u) << "one question";
        Picture(boxes[0], page + QStringLiteral("-question"));
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* b : boxes[0]->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("确定"))
                yes = b;
        ASSERT_NE(yes, nullptr);
        const QPointer<QWidget> box = boxes[0];
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* w : ClickForWindows(yes))
            opened.emplace_back(w);
        ASSERT_TRUE(SpinUntil([&] { return !box || !box->isVisible(); })) << "the question stays";
        int i = 0;
        for (const QPointer<QWidget>& w : opened)
            if (w && w->isVisible())
                Picture(w, i++ == 0 ? page : QStringLiteral("%1-%2").arg(page).arg(i));
        if (i == 0)
            Picture(room, page);
    }
    void FromMore(const char* name, const QString& page)
    {
        SCOPED_TRACE(name);
        ToolBarMoreWidget* panel = OpenMore();
        ASSERT_NE(panel, nullptr) << "the more panel did not open";
        auto* item = panel->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible()) << "the item is not offered";
        const std::vector<QWidget*> opened = ClickForWindows(item);
        ASSERT_FALSE(opened.empty()) << "nothing opened";
        int i = 0;
        for (QWidget* w : opened)
            Picture(w, i++ == 0 ? page : QStringLiteral("%1-%2").arg(page).arg(i));
        for (QWidget* w : opened)
            w->hide();
    }

    std::string number, gid, meetingKey;
    QPointer<MeetingRoomDialog> room;
    std::vector<std::unique_ptr<SignalAttendee>> others;
    QObject rtcWatch;
    bool rtcEntered = false;
};

TEST_F(RoomScreensTest, TheRoomInItsFourStatesWithOneTwoNineAndTwentyFiveParticipants)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    for (const int count : {1, 2, 9, 25}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(Participants(count)) << "the room does not show " << count << " participants";
        const QString base = QStringLiteral("room-%1").arg(count);

        Present(room);
        Picture(room, base + QStringLiteral("-normal"));

        QPushButton* maximise = room->form().windowTitleWidget->Button("pushButtonMaximize");
        ASSERT_TRUE(Click(maximise));
        ASSERT_TRUE(SpinUntil([&] { return room->geometry() == screen->availableGeometry(); }))
            << "maximised: " << room->geometry().width() << "x" << room->geometry().height();
        Picture(room, base + QStringLiteral("-maximised"));
        const QImage maximised = GrabScreen().copy(room->geometry());

        WidgetFullScreenButton* full = room->FullScreenButton();
        ASSERT_NE(full, nullptr);
        ASSERT_TRUE(Click(full));
        ASSERT_TRUE(SpinUntil([&] { return room->geometry().contains(screen->geometry()); })) << "full screen";
        Picture(room, base + QStringLiteral("-fullscreen"));
        ASSERT_TRUE(Click(full));
        ASSERT_TRUE(SpinUntil([&] { return !room->geometry().contains(screen->geometry()); })) << "back from full screen";

        // Minimised: the room leaves the screen; the window system's restore
        // brings it back normal.
        const QRect place = room->geometry();
        ASSERT_TRUE(Click(room->form().windowTitleWidget->Button("pushButtonMinimize")));
        ASSERT_TRUE(SpinUntil([&] { return room->isMinimized(); })) << "minimised";
        ASSERT_TRUE(ParkPointer());
        const QImage gone = GrabScreen();
        EXPECT_NE(gone.copy(place), maximised) << "the minimised room is still on the screen";
        gone.copy(place).save(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens/") + base
                              + QStringLiteral("-minimised.png"));
        room->showNormal();
        ASSERT_TRUE(SpinUntil([&] { return room->isVisible() && !room->isMinimized(); }));
    }
}

// The side panels from the tool bar, and every window of the more panel.
TEST_F(RoomScreensTest, PanelsAndTheMorePanelsWindowsAfterRealClicks)
{
    ASSERT_TRUE(Participants(3));
    ASSERT_TRUE(Click(Bar("toolButtonAttendee")));
    ASSERT_TRUE(SpinUntil([&] { return room->form().frameAttendeeAndChat->isVisible(); }));
    Picture(room, QStringLiteral("room-attendees"));
    // The drop button at the tabs' edge shows its arrow: light strokes on
    // the button's own colour in the middle of it.
    {
        QWidget* drop = room->form().pushButtonDrop;
        ASSERT_TRUE(drop->isVisible());
        const QImage shot = screens::GrabScreen();
        const QRect arrow(drop->mapToGlobal(QPoint((drop->width() - 16) / 2, (drop->height() - 16) / 2)), QSize(16, 16));
        std::map<QRgb, int> colours;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y)
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                ++colours[shot.pixel(x, y) & 0xffffffu];
        const QRgb fill = std::max_element(colours.begin(), colours.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        int stroke = 0;
        for (const auto& [colour, n] : colours)
            if (std::abs(qRed(colour) - qRed(fill)) + std::abs(qGreen(colour) - qGreen(fill)) +
                    std::abs(qBlue(colour) - qBlue(fill)) > 150)
                stroke += n;
        EXPECT_GE(stroke, 8) << "the attendee tab's drop button shows no arrow";
    }
    ASSERT_TRUE(Click(Bar("toolButtonChat")));
    Picture(room, QStringLiteral("room-chat"));
    ASSERT_TRUE(Click(Bar("toolButtonChat")));

    ToolBarMoreWidget* panel = OpenMore();
    ASSERT_NE(panel, nullptr);
    Picture(panel, QStringLiteral("room-more"));
    panel->hide();

    FromMore("toolButtonMeetingSetting", QStringLiteral("room-settings"));
    FromMore("toolButtonCheckIn", QStringLiteral("room-checkin"));
    FromMore("toolButtonGroupDiscussion", QStringLiteral("room-discussion"));
}

// A room of this cloud's own: its captions and AI summary.
class PrivateRoomScreensTest : public RoomScreensTest {
protected:
    bool PrivateRoom() const override { return true; }
};

TEST_F(PrivateRoomScreensTest, CaptionAndSummaryWindowsAfterRealClicks)
{
    ASSERT_TRUE(Participants(2));
    FromMoreConfirmed("toolButton_openV2Subtitle", QStringLiteral("room-captions"));
    FromMoreConfirmed("toolButton_aiSummary", QStringLiteral("room-summary"));
}

// Sharing the desktop as a user starts it: the share button, the source
// dialog, the desktop and "确定"; the bars over the share are pictured.
TEST_F(RoomScreensTest, TheShareDialogAndTheBarsOverTheOwnShare)
{
    ASSERT_TRUE(Participants(2));
    ASSERT_TRUE(Click(Bar("toolButtonShareScreen")));
    DlgSelectShareSource* dialog = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        dialog = room->ShareSourceDialog();
        return dialog && dialog->isVisible() && dialog->ItemCount() > 0;
    })) << "the source dialog";
    // Kept for the eye; its checks belong with the share dialog's own work.
    ASSERT_TRUE(ParkPointer());
    SavePicture(dialog, Settle(dialog), QStringLiteral("room-share-source"));
    QWidget* desktop = nullptr;
    for (int i = 0; i < dialog->ItemCount() && !desktop; ++i)
        if (QWidget* item = dialog->Item(i); item && item->accessibleName().startsWith(QStringLiteral("桌面")))
            desktop = item;
    ASSERT_NE(desktop, nullptr);
    ASSERT_TRUE(Click(desktop));
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->accessibleName() == QStringLiteral("确定"))
            ok = b;
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(Click(ok));
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    DlgShareToolBar* tools = DlgShareToolBar::GetInstance();
    ASSERT_TRUE(SpinUntil([&] { return tip->isVisible(); }, 10000)) << "the bar over the own share";
    Picture(tip, QStringLiteral("room-share-tipbar"));
    // The tool bar shows while the pointer is at the tip bar.
    ASSERT_TRUE(MovePointerTo(tip->mapToGlobal(tip->rect().center())));
    ASSERT_TRUE(SpinUntil([&] { return tools->isVisible(); }, 5000)) << "the share tool bar";
    ASSERT_TRUE(MovePointerTo(tools->mapToGlobal(tools->rect().center())));
    const QImage screen = Settle(tools);
    ASSERT_FALSE(screen.isNull());
    SavePicture(tools, screen, QStringLiteral("room-share-toolbar"));
    const auto faults = CheckPicture(tools, screen);
    EXPECT_TRUE(faults.empty()) << Describe(faults).toStdString();
}

// The more panel stays open while the pointer travels to one of its items,
// however slowly, and the item then does what it says.
TEST_F(RoomScreensTest, TheMorePanelStaysOpenOnTheWayToAnItem)
{
    ToolBarMoreWidget* panel = OpenMore();
    ASSERT_NE(panel, nullptr);
    auto* item = panel->findChild<QAbstractButton*>(QStringLiteral("toolButtonMeetingSetting"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    int hiddenAt = -1, step = 0;
    ASSERT_TRUE(MovePointerTo(item->mapToGlobal(item->rect().center()), 2, [&] {
        ++step;
        if (!panel->isVisible() && hiddenAt < 0)
            hiddenAt = step;
        return hiddenAt < 0;
    })) << "the panel closed at step " << hiddenAt << " of the way";
    // The pointer rests on the item while the user reads it: more than the
    // bar's five seconds go by at its hide check.
    ToolBarWidget* bar = room->form().toolbarWidget;
    uint64_t now = GetTickCount64();
    platform::SetTickSourceForTesting([&] { return now; });
    bar->onTimerCheckHide();
    now += 6000;
    bar->onTimerCheckHide();
    platform::SetTickSourceForTesting({});
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->isVisible()) << "the resting pointer closed the panel";
    ASSERT_TRUE(bar->isVisible());
    const QSet<QWidget*> before = ShownWindows();
    ASSERT_TRUE(Click(item));
    EXPECT_TRUE(SpinUntil([&] {
        for (QWidget* w : ShownWindows())
            if (!before.contains(w) && w != panel)
                return true;
        return false;
    })) << "the meeting settings did not open";
}

// The invitation dialog from the tool bar draws its own frame, like the
// client's other dialogs: it asks the window manager for none.
TEST_F(RoomScreensTest, TheInvitationDialogHasNoWindowManagerFrame)
{
    ToolbarButton* invite = Bar("toolButtonInvite");
    ASSERT_NE(invite, nullptr);
    MovePointerTo(invite->mapToGlobal(invite->rect().center()), 8);
    ASSERT_TRUE(SpinUntil([&] { return invite->isVisible(); }));
    ClickForWindows(invite);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (dialog = room->InviteDialog()) && dialog->isVisible(); }, 5000))
        << "the invitation dialog did not open";
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(AsksForNoFrame(dialog), 1) << "the dialog leaves its frame to the window manager";
    Picture(dialog, QStringLiteral("room-invitation"));
    dialog->hide();
}

} // namespace
