// The room's raised hands on their own: a plain widget for the room and a
// recording host, with the participants in the client's hub.
#include "roomhands.h"
#include "roomaskshosts.h"

#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "thisclient.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The hands are kept as flags on the participants' controls in the hub, so the tests set and read
// them there, while the recording host shows what the room was asked to refresh, open or tell.
class RoomHandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        self = ThisClient();
        BlankSelfAsThisClient();
        for (int i = 0; i < 2; ++i) {
            others[i] = DesktopClient(700 + i, "hand-" + std::to_string(i));
            // The hub keeps the pointer and nothing here deletes it; TearDown takes both
            // participants out again. The key and the control's user id come from the same
            // MeetingIdOf, so a lookup by either finds the same one.
            auto* ctrl = new CVideoCtrl;
            ctrl->SetUserId(MeetingIdOf(others[i]));
            hub->InsertVideoCtrl(MeetingIdOf(others[i]), ctrl);
        }
        room.resize(800, 600);
        // A child widget reports isVisible only while its parent is shown, so without this the
        // checks for a visible bubble or notice would fail.
        room.show();
    }
    void TearDown() override
    {
        // The hands go first, while the room, the host and the participants they work on still
        // exist.
        hands.reset();
        RemoveFromHub(others);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }
    RoomHands& Make(RoomHands::Timing timing = {})
    {
        // The host is shared, not copied: tests change its fields after this call and RoomHands
        // sees them. A second Make destroys the former RoomHands, so references from an earlier
        // call must not be used any more.
        hands = std::make_unique<RoomHands>(&room, host, timing);
        return *hands;
    }
    CVideoCtrl* Ctrl(int i) { return hub->GetVideoCtrlByUserID(MeetingIdOf(others[i])); }
    std::vector<int> KindsFor(const CVideoCtrl* ctrl) const
    {
        // Picks one participant's changes out of the common list and keeps their order, so
        // comparing with {6, 3} checks the sequence as well as the content.
        std::vector<int> kinds;
        for (const auto& change : host.changes)
            if (change.first == ctrl)
                kinds.push_back(change.second);
        return kinds;
    }

    QGlobalData* hub = nullptr;
    CCustomerInfo self;
    CCustomerInfo others[2];
    QWidget room;
    RecordingHandsHost host;
    std::unique_ptr<RoomHands> hands;
};

TEST_F(RoomHandsTest, ARaisedHandShowsTheBubbleOverTheAttendeeButtonOnlyWhileTheBarShows)
{
    for (const bool barShown : {true, false}) {
        SCOPED_TRACE(barShown);
        // Assigning a fresh host empties the records of the previous pass.
        host = RecordingHandsHost();
        host.barShown = barShown;
        // The flag lives in the hub and outlasts both the pass and the RoomHands object; left up,
        // it would make IsAnyHandRaised true before the second pass has raised anything.
        Ctrl(0)->m_bHandUp = false;
        RoomHands& h = Make();
        EXPECT_FALSE(h.IsAnyHandRaised());
        h.OnHandsUpBroadcast(others[0]);
        EXPECT_TRUE(Ctrl(0)->m_bHandUp);
        EXPECT_TRUE(h.IsAnyHandRaised());
        EXPECT_EQ(KindsFor(Ctrl(0)), (std::vector<int>{6, 3}));
        ASSERT_NE(h.RaiseHandTip(), nullptr);
        EXPECT_EQ(h.RaiseHandTip()->parentWidget(), &room);
        // The place is the same in both passes, so the bubble is positioned even while the bar is
        // hidden; only its showing depends on the bar.
        EXPECT_EQ(h.RaiseHandTip()->pos(), QPoint(307, 500 - h.RaiseHandTip()->height() - 7));
        EXPECT_EQ(h.RaiseHandTip()->isVisible(), barShown);
        // The bars hiding in full screen take a shown bubble with them.
        h.HideTipWithBars();
        EXPECT_FALSE(h.RaiseHandTip()->isVisible());
    }
}

