// The local speaker, microphone and camera in a real room, the engine's
// microphone reports of every participant, and what a role change shows in
// the attendee panel and the settings page.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "meetingroommindialog.h"

#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomdialog_form.h"
#include "qdlgmessagebox.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <testsupport/temphome.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <atomic>
#include <cstring>

namespace {

// Runs a real room against an engine that reads one camera, one microphone and one speaker from a
// JSON table on disk. The fixture names that table in the environment before the base set-up runs
// and waits until the engine knows the microphone. The tests then act through tool bar clicks,
// room slots or posted engine messages. They compare the local user's CVideoCtrl, the shared hub
// and the widgets of the room's form, which have to agree after each step. Hub, engine and
// signalling are shared by the whole process, so values such as the start type are put back by the
// test that changes them.
class RoomDevicesTest : public RoomFocusTest {
protected:
    static const char* DeviceTable()
    {
        return R"({"cameras":[{"name":"Cam","id":"cam-1","caps":[[640,480,30]]}],)"
               R"("mics":[{"name":"Mic","id":"mic-1"}],"speakers":[{"name":"Spk","id":"spk-1"}],)"
               R"("defaultMic":"mic-1","defaultSpeaker":"spk-1"})";
    }
    void SetUp() override
    {
        const std::string table = home.file("devices.json");
        km::test::writeFile(table, DeviceTable());
        // Set before the base set-up, so that anything started there already finds the table.
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        RoomFocusTest::SetUp();
        // The microphone need not be known when the notification returns, hence the wait. Tests
        // that open the microphone rely on HasMic, and a failed wait stops the test here rather
        // than in a later expectation.
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        ASSERT_TRUE(SpinUntil([] { return CKoRTCHelper::GetInstance().HasMic(); }));
        signal->SetSelfRole(1);
        signal->SetSelfIdentity(1);
    }
    // The variable stays until the base tear-down is done. It belongs to the process, so leaving
    // it set would hand this test's table path to the tests that follow.
    void TearDown() override
    {
        RoomFocusTest::TearDown();
        unsetenv("KORTC_DEVICE_TABLE");
    }
    ToolBarWidget* Bar() const { return MeetingRoomDialogTestAccess::form(*room).toolbarWidget; }
    // Sends a report the way the engine's messages arrive: the address of a user id array in the
    // first parameter, 1 or 0 for open or closed in the second. The array is made anew for each
    // report, because the message carries only an address and not the text.
    void PostAudio(const std::string& userId, bool open)
    {
        Post(WM_USER_AUDIO_AVAILABLE, reinterpret_cast<uintptr_t>(NewUserIdArray(userId)), open ? 1 : 0);
    }
    QString NotMuteTab() const { return MeetingRoomDialogTestAccess::form(*room).pushButtonNotMute->text(); }
    // Found by object name, and null if no child has it. The callers use the result unchecked, so
    // the name must stay in step with the panel.
    QWidget* PageRow() const
    {
        return MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget"));
    }
};

TEST_F(RoomDevicesTest, TheSpeakerButtonTurnsTheSpeakerOffAndOnAgain)
{
    ToolBarWidget* bar = Bar();
    ASSERT_TRUE(bar->IsSpeakerOpen());
    emit bar->sigMoreMenuClicked();
    auto* more = room->findChild<ToolBarMoreWidget*>();
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    // The spies start after the more panel has opened, so they record the two clicks alone: first
    // off (false and 0), then on (true and 1).
    QSignalSpy asked(bar, &ToolBarWidget::sigSpeakerClicked);
    QSignalSpy status(hub, &QGlobalData::sigLocalSpeakerStatus);
    bar->Button("toolButtonSpeaker")->click();
    EXPECT_FALSE(bar->IsSpeakerOpen());
    EXPECT_FALSE(hub->m_bLocalSpeakerOpen);
    EXPECT_FALSE(more->isVisible()) << "the speaker click closes the more panel";
    bar->Button("toolButtonSpeaker")->click();
    ASSERT_EQ(asked.count(), 2);
    EXPECT_FALSE(asked[0][0].toBool());
    EXPECT_TRUE(asked[1][0].toBool()) << "the second click opens the speaker again";
    EXPECT_TRUE(bar->IsSpeakerOpen());
    EXPECT_TRUE(hub->m_bLocalSpeakerOpen);
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status[0][0].toInt(), 0);
    EXPECT_EQ(status[1][0].toInt(), 1);
    EXPECT_EQ(Tips(), (QStringList{QStringLiteral("扬声器已关闭"), QStringLiteral("扬声器已打开")}));
}

