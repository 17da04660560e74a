// The meeting room's join, its message switch and participants coming and
// going, on a real room with the real screen module (offscreen).
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "attendeemywidget.h"
#include "common/utility.h"
#include "attendeerows.h"
#include "ckosignallistener.h"
#include "captionrightwgt.h"
#include "chatwidget.h"
#include "contactwgt.h"
#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "quality/dlgqosmonitor.h"
#include "meetingroomdialog_form.h"
#include "meetingroomgroupdiscussionin.h"
#include "videoctrl.h"
#include "toolbarbutton.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>

#include "dlgtormsgbox.h"
#include "tiphook.h"
#include "groupdiscussionaccess.h"
#include "qtvideohelperaccess.h"

#include <KOScreenMod2/koscreentypes.h>
#include <KOScreenMod2/koscreenwin32.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>

namespace {

// Two codes have a leave reason of their own: 100006 gives 65562 and 100044 gives 65563. The other
// codes in the table fall to 65564. The rows 0 and 100045, one above a known code, hold that
// fallback to exact matches rather than ranges.
TEST(MeetingRoomRulesTest, ExitMessageCodesBecomeLeaveReasons)
{
    const struct {
        uintptr_t code;
        int reason;
    } cases[] = {{501, 65564}, {100006, 65562}, {100044, 65563}, {0, 65564}, {100045, 65564}};
    for (const auto& c : cases)
        EXPECT_EQ(ExitReasonForExitMessage(c.code), c.reason) << c.code;
}

// A set notRemind silences the notice whatever the other two values are. Otherwise receiver picks
// the roles: 0 shows it to roles 1 and 2, 1 only to role 1, and 2 only to role 2. Role 3 gets none
// in either of its rows. Thus {0, 2, 1} is false, while {0, 2, 2} is true.
TEST(MeetingRoomRulesTest, JoinAndLeaveNoticesFollowTheReminderSettings)
{
    const struct {
        int notRemind, receiver, role;
        bool shown;
    } cases[] = {
        {0, 0, 1, true},  {0, 1, 1, true},  {0, 2, 1, false}, {0, 0, 2, true},  {0, 1, 2, false},
        {0, 2, 2, true},  {1, 0, 1, false}, {1, 2, 2, false}, {0, 0, 3, false}, {0, 2, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinLeaveNoticeShown(c.notRemind, c.receiver, c.role), c.shown)
            << c.notRemind << "/" << c.receiver << "/" << c.role;
}

// The test calls RunJoinMeeting itself, so that it can look at the room between the join and the
// later filling with tiles. The list is applied within the call, the tiles follow while the event
// loop runs.
TEST_F(RoomPeopleTest, AJoinAddsGuestTilesAfterwardsAndAudienceWithoutOne)
{
    QSignalSpy finished(hub, &QGlobalData::sigScreenModAddPersonFinish);
    stMsgContent record;
    // The guests are given out of order, and the last one, made with a second argument of 0, is
    // the audience member. Four participants must therefore end as three tiles.
    record.participants = {Self(), Other(2), Other(1), Other(3, 0)};
    record.event_param = "g-912345678";
    room->RunJoinMeeting(&record);
    EXPECT_EQ(QtVideoHelper::TileCount(), 0u) << "tiles come after the join, one by one";
    EXPECT_TRUE(hub->m_bJoinListApplied);
    // The fill needs the event loop, which SpinUntil keeps running. This is an ASSERT because the
    // tile checks below mean nothing until the fill has ended.
    ASSERT_TRUE(SpinUntil([this] { return !MeetingRoomDialogTestAccess::IsJoinFillRunning(*room); }));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(QtVideoHelper::TileCount(), 3u);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Self())));
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(1))));
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(2))));
    ASSERT_NE(hub->GetVideoCtrlByUserID(IdOf(Other(3, 0))), nullptr) << "the audience member is listed";
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(3, 0))));
    EXPECT_EQ(hub->GetMyVideoCtrl()->GetUserId(), IdOf(Self()));
    EXPECT_EQ(CGlobal::Instance().m_strACurGlobalMeetingID, "g-912345678");
    EXPECT_FALSE(hub->m_bRecreateDeviceID);
}

// Follows one room through the main meeting, a group and back, and checks three results of
// ShowRtcRoomTitle at each step: the title text, whether the discussion timer runs, and the
// seconds counted so far.
TEST_F(RoomPeopleTest, TheRtcRoomsTitleIsTheMeetingNumberOrTheGroupsNameWhoseTimeIsCounted)
{
    CGlobal& g = CGlobal::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    MeetingRoomGroupDiscussionIn* groups = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room);
    ASSERT_NE(groups, nullptr);
    const QLabel* title = MeetingRoomDialogTestAccess::form(*room).labelMeetingNumber;
    // The entry names the main meeting's RTC room and shows its number.
    signal.m_bInGroupDiscussion = false;
    // The meeting ID has to be in place before EnterRtcRoom, because the room's own ID and the
    // title are both checked against it straight after the call.
    g.m_strACurMeetingID = "912345678";
    room->EnterRtcRoom(QStringLiteral("Me"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::MeetingId(*room), "912345678");
    EXPECT_EQ(title->text(), QStringLiteral("会议号：912345678"));
    const struct {
        const char* what;
        bool inGroup;
        const char* groupId;
        const char* title;
        bool counting;
        // The count expected after the step. It also decides the count the step starts with, see
        // the assignment in the loop.
        int seconds;
    } steps[] = {
        {"main meeting", false, "", "会议号：912345678", false, 55},
        {"a group's room", true, "gr-1", "room-1", true, 0},
        {"a group without its record keeps both", true, "", "room-1", true, 7},
        {"back in the main meeting", false, "", "会议号：912345678", false, 7},
    };
    // The steps share one room and build on each other. The group without its record can keep
    // title and timer only because the step before set them, so the order of the rows matters.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        signal.m_bInGroupDiscussion = step.inGroup;
        g.m_strACurMeetingID = step.inGroup ? "g-room-1" : "912345678";
        DiscussRoomInfo info;
        // An empty gr_id is what stands for a missing group record here. The other two fields are
        // filled in all steps, so the main meeting's steps also show that a leftover room name is
        // not used outside a group.
        info.gr_id = QString::fromUtf8(step.groupId);
        info.global_discuss_id = QStringLiteral("gd-1");
        info.room_name = QStringLiteral("room-1");
        GroupDiscussionTestAccess::SetCurrentGroupRoom(*groups, info);
        // A step that expects 0 starts at 55, so reading 0 afterwards proves a reset. A step that
        // expects another value starts at that value, so reading it again proves the count was
        // left alone: 55 becomes 0 on entering the group, while 7 stays 7 in the next step.
        g.m_iDiscussSeconds = step.seconds == 0 ? 55 : step.seconds;
        MeetingRoomDialogTestAccess::ShowRtcRoomTitle(*room);
        EXPECT_EQ(title->text(), QString::fromUtf8(step.title));
        EXPECT_EQ(MeetingRoomDialogTestAccess::IsDiscussTimerRunning(*room), step.counting);
        EXPECT_EQ(g.m_iDiscussSeconds, step.seconds);
    }
    // The signal helper and CGlobal outlive this room, so a group state left in them would reach
    // the tests that run next.
    signal.m_bInGroupDiscussion = false;
    g.m_iDiscussSeconds = 0;
    GroupDiscussionTestAccess::SetCurrentGroupRoom(*groups, DiscussRoomInfo());
}

