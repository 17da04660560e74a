#pragma once

// The stack's millisecond clocks: a server clock that follows the meeting
// server's time (never going back) and a local clock (ms since start).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Tick source with its own sampling thread (pinned to the first processor);
// a read takes no system call.
class CTimeTickClock {
public:
    CTimeTickClock();
    virtual ~CTimeTickClock();
    CTimeTickClock(const CTimeTickClock&) = delete;
    CTimeTickClock& operator=(const CTimeTickClock&) = delete;
    uint64_t Tick();

private:
    enum class State { Starting, Running, Stopping };
    void Run();

    std::mutex m_lock;
    State m_state = State::Starting;
    std::thread m_thread;
    uint64_t m_tick = 0;
};

class CTimeLineMeter {
public:
    explicit CTimeLineMeter(std::shared_ptr<CTimeTickClock> clock);
    virtual ~CTimeLineMeter() = default;

    int Start();
    int Stop();
    void Reset(int64_t serverClock);
    int64_t GetCurrentClock();
    int64_t GetFirstResetClock();
    int64_t GetUniqueClock();
    int64_t GetLocalClock();

private:
    int64_t RawLocked(int64_t now) const;

    std::shared_ptr<CTimeTickClock> m_clock;
    std::mutex m_lock;
    int64_t _history_accumulate = 0;
    int64_t _first_reset = 0;
    int64_t _current_begin = 0;
    int64_t m_last = 0;
    int32_t _active = 0;
    int64_t m_localLast = 0;
};

namespace UtilClockMeter {
int Init();
// Drops the process-wide clocks; calls still running keep theirs alive.
void UnInit();

namespace ServerTimeMeter {
int Start();
int Stop();
void Reset(int64_t serverClock);
int64_t GetCurrentClock();
int64_t GetFirstResetClock();
int64_t GetUniqueClock();
} // namespace ServerTimeMeter

namespace LocalTimeMeter {
int64_t GetCurrentClock();
} // namespace LocalTimeMeter
} // namespace UtilClockMeter
