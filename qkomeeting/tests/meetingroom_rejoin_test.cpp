// The end of a join (devices announced, the tool bar told which devices
// exist, the lock state, the companion's callback) and a re-join's answer
// about who shares now: the view kept, closed, or replaced by the new share,
// and a share the server still holds for this client ended there.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "accountfakelib.h"
#include "dlgshareothertipbar.h"
#include "extendscreenmanager.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomcheckin.h"
#include "meetingroomdialog_form.h"
#include "meetingroomsharemanager.h"
#include "qtvideohelper.h"
#include "quality/recordfloatbar.h"
#include "recordingrtc.h"
#include "toolbarwidget.h"
#include "qtvideohelperaccess.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row's values must come back unchanged as exactly three query items. In the second row a raw
// "a&sign=forged" would split at the ampersand into a fourth item, a second sign; in the third a
// raw # would start the fragment and cut off what follows it.
TEST(CompanionCallbackTest, TheValuesCannotAddFields)
{
    const struct {
        const char* id;
        const char* pwd;
        const char* sign;
    } cases[] = {{"912000001", "123456", "agreed"}, {"912000001", "a&sign=forged", "s"}, {"9 1", "#x?y=", ""}};
    for (const auto& c : cases) {
        // Strict parsing refuses a URL with a raw space instead of repairing it, so the id "9 1"
        // is valid here only if the builder percent-encoded it.
        const QUrl url(CompanionCallbackUrl(QString::fromUtf8(c.id), QString::fromUtf8(c.pwd), QString::fromUtf8(c.sign)),
                       QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << c.pwd;
        EXPECT_EQ(url.scheme(), QStringLiteral("marovanet"));
        EXPECT_EQ(url.host(), QStringLiteral("kolomeeting"));
        EXPECT_EQ(url.path(), QStringLiteral("/meetingCreateCallBack"));
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItems().size(), 3) << c.pwd;
        // Full decoding turns the percent sequences back into characters, so the comparison is
        // with the very text that was passed in.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("meetingId"), QUrl::FullyDecoded), QString::fromUtf8(c.id));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("meetingPwd"), QUrl::FullyDecoded), QString::fromUtf8(c.pwd));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("sign"), QUrl::FullyDecoded), QString::fromUtf8(c.sign));
    }
}

// Both rows join the same two people. With start type 0 and the own microphone open the tab counts
// one unmuted person; with start type 1 and one invitee on the hub's list it counts one who has
// not joined.
TEST_F(RoomPeopleTest, AJoinCountsTheOpenMicrophonesOrTheInviteesOnTheTab)
{
    const struct {
        bool micOpen;
        int startType;
        const char* tab;
    } cases[] = {{true, 0, "未静音(1人)"}, {false, 1, "未入会(1人)"}};
    const int savedStart = CGlobal::m_startType;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // A new room for each row, so the tab's text comes from this row's join and not from the
        // one before.
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        // Microphone, start type and invitee are set before RunJoinMeeting, because the tab is
        // read right after that call returns.
        hub->GetMyVideoCtrl()->m_bMicOpen = c.micOpen;
        CGlobal::m_startType = c.startType;
        if (c.startType != 0) {
            auto* person = new ST_KoChatUnJoinPerson();
            person->qstrOpenID = QStringLiteral("o-9");
            hub->m_listKoChatUnJoin.append(person);
        }
        stMsgContent record;
        record.participants = {Self(), Other(1)};
        record.event_param = "g-912345678";
        room->RunJoinMeeting(&record);
        // Read before the tiles are in: the start's device check then closes
        // the microphone this machine lacks, and that report counts again.
        EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonNotMute->text(), QString::fromUtf8(c.tab));
        // The room is destroyed only after the fill has ended; the join goes on adding tiles after
        // RunJoinMeeting has returned.
        ASSERT_TRUE(SpinUntil([this] { return !MeetingRoomDialogTestAccess::IsJoinFillRunning(*room); }));
        // The hub outlives the room, so invitees and tiles are cleared by hand; otherwise the next
        // row would count them too.
        hub->ClearKoChatUnJoin();
        room.reset();
        hub->DeleteAllVideoCtrls();
    }
    CGlobal::m_startType = savedStart;
    hub->GetMyVideoCtrl()->m_bMicOpen = false;
}

