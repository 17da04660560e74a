// The room's join on its own: a recording host in place of the room, the
// participants' controls in the client's hub.
#include "roomjoin.h"
#include "roomjoinhost_fake.h"

#include "thisclient.h"
#include "qglobaldata.h"
#include "roomidentity.h"
#include "testenv.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The recording host answers this message but not kForeignMsg. The expected strings below spell
// the number out as "msg 2191", so a new value has to be changed there too.
constexpr int kOtherRoomMsg = 2191;
constexpr int kForeignMsg = 999999;

// Plays the room for RoomJoin. Messages and joins go into one list, events, so their order
// relative to each other can be checked. Tiles are kept apart, with the control passed for each
// one at the same index.
class RecordingJoinHost : public RecordingJoinSteps {
public:
    bool RoomShown() const override { return shown; }
    bool RoomExiting() const override { return exiting; }
    bool AnswersMessage(int msg) const override { return answered.count(msg) != 0; }
    void HandleMessage(const KoMsgPayload& payload) override
    {
        events.push_back("msg " + std::to_string(payload.msg()));
    }
    void Joined(const FullCustomerInfo& joined) override { events.push_back("join " + joined.userName); }
    void AddTile(const std::string& userId, CVideoCtrl* ctrl) override
    {
        tiles.push_back(userId);
        tileCtrls.push_back(ctrl);
        // Runs after the tile has been recorded, so a callback that sees tiles.size() == 1 knows
        // that the first tile has just gone in.
        if (onTile)
            onTile();
    }
    void TilesFilled() override { ++filled; }

    bool shown = false;
    bool exiting = false;
    // AnswersMessage looks a message up here. A hidden room holds what is in this set and drops
    // the rest.
    std::set<int> answered{kOtherRoomMsg, WM_RTC_EXIT_ROOM};
    std::vector<std::string> events;
    std::vector<std::string> tiles;
    std::vector<CVideoCtrl*> tileCtrls;
    int filled = 0;
    std::function<void()> onTile;
};

class RoomJoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RoomJoin owns the host, so host is a borrowed pointer, valid until join is replaced or
        // destroyed.
        auto owned = std::make_unique<RecordingJoinHost>();
        host = owned.get();
        join = std::make_unique<RoomJoin>(nullptr, std::move(owned));
    }
    static KoMsgPayload Msg(int msg) { return KoMsgPayload::Adopt(msg, 0, 0); }
    static FullCustomerInfo Person(const std::string& name)
    {
        FullCustomerInfo p;
        p.userName = name;
        return p;
    }

    RecordingJoinHost* host = nullptr;
    std::unique_ptr<RoomJoin> join;
};

TEST_F(RoomJoinTest, AShownRoomHandlesAtOnceAndHoldsNoJoin)
{
    host->shown = true;
    join->OnMessage(Msg(kOtherRoomMsg));
    // False tells the caller that the join was not taken over and is the caller's to handle. That
    // is why no "join Li" shows up in the events.
    EXPECT_FALSE(join->HoldJoin(Person("Li")));
    EXPECT_EQ(host->events, (std::vector<std::string>{"msg 2191"}));
    EXPECT_EQ(join->HeldCount(), 0);
}

TEST_F(RoomJoinTest, AHiddenRoomKeepsItsMessagesAndTheJoinsBehindThemInOrder)
{
    // The return value says whether RoomJoin keeps the join. A join is held only when something is
    // already waiting, so that it cannot overtake an earlier message; with an empty queue even a
    // hidden room lets it through.
    EXPECT_FALSE(join->HoldJoin(Person("First"))) << "nothing held: the join is not held back";
    join->OnMessage(Msg(kOtherRoomMsg));
    join->OnMessage(Msg(kForeignMsg)); // not the room's: dropped
    EXPECT_TRUE(join->HoldJoin(Person("Li")));
    join->OnMessage(Msg(WM_RTC_EXIT_ROOM));
    EXPECT_TRUE(join->HoldJoin(Person("Wang")));
    EXPECT_TRUE(host->events.empty());
    // The four are message 2191, Li, the exit message and Wang. "First" was not held and the
    // foreign message was dropped, so neither counts.
    EXPECT_EQ(join->HeldCount(), 4);

    host->shown = true;
    join->ReplayHeld();
    EXPECT_TRUE(host->events.empty()) << "replayed once the show is done";
    // ReplayHeld only schedules the replay. The held entries reach the host when the event loop
    // runs, which this call makes happen.
    QCoreApplication::processEvents();
    const std::string exitMsg = "msg " + std::to_string(WM_RTC_EXIT_ROOM);
    EXPECT_EQ(host->events, (std::vector<std::string>{"msg 2191", "join Li", exitMsg, "join Wang"}));
    EXPECT_EQ(join->HeldCount(), 0);
    join->ReplayHeld();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->events.size(), 4u) << "each held once";
}

