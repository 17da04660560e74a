// Two whole clients (KoMeeting_roomchild processes) in one local-cloud
// meeting: the host forbids screenshots and turns the share watermark on,
// and the attendee's client holds both for the meeting.
#include "cloudmeetingjoin.h"
#include "roomclient.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;

// The role in a "me=" person text: microphone|hand|role|name.
int RoleOf(const std::string& person)
{
    const auto first = person.find('|');
    const auto second = first == std::string::npos ? first : person.find('|', first + 1);
    const auto third = second == std::string::npos ? second : person.find('|', second + 1);
    if (third == std::string::npos)
        return 0;
    return std::atoi(person.substr(second + 1, third - second - 1).c_str());
}

TEST(RoomProtectRoadTest, TheHostsScreenshotBanAndWatermarkReachTheAttendeesClient)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000093";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Protected meeting", true));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && RoleOf(s.value("me")) == 1; }))
        << "the first attendee hosts";
    RoomClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    EXPECT_EQ(bob.last.value("shotban"), "0");
    EXPECT_EQ(bob.last.value("watermark"), "0");

    // An attendee cannot switch them: the cloud refuses and nothing changes.
    const size_t events = script.requests("signal:meeting_event").size();
    bob.Send("banshots");
    ASSERT_TRUE(bob.WaitFor([&](const RoomState&) { return script.requests("signal:meeting_event").size() > events; }));
    EXPECT_FALSE(alice.WaitFor([](const RoomState& s) { return s.value("shotban") == "1"; }, 2000));

    alice.Send("banshots");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("shotban") == "1"; })) << "2200 reached Bob";
    alice.Send("watermark");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("watermark") == "1"; })) << "2199 reached Bob";
    EXPECT_EQ(bob.last.value("shotban"), "1");
}

} // namespace
