// The adapter's test hooks: built only into the tests' static copy of the
// adapter, never into the shipped library.
#include "KoMTGSignalV103/MTGSignalTesting.h"

#include "adapterclock.h"
#include "mtgsignalmanage.h"

extern "C" {

void MTGSignalTesting_UseManualClock(bool manual)
{
    mtgsignal::UseManualClock(manual);
}

void MTGSignalTesting_AdvanceClock(uint64_t ms)
{
    mtgsignal::AdvanceClock(ms);
}

uint64_t MTGSignalTesting_Now()
{
    return mtgsignal::MonotonicMs();
}

int MTGSignalTesting_WaitingTasks()
{
    return mtgsignal::WaitingCount();
}

int MTGSignalTesting_MeetingState()
{
    return mtgsignal::Instance() ? mtgsignal::Instance()->State() : -1;
}

int MTGSignalTesting_RequestCount(int kind)
{
    return mtgsignal::Instance() ? mtgsignal::Instance()->RequestCount(kind) : -1;
}

} // extern "C"