// The QPointer turns null when the dialog is destroyed. That matters because the dialog has no
// parent widget: Qt would not delete it along with the room, so the room has to do so itself.
TEST_F(RoomDevicesTest, TheMinimisedRoomsWindowBelongsToTheRoomAndItsMicrophoneButtonReachesIt)
{
    QPointer<MeetingRoomMinDialog> mini = MeetingRoomDialogTestAccess::MinDialog(*room);
    ASSERT_FALSE(mini.isNull());
    EXPECT_TRUE(mini->isHidden());
    EXPECT_EQ(mini->parentWidget(), nullptr) << "a window of its own";
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    room->slotToolbarClickMic(true, false);
    ASSERT_TRUE(me->IsOpenMic());
    mini->findChild<QPushButton*>(QStringLiteral("pushButton_microphone"))->click();
    EXPECT_FALSE(mini->IsMicrophoneOn());
    EXPECT_FALSE(me->IsOpenMic()) << "the click closed the room's microphone";
    EXPECT_FALSE(Bar()->IsMicOpen());
    room.reset();
    EXPECT_TRUE(mini.isNull()) << "gone with the room";
}

TEST_F(RoomDevicesTest, TheMinimisedWindowsMaximiseButtonBringsTheRoomBack)
{
    MeetingRoomMinDialog* mini = MeetingRoomDialogTestAccess::MinDialog(*room);
    ASSERT_NE(mini, nullptr);
    // Sets by hand the state of a minimised room, with the room hidden and the small window shown,
    // so that the button has both to reverse.
    room->hide();
    mini->show();
    mini->findChild<QPushButton*>(QStringLiteral("pushButton_max"))->click();
    EXPECT_TRUE(room->isVisible());
    EXPECT_FALSE(mini->isVisible());
}

// The microphone starts open so that the first report, closed, changes something. The count then
// goes from 0 to 1 with the second report, which shows that the local user is counted on the
// unmuted page too.
TEST_F(RoomDevicesTest, TheEnginesWordOnTheOwnMicrophoneReachesTheToolBarAndTheList)
{
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    room->slotToolbarClickMic(true, false);
    ASSERT_TRUE(me->IsOpenMic());
    ASSERT_TRUE(Bar()->IsMicOpen());
    PostAudio(me->GetUserId(), false);
    EXPECT_FALSE(me->IsOpenMic());
    EXPECT_FALSE(Bar()->IsMicOpen()) << "the tool bar follows the engine";
    EXPECT_EQ(NotMuteTab(), QStringLiteral("未静音(0人)"));
    PostAudio(me->GetUserId(), true);
    EXPECT_TRUE(Bar()->IsMicOpen());
    EXPECT_EQ(NotMuteTab(), QStringLiteral("未静音(1人)"));
}

