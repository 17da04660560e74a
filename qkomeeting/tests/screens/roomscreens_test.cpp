// The meeting room as a user sees it: a meeting of the local cloud that this
// client hosts, others in it as signalling participants of their own, every
// window reached by real clicks on the room, its tool bar and its more panel,
// read back from the X server and checked. Pictures in build/screens/room-*.
#include "roomscreensfixture.h"

#include "screensfixture.h"
#include "meetingroomdialogaccess.h"

#include "ckosignallistener.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "dlgselectsharesource.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "openmeeting.h"
#include "qdlgmessagebox.h"
#include "roomexitmachine.h"
#include "roomsmallbuttons.h"
#include "signalattendee.h"
#include "toolbarbutton.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"
#include "attendeemywidget.h"

#include <testsupport/childprocess.h>

#include <komeetingdll/kortchelper.h>
#include <wire/cloudhttp.h>

#include <platform/time.h>
#include <platform/overrides.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QPointer>
#include <QScreen>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace screens;
using namespace roomscreens;


TEST_F(RoomScreensTest, TheRoomInItsFourStatesWithOneTwoNineAndTwentyFiveParticipants)
{
    // Iconifying needs a window manager; it manages the room from the start,
    // so none takes the room over in the middle of a step.
    WindowManagerForATest wm(home.path() + "/wm");
    ASSERT_TRUE(wm.running()) << "no window manager to iconify the room";
    Present(room);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    for (const int count : {1, 2, 9, 25}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(Participants(count)) << "the room does not show " << count << " participants";
        const QString base = QStringLiteral("room-%1").arg(count);

        Present(room);
        ShowBar();
        Picture(room, base + QStringLiteral("-normal"), RoomShows(count));

        QPushButton* maximise = MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->Button("pushButtonMaximize");
        ASSERT_TRUE(Click(maximise));
        ASSERT_TRUE(SpinUntil([&] { return room->geometry() == screen->availableGeometry(); }))
            << "maximised: " << room->geometry().width() << "x" << room->geometry().height();
        ShowBar();
        Picture(room, base + QStringLiteral("-maximised"), RoomShows(count));

        WidgetFullScreenButton* full = MeetingRoomDialogTestAccess::FullScreenButton(*room);
        ASSERT_NE(full, nullptr);
        ASSERT_TRUE(Click(full));
        ASSERT_TRUE(SpinUntil([&] { return room->geometry().contains(screen->geometry()); })) << "full screen";
        Picture(room, base + QStringLiteral("-fullscreen"), {{"widgetAttendeeVideoLayout"}, {}});
        ASSERT_TRUE(Click(full));
        ASSERT_TRUE(SpinUntil([&] { return !room->geometry().contains(screen->geometry()); })) << "back from full screen";

        // Minimised: the room leaves the screen, which then shows what lies
        // beneath it; the window system's restore brings it back normal.
        const QRect place = room->geometry();
        room->hide();
        ASSERT_TRUE(SpinUntil([&] { return !room->isVisible(); }));
        ASSERT_TRUE(ParkPointer());
        const QImage beneath = Settle(room).copy(place);
        ASSERT_FALSE(beneath.isNull());
        room->showNormal();
        ASSERT_TRUE(SpinUntil([&] { return room->isVisible() && room->geometry() == place; }));
        {
            ShowBar();
            ASSERT_TRUE(Click(MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->Button("pushButtonMinimize")));
            ASSERT_TRUE(SpinUntil([&] { return room->isMinimized(); })) << "minimised";
            ASSERT_TRUE(ParkPointer());
            QImage gone;
            SpinUntil([&] {
                gone = GrabScreen().copy(place);
                return DifferingPerMille(gone, beneath) < 20;
            });
            gone.save(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens/") + base
                      + QStringLiteral("-minimised.png"));
            EXPECT_LT(DifferingPerMille(gone, beneath), 20) << "the minimised room is still on the screen";
            room->showNormal();
            ASSERT_TRUE(SpinUntil([&] { return room->isVisible() && !room->isMinimized(); }));
        }
        Present(room);
    }
}

