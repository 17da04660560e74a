// Two hosts as two meeting rooms start them, the presenter and the audience,
// each with its own home and bus, through the local cloud on one virtual X
// server, over either channel: a stroke drawn on the presenter's board in the
// default black pen shows on both boards along its path. Screenshots of both
// boards are kept as test artifacts.

#include "twohostsfixture.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace {

// Value 20 of the command line: "1" the board websocket, "0" the IM group.
class TwoHostsTest : public TwoHostsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    TwoHostsTest() : TwoHostsFixture("slatehost_test_room") {}

    // What the room passes (value 21 "31"; value 25 "0" for the initiator,
    // an attendee's room names its window there).
    Run run(bool attendeeFirst)
    {
        Run r;
        r.values = roomLine();
        r.values[19] = GetParam();
        r.values[20] = "31";
        r.audienceWindowValue = 24;
        r.attendeeFirst = attendeeFirst;
        r.pen = IsBlackish;
        const std::string channel = std::string(GetParam()) == "1" ? "_ws" : "_im";
        r.pictureSuffix = channel + (attendeeFirst ? "_attendee_first" : "");
        return r;
    }
};

std::string ChannelName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "1" ? "WebsocketChannel" : "ImGroup";
}

} // namespace

TEST_P(TwoHostsTest, StrokeOnThePresenterShowsOnBothBoards)
{
    DrawAndCheckBothBoards(run(false));
}

// The attendee's host up (and its IM group joined) before the board starts.
// On the IM group its board starts without a page request and has only the
// presenter's announcement of the page to go by; on the board websocket its
// start finds no page in the room, and the page the presenter switches to is
// its first.
class AttendeeFirstTest : public TwoHostsTest {};

TEST_P(AttendeeFirstTest, StrokeShowsOnBothBoards)
{
    DrawAndCheckBothBoards(run(true));
}

INSTANTIATE_TEST_SUITE_P(Channels, AttendeeFirstTest, ::testing::Values("1", "0"), ChannelName);

INSTANTIATE_TEST_SUITE_P(Channels, TwoHostsTest, ::testing::Values("1", "0"), ChannelName);