// The third argument of Other() gives the second participant this account's own device ID. The
// flag must then be raised, whereas the ordinary join further up expects it to stay false.
TEST_F(RoomPeopleTest, AnotherParticipantOnThisDeviceIsNoticed)
{
    Join({Self(), Other(1, 1, CKoAccountHelper::GetInstance().DeviceId())});
    EXPECT_TRUE(hub->m_bRecreateDeviceID);
}

// A chat-application meeting shows the default head of a participant whose
// picture is still on its way; other joins leave the head to the picture.
TEST_F(RoomPeopleTest, AChatApplicationJoinShowsTheDefaultHeadUntilThePictureArrives)
{
    // The default head needs both conditions, start type 1 and a picture address. Each of the
    // other two rows takes one of them away and must leave the head images null.
    const struct {
        int startType;
        const char* avatar;
        bool defaultHead;
    } cases[] = {{1, "http://127.0.0.1:9/head.png", true}, {1, "", false}, {0, "http://127.0.0.1:9/head.png", false}};
    const int savedStart = CGlobal::m_startType;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startType << " " << c.avatar);
        // Each case gets a room of its own. The new dialog is constructed before the assignment
        // destroys the old one, so for a moment both exist.
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        // The hub outlives the room. Its controls are deleted and the local one is reset to a
        // default CVideoCtrl, or head images set by the case before would still be there and hide
        // a wrong result.
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        CGlobal::m_startType = c.startType;
        FullCustomerInfo self = Self();
        FullCustomerInfo other = Other(1);
        self.avatar_url = other.avatar_url = c.avatar;
        stMsgContent record;
        record.participants = {self, other};
        record.event_param = "g-912345678";
        room->RunJoinMeeting(&record);
        CVideoCtrl* remote = hub->GetVideoCtrlByUserID(IdOf(other));
        ASSERT_NE(remote, nullptr);
        // The local and the remote control take the same check. Without a default head the big
        // image must be null. With one, both sizes must equal the hub's default images, which
        // rules out some other picture.
        for (CVideoCtrl* ctrl : {hub->GetMyVideoCtrl(), remote}) {
            EXPECT_EQ(!ctrl->m_imgHeadBig.isNull(), c.defaultHead) << ctrl->GetName().toStdString();
            if (c.defaultHead) {
                EXPECT_EQ(ctrl->m_imgHeadBig, hub->DefaultHeadBig());
                EXPECT_EQ(ctrl->m_imgHeadSmall, hub->DefaultHeadSmall());
            }
        }
        // The next turn of the loop replaces the room, so the tile fill of this one has to be over
        // first.
        ASSERT_TRUE(SpinUntil([this] { return !MeetingRoomDialogTestAccess::IsJoinFillRunning(*room); }));
        hub->ClearKoChatUnJoin();
    }
    CGlobal::m_startType = savedStart;
}

// A host's invite button carries its arrow as soon as the join names the
// role, not only at the tool bar's next show.
TEST_F(RoomPeopleTest, TheJoinLaysTheInviteButtonOutForTheJoinedRole)
{
    // The skin setting is global and is put back at the end of the test. The widths and the
    // position checked below are those of the new skin.
    const bool savedSkin = IsNewSkin();
    SetIsNewSkin(true);
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    // The bar must be showing already. Otherwise its next show could lay the button out, and the
    // new width would not prove that the join did it.
    ASSERT_TRUE(bar->isVisible());
    ToolbarButton* invite = bar->Button("toolButtonInvite");
    ASSERT_NE(invite, nullptr);
    ASSERT_EQ(invite->width(), 72) << "no role yet";
    stMsgContent record;
    record.participants = {Self(), Other(1)};
    record.event_param = "g-912345678";
    room->RunJoinMeeting(&record);
    // Read straight after the join, before the event loop is spun: the button has gone from 72
    // wide without a role to 56 for the joined one.
    EXPECT_EQ(invite->width(), 56);
    EXPECT_EQ(invite->x(), 15);
    ASSERT_TRUE(SpinUntil([this] { return !MeetingRoomDialogTestAccess::IsJoinFillRunning(*room); }));
    SetIsNewSkin(savedSkin);
}

// The discussion's end clears the chat of the groups, also for a host who
// stayed in the main room; a broadcast without its record changes nothing.
TEST_F(RoomPeopleTest, TheDiscussionsEndClearsTheChat)
{
    ChatWidget* chat = MeetingRoomDialogTestAccess::GetChatWidget(*room);
    ASSERT_NE(chat, nullptr);
    // The pass without a record runs first and must leave the history alone. Its message is still
    // in the chat when the second pass adds another, and the broadcast with a record then has to
    // clear them both.
    for (bool withRecord : {false, true}) {
        SCOPED_TRACE(withRecord);
        QString from = QStringLiteral("P1"), to = QStringLiteral("所有人");
        chat->SetDiscussAllMessage(QStringLiteral("aGVsbG8="), from, to, 1);
        ASSERT_FALSE(chat->History().isEmpty());
        // The record travels as an integer in the message's first parameter, and 0 stands for
        // none. The test does not delete a record it has posted, unlike the records it hands to
        // the room by a direct call, which it deletes itself.
        Post(WM_SIGNAL_END_DISCUSSION, withRecord ? reinterpret_cast<uintptr_t>(new stMsgContent) : 0, 0);
        EXPECT_EQ(chat->History().isEmpty(), withRecord);
        // A box opened by the broadcast would otherwise stay open into the next pass or the next
        // test.
        DlgTORMsgBox::CloseAll();
    }
}

// The report about Bob's camera comes before Bob himself. It must not create a control for him,
// but it has to be kept, since the later join opens and subscribes his video without a second
// report.
TEST_F(RoomPeopleTest, ACameraReportedBeforeTheJoinIsAttachedAtTheJoin)
{
    Join({Self()});
    const FullCustomerInfo bob = Other(7);
    PostVideo(IdOf(bob), true);
    EXPECT_EQ(hub->GetVideoCtrlByUserID(IdOf(bob)), nullptr);
    room->OnJoinedMeetingBroadcast(bob);
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(IdOf(bob));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(bob)));
    EXPECT_TRUE(ctrl->IsOpenCamera());
    EXPECT_TRUE(ctrl->m_bVideoSubscribed);
    // Once he is known, a report acts on his control directly: closing the camera clears the open
    // state and the subscription together.
    PostVideo(IdOf(bob), false);
    EXPECT_FALSE(ctrl->IsOpenCamera());
    EXPECT_FALSE(ctrl->m_bVideoSubscribed);
    // A second broadcast for a known participant changes nothing.
    room->OnJoinedMeetingBroadcast(bob);
    // The pointer is compared, not just the ID, so replacing the control with an equal new one
    // would fail as well.
    EXPECT_EQ(hub->GetVideoCtrlByUserID(IdOf(bob)), ctrl);
}