// The device and share steps follow at once.
RoomSurroundings NoCaptureDelays()
{
    // Only these four delays become zero; the other surroundings keep their defaults.
    RoomSurroundings t;
    t.devices.deviceStepMs = 0;
    t.devices.announceMs = 0;
    t.share.captureFailMs = 0;
    t.share.previewMs = 0;
    return t;
}

// Starts each test in a joined room with this client and two others. A test writes the share
// record with Sharers, optionally opens a view with Watching, and then calls Rejoin, which makes
// the room act on that record. Much of the state lives in singletons, so TearDown puts it back by
// hand.
class RoomRejoinTest : public RoomPeopleTest {
protected:
    // Set in the constructor because the room already exists when RoomPeopleTest::SetUp returns; a
    // change made after that call would come too late for it.
    RoomRejoinTest() { surroundings = NoCaptureDelays(); }
    void SetUp() override
    {
        RoomPeopleTest::SetUp();
        // This client needs a customer id: 0 stands for nobody in the share records.
        m_savedUserType = CGlobal::Instance().m_iUserType;
        SetAnonymousIds(account, "77", "7");
        CGlobal::Instance().m_iUserType = 1;
        // The recording engine has to be in place before the child dialogs are set up and the join
        // runs.
        rtc = std::make_unique<RecordingRtc>();
        room->InitChildDlg();
        Join({Self(), Other(1), Other(2)});
        // The join itself sends events and may show tips. Dropping them here lets a test count
        // only what its own steps cause.
        adapter.events.clear();
        TipHook::Clear();
    }
    void TearDown() override
    {
        // The three share records and the lock state belong to a singleton; a sharer left here
        // would be found by the next test's join.
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_cur_meeting_info.screen_share = CCustomerInfo();
        s.m_cur_meeting_info.window_share = CCustomerInfo();
        s.m_cur_meeting_info.board_share = CCustomerInfo();
        s.m_cur_meeting_info.meeting_lock = 0;
        // The board is reached through the room, so it is ended before the base class's TearDown.
        room->Board().TerminateProcessShareBoard();
        MeetingRoomShareManager::Instance()->Reset();
        ShareManager::GetInstance().Reset();
        hub->SetMySelfShare(false);
        CGlobal::Instance().SetOtherShareScreen(false);
        CGlobal::Instance().SetOtherShareBoard(false);
        CGlobal::Instance().m_bCompanionStart = false;
        RoomPeopleTest::TearDown();
        // Released only after the base class's TearDown, so the engine is still there while that
        // runs.
        rtc.reset();
        CGlobal::Instance().m_iUserType = m_savedUserType;
    }
    int Events(const std::string& code) const
    {
        // Counts exact matches of the code; each comparison adds 0 or 1.
        int n = 0;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            n += e.code == code;
        return n;
    }
    // The server's record of the running shares, as a join answer leaves it.
    void Sharers(const CCustomerInfo& board, const CCustomerInfo& screen, const CCustomerInfo& window)
    {
        // Only the stored record changes here. The view does not follow until Rejoin is called,
        // and a default CCustomerInfo means that nobody shares in that way.
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_cur_meeting_info.board_share = board;
        s.m_cur_meeting_info.screen_share = screen;
        s.m_cur_meeting_info.window_share = window;
    }
    void Rejoin()
    {
        // The same three people and the same meeting as before, so any difference a test sees
        // comes from the state it set up. One pass of the event loop delivers what was queued;
        // steps that come later need SpinUntil.
        stMsgContent again;
        again.participants = {Self(), Other(1), Other(2)};
        again.event_param = "g-912345678";
        room->ReJoinMeeting(again);
        QCoreApplication::processEvents();
    }
    // Another participant's screen (2) or window (3) share, as its broadcast shows it.
    void Watching(int who, int type)
    {
        QString id = QString::fromStdString(IdOf(Other(who)));
        MeetingRoomShareManager::Instance()->HandleOtherOpenShare(id, type, true, false);
    }
    // Screen and window shares use the same tile id, so a sharer who moves from one to the other
    // still has a tile under this name. A whiteboard has none.
    static std::string Tile(int who) { return "sharescreen_" + IdOf(Other(who)); }
    bool WatchBarShown() { return room->GetShareOtherTipBar()->isVisible(); }

    std::unique_ptr<RecordingRtc> rtc;
    int m_savedUserType = 0;
};