// The side panels from the tool bar, and every window of the more panel.
TEST_F(RoomScreensTest, PanelsAndTheMorePanelsWindowsAfterRealClicks)
{
    ASSERT_TRUE(Participants(3));
    ASSERT_TRUE(Click(Bar("toolButtonAttendee")));
    ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isVisible(); }));
    // The list shows everyone in the room, and its header and the bar say so.
    {
        const QString all = QStringLiteral("全部(3人)");
        Shows must = RoomShows(3);
        must.widgets << QStringLiteral("frameAttendeeAndChat") << QStringLiteral("searchLineEdit")
                     << QStringLiteral("widgetAttendees") << QStringLiteral("pushButtonMuteAll");
        must.texts << all;
        for (int n = 1; n <= 2; ++n)
            must.texts << QStringLiteral("参会者%1").arg(n);
        Picture(room, QStringLiteral("room-attendees"), must);
        auto* list = Shown<AttendeeMyWidget>(room, "widgetAttendees");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->PaintedNames().size(), 3) << list->PaintedNames().join(QLatin1Char(',')).toStdString();
    }
    // The drop button at the tabs' edge shows its arrow: light strokes on
    // the button's own colour in the middle of it.
    {
        QWidget* drop = MeetingRoomDialogTestAccess::form(*room).pushButtonDrop;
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
    Picture(room, QStringLiteral("room-chat"), {{"frameAttendeeAndChat", "pushButtonChat"}, {QStringLiteral("聊天")}});
    ASSERT_TRUE(Click(Bar("toolButtonChat")));

    ToolBarMoreWidget* panel = OpenMore();
    ASSERT_NE(panel, nullptr);
    Picture(panel, QStringLiteral("room-more"),
            {{"toolButtonMeetingSetting", "toolButtonCheckIn", "toolButtonGroupDiscussion"},
             {QStringLiteral("会议设置"), QStringLiteral("发起签到"), QStringLiteral("分组讨论")}});
    panel->hide();

    FromMore("toolButtonMeetingSetting", QStringLiteral("room-settings"),
             {{"pushButtonBasicSetting", "pushButtonAdvanceSetting", "ckxVoiceStimulation", "checkBoxHDVideo"},
              {QStringLiteral("通用设置"), QStringLiteral("语音激励")}});
    FromMore("toolButtonCheckIn", QStringLiteral("room-checkin"),
             {{"labelCheckInTitle", "pushButtonEndCheckIn"}, {QStringLiteral("结束签到")}});
    FromMore("toolButtonGroupDiscussion", QStringLiteral("room-discussion"),
             {{"lblTitle", "spinBoxGroups", "radioAuto", "radioHandle", "pbSetUp"},
              {QStringLiteral("分组讨论"), QStringLiteral("创建")}});
}