// Checks the device flags at two levels for each participant: in the row data, and in what a click
// on the row's button asks of the room. It does so first with the devices named at the join, then
// with those changed by later broadcasts.
TEST_F(RoomPeopleTest, AttendeeRowsShowTheDevicesTheSignallingReportsForEachParticipant)
{
    FullCustomerInfo both = Other(1);
    both.has_camera = 1;
    both.has_mic = 1;
    FullCustomerInfo noCamera = Other(2);
    noCamera.has_mic = 1;
    FullCustomerInfo noMic = Other(3);
    noMic.has_camera = 1;
    Join({Self(), both, noCamera, noMic});
    // The rows are sorted after the join and before the list widget reads them.
    hub->UpdateUserVectorSort();

    AttendeeMyWidget list; // reads the hub's rows
    list.resize(300, 480);
    list.slotUpdateAttendeeWidget();
    // Whether a press on a participant's button asks the room for that device.
    auto asks = [&](const FullCustomerInfo& p, bool camera) {
        // grab() paints the list without showing it on a screen. It comes before the buttons are
        // read, so that their rectangles fit the rows as they are now and the click lands on the
        // right one.
        list.grab();
        QPoint at(-1, -1);
        for (const AttendeeItemButton* b : list.Buttons())
            if (b->GetUserId() == IdOf(p) && b->GetType() == (camera ? 0 : 1))
                at = b->GetRect().center();
        // The point (-1, -1) means that no button of this kind was found for the participant. A
        // button is expected even when the device is missing; only the effect of pressing it
        // differs.
        EXPECT_NE(at, QPoint(-1, -1)) << "the host sees every guest's buttons";
        QSignalSpy cameraAsked(hub, &QGlobalData::sigClickAttendeeCamera);
        QSignalSpy micAsked(hub, &QGlobalData::sigClickAttendeeMic);
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, at);
        // True only when the signal for the device asked about came exactly once. A press for a
        // device the participant lacks must give none.
        return (camera ? cameraAsked : micAsked).count() == 1;
    };
    auto row = [&](const FullCustomerInfo& p) {
        for (const AttendeeRow& r : HubAttendeeRows().Rows(IAttendeeRowSource::List::Attendees))
            if (r.userId == IdOf(p))
                return r;
        // The failure is recorded and an empty row returned, because the lambda needs a return
        // value and an ASSERT cannot be used in a function that returns one.
        ADD_FAILURE() << "no row for " << IdOf(p);
        return AttendeeRow();
    };
    struct Case {
        const FullCustomerInfo* who;
        bool camera, mic;
    };
    // The three participants cover both devices, microphone only and camera only, so a mix-up of
    // the two flags would show in the last two.
    for (const Case& c : {Case{&both, true, true}, Case{&noCamera, false, true}, Case{&noMic, true, false}}) {
        SCOPED_TRACE(c.who->userName);
        EXPECT_EQ(row(*c.who).hasCamera, c.camera);
        EXPECT_EQ(row(*c.who).hasMic, c.mic);
        EXPECT_EQ(asks(*c.who, true), c.camera);
        EXPECT_EQ(asks(*c.who, false), c.mic);
    }

    // Devices reported later through the signalling's broadcasts.
    auto about = [](const FullCustomerInfo& p) {
        auto record = std::make_shared<stMsgContent>();
        record->acting = p.customer;
        return SharedEventRecord(record);
    };
    // The two broadcasts change opposite things: the participant without a camera gains one, and
    // the one with both loses the microphone. The last check below makes sure that this one's
    // camera is still there.
    emit SDKSignal::GetInstance()->sigHasCameraBroadcast(true, about(noCamera));
    emit SDKSignal::GetInstance()->sigHasMicBroadcast(false, about(both));
    // Lets handlers that are connected through the event queue run before the rows are read again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(row(noCamera).hasCamera);
    EXPECT_TRUE(asks(noCamera, true));
    EXPECT_FALSE(row(both).hasMic);
    EXPECT_FALSE(asks(both, false));
    EXPECT_TRUE(asks(both, true));
}

// The count is read from the accessible name of the tool bar button. It must go from 1 to 2 when
// someone joins and back to 1 when the same person leaves.
TEST_F(RoomPeopleTest, TheToolBarCountsANewcomerAndALeaver)
{
    Join({Self()});
    auto countShown = [this](const QString& name) {
        for (QToolButton* b : room->findChildren<QToolButton*>())
            if (b->accessibleName() == name)
                return true;
        return false;
    };
    // Whatever the join itself refreshes is done before the newcomer comes.
    ASSERT_TRUE(SpinUntil([&] { return countShown(QStringLiteral("参会者(1)")); }));
    // A condition that stays false turns SpinUntil into a plain wait that still handles events. A
    // refresh left over from the join could otherwise update the count and hide that the
    // newcomer's own join did not.
    SpinUntil([] { return false; }, 700);
    room->OnJoinedMeetingBroadcast(Other(7));
    EXPECT_TRUE(SpinUntil([&] { return countShown(QStringLiteral("参会者(2)")); }))
        << "the tool bar does not count the newcomer";
    auto* left = new stMsgContent;
    left->target = Other(7).customer;
    Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(left), 0);
    EXPECT_TRUE(SpinUntil([&] { return countShown(QStringLiteral("参会者(1)")); }))
        << "the tool bar still counts the leaver";
}

// An audience member is listed with a control, but a camera report about one neither subscribes
// the video nor makes a tile.
TEST_F(RoomPeopleTest, AnAudienceCameraIsNeitherDrawnNorRemembered)
{
    Join({Self()});
    const FullCustomerInfo viewer = Other(8, 0);
    room->OnJoinedMeetingBroadcast(viewer);
    PostVideo(IdOf(viewer), true);
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(IdOf(viewer));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_FALSE(ctrl->m_bVideoSubscribed);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(viewer)));
}

// A share has its own control and tile, filed under the participant's ID with a "sharescreen_"
// prefix. One leave message for the participant has to remove both pairs.
TEST_F(RoomPeopleTest, ALeaverTakesItsTileAndItsShareWithIt)
{
    Join({Self(), Other(1)});
    const std::string id = IdOf(Other(1));
    // The share is built by hand in two places, the hub's list and the tile layout, under the same
    // key. The checks after the leave look in both.
    auto* share = new CVideoCtrl();
    share->SetUserId("sharescreen_" + id);
    hub->InsertVideoCtrl("sharescreen_" + id, share);
    QtVideoHelper::AddOnePerson("sharescreen_" + id, "", QStringLiteral("P1"), 0, 0, share, 1);
    ASSERT_TRUE(QtVideoHelperTestAccess::HasTile(id));

    auto* left = new stMsgContent;
    left->target = Other(1).customer;
    Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(left), 0);
    EXPECT_EQ(hub->GetVideoCtrlByUserID(id), nullptr);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(id));
    EXPECT_EQ(hub->GetVideoCtrlByUserID("sharescreen_" + id), nullptr);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("sharescreen_" + id));
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Self())));
    // An unknown leaver is ignored.
    auto* unknown = new stMsgContent;
    unknown->target = Other(9).customer;
    Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(unknown), 0);
    // Only the local user's tile is left, and the message about someone who is not in the room
    // must not change that.
    EXPECT_EQ(QtVideoHelper::TileCount(), 1u);
}

