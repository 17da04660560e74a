#pragma once

// Shared pieces of the RTC helper's sources.
#include <functional>
#include <string>

#include "komeetingdll/komeetingdll_global.h"

class IKoCloudRTCEngine;

namespace rtc {

// The engine's entry points; the tests put a recording engine in their place.
struct EngineSource {
    std::function<IKoCloudRTCEngine*()> get;
    std::function<void()> destroy;
};
EngineSource& Source();

// A user id that names one of the client's share tiles, not an engine user.
bool IsShareTileId(const char* userId);
// "1"/"0" for the engine log.
inline const char* Flag(bool b) { return b ? "1" : "0"; }
// Deleters of the helper's message records.
void RegisterRecordDeleters();

// The engine's reports reach the helper, and through it the process-wide
// state, only while that state lives. Teardown closes the gate and waits for
// the reports already inside, so nothing a late report does meets a deleted
// object or makes one anew; the next start opens it again.
class ReportGate {
public:
    // False when closed: the report is dropped.
    bool Enter();
    void Leave();
    // Closes, then returns once no other thread's report is inside.
    void Close();
    // Opens again, unless the process is ending.
    void Open();
    // Closed for good (the process ends), with the same wait.
    void End();
    // Returns once no other thread's report is inside (the gate stays as it
    // is): a listener taken off may be freed afterwards.
    void Drain();
    // True inside a report on this thread.
    static bool InsideOnThisThread();
};
ReportGate& Gate();

// One report's pass through the gate.
class Delivery {
public:
    Delivery() : m_in(Gate().Enter()) {}
    ~Delivery()
    {
        if (m_in)
            Gate().Leave();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    explicit operator bool() const { return m_in; }

private:
    bool m_in;
};

} // namespace rtc

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
// Replaces the engine's entry points (both empty restore the real ones).
KOMEETINGDLL_EXPORT void SetRtcEngineSource(std::function<IKoCloudRTCEngine*()> get, std::function<void()> destroy);
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