// 全体静音 that does not let attendees unmute themselves, as an attendee
// meets it: nothing is asked until the attendee presses the microphone;
// the press asks to speak; the question goes when the host then allows
// unmuting, and its "申请" reaches the host.
TEST_F(RoomScreensTest, TheMuteAllQuestionComesOnlyWithAnUnmutePress)
{
    // A microphone for the engine stand-in: unmuting needs one.
    const std::string table = home.file("devices.json");
    km::test::writeFile(table, R"({"cameras":[],"mics":[{"name":"Mic","id":"mic-1"}],)"
                               R"("speakers":[{"name":"Spk","id":"spk-1"}],"defaultMic":"mic-1","defaultSpeaker":"spk-1"})");
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
    const bool hasMic = SpinUntil([] { return CKoRTCHelper::GetInstance().HasMic(); }, 5000);
    unsetenv("KORTC_DEVICE_TABLE");
    ASSERT_TRUE(hasMic) << "the engine found no microphone";
    ASSERT_TRUE(Participants(2));
    SignalAttendee& host = *others[0];
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CCustomerInfo target;
    target.customer_id = static_cast<int>(host.customer);
    target.device_id = host.device;
    target.device_type = 5;
    ASSERT_EQ(signal.AssignmentHost(target), 0);
    ASSERT_TRUE(SpinUntil([&] { return signal.GetSelfRole() == 3; }, 10000)) << "the host role was not handed over";
    QDlgMessageBox* box = QDlgMessageBox::Shared();
    const auto asking = [&] { return box->isVisible() && box->GetMsgType() == MsgDlgBox_ApplySpeech; };
    const Shows question{{}, {QStringLiteral("当前会议不允许自主解除静音"), QStringLiteral("申请")}};
    const auto muteAll = [&] {
        Json::Value param;
        param["remove_audio_mute"] = 0;
        ASSERT_EQ(host.event("010901", param), "0");
        ASSERT_TRUE(SpinUntil([&] { return !signal.CanOpenLocalMic(); }, 10000)) << "the mute all did not arrive";
    };
    const auto pressMic = [&] {
        ShowBar();
        ASSERT_TRUE(Click(Bar("toolButtonMic")));
        ASSERT_TRUE(SpinUntil(asking, 5000)) << "the unmute press asks nothing";
        Picture(box, QStringLiteral("room-mute-all-question"), question);
    };

    muteAll();
    ASSERT_FALSE(HasFatalFailure());
    // A while for anything the mute all might bring up.
    SpinUntil([] { return false; }, 1000);
    EXPECT_FALSE(box->isVisible()) << "a question nobody asked for";

    // The host allows unmuting: the question is moot.
    pressMic();
    ASSERT_FALSE(HasFatalFailure());
    const QRect place = box->geometry();
    const QImage shown = GrabScreen().copy(place);
    ASSERT_EQ(host.event("010701"), "0");
    EXPECT_TRUE(SpinUntil([&] { return !box->isVisible(); }, 10000)) << "the question outlives its state";
    ASSERT_TRUE(ParkPointer());
    EXPECT_GT(DifferingPerMille(Settle(room).copy(place), shown), 100) << "the question is still on the screen";

    // Muted all again; this time the attendee answers "申请".
    muteAll();
    ASSERT_FALSE(HasFatalFailure());
    pressMic();
    ASSERT_FALSE(HasFatalFailure());
    QAbstractButton* apply = nullptr;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("申请"))
            apply = b;
    ASSERT_NE(apply, nullptr);
    const size_t from = host.mark();
    ASSERT_TRUE(Click(apply));
    EXPECT_TRUE(SpinUntil([&] { return !box->isVisible(); }, 5000)) << "the answered question stays";
    EXPECT_TRUE(SpinUntil([&] {
        for (const Json::Value& m : host.since(from))
            if (localcloud::ToJsonText(m).find("040400") != std::string::npos)
                return true;
        return false;
    }, 10000)) << "the host never heard the request to speak";
}

// A room of this cloud's own: its captions and AI summary.
class PrivateRoomScreensTest : public RoomScreensTest {
protected:
    bool PrivateRoom() const override { return true; }
};

TEST_F(PrivateRoomScreensTest, CaptionAndSummaryWindowsAfterRealClicks)
{
    ASSERT_TRUE(Participants(2));
    FromMoreConfirmed("toolButton_openV2Subtitle", QStringLiteral("room-captions"),
                      {{"toastTextLabel"}, {QStringLiteral("当前字幕仅自己可见")}});
    FromMoreConfirmed("toolButton_aiSummary", QStringLiteral("room-summary"),
                      {{"MeetingRoomSideWnd", "pushButton_copy", "pushButton_save", "pushButton_sumarryAgain"},
                       {QStringLiteral("再次总结")}});
}

// Sharing the desktop as a user starts it: the share button, the source
// dialog, the desktop and "确定"; the bars over the share are pictured.
TEST_F(RoomScreensTest, TheShareDialogAndTheBarsOverTheOwnShare)
{
    ASSERT_TRUE(Participants(2));
    ASSERT_TRUE(Click(Bar("toolButtonShareScreen")));
    DlgSelectShareSource* dialog = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        dialog = MeetingRoomDialogTestAccess::Share(*room).SourceDialog();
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
    Picture(tip, QStringLiteral("room-share-tipbar"), {{}, {}});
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
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    uint64_t now = GetTickCount64();
    platform::OverrideTickSource([&] { return now; });
    bar->onTimerCheckHide();
    now += 6000;
    bar->onTimerCheckHide();
    platform::OverrideTickSource({});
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
    ASSERT_TRUE(SpinUntil([&] { return (dialog = MeetingRoomDialogTestAccess::Invite(*room).Dialog()) && dialog->isVisible(); }, 5000))
        << "the invitation dialog did not open";
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(AsksForNoFrame(dialog), 1) << "the dialog leaves its frame to the window manager";
    Picture(dialog, QStringLiteral("room-invitation"),
            {{"lblShare", "labelShareContent", "pbCopyMeetingInfo"}, {QStringLiteral("会议分享"), QStringLiteral("复制邀请信息")}});
    dialog->hide();
}

} // namespace