// While the room is hidden a message is counted as held and has no effect yet, so the camera stays
// closed. Showing the room replays it through the event loop, which is why the result is waited
// for.
TEST_F(RoomPeopleTest, MessagesWhileHiddenWaitForTheRoomToShow)
{
    Join({Self(), Other(1)});
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(IdOf(Other(1)));
    ASSERT_NE(ctrl, nullptr);
    room->hide();
    PostVideo(IdOf(Other(1)), true);
    EXPECT_EQ(MeetingRoomDialogTestAccess::HeldMessageCount(*room), 1);
    EXPECT_FALSE(ctrl->IsOpenCamera());
    room->show();
    ASSERT_TRUE(SpinUntil([&] { return ctrl->IsOpenCamera(); }, 2000));
    EXPECT_EQ(MeetingRoomDialogTestAccess::HeldMessageCount(*room), 0);
}

// A participant who leaves and comes back while the room is hidden (a
// display change hides it for a second) is in the room once it shows: the
// join, which the controller hands over directly, waits behind the leave.
TEST_F(RoomPeopleTest, ALeaveAndAJoinWhileHiddenKeepTheirOrder)
{
    Join({Self(), Other(1), Other(2)});
    room->hide();
    auto* left = new stMsgContent;
    left->target = Other(1).customer;
    // The leave comes as a posted message and the join below as a direct call. Both have to go
    // into the same queue, or the join would overtake the leave.
    Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(left), 0);
    room->OnJoinedMeetingBroadcast(Other(1));
    // And the other way round: a join, then its leave.
    room->OnJoinedMeetingBroadcast(Other(3));
    auto* gone = new stMsgContent;
    gone->target = Other(3).customer;
    Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(gone), 0);
    // Four are held: the leave and return of participant 1, and the join and leave of participant
    // 3.
    EXPECT_EQ(MeetingRoomDialogTestAccess::HeldMessageCount(*room), 4);
    room->show();
    ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::HeldMessageCount(*room) == 0; }, 2000));
    QCoreApplication::processEvents();
    // A wrong order would show in both. If the join of 1 ran first it would change nothing, as 1
    // is still known, and the leave would then remove 1. If the leave of 3 ran first it would be
    // ignored as unknown, and the join would leave 3 behind.
    EXPECT_NE(hub->GetVideoCtrlByUserID(IdOf(Other(1))), nullptr) << "back after leaving";
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(1))));
    EXPECT_EQ(hub->GetVideoCtrlByUserID(IdOf(Other(3))), nullptr) << "joined and left again";
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(3))));
    // Participant 2 took no part in the messages and must be untouched by the replay.
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(2))));
}

// The new list is compared with the people present: 1 is missing from it and goes, 2 is in both
// and stays, 4 is new. With the local user that makes three tiles.
TEST_F(RoomPeopleTest, ReJoinKeepsThePresentAndRemovesTheGone)
{
    Join({Self(), Other(1), Other(2)});
    stMsgContent again;
    again.participants = {Self(), Other(2), Other(4)};
    again.event_param = "g-912345678";
    room->ReJoinMeeting(again);
    EXPECT_EQ(hub->GetVideoCtrlByUserID(IdOf(Other(1))), nullptr);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(IdOf(Other(1))));
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(2))));
    // The event loop has not run since the call, so unlike the first join a re-join must add the
    // new tile within the call.
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(IdOf(Other(4)))) << "a new guest gets its tile at once";
    EXPECT_EQ(QtVideoHelper::TileCount(), 3u);
}

TEST_F(RoomPeopleTest, TheExitMessageLeavesWithItsReason)
{
    // The default time-out is checked here as a constant, so that the test itself can run with a
    // much shorter one.
    EXPECT_EQ(RoomPassage::kRtcExitTimeoutMs, 2000);
    surroundings.rtcExitTimeoutMs = 100;
    // The room is made again after the time-out is changed, so that the shorter value applies to
    // the room under test.
    RemakeRoom();
    Join({Self(), Other(1)});
    QSignalSpy mainWindow(hub, &QGlobalData::sigShowMainWidget);
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
    Post(WM_EXIT_MEETING, 100006, 0);
    // First phase: hidden, the main window asked back, the room still there.
    EXPECT_FALSE(room->isVisible());
    // The exit has two phases. First the room hides and asks for the main window with the leave
    // reason. The exit signal follows only when the RTC room has been left or the time-out has run
    // out.
    ASSERT_EQ(mainWindow.size(), 1);
    EXPECT_EQ(mainWindow.at(0).at(0).toInt(), 65562);
    EXPECT_EQ(exits.size(), 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65562);
    // Second phase when the RTC room's exit does not come in time.
    ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 3000));
    EXPECT_EQ(exits.at(0).at(0).toInt(), 65562);
    EXPECT_EQ(QtVideoHelper::TileCount(), 0u) << "tiles go before the controls";
    // A second exit message with another reason, and an RTC exit that comes after the time-out,
    // must neither start a new exit nor repeat the signal. The wait of 200 ms below is twice the
    // time-out, long enough for a second run to show.
    Post(WM_EXIT_MEETING, 100044, 0);
    Post(WM_RTC_EXIT_ROOM, 0, 0);
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(exits.size(), 1) << "one exit per room";
}

// The opposite case to the time-out: the RTC exit arrives first and closes the room in the same
// call. The timer that is still pending then has to find the work done.
TEST_F(RoomPeopleTest, TheRtcExitClosesAtOnceAndTheTimeOutFindsItDone)
{
    surroundings.rtcExitTimeoutMs = 150;
    RemakeRoom();
    Join({Self(), Other(1)});
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
    room->on_ExitMeeting(65564);
    EXPECT_EQ(exits.size(), 0);
    Post(WM_RTC_EXIT_ROOM, 0, 0);
    // Other messages are held back while the room is hidden. This one must get through, or the
    // exit would wait for its time-out.
    ASSERT_EQ(exits.size(), 1) << "the hidden room still takes its RTC exit";
    EXPECT_EQ(exits.at(0).at(0).toInt(), 65564);
    // The wait of 400 ms goes well past the time-out of 150 ms, so its timer has had its chance to
    // send a second signal.
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(exits.size(), 1);
}

} // namespace

