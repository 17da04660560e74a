// The RTC room entered (2083): the devices this machine lacks told in the
// three shared boxes, the host's minutes switched by the meeting's setting,
// a closed speaker kept closed; and the start's microphone under the
// meeting's mute-on-join modes.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "meetingcontroller.h"
#include "meetingroomdialog_form.h"
#include "qdlgmessagebox.h"
#include "recordingrtc.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

// Finds the text label by its object name. A box without such a label gives an empty string, so a
// text check fails as an ordinary mismatch instead of following a null pointer.
QString BoxText(QDlgMessageBox* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("labelMsg"));
    return label ? label->text() : QString();
}

// Adds a recording RTC engine to the people fixture. A test sets devices, role and settings, lets
// the entry run, then reads three results: the engine's calls, the adapter's events and the shared
// boxes.
class RoomRtcEntryTest : public RoomPeopleTest {
protected:
    void SetUp() override
    {
        // The base goes first because HideBoxes looks the boxes up through the room, which must
        // exist by then.
        RoomPeopleTest::SetUp();
        rtc = std::make_unique<RecordingRtc>();
        // One device of each kind is the neutral start: no box about a missing device is due until
        // a test takes one away.
        GiveDevices(1, 1, 1);
        HideBoxes();
    }
    void TearDown() override
    {
        HideBoxes();
        // These singletons outlive the test, so a creator, role or minutes setting left here would
        // decide what the next test's entry does.
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_cur_meeting_info.creater = CCustomerInfo();
        s.m_iRightSubtitle = 0;
        s.m_selfInfo.role = 0;
        CGlobal::Instance().SetCurrentEnableMeetingMinutes(0);
        RoomPeopleTest::TearDown();
        // Released only after the base has torn down, so the recording engine is still there while
        // that runs.
        rtc.reset();
    }
    // Replaces all three lists instead of adding to them, so calls do not pile up; a count of 0
    // leaves that list empty. Ids are numbered from 0, so two microphones would be mic-0 and
    // mic-1. Nothing here tells the room, so call it before the entry.
    void GiveDevices(int mics, int speakers, int cameras)
    {
        rtc->engine->mics.entries.clear();
        rtc->engine->speakers.entries.clear();
        rtc->engine->cameras.entries.clear();
        for (int i = 0; i < mics; ++i)
            rtc->engine->mics.entries.push_back({"Mic", "mic-" + std::to_string(i), {}});
        for (int i = 0; i < speakers; ++i)
            rtc->engine->speakers.entries.push_back({"Speaker", "spk-" + std::to_string(i), {}});
        for (int i = 0; i < cameras; ++i)
            rtc->engine->cameras.entries.push_back({"Cam", "cam-" + std::to_string(i), {}});
    }
    // The first, second and third shared boxes of the room.
    QDlgMessageBox* First() { return QDlgMessageBox::GetInstance(room.get(), true); }
    QDlgMessageBox* Second() { return QDlgMessageBox::GetCaptureMsgBox(room.get()); }
    QDlgMessageBox* Third() { return QDlgMessageBox::GetGlobalMsgBox(room.get()); }
    void HideBoxes()
    {
        // Hiding does not clear the text or type of a box, so the tests read those only where they
        // expect the box to be visible.
        for (QDlgMessageBox* box : {First(), Second(), Third()})
            box->hide();
    }
    int Events(const std::string& code) const
    {
        int n = 0;
        // The comparison adds 1 for an equal code and 0 otherwise. The count covers everything
        // since adapter.events was last cleared, so clear it before the step under test.
        for (const RecordingAdapter::EventCall& e : adapter.events)
            n += e.code == code;
        return n;
    }
    // Goes through the window message, and the checks that follow rely on it having been handled
    // when Post returns.
    void Entered() { Post(WM_RTC_ENTER_ROOM, 0, 0); }

    std::unique_ptr<RecordingRtc> rtc;
};