// Each row shows a share or none, changes the server's record, and re-joins. For "a whiteboard
// wins over a screen" the room watches the first participant's screen, the record names the second
// for a board and the first for a screen, and the result is type 4 by the second with no share
// tile left.
TEST_F(RoomRejoinTest, TheShareViewFollowsWhoSharesAfterTheRejoin)
{
    const CCustomerInfo none;
    const CCustomerInfo p1 = Other(1).customer, p2 = Other(2).customer;
    const struct {
        const char* label;
        int watchingWho, watchingType; // 0: nothing shown before
        CCustomerInfo board, screen, window;
        // 2 is a screen, 3 a window and 4 a whiteboard, as in the share manager's own record.
        int recordType; // the share the room records afterwards (0 none)
        int recordWho;
        bool tileOfP1, tileOfP2;
    } cases[] = {
        {"the same screen share stays", 1, 2, none, p1, none, 2, 1, true, false},
        {"nobody shares any more", 1, 2, none, none, none, 0, 0, false, false},
        {"the sharer moved to a window", 1, 2, none, none, p1, 3, 1, true, false},
        {"another sharer's screen", 1, 2, none, p2, none, 2, 2, false, true},
        {"a whiteboard wins over a screen", 1, 2, p2, p1, none, 4, 2, false, false},
        {"a share begun while away is shown", 0, 0, none, none, p2, 3, 2, false, true},
        {"nothing shown, nothing shared", 0, 0, none, none, none, 0, 0, false, false},
    };
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.watchingWho != 0)
            Watching(c.watchingWho, c.watchingType);
        // Taken after Watching and before the re-join, so the address can show whether the tile
        // was kept or made anew under the same id.
        CVideoCtrl* before = hub->GetVideoCtrlByUserID(Tile(1));
        Sharers(c.board, c.screen, c.window);
        Rejoin();
        // The whiteboard may come up later than the single pass of the event loop in Rejoin, so
        // only this type is waited for.
        if (c.recordType == 4) {
            EXPECT_TRUE(SpinUntil([&] { return record->GetOtherShareType() == 4; }, 2000));
        }
        EXPECT_EQ(record->GetOtherShareType(), c.recordType);
        EXPECT_EQ(record->GetShareUserID().toStdString(), c.recordWho ? IdOf(Other(c.recordWho)) : std::string());
        // The hub's list and the video helper each keep tiles of their own; checking both finds a
        // tile that was removed from one and left in the other.
        EXPECT_EQ(hub->GetVideoCtrlByUserID(Tile(1)) != nullptr, c.tileOfP1);
        EXPECT_EQ(QtVideoHelperTestAccess::HasTile(Tile(1)), c.tileOfP1);
        EXPECT_EQ(QtVideoHelperTestAccess::HasTile(Tile(2)), c.tileOfP2);
        // The watching bar is for screens and windows; a board shows its host.
        EXPECT_EQ(WatchBarShown(), c.recordType == 2 || c.recordType == 3);
        if (c.recordType == 2 && c.recordWho == 1) {
            EXPECT_EQ(hub->GetVideoCtrlByUserID(Tile(1)), before) << "an unchanged share keeps its tile";
        }
        // These codes end a screen, a window and a board share. Every sharer in the table is
        // somebody else, so none of them may be sent.
        EXPECT_EQ(Events("030500") + Events("030600") + Events("030700"), 0) << "nothing of this client's ended";
        // The next row starts from an empty view.
        Sharers(none, none, none);
        // An empty record closes whatever the row left open. The assertions stop the test here if
        // something stays, since the next row would otherwise start from a false state.
        Rejoin();
        ASSERT_EQ(record->GetOtherShareType(), 0);
        ASSERT_FALSE(QtVideoHelperTestAccess::HasTile(Tile(1)) || QtVideoHelperTestAccess::HasTile(Tile(2)));
    }
}

