// The way out of a meeting room and through a discussion group's room, as
// one machine: the user's leave, a forced end, a group switch (the RTC room
// left to enter another), the RTC room's exit report or its time-out, the
// re-entry and the RTC connection's loss. The room feeds it its events and
// carries out the step each transition names; nothing else decides whether
// the room closes or re-enters.
#pragma once

#include <cstddef>

// The codes an exit of the room carries to the main window and the meeting
// controller.
enum RoomExitCode : int {
    EXIT_CODE_LEAVE = 65561,          // the user's own leave or end
    EXIT_CODE_MEETING_OVER = 65562,   // the meeting was ended
    EXIT_CODE_KICKED_OUT = 65563,     // removed by the host
    EXIT_CODE_NETWORK = 65564,        // the connection was lost for good
    EXIT_CODE_OWNER_CLOSE = 65565,    // the meeting's owner closed it
    EXIT_CODE_SHARE_CODE_END = 65566, // the share of a share-code join ended
    EXIT_CODE_NOT_STARTED = 65567,    // the meeting has not started or is over
};

class RoomExitMachine {
public:
    enum class State {
        InMeeting,  // in the RTC room
        Switching,  // the RTC room left for a group switch, its exit awaited
        ReJoining,  // re-entered after a switch, the new RTC room not yet entered
        Leaving,    // first phase of the exit done, the RTC room's exit awaited
        Closed,     // second phase done: the room is let go
    };
    enum class Event {
        Leave,          // the user's own leave or end (carries a code)
        End,            // a forced exit: meeting over, kicked out, network, ... (carries a code)
        GroupSwitch,    // the join answer of a group switch: leave the RTC room for it
        RtcExited,      // the RTC room's exit report
        RtcExitTimeout, // no report in time (the leave's or the switch's guard)
        RtcEntered,     // the RTC room's entry report
        RtcLost,        // the RTC connection was lost
    };
    enum class Step {
        None,           // nothing to do
        FirstPhase,     // hide the room, leave the meeting, ask the RTC room's exit
        LeaveRtcForSwitch, // ask the RTC room's exit and arm the switch's guard
        ReEnter,        // re-join with the switch's record and enter the new RTC room
        SecondPhase,    // release the meeting state and let the room be destroyed
        ShowLoss,       // tell the user the connection is lost
    };
    struct Transition {
        State from;
        Event event;
        State to;
        Step step;
    };

    // Applies one event and says what the room is to do. A code travels with
    // Leave and End; the first exit's code is the one kept.
    Step Handle(Event event, int code = 0);

    State state() const { return m_state; }
    int exitCode() const { return m_exitCode; }
    // The room is on its way out (or gone).
    bool IsExiting() const { return m_state == State::Leaving || m_state == State::Closed; }
    // A group switch waits for the RTC room's exit.
    bool IsSwitching() const { return m_state == State::Switching; }

    // The whole table, one row per state and event.
    static const Transition* Table(std::size_t* count);
    static const char* Name(State state);
    static const char* Name(Event event);
    static const char* Name(Step step);

private:
    State m_state = State::InMeeting;
    int m_exitCode = 0;
};
