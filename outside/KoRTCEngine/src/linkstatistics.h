#pragma once
// The statistics' own state, under a lock of its own: one link probe at a
// time over the room's socket and its answer, the period being counted,
// the totals since the room was entered, the processor's last reading and
// the link's quality as last reported.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

class LinkStatistics {
public:
    using Clock = std::chrono::steady_clock;
    struct CpuTimes {
        uint64_t process = 0, busy = 0, total = 0;
    };
    // What the probes tell at `now`.
    struct Reading {
        bool figures = false; // false before the first answer, unless the probe is lost
        bool lost = false;    // the probe waited more than ten periods
        int waitedMs = 0;     // how long the outstanding probe has waited
        int rttMs = -1;       // the last answer's round trip
        double upLoss = 0, downLoss = 0;
    };

    explicit LinkStatistics(int periodMs) : m_periodMs(periodMs) {}

    int PeriodMs() const { return m_periodMs; }
    // A probe numbered `seq` handed to `post` unless one is outstanding;
    // it counts as sent only if `post` took it.
    void Probe(const std::function<bool(uint32_t seq)>& post);
    // The answer to probe `seq` (others are stale).
    void Answered(uint32_t seq, double upLoss, double downLoss);
    Reading Read(Clock::time_point now) const;

    // The period starts again at `now` (nothing was reported).
    void RestartPeriod(Clock::time_point now);
    // The seconds since the period began (at least a millisecond); the next
    // one starts at `taken`.
    double TakePeriod(Clock::time_point taken);
    // Adds the period's bytes; the totals since the room was entered.
    void AddTraffic(uint64_t sent, uint64_t received, uint64_t& sentTotal, uint64_t& receivedTotal);
    // The shares of the processors since the last reading, which `now` replaces.
    void CpuSince(const CpuTimes& now, uint32_t& app, uint32_t& system);
    void SetNetLevel(TagKoCloudRTCNetworkQuality level);
    TagKoCloudRTCNetworkQuality NetLevel() const;
    // Out of the room: no probe waits, no figures, no totals.
    void Reset();

    // Percent of all processors the process and the machine used between two readings.
    static void CpuShares(const CpuTimes& before, const CpuTimes& after, uint32_t& app, uint32_t& system);

private:
    const int m_periodMs;
    mutable std::mutex m_mu;
    uint32_t m_probeSeq = 0;
    bool m_probeOutstanding = false;
    Clock::time_point m_probeSent;
    int m_rtt = -1; // -1 until a probe was answered
    double m_upLoss = 0, m_downLoss = 0;
    Clock::time_point m_since = Clock::now();
    uint64_t m_sentBytes = 0, m_receivedBytes = 0;
    CpuTimes m_cpu; // at the last statistics
    TagKoCloudRTCNetworkQuality m_netLevel = KoNetQuality_Unknown;
};

} // namespace kortc