// Into a discussion group's room and back: the leave button names what it
// leaves, a local recording ends at the group's door, captions are told
// again on the way back.
TEST_F(RoomRejoinTest, ARejoinSetsTheGroupStateOfTheBarTheRecordingAndTheCaptions)
{
    // Captions are told again only if they are on and the room is not a group's: the first row has
    // them on but is in a group, the third is in the main meeting with them off, and both expect
    // 0.
    const struct {
        const char* label;
        bool inGroup;
        const char* room;
        bool captions;
        const char* leave;
        bool recordingGoesOn;
        int captionUpdates;
    } cases[] = {
        {"into a group's room", true, "g-group-1", true, "离开讨论组", false, 0},
        {"back in the main meeting", false, "g-912345678", true, "结束会议", true, 1},
        {"a reconnection without captions", false, "g-912345678", false, "结束会议", true, 0},
    };
    // With a minimum of 0 the recording can start however little disk space the machine has free.
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    const int savedRole = signal->m_selfInfo.role;
    signal->SetSelfRole(1);
    signal->m_cur_meeting_info.translation_right = 1;
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts a recording of its own, and the assertion makes sure there is one for
        // the re-join to end or to keep.
        room->onMoreRecordInMeeting();
        ASSERT_TRUE(MeetingRoomDialogTestAccess::Recording(*room).IsRecording());
        // Cleared once the recording runs, so a later StopRecord can only come from the re-join.
        rtc->engine->ClearCalls();
        CGlobalSubtitleData::bOpenV2Subtitle = c.captions;
        signal->m_bInGroupDiscussion = c.inGroup;
        // The second screen shows a participant of the room being left.
        CVideoCtrl* shown = hub->GetVideoCtrlByUserID(IdOf(Other(1)));
        ExtendScreenManager::GetInstance()->SetLockLookPerson(shown);
        adapter.events.clear();
        stMsgContent again;
        // Rejoin() is not used here because it fixes the meeting's id, and these rows need the id
        // of the group's room.
        again.participants = {Self(), Other(1), Other(2)};
        again.event_param = c.room;
        room->ReJoinMeeting(again);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->IsDiscussGroupMode(), c.inGroup);
        EXPECT_EQ(bar->Button("toolButtonExitMeeting")->Caption(), QString::fromUtf8(c.leave));
        EXPECT_EQ(MeetingRoomDialogTestAccess::Recording(*room).IsRecording(), c.recordingGoesOn);
        // The engine is told to stop; the bar goes.
        EXPECT_EQ(rtc->engine->CallsStartingWith("StopRecord").size(), c.recordingGoesOn ? 0u : 1u);
        EXPECT_EQ(MeetingRoomDialogTestAccess::Recording(*room).Bar()->isVisible(), c.recordingGoesOn);
        EXPECT_EQ(Events("033300"), c.captionUpdates);
        // Entering a group's room lets go of the locked person; the other rows keep them. The tile
        // is compared by address only, so it need not exist any more.
        EXPECT_EQ(ExtendScreenManager::GetInstance()->GetExtendPerson() == shown, !c.inGroup);
        ExtendScreenManager::GetInstance()->Reset();
        // A recording that went on is ended here, so that the next row can start a new one.
        if (MeetingRoomDialogTestAccess::Recording(*room).IsRecording())
            MeetingRoomDialogTestAccess::Recording(*room).Bar()->StopRecord(false);
    }
    // These values are static or belong to singletons and would reach the tests that follow.
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    signal->m_bInGroupDiscussion = false;
    signal->m_cur_meeting_info.translation_right = 0;
    signal->SetSelfRole(savedRole);
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
}

// Invitee and sign-in belong to the room being left, so both must be gone after the re-join, while
// the tiles of real participants remain.
TEST_F(RoomRejoinTest, ARejoinForgetsTheInviteesAndTheRunningSignIn)
{
    // An invitee of the chat application with its placeholder tile, as the
    // room makes it.
    auto* person = new ST_KoChatUnJoinPerson();
    person->qstrOpenID = QStringLiteral("o-1");
    person->qstrName = QStringLiteral("Invitee");
    auto* placeholder = new CVideoCtrl();
    placeholder->SetUserId("unjoined_o-1");
    person->pVideoCtrl = placeholder;
    hub->m_listKoChatUnJoin.append(person);
    // The placeholder is now known in two places, the invitee's entry and the hub's tile list. The
    // re-join has to clear both, which is why the count and the lookup are checked separately.
    hub->InsertVideoCtrl("unjoined_o-1", placeholder);
    // A sign-in runs and this client has signed.
    hub->m_strAStartSignInUserID = IdOf(Other(1));
    hub->m_bLocalSignedIn = true;
    // False while the sign-in runs; the re-join is expected to set it back to true.
    hub->m_bStartCheckIn = false;
    QWidget* tag = MeetingRoomDialogTestAccess::SignInTag(*room);
    ASSERT_NE(tag, nullptr);
    // Shown by hand first, since a tag that was hidden from the start would pass the later check
    // without the re-join doing anything.
    tag->show();

    Rejoin();
    EXPECT_EQ(hub->GetKoChatUnJoinCount(), 0);
    EXPECT_EQ(hub->GetVideoCtrlByUserID("unjoined_o-1"), nullptr);
    EXPECT_FALSE(tag->isVisible());
    EXPECT_TRUE(hub->m_strAStartSignInUserID.empty());
    EXPECT_FALSE(hub->m_bLocalSignedIn);
    EXPECT_TRUE(hub->m_bStartCheckIn);
    // The participants themselves stay.
    EXPECT_NE(hub->GetVideoCtrlByUserID(IdOf(Other(1))), nullptr);
}