namespace {

// The tips and boxes one RTC error opens, in order: "<opener>:<text>".
class RoomRtcErrorTest : public RoomPeopleTest {
protected:
    // Posts one RTC error with a text and returns the tips it opened. The records are cleared
    // first, so the result belongs to this error alone.
    QStringList Opened(int code)
    {
        TipHook::Clear();
        const QByteArray text = "engine says";
        // The buffer is one byte longer than the text and filled with zeros. The copy below leaves
        // that last byte alone, so it ends the string. The pointer goes out with the message and
        // is not freed here.
        char* buffer = new char[text.size() + 1]();
        std::memcpy(buffer, text.constData(), text.size());
        Post(WM_RTC_ERROR, static_cast<uintptr_t>(code), reinterpret_cast<uintptr_t>(buffer));
        QStringList out;
        for (const TipRecord& r : TipHook::Records())
            out << r.opener + QLatin1Char(':') + r.text;
        return out;
    }
};

// Each code is checked twice, by the two functions that choose a text and by what the room really
// opens. The last three codes have no text in either function and must open nothing.
TEST_F(RoomRtcErrorTest, ErrorsShowTheirTipsInBothPasses)
{
    const struct {
        int code;
        QString roomTip;
        QString warningTip;
    } cases[] = {
        {4007, QStringLiteral("RTC订阅用户失败"), {}},
        {3003, QStringLiteral("打开摄像头失败"), {}},
        {3017, QStringLiteral("共享已暂停，请将共享的窗口置于最上方"), {}},
        {1012, {}, QStringLiteral("[RTCSDK]进房参数为空")},
        {2016, {}, QStringLiteral("[RTCSDK]当前用户没有上行辅路")},
        {4002, {}, QStringLiteral("[RTCSDK]  录屏失败")},
        {4019, {}, QStringLiteral("[RTCSDK]请求接收视频项超时")},
        {2011, {}, {}},
        {4004, {}, {}},
        {1011, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RtcErrorRoomTip(c.code), c.roomTip) << c.code;
        EXPECT_EQ(RtcErrorWarningTip(c.code), c.warningTip) << c.code;
        const QStringList opened = Opened(c.code);
        // The expected list has the room tip before the warning tip, so the order of the two
        // passes counts as well as the texts.
        QStringList expected;
        if (!c.roomTip.isEmpty())
            expected << QStringLiteral("showTipMeetingRoom:") + c.roomTip;
        if (!c.warningTip.isEmpty())
            expected << QStringLiteral("showTip:") + c.warningTip;
        EXPECT_EQ(opened, expected) << c.code;
    }
}

// The local camera is marked open by hand before each error, so that there is something for the
// error to close.
TEST_F(RoomRtcErrorTest, DeviceErrorsCloseTheLocalDevice)
{
    Join({Self()});
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    me->SetOpenCamera(true);
    const QStringList camera = Opened(3000);
    // Without a camera the engine has nothing to close and no tip is shown.
    const bool hasCamera = CKoRTCHelper::GetInstance().HasCamera();
    EXPECT_EQ(me->IsOpenCamera(), !hasCamera);
    EXPECT_EQ(camera.size(), hasCamera ? 1 : 0);
    EXPECT_FALSE(me->m_bHasCamera) << "the second pass marks the camera missing";
    EXPECT_FALSE(me->IsCameraShown());

    me->SetOpenCamera(true);
    // Unlike 3000, this error must close the video and show its tip with or without a camera on
    // the machine.
    const QStringList video = Opened(3021);
    EXPECT_FALSE(me->IsOpenCamera());
    ASSERT_EQ(video.size(), 1);
    EXPECT_TRUE(video[0].endsWith(QStringLiteral("您的视频发生异常错误，已自动关闭，请重新开启"))) << video[0].toStdString();
}

TEST_F(RoomRtcErrorTest, APermissionErrorOpensOneBoxTwoSecondsLater)
{
    // The default delay is checked as a constant, then replaced by a shorter one before the room
    // is made again.
    EXPECT_EQ(MeetingRoomDialog::kPermissionBoxDelayMs, 2000);
    constexpr int kDelayMs = 500;
    surroundings.permissionBoxDelayMs = kDelayMs;
    RemakeRoom();
    Join({Self()});
    // Boxes over the room only (the controller answers errors outside a meeting).
    const auto roomBoxes = [this] {
        int n = 0;
        for (const TipRecord& r : TipHook::Records())
            n += r.parent == room.get() && r.text.contains(QStringLiteral("麦克风权限")) ? 1 : 0;
        return n;
    };
    TipHook::Clear();
    // The first post starts the delay: "waits" holds while less has gone by.
    QElapsedTimer posted;
    posted.start();
    Post(WM_RTC_ERROR, 3005, 0);
    QElapsedTimer second;
    second.start();
    Post(WM_RTC_ERROR, 3005, 0);
    const int early = roomBoxes();
    // On a slow machine the delay may have passed before the count was taken, and a box would then
    // be right. The time is read after the count, so a value below the delay proves that the count
    // was taken early enough.
    if (posted.elapsed() < kDelayMs) {
        EXPECT_EQ(early, 0) << "the box waits";
    }
    // Waits for the first box, then until 600 ms after the second post (500 * 11 / 10 + 50). Only
    // then can a count of one mean that the second error opened no box of its own.
    ASSERT_TRUE(SpinUntil([&] { return roomBoxes() > 0; }, 10000));
    // Both delays have run out (a coarse timer may be 5 % late) and their
    // events have been handled.
    SpinUntil([&] { return second.elapsed() > kDelayMs * 11 / 10 + 50; }, 10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(roomBoxes(), 1) << "at most one microphone permission box";
    DlgTORMsgBox::CloseAll();
}

// Warning 2108 shows one fixed tip and not the text sent with it. Warning 2109 without a text and
// the unlisted code 1234 with an empty one must show nothing, so a null text pointer has to be
// accepted.
TEST_F(RoomRtcErrorTest, RecordingWarningsStopTheRecordingState)
{
    TipHook::Clear();
    Post(WM_RTC_WARNING, 2108, reinterpret_cast<uintptr_t>(new QString(QStringLiteral("no file"))));
    ASSERT_EQ(TipHook::Records().size(), 1);
    EXPECT_EQ(TipHook::Records()[0].text, QStringLiteral("启动录制失败，请重新再试"));
    TipHook::Clear();
    Post(WM_RTC_WARNING, 2109, 0);
    Post(WM_RTC_WARNING, 1234, reinterpret_cast<uintptr_t>(new QString));
    EXPECT_TRUE(TipHook::Records().isEmpty());
}

} // namespace

namespace {

// In Broadcast() the first person is the one who acts and the second the one put in focus. Setting
// a focus must clear the pins of everyone, the local user included, so two are set beforehand.
TEST_F(RoomFocusTest, AllLookFromTheHostFocusesOneAndDropsEveryPin)
{
    Ctrl(3)->m_bLockLook = true;
    hub->GetMyVideoCtrl()->m_bLockLook = true;
    Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(1).customer, Other(2).customer);
    EXPECT_TRUE(Ctrl(2)->m_bAllLook);
    EXPECT_FALSE(Ctrl(3)->m_bLockLook);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->m_bLockLook);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral(" 主持人 P1 设置 P2 为焦点视频")});

    // A new focus moves the flag: at most one control has it.
    TipHook::Clear();
    // The acting person's role decides the wording: P1 is named as host and P2 as administrator.
    // The old focus has to be cleared by this broadcast itself, since no closing one came in
    // between.
    Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(2).customer, Other(3).customer);
    EXPECT_FALSE(Ctrl(2)->m_bAllLook);
    EXPECT_TRUE(Ctrl(3)->m_bAllLook);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral(" 管理员 P2 设置 P3 为焦点视频")});

    Broadcast(WM_CLOSE_ALL_LOOK_BROADCAST, Other(1).customer, Other(3).customer);
    EXPECT_FALSE(Ctrl(3)->m_bAllLook);
}

