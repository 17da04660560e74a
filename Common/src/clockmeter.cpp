/*
 * Keeps a settable time line that advances with the local tick count. A sampling thread refreshes
 * a cached tick about once a millisecond, and the meter adds the ticks elapsed while it is active
 * to an accumulated base. Reset supplies the base and Start lets it run; readings are held so that
 * they do not go backwards. The free functions create one shared clock and meter on demand and
 * keep their own reference during a call, so UnInit can run at the same time.
 */
#include "Common/clockmeter.h"

#include "Common/log.h"
#include "Common/tickcount.h"

#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <system_error>

namespace {
const wchar_t kTag[] = L"CTimeLineMeter";
}

// The tick is seeded before the thread exists, so Tick gives a usable value at once. The thread is
// started in the body, after the members it uses have been constructed.
CTimeTickClock::CTimeTickClock() : m_tick(Util::Tick::GetTickCount64())
{
    try {
        m_thread = std::thread([this] { Run(); });
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        pthread_setaffinity_np(m_thread.native_handle(), sizeof one, &one); // best effort
    } catch (const std::system_error&) {
        // No sampling thread: the tick keeps its construction value.
    }
}

// The lock is released before the join, because Run needs it to see Stopping; joining while
// holding it would deadlock. The wait is normally about one sleep of a millisecond.
CTimeTickClock::~CTimeTickClock()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_state = State::Stopping;
    }
    // False when the thread could not be created.
    if (m_thread.joinable())
        m_thread.join();
}

void CTimeTickClock::Run()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Moves on from Starting only, so a Stopping set before the thread got this far is not
        // overwritten and the loop still ends.
        if (m_state == State::Starting)
            m_state = State::Running;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (;;) {
        const uint64_t now = Util::Tick::GetTickCount64();
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_state == State::Stopping)
                return;
            // The cached tick never decreases.
            if (now > m_tick)
                m_tick = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

uint64_t CTimeTickClock::Tick()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_tick;
}

CTimeLineMeter::CTimeLineMeter(std::shared_ptr<CTimeTickClock> clock) : m_clock(std::move(clock)) {}

// The caller holds m_lock. With 1000 accumulated, a begin of 500 and now at 530, an active meter
// gives 1000 + 530 - 500 = 1030; a stopped one stays at 1000.
int64_t CTimeLineMeter::RawLocked(int64_t now) const
{
    return _active ? _history_accumulate + now - _current_begin : _history_accumulate;
}

void CTimeLineMeter::Reset(int64_t v)
{
    std::lock_guard<std::mutex> g(m_lock);
    const int64_t now = static_cast<int64_t>(m_clock->Tick());
    // Zero stands for no reset yet, so Reset(0) leaves the place open for the next value.
    if (_first_reset == 0)
        _first_reset = v;
    _history_accumulate = v;
    // Restarts the running span at the present tick, otherwise the time before the reset would be
    // added to the new base. m_last is left alone: after a reading of 5000, Reset(3000) makes
    // GetCurrentClock repeat 5000 until the time line passes it.
    _current_begin = _active ? now : 0;
    Util::Log::Info(kTag,
                    L"ServerTimeMeter_Reset, _history_accumulate: %lld, _first_reset: %lld, _current_begin: %lld, "
                    L"now: %lld, _active: %d",
                    static_cast<long long>(_history_accumulate), static_cast<long long>(_first_reset),
                    static_cast<long long>(_current_begin), static_cast<long long>(now), _active);
}

int CTimeLineMeter::Start()
{
    std::lock_guard<std::mutex> g(m_lock);
    // A second Start keeps the running span; moving its begin would lose the ticks counted so far.
    if (!_active) {
        _active = 1;
        _current_begin = static_cast<int64_t>(m_clock->Tick());
    }
    Util::Log::Info(kTag, L"ServerTimeMeter_Start, _history_accumulate: %lld, _current_begin: %lld, _active: %d",
                    static_cast<long long>(_history_accumulate), static_cast<long long>(_current_begin), _active);
    return 1;
}

int CTimeLineMeter::Stop()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (_active) {
        _active = 0;
        // Folds the running span into the base before the begin is cleared, so a later Start
        // continues from the same value.
        _history_accumulate += static_cast<int64_t>(m_clock->Tick()) - _current_begin;
        _current_begin = 0;
    }
    Util::Log::Info(kTag, L"ServerTimeMeter_Stop, _history_accumulate: %lld, _current_begin: %lld, _active: %d",
                    static_cast<long long>(_history_accumulate), static_cast<long long>(_current_begin), _active);
    return 1;
}