TEST_F(RoomDevicesTest, MicrophoneReportsRecountTheUnmutedPageAtOnce)
{
    // The own microphone and those of the three others are closed first, as each open one would
    // add to the count. From 0, the steps give 1 (2 opens), 2 (3 opens), 1 (2 closes) and again 1
    // for the unknown 9.
    room->slotToolbarClickMic(false, false);
    for (int id : {1, 2, 3})
        PostAudio(IdOf(Other(id)), false);
    ASSERT_EQ(hub->GetUserNotMuteCount(), 0);
    const struct {
        int id;
        bool open;
        const char* tab;
    } steps[] = {
        {2, true, "未静音(1人)"},
        {3, true, "未静音(2人)"},
        {2, false, "未静音(1人)"},
        {9, true, "未静音(1人)"}, // nobody known: no entry counts it
    };
    for (const auto& s : steps) {
        PostAudio(IdOf(Other(s.id)), s.open);
        EXPECT_EQ(NotMuteTab(), QString::fromUtf8(s.tab)) << s.id << s.open;
    }
    // A leaver who spoke is counted out once the lists are refreshed.
    Broadcast(WM_LEFT_MEETING_BROADCAST, Other(3).customer, Other(3).customer);
    EXPECT_TRUE(SpinUntil([this] { return NotMuteTab() == QStringLiteral("未静音(0人)"); }));
}

TEST_F(RoomDevicesTest, AClosedMicrophoneKeepsNoAudioFigures)
{
    const std::string id = IdOf(Other(2));
    KoCloudRTCRemoteStatistics figures{};
    // The struct is zero-initialised and at most size - 1 characters are copied, so the id stays
    // terminated even if it fills the field.
    std::strncpy(figures.userId, id.c_str(), sizeof figures.userId - 1);
    figures.audioBitrate = 48;
    figures.audioLevel = 30;
    figures.videoBitrate = 500;
    hub->m_mapRemoteStats[id] = figures;
    PostAudio(id, true);
    EXPECT_EQ(hub->m_mapRemoteStats[id].audioBitrate, 48) << "an opening keeps them";
    PostAudio(id, false);
    EXPECT_EQ(hub->m_mapRemoteStats[id].audioBitrate, 0);
    EXPECT_EQ(hub->m_mapRemoteStats[id].audioLevel, 0u);
    EXPECT_EQ(hub->m_mapRemoteStats[id].videoBitrate, 500) << "the video figures are not the microphone's";
    PostAudio(IdOf(Other(3)), false);
    // Looked up with count, since operator[] would create the very entry that must not exist.
    EXPECT_EQ(hub->m_mapRemoteStats.count(IdOf(Other(3))), 0u) << "no entry is made for a silent user";
}

TEST_F(RoomDevicesTest, TheLocalRoleDecidesThePageRowOfTheAttendeePanel)
{
    const struct {
        int role;
        int startType;
        bool row;
        bool requestPage;
    } cases[] = {
        {1, 0, true, true},
        {2, 0, true, true},
        {3, 0, false, false},
        {3, 1, true, false}, // the chat application's meeting: the not-joined page stays
    };
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    for (const auto& c : cases) {
        CGlobal::m_startType = c.startType;
        // Each case starts on the second page with the dot showing, so a return to the list or a
        // cleared dot must come from this update and not from the case before.
        f.stackedWidgetAllAttendee->setCurrentIndex(1);
        f.labelDot->show();
        me->SetRole(c.role);
        room->UpdateParticipantUI(me, 1);
        // isHidden asks for the widget's own flag. isVisible would also depend on whether the
        // panel around the row is shown.
        EXPECT_EQ(!PageRow()->isHidden(), c.row) << c.role << c.startType;
        if (c.row) {
            EXPECT_EQ(!f.pushButtonApply->isHidden(), c.requestPage) << c.role << c.startType;
        }
        // The page and the row follow different rules: role 3 goes back to page 0 even with start
        // type 1, where the row itself stays.
        if (c.role >= 3) {
            EXPECT_EQ(f.stackedWidgetAllAttendee->currentIndex(), 0) << "back on the list";
            EXPECT_TRUE(f.pushButtonAllAttendee->isChecked());
        } else {
            EXPECT_EQ(f.stackedWidgetAllAttendee->currentIndex(), 1) << "a manager keeps the page";
        }
        if (!c.row) {
            EXPECT_TRUE(f.labelDot->isHidden());
        }
    }
    CGlobal::m_startType = 0;
}

