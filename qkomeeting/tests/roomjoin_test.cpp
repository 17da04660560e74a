// The room's join on its own: a recording host in place of the room, the
// participants' controls in the client's hub.
#include "roomjoin.h"
#include "roomjoinhost_fake.h"

#include "qglobaldata.h"
#include "testenv.h"
#include "videoctrl.h"

#include <komeetingdll/komsgids.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kOtherRoomMsg = 2191;
constexpr int kForeignMsg = 999999;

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
        if (onTile)
            onTile();
    }
    void TilesFilled() override { ++filled; }

    bool shown = false;
    bool exiting = false;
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
    EXPECT_FALSE(join->HoldJoin(Person("Li")));
    EXPECT_EQ(host->events, (std::vector<std::string>{"msg 2191"}));
    EXPECT_EQ(join->HeldCount(), 0);
}

TEST_F(RoomJoinTest, AHiddenRoomKeepsItsMessagesAndTheJoinsBehindThemInOrder)
{
    EXPECT_FALSE(join->HoldJoin(Person("First"))) << "nothing held: the join is not held back";
    join->OnMessage(Msg(kOtherRoomMsg));
    join->OnMessage(Msg(kForeignMsg)); // not the room's: dropped
    EXPECT_TRUE(join->HoldJoin(Person("Li")));
    join->OnMessage(Msg(WM_RTC_EXIT_ROOM));
    EXPECT_TRUE(join->HoldJoin(Person("Wang")));
    EXPECT_TRUE(host->events.empty());
    EXPECT_EQ(join->HeldCount(), 4);

    host->shown = true;
    join->ReplayHeld();
    EXPECT_TRUE(host->events.empty()) << "replayed once the show is done";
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
        SetUp();
        host->exiting = c.exiting;
        join->OnMessage(Msg(c.msg));
        EXPECT_EQ(host->events.size(), c.handled ? 1u : 0u) << c.exiting << " " << c.msg;
        EXPECT_EQ(join->HeldCount(), c.handled ? 0 : 1) << c.exiting << " " << c.msg;
    }
}

TEST(RoomJoinTileOrder, EarlierJoinsFirstAndTiesKeepTheirOrder)
{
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

class RoomJoinFillTest : public RoomJoinTest {
protected:
    void SetUp() override
    {
        RoomJoinTest::SetUp();
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        hub->GetMyVideoCtrl()->SetUserId("fill-me");
        Add("fill-late", 300, 1);
        Add("fill-early", 100, 1);
        Add("fill-audience", 50, 0);
        Add("fill-gone", 200, 1);
    }
    void TearDown() override
    {
        for (const char* id : {"fill-late", "fill-early", "fill-audience", "fill-gone"})
            hub->DeleteVideoCtrlByUserID(id);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }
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
        if (host->tiles.size() == 1)
            hub->DeleteVideoCtrlByUserID("fill-gone");
    };
    join->StartTileFill();
    EXPECT_TRUE(join->IsFillRunning());
    EXPECT_TRUE(host->tiles.empty()) << "the first tile waits for the module";
    ASSERT_TRUE(SpinUntil([&] { return host->filled > 0; }, 2000));
    EXPECT_EQ(host->tiles, (std::vector<std::string>{"fill-me", "fill-early", "fill-late"}));
    EXPECT_EQ(host->tileCtrls.front(), hub->GetMyVideoCtrl());
    EXPECT_FALSE(join->IsFillRunning());
    SpinUntil([] { return false; }, 30);
    EXPECT_EQ(host->filled, 1);
}

TEST_F(RoomJoinTest, AGroupSwitchsJoinIsTakenOnceOrDroppedByALeave)
{
    auto record = std::make_shared<const stMsgContent>();
    join->KeepGroupJoin(record);
    EXPECT_EQ(join->PendingGroupJoin(), record.get());
    EXPECT_EQ(join->TakeGroupJoin(), record);
    EXPECT_EQ(join->TakeGroupJoin(), nullptr) << "taken once";
    join->KeepGroupJoin(record);
    join->ForgetGroupJoin();
    EXPECT_EQ(join->PendingGroupJoin(), nullptr);
}

} // namespace