// When the local user is put in focus, the tip speaks to him directly. Participant 9 is not in the
// meeting, so no role can be looked up and a general wording is used. For a focus on somebody else
// the tip is then left out, but the focus still applies.
TEST_F(RoomFocusTest, TheFocusedUserIsToldWhoBroadcastsItsVideo)
{
    Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(1).customer, Self().customer);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->m_bAllLook);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral(" 主持人将您的的视频广播给所有参与方 ")});
    TipHook::Clear();
    Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(9).customer, Self().customer);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("会议管理员将您的的视频广播给所有参与方")});
    TipHook::Clear();
    Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(9).customer, Other(2).customer);
    EXPECT_TRUE(Tips().isEmpty()) << "an applicant from outside: no tip for the others";
    EXPECT_TRUE(Ctrl(2)->m_bAllLook);
}

// The menu action is a switch that goes by the target's m_bAllLook. While that is off it sends
// 020701, while it is on 020700.
TEST_F(RoomFocusTest, TheMenuAsksTheServerToSetOrEndTheFocus)
{
    MeetingRoomDialogTestAccess::Focus(*room).AllLookAtHim(IdOf(Other(2)));
    EXPECT_EQ(Events("020701"), 1);
    EXPECT_FALSE(Ctrl(2)->m_bAllLook) << "only the broadcast sets it";
    // The flag is set by hand in place of the server's broadcast, which the menu action has to
    // wait for.
    Ctrl(2)->m_bAllLook = true;
    MeetingRoomDialogTestAccess::Focus(*room).AllLookAtHim(IdOf(Other(2)));
    EXPECT_EQ(Events("020700"), 1);
    EXPECT_EQ(Tips(), (QStringList{QStringLiteral("已开启全员看TA，可在参会者页面关闭"),
                                   QStringLiteral("已关闭全员看TA功能")}));
    MeetingRoomDialogTestAccess::Focus(*room).AllLookAtHim("nobody");
    // An unknown user adds no tip, so the two from before remain the whole list.
    EXPECT_EQ(Tips().size(), 2);
}

// A pin on another person moves it, and a second call for the same person takes it away.
TEST_F(RoomFocusTest, OnePinAtATimeAndNoneForAttendeesUnderAFocus)
{
    MeetingRoomDialogTestAccess::Focus(*room).LockLookAtHim(IdOf(Other(3)));
    MeetingRoomDialogTestAccess::Focus(*room).LockLookAtHim(IdOf(Other(2)));
    EXPECT_TRUE(Ctrl(2)->m_bLockLook);
    EXPECT_FALSE(Ctrl(3)->m_bLockLook);
    EXPECT_EQ(Tips().last(), QStringLiteral("已开启锁定看TA，可在参会者页面关闭"));
    MeetingRoomDialogTestAccess::Focus(*room).LockLookAtHim(IdOf(Other(2)));
    EXPECT_FALSE(Ctrl(2)->m_bLockLook);
    EXPECT_EQ(Tips().last(), QStringLiteral("已关闭锁定看TA功能"));

    // Both conditions are set up here, a focus on somebody and role 3 for the local user. The pin
    // is then refused without changing the flag or showing a tip.
    Ctrl(3)->m_bAllLook = true;
    hub->GetMyVideoCtrl()->SetRole(3);
    TipHook::Clear();
    MeetingRoomDialogTestAccess::Focus(*room).LockLookAtHim(IdOf(Other(2)));
    EXPECT_FALSE(Ctrl(2)->m_bLockLook);
    EXPECT_TRUE(Tips().isEmpty()) << "refused without a word";
}

// The second screen starts with participant 3. A focus on 2 must move it to 2, and the end of the
// focus must take it away from 2 again.
TEST_F(RoomFocusTest, AFocusTakesTheSecondScreenFromItsPinnedSharer)
{
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    screens->SetSharePerson(Ctrl(3));
    ASSERT_EQ(screens->GetExtendPerson(), Ctrl(3));
    Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(1).customer, Other(2).customer);
    EXPECT_EQ(screens->GetExtendPerson(), Ctrl(2));
    Broadcast(WM_CLOSE_ALL_LOOK_BROADCAST, Other(1).customer, Other(2).customer);
    EXPECT_NE(screens->GetExtendPerson(), Ctrl(2));
    // The manager is a shared instance and would otherwise keep pointing at a control of this
    // test.
    screens->Reset();
}

// The caption column depends on the layout: every focus change places it
// again (beside the grid layouts, below 4; never beside a large tile).
TEST_F(RoomFocusTest, FocusChangesPlaceTheCaptionColumnAgain)
{
    CGlobal::Instance().m_bOpenSubtitles = true;
    void* screen = CGlobal::Instance().m_hScreenMod;
    const auto columnShown = [this] { return MeetingRoomDialogTestAccess::CaptionPanel(*room) && MeetingRoomDialogTestAccess::CaptionPanel(*room)->isVisible(); };
    // A focus puts one tile large (mode 5); its end and an unpin bring the grid back.
    const struct {
        // The changes run in this order on one room: a focus and its end, then a pin and its
        // removal. The last two rows make the same call, because it works as a switch.
        std::function<void()> change;
        bool shown;
    } cases[] = {
        {[this] { Broadcast(WM_SET_ALL_LOOK_BROADCAST, Other(1).customer, Other(2).customer); }, false},
        {[this] { Broadcast(WM_CLOSE_ALL_LOOK_BROADCAST, Other(1).customer, Other(2).customer); }, true},
        {[this] { MeetingRoomDialogTestAccess::Focus(*room).LockLookAtHim(IdOf(Other(3))); }, false},
        {[this] { MeetingRoomDialogTestAccess::Focus(*room).LockLookAtHim(IdOf(Other(3))); }, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each change starts from layout mode 1, whatever the one before left behind.
        ASSERT_EQ(KOScreen_SetCurMode(screen, 1), 1);
        // The column is first put into the opposite of the expected state. It can then be right at
        // the end only if the change itself placed it again.
        room->ShowCaptionPanel(!c.shown);
        ASSERT_EQ(columnShown(), !c.shown) << n;
        c.change();
        const int mode = KOScreen_GetCurMode(screen);
        EXPECT_EQ(columnShown(), c.shown) << n << " mode " << mode;
        ++n;
    }
    room->ShowCaptionPanel(false);
    CGlobal::Instance().m_bOpenSubtitles = false;
}

// Voice activation accepts a known participant and refuses an unknown one. After the signal for a
// switch by hand it must refuse the same participant it took a moment ago.
TEST_F(RoomFocusTest, AManualSwitchStopsVoiceActivation)
{
    EXPECT_TRUE(room->VoiceActivateUser(QString::fromStdString(IdOf(Other(2)))));
    EXPECT_FALSE(room->VoiceActivateUser(QStringLiteral("nobody")));
    emit hub->sigDlgScreenSwitchFocus(Ctrl(3));
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Focus(*room).IsManualSwitch());
    EXPECT_FALSE(room->VoiceActivateUser(QString::fromStdString(IdOf(Other(2)))));
}

} // namespace