TEST_F(RoomJoinTest, TheRtcExitReachesARoomItsOwnExitHid)
{
    // Only the pair of an exiting room and WM_RTC_EXIT_ROOM passes a hidden room at once. Changing
    // either half, another message or a room hidden for another reason, leaves the message held:
    // no event and a count of 1.
    const struct {
        bool exiting;
        int msg;
        bool handled;
    } cases[] = {
        {true, WM_RTC_EXIT_ROOM, true},
        {true, kOtherRoomMsg, false},
        {false, WM_RTC_EXIT_ROOM, false},
    };
    for (const auto& c : cases) {
        // Makes a fresh host and join for each case. Otherwise the message held by the second case
        // would still be counted in the third, giving 2 instead of 1.
        SetUp();
        host->exiting = c.exiting;
        join->OnMessage(Msg(c.msg));
        EXPECT_EQ(host->events.size(), c.handled ? 1u : 0u) << c.exiting << " " << c.msg;
        EXPECT_EQ(join->HeldCount(), c.handled ? 0 : 1) << c.exiting << " " << c.msg;
    }
}

TEST(RoomJoinTileOrder, EarlierJoinsFirstAndTiesKeepTheirOrder)
{
    // The sort has to be stable. In the last case y comes first with time 1, while x, z and w
    // share time 5 and keep the order they were given in.
    const struct {
        std::vector<std::pair<int64_t, std::string>> joins;
        std::vector<std::string> order;
    } cases[] = {
        {{}, {}},
        {{{30, "c"}, {10, "a"}, {20, "b"}}, {"a", "b", "c"}},
        {{{5, "x"}, {1, "y"}, {5, "z"}, {5, "w"}}, {"y", "x", "z", "w"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomJoin::TileOrder(c.joins), c.order);
}

// Puts an own control and four others into the client's hub for the tile fill. The hub outlives
// the test, so SetUp starts from a blank own control and TearDown removes what was added.
class RoomJoinFillTest : public RoomJoinTest {
protected:
    void SetUp() override
    {
        RoomJoinTest::SetUp();
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        hub->GetMyVideoCtrl()->SetUserId("fill-me");
        // The guests are added out of time order, so the fill has to sort them. "fill-audience"
        // has the earliest time, 50, but identity 0, which gets no tile.
        Add("fill-late", 300, 1);
        Add("fill-early", 100, 1);
        Add("fill-audience", 50, 0);
        Add("fill-gone", 200, 1);
    }
    void TearDown() override
    {
        // The fill test has already deleted "fill-gone" by the time this runs, so the hub is also
        // asked to delete an id it no longer has.
        for (const char* id : {"fill-late", "fill-early", "fill-audience", "fill-gone"})
            hub->DeleteVideoCtrlByUserID(id);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }
    // The control is handed to the hub and not deleted here; it goes when its id is removed from
    // the hub.
    void Add(const std::string& id, int64_t joinTime, int identity)
    {
        auto* ctrl = new CVideoCtrl;
        ctrl->SetUserId(id);
        ctrl->SetJoinTime(joinTime);
        ctrl->SetIdentity(identity);
        hub->InsertVideoCtrl(id, ctrl);
    }
    QGlobalData* hub = nullptr;
};

TEST_F(RoomJoinFillTest, TheOwnTileFirstThenTheGuestsByJoinTime)
{
    // One guest leaves while the own tile goes in: its step comes later and skips it.
    host->onTile = [&] {
        // The size check makes the deletion happen once, at the own tile. "fill-gone" with time
        // 200 was due between "fill-early" at 100 and "fill-late" at 300, so its absence from the
        // result shows that the fill looks each control up again at its own step.
        if (host->tiles.size() == 1)
            hub->DeleteVideoCtrlByUserID("fill-gone");
    };
    join->StartTileFill();
    EXPECT_TRUE(join->IsFillRunning());
    EXPECT_TRUE(host->tiles.empty()) << "the first tile waits for the module";
    // The fill goes on from the event loop, so the test spins until TilesFilled arrives or the
    // wait of 2000 runs out.
    ASSERT_TRUE(SpinUntil([&] { return host->filled > 0; }, 2000));
    EXPECT_EQ(host->tiles, (std::vector<std::string>{"fill-me", "fill-early", "fill-late"}));
    EXPECT_EQ(host->tileCtrls.front(), hub->GetMyVideoCtrl());
    EXPECT_FALSE(join->IsFillRunning());
    // The condition is never true, so this just lets the loop run a little longer. A second
    // TilesFilled would arrive here and break the count of 1.
    SpinUntil([] { return false; }, 30);
    EXPECT_EQ(host->filled, 1);
}

TEST_F(RoomJoinTest, AGroupSwitchsJoinIsTakenOnceOrDroppedByALeave)
{
    auto record = std::make_shared<const stMsgContent>();
    join->KeepGroupJoin(record);
    // PendingGroupJoin only looks: the record is still there for TakeGroupJoin on the next line,
    // which hands it out and leaves nothing behind.
    EXPECT_EQ(join->PendingGroupJoin(), record.get());
    EXPECT_EQ(join->TakeGroupJoin(), record);
    EXPECT_EQ(join->TakeGroupJoin(), nullptr) << "taken once";
    join->KeepGroupJoin(record);
    join->ForgetGroupJoin();
    EXPECT_EQ(join->PendingGroupJoin(), nullptr);
}

// The join's steps against a host that records every call in one list,
// tiles included, so the order of a re-join's effects can be read.
class RoomJoinStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<PlainJoinSteps>();
        host = owned.get();
        join = std::make_unique<RoomJoin>(nullptr, std::move(owned));
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        // The own control gets the id that belongs to Self(), so the re-join can recognise that
        // participant as the own user and not as another guest.
        hub->GetMyVideoCtrl()->SetUserId(Id(Self()));
        // Nobody shares: the re-join's share step then has nothing to show.
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        signal.m_cur_meeting_info.screen_share = CCustomerInfo();
        signal.m_cur_meeting_info.window_share = CCustomerInfo();
        signal.m_cur_meeting_info.board_share = CCustomerInfo();
        ShareManager::GetInstance().Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
    }
    void TearDown() override
    {
        // The join goes before the controls it works on are deleted. It takes its host along, so
        // host must not be used after this.
        join.reset();
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        // The flag sits in the shared signalling object; left set, it would make the next test
        // start inside a group.
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = false;
    }
    static FullCustomerInfo Self() { return SelfRecord(3); }
    // The number sets every field that tells people apart: Other(1) has 701, device "rj-dev-1" and
    // name "P1". Identity 1 is a guest with a tile, 0 is audience.
    static FullCustomerInfo Other(int n, int identity = 1)
    {
        return OtherRecord(700 + n, "rj-dev-" + std::to_string(n), "P" + std::to_string(n), identity);
    }
    static std::string Id(const FullCustomerInfo& p)
    {
        return MeetingIdOf(p.customer);
    }
    // Puts a member into the hub as if seen before the re-join. The id has to come from Id() if
    // the member is to be matched with a participant of the answer; "rj-gone" matches none and is
    // therefore removed.
    void Known(const std::string& id, const QString& name)
    {
        auto* ctrl = new CVideoCtrl;
        ctrl->SetUserId(id);
        ctrl->SetName(name);
        ctrl->SetIdentity(1);
        hub->InsertVideoCtrl(id, ctrl);
    }

    PlainJoinSteps* host = nullptr;
    std::unique_ptr<RoomJoin> join;
    QGlobalData* hub = nullptr;
};