TEST_F(RoomHandsTest, TheBubbleStaysWhileAnyHandIsUpAndFollowsTheBar)
{
    RoomHands& h = Make();
    h.OnHandsUpBroadcast(others[0]);
    h.OnHandsUpBroadcast(others[1]);
    h.FollowToolBar(QPoint(100, 400));
    // The bubble sits 7 to the right of the given point and its lower edge 7 above it. For (100,
    // 400) and a bubble 40 high that is (107, 353).
    EXPECT_EQ(h.RaiseHandTip()->pos(), QPoint(107, 400 - h.RaiseHandTip()->height() - 7));
    h.OnHandsDownBroadcast(others[0]);
    EXPECT_FALSE(Ctrl(0)->m_bHandUp);
    // Raising and lowering report the same pair of changes, so after one of each the list holds it
    // twice.
    EXPECT_EQ(KindsFor(Ctrl(0)), (std::vector<int>{6, 3, 6, 3}));
    EXPECT_TRUE(h.RaiseHandTip()->isVisible()) << "one hand is still up";
    h.OnHandsDownBroadcast(others[1]);
    EXPECT_FALSE(h.RaiseHandTip()->isVisible());
    // A hidden bubble is not moved along.
    h.FollowToolBar(QPoint(10, 300));
    // Still the place worked out from (100, 400); following (10, 300) would have given an x of 17.
    EXPECT_EQ(h.RaiseHandTip()->pos(), QPoint(107, 400 - h.RaiseHandTip()->height() - 7));
}

TEST_F(RoomHandsTest, TheBubbleAndTheNoticeGoByThemselves)
{
    // Both waits are cut to well under a second, so that the test need not sit through the real
    // ones.
    RoomHands& h = Make({80, 60});
    h.OnHandsUpBroadcast(others[0]);
    h.ShowHandUpNotice();
    ASSERT_TRUE(h.RaiseHandTip()->isVisible());
    ASSERT_TRUE(h.HandUpNoticeButton()->isVisible());
    EXPECT_TRUE(SpinUntil([&] { return !h.RaiseHandTip()->isVisible() && !h.HandUpNoticeButton()->isVisible(); },
                          3000));
    // The defaults are the room's.
    EXPECT_EQ(RoomHands::Timing{}.noticeMs, 3000);
    EXPECT_EQ(RoomHands::Timing{}.tipMs, 30000);
}

TEST_F(RoomHandsTest, TheNoticeShowsOverItsAnchorAndLeadsToTheRequestPage)
{
    RoomHands& h = Make();
    QPushButton* notice = h.HandUpNoticeButton();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->parentWidget(), &room);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(notice->icon().isNull());
    h.ShowHandUpNotice();
    EXPECT_TRUE(notice->isVisible());
    // The notice is centred on its anchor and its top edge lies on it: a button 100 wide over
    // (320, 440) starts at x 270.
    EXPECT_EQ(notice->pos(), QPoint(320 - notice->width() / 2, 440));
    EXPECT_EQ(host.barShows, 1);
    host.noticeAnchor = QPoint(100, 200);
    // The anchor is asked of the host again here, so a moved anchor takes effect without showing
    // the notice anew.
    h.PlaceHandUpNotice();
    EXPECT_EQ(notice->pos(), QPoint(100 - notice->width() / 2, 200));
    notice->click();
    EXPECT_FALSE(notice->isVisible());
    // The flag tells the two ways in apart: the notice opens with true, the bubble in the next
    // test with false.
    EXPECT_EQ(host.opened, std::vector<bool>{true});
}

TEST_F(RoomHandsTest, TheBubbleOpensTheAttendeePanelOnlyWhenItIsClosed)
{
    for (const bool panelOpen : {false, true}) {
        SCOPED_TRACE(panelOpen);
        host = RecordingHandsHost();
        host.panelOpen = panelOpen;
        RoomHands& h = Make();
        h.OnHandsUpBroadcast(others[0]);
        // Emitting the bubble's own signal takes the place of a click on it.
        emit h.RaiseHandTip()->raiseHandWgtClicked();
        EXPECT_FALSE(h.RaiseHandTip()->isVisible());
        // With the panel already open the click just hides the bubble, and the host gets no call
        // at all.
        EXPECT_EQ(host.opened, panelOpen ? std::vector<bool>{} : std::vector<bool>{false});
    }
}

