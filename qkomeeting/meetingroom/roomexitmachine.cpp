/*
 * Decides what leaving, ending or switching rooms requires next, by looking up the current state
 * and an event in one table. Handle changes the state and returns a step; it carries nothing out
 * itself, so the caller must perform each returned step and report the RTC results back as events.
 * Since the exit report and its time-out are separate events, whichever comes first moves the
 * state on and the later one finds a row with no step.
 */
#include "roomexitmachine.h"

namespace {

using S = RoomExitMachine::State;
using E = RoomExitMachine::Event;
using P = RoomExitMachine::Step;

// Every state with every event. A leave or an end always wins over a switch
// under way; once leaving, only the RTC room's exit (or its time-out) moves
// on, and only once.
constexpr RoomExitMachine::Transition kTable[] = {
    {S::InMeeting, E::Leave, S::Leaving, P::FirstPhase},
    {S::InMeeting, E::End, S::Leaving, P::FirstPhase},
    {S::InMeeting, E::GroupSwitch, S::Switching, P::LeaveRtcForSwitch},
    {S::InMeeting, E::RtcExited, S::InMeeting, P::None},
    {S::InMeeting, E::RtcExitTimeout, S::InMeeting, P::None},
    {S::InMeeting, E::RtcEntered, S::InMeeting, P::None},
    {S::InMeeting, E::RtcLost, S::InMeeting, P::ShowLoss},

    {S::Switching, E::Leave, S::Leaving, P::FirstPhase},
    {S::Switching, E::End, S::Leaving, P::FirstPhase},
    // A newer join answer replaces the one waiting.
    {S::Switching, E::GroupSwitch, S::Switching, P::LeaveRtcForSwitch},
    {S::Switching, E::RtcExited, S::ReJoining, P::ReEnter},
    {S::Switching, E::RtcExitTimeout, S::ReJoining, P::ReEnter},
    {S::Switching, E::RtcEntered, S::Switching, P::None},
    {S::Switching, E::RtcLost, S::Switching, P::ShowLoss},

    {S::ReJoining, E::Leave, S::Leaving, P::FirstPhase},
    {S::ReJoining, E::End, S::Leaving, P::FirstPhase},
    {S::ReJoining, E::GroupSwitch, S::Switching, P::LeaveRtcForSwitch},
    // A late second report of the switch's exit, or its guard: re-entered already.
    {S::ReJoining, E::RtcExited, S::ReJoining, P::None},
    {S::ReJoining, E::RtcExitTimeout, S::ReJoining, P::None},
    {S::ReJoining, E::RtcEntered, S::InMeeting, P::None},
    {S::ReJoining, E::RtcLost, S::ReJoining, P::ShowLoss},

    {S::Leaving, E::Leave, S::Leaving, P::None},
    {S::Leaving, E::End, S::Leaving, P::None},
    {S::Leaving, E::GroupSwitch, S::Leaving, P::None},
    {S::Leaving, E::RtcExited, S::Closed, P::SecondPhase},
    {S::Leaving, E::RtcExitTimeout, S::Closed, P::SecondPhase},
    {S::Leaving, E::RtcEntered, S::Leaving, P::None},
    {S::Leaving, E::RtcLost, S::Leaving, P::None},

    {S::Closed, E::Leave, S::Closed, P::None},
    {S::Closed, E::End, S::Closed, P::None},
    {S::Closed, E::GroupSwitch, S::Closed, P::None},
    {S::Closed, E::RtcExited, S::Closed, P::None},
    {S::Closed, E::RtcExitTimeout, S::Closed, P::None},
    {S::Closed, E::RtcEntered, S::Closed, P::None},
    {S::Closed, E::RtcLost, S::Closed, P::None},
};

} // namespace

// Leave with code 2 in InMeeting stores 2, moves to Leaving and returns FirstPhase. RtcExited then
// gives Closed and SecondPhase, and a late RtcExitTimeout gives None, so the second phase runs
// once.
RoomExitMachine::Step RoomExitMachine::Handle(Event event, int code)
{
    for (const Transition& row : kTable) {
        if (row.from != m_state || row.event != event)
            continue;
        // The code is taken only when leaving begins. A second Leave or End while Leaving has the
        // step None and cannot overwrite the first code; for other events the argument is ignored.
        if (row.step == Step::FirstPhase)
            m_exitCode = code;
        // Set before the step is returned, so an event raised while the caller carries out the
        // step already meets the new state.
        m_state = row.to;
        return row.step;
    }
    // A pair without a row changes neither the state nor the exit code.
    return Step::None;
}

// Gives read access to the whole table, 35 rows for 5 states by 7 events. `count` must not be
// null; the rows are static and need no release.
const RoomExitMachine::Transition* RoomExitMachine::Table(std::size_t* count)
{
    *count = sizeof kTable / sizeof kTable[0];
    return kTable;
}

// The three Name overloads return string literals, which stay valid and must not be freed. A value
// outside the cases yields "?", so a new enumerator needs its own case.
const char* RoomExitMachine::Name(State state)
{
    switch (state) {
    case State::InMeeting: return "InMeeting";
    case State::Switching: return "Switching";
    case State::ReJoining: return "ReJoining";
    case State::Leaving: return "Leaving";
    case State::Closed: return "Closed";
    }
    return "?";
}

const char* RoomExitMachine::Name(Event event)
{
    switch (event) {
    case Event::Leave: return "Leave";
    case Event::End: return "End";
    case Event::GroupSwitch: return "GroupSwitch";
    case Event::RtcExited: return "RtcExited";
    case Event::RtcExitTimeout: return "RtcExitTimeout";
    case Event::RtcEntered: return "RtcEntered";
    case Event::RtcLost: return "RtcLost";
    }
    return "?";
}

const char* RoomExitMachine::Name(Step step)
{
    switch (step) {
    case Step::None: return "None";
    case Step::FirstPhase: return "FirstPhase";
    case Step::LeaveRtcForSwitch: return "LeaveRtcForSwitch";
    case Step::ReEnter: return "ReEnter";
    case Step::SecondPhase: return "SecondPhase";
    case Step::ShowLoss: return "ShowLoss";
    }
    return "?";
}