// One known member with remembered streams, a new guest with an early
// stream report, a new audience member and one who is gone: the re-join's
// effects come in one order, whatever room it is.
TEST_F(RoomJoinStepsTest, AReJoinsEffectsComeInTheirOrder)
{
    const std::string p1 = Id(Other(1)), p2 = Id(Other(2)), p3 = Id(Other(3, 0));
    const struct {
        const char* what;
        bool sameRoom;
        bool inGroup;
        int selfIdentity;
        // Only these steps depend on the case. The list added to them further down is the same for
        // all three, so a step that moves across the participants' part fails in each case.
        std::vector<std::string> head; // up to the participants
    } cases[] = {
        {"the same room after a reconnection", true, false, 1,
         {"toolbarGroup 0", "groupRejoined R-1", "hideCheckIn", "camera 0 1", "mic 1 0"}},
        {"the same room as audience: the microphone stays closed", true, false, 0,
         {"toolbarGroup 0", "groupRejoined R-1", "hideCheckIn", "camera 0 1", "mic 0 0"}},
        {"a group's room", false, true, 1,
         {"toolbarGroup 1", "groupRejoined R-1", "hideTips", "helpTip", "finishRecording", "hideCheckIn",
          "followRole " + Id(Self())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host->calls.clear();
        // The hub is shared by the cases. The previous one left P1 already renamed and P2 with a
        // control, so without this P2 would no longer be new and its tile step would be missing.
        hub->DeleteAllVideoCtrls();
        // Opened again for each case, so that "mic 0 0" in the audience case comes from the own
        // identity 0 and not from a microphone that was closed already.
        hub->GetMyVideoCtrl()->m_bMicOpen = true;
        Known(p1, QStringLiteral("old name"));
        Known("rj-gone", QStringLiteral("Gone"));
        // The answer names R-1, so an identity already at R-1 means the same room, and R-0 means a
        // change of room.
        host->identity.SetGlobalId(c.sameRoom ? "R-1" : "R-0");
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = c.inGroup;
        host->replays[p1] = RoomPeople::Replay{true, true, false, false, false};
        host->replays[p2] = RoomPeople::Replay{false, false, true, true, false};

        stMsgContent answer;
        answer.event_param = "R-1";
        FullCustomerInfo self = Self();
        self.identity = c.selfIdentity;
        // Self and three others make the 4 in the expected total. P1 is known and gets its streams
        // back, P2 is new and gets a tile before its stream step, and P3 is audience and adds no
        // step to the list.
        answer.participants = {self, Other(1), Other(2), Other(3, 0)};
        join->ReJoin(answer);

        std::vector<std::string> expected = c.head;
        for (const std::string& step :
             {"video " + p1, "audio " + p1, "tile " + p2, "stream " + p2 + " 1 0", std::string("removeTile rj-gone"),
              std::string("total 全部(4人)"), std::string("chatTargets"), std::string("attendeeRefresh 500"),
              std::string("watermarkRows")})
            expected.push_back(step);
        EXPECT_EQ(host->calls, expected);
        EXPECT_EQ(host->identity.GlobalId(), "R-1");
        EXPECT_EQ(CGlobal::Instance().m_strACurGlobalMeetingID, "R-1");
        ASSERT_NE(hub->GetVideoCtrlByUserID(p1), nullptr);
        EXPECT_EQ(hub->GetVideoCtrlByUserID(p1)->GetName(), QStringLiteral("P1"));
        EXPECT_NE(hub->GetVideoCtrlByUserID(p3), nullptr) << "the audience has a control without a tile";
        EXPECT_EQ(hub->GetVideoCtrlByUserID("rj-gone"), nullptr);
        EXPECT_EQ(hub->GetMyVideoCtrl()->GetName(), QStringLiteral("Me"));
        EXPECT_TRUE(host->replays.empty()) << "every present member's replay is taken";
    }
}

TEST_F(RoomJoinStepsTest, TheTitleIsTheMeetingNumberOrTheGroupsName)
{
    // In a group the title is the group's name, or the room's name "room-1" when that is empty.
    // The last case has a name but no group id, and the id decides: neither the title nor the
    // count is touched.
    const struct {
        bool inGroup;
        const char* groupId;
        const char* groupName;
        std::vector<std::string> calls;
    } cases[] = {
        {false, "", "", {"title 912000777", "discussCount 0"}},
        {true, "g-1", "Team A", {"title Team A", "discussCount 1"}},
        {true, "g-1", "", {"title room-1", "discussCount 1"}},
        // No group named yet: the title stays as it is.
        {true, "", "Team A", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groupId + std::string("/") + c.groupName);
        host->calls.clear();
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = c.inGroup;
        host->groupRoom = DiscussRoomInfo();
        host->groupRoom.gr_id = QString::fromUtf8(c.groupId);
        host->groupRoom.gr_n = QString::fromUtf8(c.groupName);
        host->groupRoom.room_name = QStringLiteral("room-1");
        host->identity.SetMeetingId("912000777");
        join->ShowRtcRoomTitle();
        EXPECT_EQ(host->calls, c.calls);
    }
    // The number was shown by the first case, the only one outside a group. The group cases
    // changed the title but left the number in the identity alone.
    EXPECT_EQ(host->identity.MeetingNumber(), QStringLiteral("912000777"));
}

TEST_F(RoomJoinStepsTest, AThemeChangeReachesTheIdentityTheSignallingAndTheLink)
{
    // One call has to update three places: the identity, the signalling's current theme and the
    // invitation link. The list also proves that the link is refreshed exactly once and that no
    // other host step is recorded.
    join->ChangeTheme("Weekly");
    EXPECT_EQ(host->identity.Theme(), "Weekly");
    EXPECT_EQ(CKoSignalHelper::GetInstance().GetCurrentMeetingTheme(), "Weekly");
    EXPECT_EQ(host->calls, (std::vector<std::string>{"inviteLink"}));
    // The theme is kept in the shared signalling object, so it is emptied again for the tests that
    // follow.
    CKoSignalHelper::GetInstance().SetCurrentMeetingTheme(std::string());
}

} // namespace