TEST_F(RoomRejoinTest, TheOpenSettingsPageShowsTheScreenshotBanAfterARejoin)
{
    room->onMoreBasicMeetingSetting();
    MeetingMoreSettingsBasicSettingDlg* page = MeetingRoomDialogTestAccess::Settings(*room).MeetingPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    // The ban is switched on first and the box then cleared by hand, so page and setting disagree
    // and the final check depends on the re-join refreshing the open page.
    CGlobal::Instance().SetForbidScreenShot(true, QString());
    page->form().checkBoxForbidScreenShot->setChecked(false);
    Rejoin();
    EXPECT_TRUE(page->form().checkBoxForbidScreenShot->isChecked());
    page->hide();
    CGlobal::Instance().SetForbidScreenShot(false, QString());
}

// The record names this client as sharer although nothing is shared here, as after a lost
// connection. The re-join must send the end event of that one kind: a board in the record gives
// one 030700 and neither of the other two.
TEST_F(RoomRejoinTest, AShareTheServerStillHoldsForThisClientIsEndedThere)
{
    const CCustomerInfo none, me = Self().customer;
    const struct {
        CCustomerInfo board, screen, window;
        const char* code;
    } cases[] = {{me, none, none, "030700"}, {none, me, none, "030500"}, {none, none, me, "030600"}};
    for (const auto& c : cases) {
        adapter.events.clear();
        Sharers(c.board, c.screen, c.window);
        Rejoin();
        for (const char* code : {"030500", "030600", "030700"})
            EXPECT_EQ(Events(code), std::string(code) == c.code ? 1 : 0) << c.code << " sent " << code;
    }
    // A share this client still runs is left alone.
    adapter.events.clear();
    // An own share is marked in two places, the hub's flag and the share manager's status. Both
    // are set, so the same record now describes a share that really runs and no end event may
    // follow.
    hub->SetMySelfShare(true);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    Sharers(none, me, none);
    Rejoin();
    EXPECT_EQ(Events("030500"), 0);
    EXPECT_TRUE(hub->IsMySelfShare());
}

// The own share runs locally, but the record names another participant's screen. The local share
// must give way in the hub and in the share manager, and the other's screen takes its place.
TEST_F(RoomRejoinTest, AnotherSharerNamedByTheAnswerEndsTheOwnShareAndIsShown)
{
    hub->SetMySelfShare(true);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    Sharers(CCustomerInfo(), Other(1).customer, CCustomerInfo());
    Rejoin();
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_TRUE(ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare));
    EXPECT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), 2);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(Tile(1)));
    // The server's record names the other sharer: nothing to end there.
    EXPECT_EQ(Events("030500"), 0);
}