namespace {

// With win7 set, the pop-up's lower edge meets the tool bar's top: 700 - 150 = 550. Otherwise it
// stands 8 lower, at 558. A button near the left edge would push the pop-up out, so x stops at the
// content's 92 with win7 and at 84 without.
TEST(MeetingRoomRulesTest, DevicePopUpsStandOnTheToolBarOverTheirButton)
{
    const struct {
        QPoint toolBar, content;
        int ixPos, width, height;
        bool win7;
        QRect place;
    } cases[] = {
        {{100, 700}, {92, 60}, 300, 200, 150, false, QRect(324, 558, 200, 150)},
        {{100, 700}, {92, 60}, 10, 200, 150, false, QRect(84, 558, 200, 150)},  // kept inside the content
        {{100, 700}, {92, 60}, 300, 201, 150, true, QRect(316, 550, 201, 150)},
        {{100, 700}, {92, 60}, 10, 200, 150, true, QRect(92, 550, 200, 150)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolPopupRect(c.toolBar, c.content, c.ixPos, c.width, c.height, c.win7), c.place) << c.ixPos;
}

TEST_F(RoomPeopleTest, TheChatApplicationsExitLeavesWithItsNotice)
{
    surroundings.rtcExitTimeoutMs = 50;
    RemakeRoom();
    Join({Self(), Other(1)});
    room->InitMeetingRoomSlotMap();
    QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
    // The notice has to be empty before the exit, so that the text found afterwards can only come
    // from it.
    EXPECT_TRUE(room->GetExitNotice().isEmpty());
    emit hub->sigExitMeeting();
    ASSERT_TRUE(SpinUntil([&] { return exits.size() == 1; }, 3000));
    EXPECT_EQ(exits.at(0).at(0).toInt(), 65561);
    EXPECT_EQ(room->GetExitNotice(), QStringLiteral("纷鹭已退出，您已退出会议"));
}

} // namespace

namespace {

// The period is given in seconds and returned in milliseconds, so 30 becomes 30000. A missing,
// negative or non-numeric value counts as 0 and is still valid. Only text that is not a JSON
// object fails, which includes the array. The huge value stops at 2147483000, the last whole
// second that fits a 32-bit int.
TEST(MeetingRoomRulesTest, PollingPeriodsAreSecondsClampedForTheTimer)
{
    const struct {
        const char* json;
        bool ok;
        int ms;
    } cases[] = {
        {R"({"polling_duration":30})", true, 30000},
        {R"({"polling_duration":0})", true, 0},
        {R"({})", true, 0},
        {R"({"polling_duration":"30"})", true, 0},
        {R"({"polling_duration":-5})", true, 0},
        {R"({"polling_duration":99999999})", true, 2147483000},
        {"not json", false, 0},
        {"[30]", false, 0},
    };
    for (const auto& c : cases) {
        // Starts as true, so the function has to write false itself for the two bad texts.
        bool ok = true;
        EXPECT_EQ(PollingPeriodMs(QString::fromUtf8(c.json), &ok), c.ms) << c.json;
        EXPECT_EQ(ok, c.ok) << c.json;
    }
}

// Two periods are made to run at the same time. The stop event 031800 may be sent only when the
// last of them has ended, and only once.
TEST_F(RoomPeopleTest, OverlappingPollingPeriodsEndWithOneReport)
{
    FullCustomerInfo viewer = Self();
    viewer.identity = 0;
    viewer.role = 3;
    Join({viewer});
    const auto publisher = [](const CCustomerInfo& who, const std::string& json) {
        auto* record = new stMsgContent;
        record->acting = who;
        record->publisher_param = json;
        return reinterpret_cast<uintptr_t>(record);
    };
    const auto stops = [this] {
        int n = 0;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            n += e.code == "031800";
        return n;
    };
    // Neither message may start a period: the first names another participant, the second names
    // the local user but has no readable text.
    Post(WM_SIGNAL_SET_PUBLISHER, publisher(Other(1).customer, R"({"polling_duration":0})"), 0);
    Post(WM_SIGNAL_SET_PUBLISHER, publisher(viewer.customer, "not json"), 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::People(*room).PollingPeriods(), 0) << "another's record and bad text start nothing";
    room->OnSignalSetPublisher(nullptr);

    // These records go to the room by a direct call, so both periods begin before the event loop
    // runs. With a duration of 0, posting them one by one could let the first end before the
    // second starts.
    auto* first = reinterpret_cast<stMsgContent*>(publisher(viewer.customer, R"({"polling_duration":0})"));
    auto* second = reinterpret_cast<stMsgContent*>(publisher(viewer.customer, R"({"polling_duration":0})"));
    room->OnSignalSetPublisher(first);
    room->OnSignalSetPublisher(second);
    // The test owns these two and deletes them while both periods still run, so a period must not
    // need its record any longer.
    delete first;
    delete second;
    EXPECT_EQ(MeetingRoomDialogTestAccess::People(*room).PollingPeriods(), 2);
    ASSERT_TRUE(SpinUntil([this] { return MeetingRoomDialogTestAccess::People(*room).PollingPeriods() == 0; }, 2000));
    // Gives a second, unwanted report time to arrive before the events are counted.
    SpinUntil([] { return false; }, 50);
    EXPECT_EQ(stops(), 1) << "told once, when the last period ended";
}

} // namespace

namespace {

// The callback gets only the tile's control. The member's name and picture have to be found in the
// hub's list through the open ID that follows "unjoined_" in the control's user ID.
TEST_F(RoomPeopleTest, ATilesRecallInvitesTheMemberAgain)
{
    Join({Self()});
    auto* person = new ST_KoChatUnJoinPerson;
    // The quotation marks in the name make sure that the invitation's JSON escapes them.
    person->qstrName = QStringLiteral("Ann \"A\" Lee");
    person->qstrAvatarUrl = QStringLiteral("https://example.com/a.png");
    person->qstrOpenID = QStringLiteral("open-1");
    hub->AddOrUpdateKoChatUnJoinPerson(person);
    CVideoCtrl invitee;
    invitee.SetUserId("unjoined_open-1");
    const auto invites = [this] {
        std::vector<std::string> params;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            if (e.code == "012100")
                params.push_back(e.param);
        return params;
    };
    EXPECT_EQ(video_layout_gl_callback(SCREEN_NOTIFY_RECALL_PERSON, 0, reinterpret_cast<uintptr_t>(&invitee)), 1);
    const std::vector<std::string> sent = invites();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QtVideoHelper::InviteJoinJson(person->qstrName, person->qstrAvatarUrl, person->qstrOpenID),
              R"([{"ko_avatar_url":"https://example.com/a.png","ko_name":"Ann \"A\" Lee","ko_open_id":"open-1"}])");
    EXPECT_NE(sent[0].find("open-1"), std::string::npos);
    // A tile whose member is no longer listed asks nothing.
    hub->ClearKoChatUnJoin();
    // The hub's list is empty now, so the same control finds no member, and the count stays at the
    // one invitation sent before.
    video_layout_gl_callback(SCREEN_NOTIFY_RECALL_PERSON, 0, reinterpret_cast<uintptr_t>(&invitee));
    EXPECT_EQ(invites().size(), 1u);
}

} // namespace

namespace {

TEST_F(RoomPeopleTest, AJoinGoesIntoThisAccountsMeetingHistory)
{
    // Set before the join, because the history entry is expected to carry this number.
    CGlobal::Instance().m_strACurMeetingID = "912345670";
    QSignalSpy history(hub, &QGlobalData::sigAddMeetingIdToHistory);
    Join({Self()});
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).at(0).toString(), QStringLiteral("912345670"));
    const std::vector<ConferenceInfo> entries =
        DataManager::GetInstance().QueryMeetingHistoryByCustomerId(CKoAccountHelper::GetInstance().GetCustomerId());
    // The account's history may hold other meetings too, so the test looks for the number instead
    // of expecting a single entry.
    bool found = false;
    for (const ConferenceInfo& e : entries)
        found = found || e.GetMeetingId() == "912345670";
    EXPECT_TRUE(found);
    CGlobal::Instance().m_strACurMeetingID.clear();
}

} // namespace

