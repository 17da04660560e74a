// The room's way out, event by event: every pair of events that can overlap
// (a leave during a group switch, an end during a re-join, the connection
// lost while leaving, a late exit report, ...) and where it leaves the room.
#include "roomexitmachine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using M = RoomExitMachine;
using S = M::State;
using E = M::Event;
using P = M::Step;

struct PairCase {
    E first;
    E second;
    P firstStep;
    P secondStep;
    S state;
};

std::string Name(const PairCase& c)
{
    return std::string(M::Name(c.first)) + "Then" + M::Name(c.second);
}

// Both events from a room in its meeting.
const PairCase kPairs[] = {
    // The user's leave first.
    {E::Leave, E::Leave, P::FirstPhase, P::None, S::Leaving},
    {E::Leave, E::End, P::FirstPhase, P::None, S::Leaving},
    {E::Leave, E::GroupSwitch, P::FirstPhase, P::None, S::Leaving},
    {E::Leave, E::RtcExited, P::FirstPhase, P::SecondPhase, S::Closed},
    {E::Leave, E::RtcExitTimeout, P::FirstPhase, P::SecondPhase, S::Closed},
    {E::Leave, E::RtcEntered, P::FirstPhase, P::None, S::Leaving},
    {E::Leave, E::RtcLost, P::FirstPhase, P::None, S::Leaving},
    // A forced end first.
    {E::End, E::Leave, P::FirstPhase, P::None, S::Leaving},
    {E::End, E::End, P::FirstPhase, P::None, S::Leaving},
    {E::End, E::GroupSwitch, P::FirstPhase, P::None, S::Leaving},
    {E::End, E::RtcExited, P::FirstPhase, P::SecondPhase, S::Closed},
    {E::End, E::RtcExitTimeout, P::FirstPhase, P::SecondPhase, S::Closed},
    {E::End, E::RtcEntered, P::FirstPhase, P::None, S::Leaving},
    {E::End, E::RtcLost, P::FirstPhase, P::None, S::Leaving},
    // A group switch first: a leave or an end wins over it.
    {E::GroupSwitch, E::Leave, P::LeaveRtcForSwitch, P::FirstPhase, S::Leaving},
    {E::GroupSwitch, E::End, P::LeaveRtcForSwitch, P::FirstPhase, S::Leaving},
    {E::GroupSwitch, E::GroupSwitch, P::LeaveRtcForSwitch, P::LeaveRtcForSwitch, S::Switching},
    {E::GroupSwitch, E::RtcExited, P::LeaveRtcForSwitch, P::ReEnter, S::ReJoining},
    {E::GroupSwitch, E::RtcExitTimeout, P::LeaveRtcForSwitch, P::ReEnter, S::ReJoining},
    {E::GroupSwitch, E::RtcEntered, P::LeaveRtcForSwitch, P::None, S::Switching},
    {E::GroupSwitch, E::RtcLost, P::LeaveRtcForSwitch, P::ShowLoss, S::Switching},
    // An RTC exit report nobody asked for changes nothing.
    {E::RtcExited, E::Leave, P::None, P::FirstPhase, S::Leaving},
    {E::RtcExited, E::End, P::None, P::FirstPhase, S::Leaving},
    {E::RtcExited, E::GroupSwitch, P::None, P::LeaveRtcForSwitch, S::Switching},
    {E::RtcExited, E::RtcExited, P::None, P::None, S::InMeeting},
    {E::RtcExited, E::RtcExitTimeout, P::None, P::None, S::InMeeting},
    {E::RtcExited, E::RtcEntered, P::None, P::None, S::InMeeting},
    {E::RtcExited, E::RtcLost, P::None, P::ShowLoss, S::InMeeting},
    // Nor does a guard that fires late.
    {E::RtcExitTimeout, E::Leave, P::None, P::FirstPhase, S::Leaving},
    {E::RtcExitTimeout, E::End, P::None, P::FirstPhase, S::Leaving},
    {E::RtcExitTimeout, E::GroupSwitch, P::None, P::LeaveRtcForSwitch, S::Switching},
    {E::RtcExitTimeout, E::RtcExited, P::None, P::None, S::InMeeting},
    {E::RtcExitTimeout, E::RtcExitTimeout, P::None, P::None, S::InMeeting},
    {E::RtcExitTimeout, E::RtcEntered, P::None, P::None, S::InMeeting},
    {E::RtcExitTimeout, E::RtcLost, P::None, P::ShowLoss, S::InMeeting},
    // The RTC room entered.
    {E::RtcEntered, E::Leave, P::None, P::FirstPhase, S::Leaving},
    {E::RtcEntered, E::End, P::None, P::FirstPhase, S::Leaving},
    {E::RtcEntered, E::GroupSwitch, P::None, P::LeaveRtcForSwitch, S::Switching},
    {E::RtcEntered, E::RtcExited, P::None, P::None, S::InMeeting},
    {E::RtcEntered, E::RtcExitTimeout, P::None, P::None, S::InMeeting},
    {E::RtcEntered, E::RtcEntered, P::None, P::None, S::InMeeting},
    {E::RtcEntered, E::RtcLost, P::None, P::ShowLoss, S::InMeeting},
    // The connection lost: the user is told, and each later event as usual.
    {E::RtcLost, E::Leave, P::ShowLoss, P::FirstPhase, S::Leaving},
    {E::RtcLost, E::End, P::ShowLoss, P::FirstPhase, S::Leaving},
    {E::RtcLost, E::GroupSwitch, P::ShowLoss, P::LeaveRtcForSwitch, S::Switching},
    {E::RtcLost, E::RtcExited, P::ShowLoss, P::None, S::InMeeting},
    {E::RtcLost, E::RtcExitTimeout, P::ShowLoss, P::None, S::InMeeting},
    {E::RtcLost, E::RtcEntered, P::ShowLoss, P::None, S::InMeeting},
    {E::RtcLost, E::RtcLost, P::ShowLoss, P::ShowLoss, S::InMeeting},
};

class RoomExitMachinePairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(RoomExitMachinePairs, TwoEventsLeaveTheRoomWhereTheyShould)
{
    const PairCase& c = GetParam();
    M machine;
    EXPECT_EQ(machine.Handle(c.first, 65561), c.firstStep);
    EXPECT_EQ(machine.Handle(c.second, 65563), c.secondStep);
    EXPECT_EQ(machine.state(), c.state) << M::Name(machine.state());
}

INSTANTIATE_TEST_SUITE_P(RoomExitMachineTest, RoomExitMachinePairs, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return Name(i.param); });

// Sequences of three events around a re-join: a switch whose RTC room was
// left is re-entered, and what comes before the new room is entered.
struct RunCase {
    const char* name;
    std::vector<E> events;
    std::vector<P> steps;
    S state;
    int code;
};

class RoomExitMachineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(RoomExitMachineRuns, EachStepOnceAndTheFirstExitsCode)
{
    const RunCase& c = GetParam();
    M machine;
    std::vector<P> steps;
    int code = 65561;
    for (E e : c.events)
        steps.push_back(machine.Handle(e, code++));
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(machine.state(), c.state) << M::Name(machine.state());
    EXPECT_EQ(machine.exitCode(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    RoomExitMachineTest, RoomExitMachineRuns,
    ::testing::Values(
        RunCase{"EndDuringAReJoin",
                {E::GroupSwitch, E::RtcExited, E::End, E::RtcExited},
                {P::LeaveRtcForSwitch, P::ReEnter, P::FirstPhase, P::SecondPhase},
                S::Closed,
                65563},
        RunCase{"LateReportAndGuardAfterTheReEntry",
                {E::GroupSwitch, E::RtcExited, E::RtcExited, E::RtcExitTimeout, E::RtcEntered},
                {P::LeaveRtcForSwitch, P::ReEnter, P::None, P::None, P::None},
                S::InMeeting,
                0},
        RunCase{"BackToTheMainMeetingRightAfterEnteringAGroup",
                {E::GroupSwitch, E::RtcExitTimeout, E::GroupSwitch, E::RtcExited, E::RtcEntered},
                {P::LeaveRtcForSwitch, P::ReEnter, P::LeaveRtcForSwitch, P::ReEnter, P::None},
                S::InMeeting,
                0},
        RunCase{"ExitReportAndTimeoutOfOneLeave",
                {E::Leave, E::RtcExitTimeout, E::RtcExited, E::Leave},
                {P::FirstPhase, P::SecondPhase, P::None, P::None},
                S::Closed,
                65561},
        RunCase{"LossDuringAReJoinThenLeave",
                {E::GroupSwitch, E::RtcExited, E::RtcLost, E::Leave, E::RtcLost, E::RtcExitTimeout},
                {P::LeaveRtcForSwitch, P::ReEnter, P::ShowLoss, P::FirstPhase, P::None, P::SecondPhase},
                S::Closed,
                65564}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// The table is whole: one row for every state and event, so no event is
// ever dropped by a missing row.
TEST(RoomExitMachineTest, EveryStateAnswersEveryEventOnce)
{
    std::size_t count = 0;
    const M::Transition* rows = M::Table(&count);
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(seen.insert({int(rows[i].from), int(rows[i].event)}).second)
            << M::Name(rows[i].from) << "/" << M::Name(rows[i].event) << " twice";
    for (S s : {S::InMeeting, S::Switching, S::ReJoining, S::Leaving, S::Closed})
        for (E e : {E::Leave, E::End, E::GroupSwitch, E::RtcExited, E::RtcExitTimeout, E::RtcEntered, E::RtcLost})
            EXPECT_EQ(seen.count({int(s), int(e)}), 1u) << M::Name(s) << "/" << M::Name(e);
    // Closed is for good.
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].from == S::Closed)
            EXPECT_EQ(rows[i].to, S::Closed);
}

} // namespace