TEST_F(RoomRejoinTest, TheJoinsEndTellsTheToolBarItsDevicesAndTheLockState)
{
    // The recording engine has one camera, no microphone and no speaker.
    rtc->engine->cameras.entries = {{"Cam", "cam-1", {}}};
    // Without entries the microphone and the speaker must be reported as status 2, no device; the
    // single camera must give some other status.
    rtc->engine->mics.entries.clear();
    rtc->engine->speakers.entries.clear();
    CKoSignalHelper::GetInstance().m_cur_meeting_info.meeting_lock = 2;
    // The spies are connected before the join's end is signalled; they would miss anything emitted
    // earlier.
    QSignalSpy mic(hub, &QGlobalData::sigLocalMicStatus);
    QSignalSpy speaker(hub, &QGlobalData::sigLocalSpeakerStatus);
    QSignalSpy camera(hub, &QGlobalData::sigLcoalCameraStatus);
    QSignalSpy lock(SDKSignal::GetInstance(), &SDKSignal::sigMeetingLock);
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    // Put into the floating style and hidden, so that the return to the bottom is a visible change
    // and not the state the bar already had.
    bar->setFloatStyle();
    bar->hide();
    // The signal that ends a join is emitted directly, which runs the closing steps again in a
    // room that has already joined.
    emit hub->sigScreenModAddPersonFinish();
    QCoreApplication::processEvents();
    ASSERT_FALSE(mic.isEmpty());
    // The last report counts, because a status may be sent more than once on the way.
    EXPECT_EQ(mic.last().at(0).toInt(), 2) << "no microphone";
    ASSERT_FALSE(speaker.isEmpty());
    EXPECT_EQ(speaker.last().at(0).toInt(), 2) << "no speaker";
    ASSERT_FALSE(camera.isEmpty());
    EXPECT_NE(camera.last().at(0).toInt(), 2) << "a camera";
    // A meeting_lock of 2 must reach the tool bar as one signal carrying true.
    ASSERT_EQ(lock.size(), 1);
    EXPECT_TRUE(lock.at(0).at(0).toBool());
    // The non-share layout comes a little later: the bar back at the bottom.
    EXPECT_TRUE(bar->IsFloatStyle());
    // The layout change runs on a delay of its own, hence the wait of up to three seconds; right
    // after the signal the bar is still floating.
    EXPECT_TRUE(SpinUntil([&] { return !bar->IsFloatStyle() && bar->isVisible(); }, 3000));
}

TEST_F(RoomRejoinTest, AJoinAnnouncesTheDevicesInUseOnce)
{
    // The fixture's room joined before these devices existed, so it is dropped together with its
    // tiles and new rooms are made below.
    room.reset();
    hub->DeleteAllVideoCtrls();
    rtc->engine->mics.entries = {{"Desk Mic", "mic-7", {}}};
    rtc->engine->speakers.entries = {{"Desk Speaker", "spk-7", {}}};
    rtc->engine->defaultMic = "mic-7";
    rtc->engine->defaultSpeaker = "spk-7";
    RTCDeviceRecord mic, speaker;
    // The records carry the same names and ids as the engine's entries, so the default id "mic-7"
    // leads to the name "Desk Mic" in the tip.
    mic.strName = "Desk Mic";
    mic.strId = "mic-7";
    speaker.strName = "Desk Speaker";
    speaker.strId = "spk-7";
    rtc->rtc->m_vecMicDevices = {mic};
    rtc->rtc->m_vecSpeakerDevices = {speaker};
    CGlobal& g = CGlobal::Instance();
    // With the system default chosen, the device really used has to be resolved through the
    // engine's default ids.
    g.m_qstrAudioInput = QStringLiteral("系统默认");
    g.m_qstrAudioOutput = QStringLiteral("系统默认");
    // Empty ids mean that no device has been announced yet. The first join changes them to mic-7
    // and spk-7, and the second finds them unchanged.
    g.SetAudioRealInputID(QString());
    g.SetAudioRealOutputID(QString());
    const auto joinInANewRoom = [this] {
        room = std::make_unique<MeetingRoomDialog>(nullptr, NoCaptureDelays());
        room->InitChildDlg();
        room->show();
        // Cleared just before the join, so the texts read afterwards belong to this join alone.
        TipHook::Clear();
        Join({Self(), Other(1)});
    };
    joinInANewRoom();
    EXPECT_TRUE(SpinUntil([] { return TipHook::Texts().size() >= 2; }, 2000));
    EXPECT_TRUE(TipHook::Texts().contains(QStringLiteral("正在使用Desk Mic作为麦克风"))) << TipHook::Texts().join('|').toStdString();
    EXPECT_TRUE(TipHook::Texts().contains(QStringLiteral("正在使用Desk Speaker作为扬声器")));
    EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("mic-7"));
    EXPECT_EQ(g.GetAudioRealOutputID(), QStringLiteral("spk-7"));
    // The same devices at the next join: nothing to tell.
    room.reset();
    hub->DeleteAllVideoCtrls();
    joinInANewRoom();
    // The condition is never true, so this simply runs the event loop for 100 ms and gives an
    // unwanted tip time to appear.
    SpinUntil([] { return false; }, 100);
    // Both device tips begin with these words, so one search covers microphone and speaker.
    EXPECT_FALSE(TipHook::Texts().join('|').contains(QStringLiteral("正在使用"))) << TipHook::Texts().join('|').toStdString();
    g.m_qstrAudioInput.clear();
    g.m_qstrAudioOutput.clear();
    g.SetAudioRealInputID(QString());
    g.SetAudioRealOutputID(QString());
}

} // namespace
