// The controller, the adapter, the signalling and web API libraries and the
// local cloud together, one participant per process.
#include "stack_fixture.h"

#include "komeetingdll/komsgids.h"

namespace {

// Starts the first participant's own meeting and lets the others enter it.
std::string StartMeeting(StackParticipant& host, const std::string& pwd = "-")
{
    const size_t from = host.mark();
    EXPECT_EQ(host.run("sponsor " + pwd), 1);
    EXPECT_TRUE(host.waitMsg(WM_JOINED_MEETING, from)) << host.dump(from);
    return host.roomId;
}

bool Enter(StackParticipant& p, const std::string& number, const std::string& pwd = "-")
{
    const size_t from = p.mark();
    if (p.run("enter " + number + " " + pwd) != 1)
        return false;
    return p.waitMsg(WM_JOINED_MEETING, from);
}

} // namespace

TEST_F(StackTest, JoinAndLeaveAreSeenByThePeer)
{
    StackParticipant& a = AddSignedIn("甲");
    StackParticipant& b = AddSignedIn("乙");
    const std::string number = StartMeeting(a);
    EXPECT_EQ(a.state("meeting"), number);

    const size_t seen = a.mark();
    ASSERT_TRUE(Enter(b, number)) << b.dump();
    std::string line;
    ASSERT_TRUE(a.waitMsg(WM_SIGNAL_USER_JOINED, seen, &line)) << a.dump(seen);
    EXPECT_NE(line.find("joined=" + std::to_string(b.customerId) + "/" + b.deviceId), std::string::npos) << line;
    EXPECT_EQ(m_script->members(GlobalId(number)).size(), 2u);

    const size_t left = a.mark();
    EXPECT_EQ(b.run("leave"), 0);
    ASSERT_TRUE(a.waitMsg(WM_LEFT_MEETING_BROADCAST, left, &line)) << a.dump(left);
    EXPECT_NE(line.find("target=" + std::to_string(b.customerId)), std::string::npos) << line;
}
