// Three users meet and their cloud crashes under them: each on a display of
// its own with a window manager, whole clients, real X input. The cloud is
// ended with SIGKILL; the clients start it again by themselves and all three
// are back in the same meeting, each room showing everybody's tile. What is
// checked is read from the X servers and the cloud; no room tells of a
// member who never left as one who joined. Pictures go to
// build/e2e-artifacts/ as "restart-<step>-<client>-room.png".

#include "meetingfixture.h"
#include "wire/jsonread.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace e2e;

namespace {

class CloudRestartTest : public MeetingFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A", "B", "C"}; }
    std::vector<Account> Accounts() const override
    {
        return {{"13800000021", "Ab123456", "孙丽"}, {"13800000022", "Cd654321", "周明"}, {"13800000023", "Ef112233", "吴婷"}};
    }
    std::string EvidencePrefix() const override { return "restart"; }

    void Keep(Seat& seat, const std::string& step)
    {
        SavePicture(seat.screen(), ArtifactFolder(), "restart-" + step, seat.client->label(), "room");
    }
};

TEST_F(CloudRestartTest, ThreeClientsAreBackInTheirMeetingWithTheirTilesAfterTheCloudCrashed)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    for (Seat& seat : m_seats) {
        ASSERT_TRUE(Eventually([&] { return seat.roomShowsEverybody(m_number, Everybody()); }))
            << seat.client->label() << "'s room does not show all three";
        Keep(seat, "01");
    }
    const auto meeting = script().get("meeting", m_number);
    ASSERT_TRUE(meeting.has_value());
    const std::string gid = localcloud::jsonread::Text(*meeting, "global_meeting_id");
    ASSERT_EQ(script().members(gid).size(), 3u);

    const auto before = CloudNow();
    CrashCloudAndAwaitMembers(gid, 3, std::chrono::seconds(20));
    if (HasFatalFailure())
        return;
    // The members come back one by one: each room's notices of "<name> 加入会议"
    // (three seconds each) are looked for while the last ones would show.
    std::vector<std::string> told;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < deadline) {
        for (Seat& seat : m_seats)
            for (const Account& other : Everybody()) {
                if (other.phone == seat.account.phone)
                    continue;
                const std::string notice = other.nickname + " 加入会议";
                const std::string who = seat.client->label() + ": " + notice;
                if (std::find(told.begin(), told.end(), who) == told.end() &&
                    seat.windowWith(NameContains(notice)).has_value()) {
                    told.push_back(who);
                    Keep(seat, "notice");
                }
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(told.empty()) << "rooms told of joins by members who never left: " << told.size() << ", first "
                              << (told.empty() ? std::string() : told.front());
    EXPECT_EQ((*script().get("meeting", m_number))["global_meeting_id"].asString(), gid) << "the same meeting";
    EXPECT_NE(CloudNow().first, before.first) << "the new instance listens elsewhere";
    for (Seat& seat : m_seats) {
        SCOPED_TRACE("room of " + seat.client->label());
        EXPECT_TRUE(Eventually([&] { return seat.roomShowsEverybody(m_number, Everybody()); }))
            << "the room does not show all three again";
        EXPECT_FALSE(seat.windowWith(NameContains("网络异常，请检查网络")).has_value()) << "the room gave up";
        EXPECT_TRUE(NotBlank(seat.screen()));
        Keep(seat, "02");
    }
}

} // namespace