TEST_F(RoomDevicesTest, HandingTheHostRoleOnClosesTheMeetingSettingsTab)
{
    room->onMoreBasicMeetingSetting();
    MeetingMoreSettingsBasicSettingDlg* page = MeetingRoomDialogTestAccess::Settings(*room).MeetingPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->form().pushButtonAdvanceSetting->isHidden());
    page->form().pushButtonAdvanceSetting->click();
    ASSERT_EQ(page->form().stackedWidget->currentIndex(), 1);
    // The first argument is the old host and the second the new one. The settings page is already
    // open on its second tab here, so the change has to close a tab in use; the call further down,
    // with the two swapped, gives everything back.
    room->OnSetHost(Self().customer, Other(2).customer, false);
    ASSERT_EQ(hub->GetMyVideoCtrl()->GetRole(), 3);
    EXPECT_TRUE(page->form().pushButtonAdvanceSetting->isHidden()) << "an attendee has no meeting tab";
    EXPECT_EQ(page->form().stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(PageRow()->isHidden()) << "nor a request page";
    room->OnSetHost(Other(2).customer, Self().customer, false);
    EXPECT_FALSE(page->form().pushButtonAdvanceSetting->isHidden());
    EXPECT_FALSE(PageRow()->isHidden());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).pushButtonApply->isHidden());
}

TEST_F(RoomDevicesTest, TheToolBarShowsTheCameraOpenOnlyWithADevice)
{
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    me->SetOpenCamera(false);
    room->SetLocalCameraOn(true);
    EXPECT_TRUE(Bar()->IsCameraOpen());
    // The device went while the camera was open.
    me->SetHasCamera(false);
    room->UpdateParticipantUI(me, 5);
    EXPECT_FALSE(Bar()->IsCameraOpen());
    EXPECT_FALSE(me->IsCameraShown());
}

TEST_F(RoomDevicesTest, LeavingTakesTheHostsQuestionToOpenTheMicrophoneAway)
{
    // The timeout is part of the surroundings a room is built with, so the room is made again for
    // the 10 ms to apply.
    surroundings.rtcExitTimeoutMs = 10;
    RemakeRoom();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    me->SetRole(3);
    signal->SetSelfRole(3);
    room->slotToolbarClickMic(false, false);
    QDlgMessageBox* asked = QDlgMessageBox::GetGlobalMsgBox(room.get());
    // The box is shared, so it is hidden first; its being visible later can then only come from
    // the broadcast.
    asked->hide();
    Broadcast(WM_OPEN_ALL_MIC_BROADCAST, Other(1).customer, {});
    ASSERT_TRUE(asked->isVisible());
    ASSERT_EQ(asked->GetMsgType(), MsgDlgBox_HostOpenMic);
    room->on_ExitMeeting(65561);
    EXPECT_FALSE(asked->isVisible()) << "no question of a meeting left behind";
}

// Counts frames in an atomic, as the callback may run on a thread other than the one that reads
// the count.
class FrameCounter final : public IKoCloudRTCVideoRenderCallback {
public:
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame*) override { ++frames; }
    std::atomic<int> frames{0};
};

TEST_F(RoomDevicesTest, AShownPreviewGoesOnWithTheCameraTestWhenTheCameraCloses)
{
    // The engine's camera test may call it after the test: it lives on.
    static auto* preview = new FrameCounter;
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    room->SetLocalCameraOn(true);
    ASSERT_TRUE(me->IsOpenCamera());
    me->SetVideoCallback(preview);
    room->SetLocalCameraOn(false);
    EXPECT_EQ(me->VideoCallback(), preview) << "the preview keeps its place";
    // Zeroed after the camera has closed, so that frames of the open camera do not satisfy the
    // wait.
    preview->frames = 0;
    EXPECT_TRUE(SpinUntil([] { return preview->frames.load() > 0; }))
        << "the closed camera's preview is fed by the camera test";
    // The control belongs to the hub and outlives this test, so the callback is taken off again.
    me->SetVideoCallback(nullptr);
}

} // namespace