// Shares m_last with GetUniqueClock, so a reading is not below a unique value handed out earlier.
int64_t CTimeLineMeter::GetCurrentClock()
{
    std::lock_guard<std::mutex> g(m_lock);
    const int64_t raw = RawLocked(static_cast<int64_t>(m_clock->Tick()));
    if (raw > m_last)
        m_last = raw;
    return m_last;
}

int64_t CTimeLineMeter::GetUniqueClock()
{
    std::lock_guard<std::mutex> g(m_lock);
    const int64_t raw = RawLocked(static_cast<int64_t>(m_clock->Tick()));
    // Three calls at raw time 1030 give 1030, 1031 and 1032. Under heavy use the values run ahead
    // of the time line and fall back in step once raw exceeds m_last.
    m_last = m_last >= raw ? m_last + 1 : raw;
    return m_last;
}

int64_t CTimeLineMeter::GetFirstResetClock()
{
    std::lock_guard<std::mutex> g(m_lock);
    Util::Log::Info(kTag, L"ServerTimeMeter_GetFirstResetClock, _first_reset: %lld",
                    static_cast<long long>(_first_reset));
    return _first_reset;
}

// Reads the tick directly, so Reset, Start and Stop have no influence on it.
int64_t CTimeLineMeter::GetLocalClock()
{
    std::lock_guard<std::mutex> g(m_lock);
    const int64_t now = static_cast<int64_t>(m_clock->Tick());
    if (now > m_localLast)
        m_localLast = now;
    return m_localLast;
}

namespace UtilClockMeter {

namespace {

// The setup mutex guards the other fields. The meter also holds the clock, which therefore lives
// at least as long as the meter.
struct Shared {
    std::mutex setup;
    bool inited = false;
    std::shared_ptr<CTimeTickClock> tick;
    std::shared_ptr<CTimeLineMeter> meter;
};

Shared& shared()
{
    static Shared* s = new Shared; // outlives threads still reading clocks at exit
    return *s;
}

// Init, then a reference of the caller's own: the meter stays alive for the
// call even when another thread runs UnInit meanwhile.
std::shared_ptr<CTimeLineMeter> meter()
{
    Init();
    Shared& s = shared();
    std::lock_guard<std::mutex> g(s.setup);
    return s.meter;
}

} // namespace

// Runs before each access through meter(), so a call after UnInit builds a new pair whose earlier
// base and resets are gone.
int Init()
{
    Shared& s = shared();
    std::lock_guard<std::mutex> g(s.setup);
    if (s.inited)
        return 1;
    s.inited = true;
    if (!s.tick)
        s.tick = std::make_shared<CTimeTickClock>();
    if (!s.meter)
        s.meter = std::make_shared<CTimeLineMeter>(s.tick);
    return 1;
}

void UnInit()
{
    std::shared_ptr<CTimeLineMeter> meterRef;
    std::shared_ptr<CTimeTickClock> tickRef;
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> g(s.setup);
        s.inited = false;
        // Swapping empties the shared pointers under the lock, so a concurrent caller sees either
        // the old pair or none.
        meterRef.swap(s.meter);
        tickRef.swap(s.tick);
    }
    // Released outside the set-up lock: the last reference joins the
    // sampling thread.
    meterRef.reset();
    tickRef.reset();
}

namespace ServerTimeMeter {
int Start()
{
    auto m = meter();
    // The meter can be null when UnInit slips in between Init and the second locking inside
    // meter(); the call then reports 0.
    return m ? m->Start() : 0;
}
int Stop()
{
    auto m = meter();
    return m ? m->Stop() : 0;
}
void Reset(int64_t serverClock)
{
    if (auto m = meter())
        m->Reset(serverClock);
}
int64_t GetCurrentClock()
{
    auto m = meter();
    return m ? m->GetCurrentClock() : 0;
}
int64_t GetFirstResetClock()
{
    auto m = meter();
    return m ? m->GetFirstResetClock() : 0;
}
int64_t GetUniqueClock()
{
    auto m = meter();
    return m ? m->GetUniqueClock() : 0;
}
} // namespace ServerTimeMeter

namespace LocalTimeMeter {
int64_t GetCurrentClock()
{
    auto m = meter();
    return m ? m->GetLocalClock() : 0;
}
} // namespace LocalTimeMeter

} // namespace UtilClockMeter