namespace {

// The room's wiring: the title bar's quality button opens the monitor, which
// shows participant 2's camera figures.
class RoomQosMonitorTest : public RoomPeopleTest {
protected:
    // Gives the monitor, open and filled with made-up figures for participant 2, or null when the
    // button opened none. Callers have to check for null before they use it.
    DlgQosMonitor* OpenMonitorOnOthersCamera()
    {
        room->InitRoom(stMsgContent(), false);
        Join({Self(), Other(2)});
        emit MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->sigBtnQosMonitorClicked();
        DlgQosMonitor* monitor = MeetingRoomDialogTestAccess::Settings(*room).QosMonitor();
        if (!monitor)
            return nullptr;
        PostVideo(id, true);
        // The figures are entered after the camera report and into an emptied map, so that the
        // monitor shows exactly these values.
        hub->m_mapRemoteStats.clear();
        KoCloudRTCRemoteStatistics& entry = hub->m_mapRemoteStats[id];
        std::strcpy(entry.userId, id.c_str());
        entry.width = 640;
        entry.height = 360;
        entry.frameRate = 15;
        entry.videoBitrate = 500;
        entry.audioBitrate = 32;
        // Refreshes the monitor at once, so that a test can read the labels straight away.
        monitor->updateQosInfo();
        return monitor;
    }
    const std::string id = IdOf(Other(2));
};

// A camera report refreshes what shows the participant: the attendee lists
// (one refresh 500 ms later) and an open quality monitor, which loses the
// closed camera's picture figures at once.
TEST_F(RoomQosMonitorTest, ACameraReportRefreshesTheListsAndTheQualityMonitor)
{
    DlgQosMonitor* monitor = OpenMonitorOnOthersCamera();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->Label("lbResDown")->text(), QStringLiteral("640*360"));
    // Repeats the opening report while figures are there: only a closing one may clear them.
    PostVideo(id, true);
    monitor->updateQosInfo();
    ASSERT_EQ(monitor->Label("lbResDown")->text(), QStringLiteral("640*360")) << "an opening camera keeps its figures";
    // Whatever the join and the opening report refresh is done first.
    SpinUntil([] { return false; }, 700);
    // The spy starts after a wait of 700 ms, longer than the 500 ms delay of the refresh, so what
    // it counts comes from the closing report alone.
    QSignalSpy refreshed(hub, &QGlobalData::sigUpdateVectorSort);

    PostVideo(id, false);
    // updateQosInfo() is not called here, unlike above: the report itself must bring the monitor
    // up to date.
    EXPECT_EQ(monitor->Label("lbResDown")->text(), QStringLiteral("-")) << "the closed camera's picture stays listed";
    const KoCloudRTCRemoteStatistics& kept = hub->m_mapRemoteStats[id];
    EXPECT_EQ(kept.width, 0);
    EXPECT_EQ(kept.height, 0);
    EXPECT_EQ(kept.frameRate, 0);
    EXPECT_EQ(kept.videoBitrate, 0);
    // The audio figure also proves that the entry was kept. Reading the map with [] would create a
    // new entry if it had been erased, and its other figures would be 0 as well.
    EXPECT_EQ(kept.audioBitrate, 32) << "only the picture figures go";
    EXPECT_TRUE(SpinUntil([&] { return refreshed.count() > 0; }, 2000)) << "the attendee lists miss the camera";
    hub->m_mapRemoteStats.clear();
}

} // namespace

namespace {

// The join and leave notices in a real room: only the roles the meeting's
// reminder settings name see them.
TEST_F(RoomPeopleTest, JoinAndLeaveNoticesReachOnlyTheRolesTheSettingsName)
{
    Join({Self()});
    const struct {
        int notRemind, receiver, role;
        bool shown;
    } cases[] = {{0, 0, 1, true},  {0, 1, 2, false}, {0, 2, 1, false},
                 {0, 2, 2, true},  {1, 0, 1, false}, {0, 0, 3, false}};
    // Participant 7 joins and leaves in each pass, so the next one starts without him. The role
    // and the two reminder settings are changed in the same room, so they have to be read at the
    // time of each notice.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notRemind << "/" << c.receiver << "/" << c.role);
        signal->m_cur_meeting_info.not_meeting_remind = c.notRemind;
        signal->m_cur_meeting_info.set_remind_receiver = c.receiver;
        hub->GetMyVideoCtrl()->SetRole(c.role);
        TipHook::Clear();
        room->OnJoinedMeetingBroadcast(Other(7));
        auto* left = new stMsgContent;
        left->target = Other(7).customer;
        Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(left), 0);
        ASSERT_EQ(hub->GetVideoCtrlByUserID(IdOf(Other(7))), nullptr);
        // Both notices follow the same rule: either the two appear in order, or there is none.
        const QStringList expected =
            c.shown ? QStringList{QStringLiteral("P7 加入会议"), QStringLiteral("P7 离开会议")} : QStringList{};
        EXPECT_EQ(TipHook::Texts(), expected);
    }
    // Back to 0 and 0, the setting under which roles 1 and 2 see the notices.
    signal->m_cur_meeting_info.not_meeting_remind = 0;
    signal->m_cur_meeting_info.set_remind_receiver = 0;
}

} // namespace

namespace {

// A leaver's last stream figures leave the quality monitor with him.
TEST_F(RoomQosMonitorTest, ALeaversFiguresLeaveTheQualityMonitor)
{
    DlgQosMonitor* monitor = OpenMonitorOnOthersCamera();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->Label("lbResDown")->text(), QStringLiteral("640*360"));

    auto* left = new stMsgContent;
    left->target = Other(2).customer;
    Post(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(left), 0);
    // count() is used because [] would add the very entry that must be gone.
    EXPECT_EQ(hub->m_mapRemoteStats.count(id), 0u);
    // The leave itself has to refresh the open monitor, as the test does not call updateQosInfo()
    // after it.
    EXPECT_EQ(monitor->Label("lbResDown")->text(), QStringLiteral("-"));
    hub->m_mapRemoteStats.clear();
}

} // namespace