TEST_F(RoomHandsTest, TheOwnHandIsMarkedAndALoweringByTheHostIsTold)
{
    RoomHands& h = Make();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    h.OnPutUpHandsSelf();
    EXPECT_TRUE(me->m_bHandUp);
    h.OnPutDownHandsSelf();
    EXPECT_FALSE(me->m_bHandUp);
    // For the own hand the pair is reported as 3 then 6, the reverse of the order used for the
    // others.
    EXPECT_EQ(KindsFor(me), (std::vector<int>{3, 6, 3, 6}));
    EXPECT_TRUE(host.notices.isEmpty());

    // Both flags are set directly, so that each lowering below has a raised hand to take down and
    // the other can be seen to stay.
    me->m_bHandUp = true;
    Ctrl(1)->m_bHandUp = true;
    // The host lowers another's hand: that one goes down, nothing is told.
    h.OnPutDownHandsBroadcast(others[1]);
    EXPECT_FALSE(Ctrl(1)->m_bHandUp);
    EXPECT_TRUE(me->m_bHandUp);
    EXPECT_TRUE(host.notices.isEmpty());
    // Now the target is this client: the hand goes down and, unlike with the user's own lowering
    // above, the user is told.
    h.OnPutDownHandsBroadcast(self);
    EXPECT_FALSE(me->m_bHandUp);
    EXPECT_EQ(host.notices, QStringList{QStringLiteral("手被放下")});
}

TEST_F(RoomHandsTest, ItsRowsAnswerTheHandIdsAndIgnoreAMissingRecord)
{
    RoomHands& h = Make();
    std::set<int> ids;
    for (const RoomHands::Row& row : RoomHands::MessageRows())
        ids.insert(row.first);
    EXPECT_EQ(ids, (std::set<int>{WM_PUT_DOWN_HANDS_SELF, WM_PUT_UP_HANDS_SELF, WM_PUT_DOWN_HANDS_BROADCAST,
                                  WM_HANDS_DOWN_BROADCAST, WM_HANDS_UP_BROADCAST}));
    // The set drops duplicates, so equal sizes mean that no id has two rows.
    EXPECT_EQ(ids.size(), RoomHands::MessageRows().size());
    // With neither side given the record itself is missing; with one side given the other stays at
    // its defaults.
    const auto post = [&](int msg, const CCustomerInfo* acting, const CCustomerInfo* target) {
        stMsgContent* record = nullptr;
        if (acting || target) {
            record = new stMsgContent;
            if (acting)
                record->acting = *acting;
            if (target)
                record->target = *target;
        }
        const KoMsgPayload payload = KoMsgPayload::Adopt(msg, reinterpret_cast<uintptr_t>(record), 0);
        for (const RoomHands::Row& row : RoomHands::MessageRows())
            if (row.first == msg)
                row.second(h, payload);
    };
    post(WM_HANDS_UP_BROADCAST, nullptr, nullptr);
    EXPECT_FALSE(h.IsAnyHandRaised());
    post(WM_HANDS_UP_BROADCAST, &others[0], nullptr);
    EXPECT_TRUE(Ctrl(0)->m_bHandUp);
    // The acting side names who lowered their own hand.
    post(WM_HANDS_DOWN_BROADCAST, &others[1], &others[0]);
    // Here others[0] was merely the target, so its hand stays up; the next message names it as the
    // acting side and lowers it.
    EXPECT_TRUE(Ctrl(0)->m_bHandUp);
    post(WM_HANDS_DOWN_BROADCAST, &others[0], nullptr);
    EXPECT_FALSE(Ctrl(0)->m_bHandUp);
    // The answers about the own hand need no record, since they can only mean this client.
    post(WM_PUT_UP_HANDS_SELF, nullptr, nullptr);
    EXPECT_TRUE(hub->GetMyVideoCtrl()->m_bHandUp);
    // The host's lowering names its target.
    post(WM_PUT_DOWN_HANDS_BROADCAST, &others[0], &self);
    EXPECT_FALSE(hub->GetMyVideoCtrl()->m_bHandUp);
}

} // namespace