TEST_F(RoomRtcEntryTest, MissingDevicesAreToldInTheirOwnBoxesByTheJoinChoice)
{
    // The microphone and camera boxes depend on the join choice, the speaker box does not: in the
    // third row both choices are off and the speaker is still reported. The row with no devices
    // needs all three boxes at once, which one shared box could not show.
    const struct {
        int mics, speakers, cameras;
        bool joinMic, joinCamera;
        bool micBox, speakerBox, cameraBox;
    } cases[] = {
        {0, 1, 1, true, true, true, false, false},
        {0, 1, 1, false, true, false, false, false},
        {1, 0, 1, false, false, false, true, false},
        {1, 1, 0, true, true, false, false, true},
        {1, 1, 0, true, false, false, false, false},
        {0, 0, 0, true, true, true, true, true},
        {1, 1, 1, true, true, false, false, false},
    };
    MeetingController* mc = MeetingController::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mics << c.speakers << c.cameras << c.joinMic << c.joinCamera);
        // The boxes are shared between rows. Without this the microphone box of the first row
        // would still be visible in the second, which expects none.
        HideBoxes();
        adapter.events.clear();
        GiveDevices(c.mics, c.speakers, c.cameras);
        mc->SetJoinMicOn(c.joinMic);
        mc->SetJoinCamOn(c.joinCamera);
        Entered();
        EXPECT_EQ(MeetingRoomDialogTestAccess::People(*room).MicCount(), c.mics);
        // The server hears of a missing microphone whatever was chosen.
        EXPECT_EQ(Events("031300"), c.mics == 0 ? 1 : 0);
        EXPECT_EQ(First()->isVisible(), c.micBox);
        if (c.micBox) {
            EXPECT_EQ(BoxText(First()), QStringLiteral("未检测到麦克风，请确认设备是否正常"));
            // A missing microphone and a missing speaker share this type, so only the text and the
            // choice of box tell them apart.
            EXPECT_EQ(First()->GetMsgType(), int(MsgDlgBox_NoAudioDevice));
        }
        EXPECT_EQ(Second()->isVisible(), c.speakerBox);
        if (c.speakerBox) {
            EXPECT_EQ(BoxText(Second()), QStringLiteral("未检测到扬声器，请确认设备是否正常"));
            EXPECT_EQ(Second()->GetMsgType(), int(MsgDlgBox_NoAudioDevice));
        }
        EXPECT_EQ(Third()->isVisible(), c.cameraBox);
        if (c.cameraBox) {
            EXPECT_EQ(BoxText(Third()), QStringLiteral("未检测到摄像头，请确认设备是否正常"));
            EXPECT_EQ(Third()->GetMsgType(), int(MsgDlgBox_NoCamera));
        }
    }
}

TEST_F(RoomRtcEntryTest, TheHostsMinutesFollowTheMeetingsSettingForItsCreatorOnly)
{
    CKoSignalHelper& s = CKoSignalHelper::GetInstance();
    const int me = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    // An event needs role 1 and the creator together. With both, minutes 1 and right 1 send one
    // 011301, while minutes 0 and right 1 send one 011300. Minutes 1 with right 0 opens nothing
    // and shows the expired box instead. The role 3 rows stay silent even for the creator.
    const struct {
        int role;
        int minutes;
        int right;
        bool creator;
        bool expiredBox;
        int opens, closes;
    } cases[] = {
        {1, 1, 1, true, false, 1, 0},  {1, 1, 1, false, false, 0, 0}, {1, 1, 0, true, true, 0, 0},
        {1, 0, 1, true, false, 0, 1},  {1, 0, 0, false, false, 0, 0}, {3, 1, 1, true, false, 0, 0},
        {3, 0, 1, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " minutes " << c.minutes << " right " << c.right
                                        << " creator " << c.creator);
        HideBoxes();
        adapter.events.clear();
        hub->GetMyVideoCtrl()->SetRole(c.role);
        CGlobal::Instance().SetCurrentEnableMeetingMinutes(c.minutes);
        s.m_iRightSubtitle = c.right;
        // The offset only has to give an id that differs from the user's own.
        s.m_cur_meeting_info.creater.customer_id = c.creator ? me : me + 4242;
        Entered();
        EXPECT_EQ(Events("011301"), c.opens);
        EXPECT_EQ(Events("011300"), c.closes);
        EXPECT_EQ(First()->isVisible(), c.expiredBox);
        if (c.expiredBox) {
            EXPECT_EQ(BoxText(First()), QStringLiteral("您未开通此服务或此服务已到期"));
            EXPECT_EQ(First()->GetMsgType(), int(MsgDlgBox_ServiceExpired));
        }
    }
}

TEST_F(RoomRtcEntryTest, AClosedSpeakerStaysClosedAndAHiddenRoomStartsNothing)
{
    hub->GetMyVideoCtrl()->SetRole(1);
    CGlobal::Instance().SetCurrentEnableMeetingMinutes(0);
    CKoSignalHelper::GetInstance().m_cur_meeting_info.creater.customer_id =
        CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    for (bool speakerOpen : {true, false}) {
        SCOPED_TRACE(speakerOpen);
        bar->OpenLocalSpeaker(speakerOpen);
        // Cleared after the speaker is switched, so that calls made by the switching itself are
        // not counted as the entry's.
        rtc->engine->ClearCalls();
        Entered();
        // A closed speaker needs volume 0 sent again on entry; an open one must not get it.
        EXPECT_EQ(rtc->engine->CallsStartingWith("SetAudioPlayoutVolume(0)").size(), speakerOpen ? 0u : 1u);
        EXPECT_EQ(rtc->engine->CallsStartingWith("StopLocalAudio").size(), 1u) << "the microphone is closed";
    }
    // Hidden when the entry completes: the missing devices are still told,
    // nothing is started or switched.
    GiveDevices(0, 1, 1);
    MeetingController::GetInstance()->SetJoinMicOn(true);
    room->hide();
    rtc->engine->ClearCalls();
    adapter.events.clear();
    // Called directly, so the handler itself is tested with the room hidden, apart from the
    // message's delivery.
    room->OnRtcEnterRoom();
    EXPECT_TRUE(First()->isVisible());
    EXPECT_EQ(Events("031300"), 1);
    EXPECT_EQ(Events("011300"), 0);
    EXPECT_TRUE(rtc->engine->CallsStartingWith("StopLocalAudio").empty());
    // The prefix has no argument here, so a call with any volume would fail the check, not just
    // one with 0.
    EXPECT_TRUE(rtc->engine->CallsStartingWith("SetAudioPlayoutVolume").empty());
}

// The start's microphone: the host alone in a new meeting keeps the join
// page's choice; everybody else follows the mute-on-join mode.
TEST_F(RoomRtcEntryTest, TheStartsMicrophoneFollowsTheMuteOnJoinMode)
{
    // The rows keep these very pointers and the check at the end compares addresses, so a row must
    // name the variable and not repeat the literal.
    const char* muted = "当前会议室已设置为加入后自动静音";
    const char* smart = "当前会议已开启智能静音模式，您已被静音";
    // Mode 2 mutes only with over6 set and enough people: six others close the microphone, five
    // leave it open even with keepMute. In mode 1 keepMute drops the tip but the microphone stays
    // closed. In mode 0 it opens only if joinMic is on and keepMute is off.
    const struct {
        const char* name;
        int role, others, mode;
        bool over6, keepMute, joinMic;
        bool micOpen;
        const char* tip;
    } cases[] = {
        {"participant, mode 1", 3, 1, 1, false, false, true, false, muted},
        {"participant, mode 1, keeps mute", 3, 1, 1, false, true, true, false, nullptr},
        {"host with others, mode 1", 1, 1, 1, false, false, true, false, nullptr},
        {"host alone, mode 1", 1, 0, 1, false, false, true, true, nullptr},
        {"mode 2, six others", 3, 6, 2, true, false, true, false, smart},
        {"mode 2, five others", 3, 5, 2, true, true, true, true, nullptr},
        {"mode 2 without the large meeting", 3, 6, 2, false, false, true, true, nullptr},
        {"mode 0", 3, 1, 0, false, false, true, true, nullptr},
        {"mode 0, keeps mute", 3, 1, 0, false, true, true, false, nullptr},
        {"mode 0, closed on the join page", 3, 1, 0, false, false, false, false, nullptr},
    };
    CGlobal& g = CGlobal::Instance();
    CKoSignalHelper& s = CKoSignalHelper::GetInstance();
    // The microphone opens without asking the host.
    s.m_cur_meeting_info.allow_cancel_mute = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts in a fresh room. The new one is built before the assignment destroys the
        // old, so both exist for a moment.
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        hub->DeleteAllVideoCtrls();
        // Fetched after the deletion, since a pointer taken earlier could refer to a deleted
        // control.
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        // Starts as the opposite of the expected state, so a row passes only if joining really
        // sets the microphone.
        me->m_bMicOpen = !c.micOpen;
        s.m_selfInfo.role = c.role;
        g.SetTempEnterMeetingMode(c.mode);
        g.SetIsOver6Participants(c.over6);
        g.SetCurKeepMute(c.keepMute);
        g.SetCurKeepCameraOff(false);
        MeetingController::GetInstance()->SetJoinMicOn(c.joinMic);
        MeetingController::GetInstance()->SetJoinCamOn(false);
        FullCustomerInfo self = Self();
        // The role is given twice, in the helper's own info and in the member list, and the two
        // must agree.
        self.role = c.role;
        std::vector<FullCustomerInfo> list{self};
        for (int i = 1; i <= c.others; ++i)
            list.push_back(Other(i));
        // Cleared just before joining, so tips raised while the room was being set up do not
        // count.
        TipHook::Clear();
        Join(list);
        EXPECT_EQ(me->IsOpenMic(), c.micOpen);
        const QStringList tips = TipHook::Texts();
        // Both texts are checked in every row, so the wrong tip fails as well as a missing one. A
        // null tip matches neither pointer and requires both to be absent.
        for (const char* text : {muted, smart})
            EXPECT_EQ(tips.contains(QString::fromUtf8(text)), c.tip == text)
                << tips.join('|').toStdString();
    }
    // This fixture's TearDown does not reset these three, so they are put back here for the tests
    // that follow.
    s.m_cur_meeting_info.allow_cancel_mute = 0;
    g.SetTempEnterMeetingMode(1);
    g.SetIsOver6Participants(false);
}

} // namespace
