/*
 * Times one link probe at a time and keeps the running figures that a periodic report draws on.
 * Probe starts the timing, Answered ends it with a round trip and the losses, and Read tells both
 * the last answer and the wait still going on. Traffic totals, the period's start and the
 * processor reading advance separately, as their own methods are called.
 */
#include "linkstatistics.h"

#include <algorithm>

namespace kortc {

void LinkStatistics::Probe(const std::function<bool(uint32_t seq)>& post)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_probeOutstanding)
        return;
    const Clock::time_point sent = Clock::now();
    // The number is taken only once post accepts it, so a refused probe's number is offered again.
    // post runs under m_mu and must not call back into this object.
    if (!post(m_probeSeq + 1))
        return; // without a connection there is nothing to wait for
    ++m_probeSeq;
    m_probeOutstanding = true;
    m_probeSent = sent;
}

void LinkStatistics::Answered(uint32_t seq, double upLoss, double downLoss)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_probeOutstanding || seq != m_probeSeq)
        return;
    m_probeOutstanding = false;
    m_rtt = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_probeSent).count());
    m_upLoss = upLoss;
    m_downLoss = downLoss;
}

LinkStatistics::Reading LinkStatistics::Read(Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    Reading r;
    r.waitedMs = m_probeOutstanding ? int(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_probeSent).count()) : 0;
    // With a period of 2000 ms a probe is lost from 20001 ms on. It stays outstanding even then,
    // so Probe sends no other until its answer or Reset.
    r.lost = m_probeOutstanding && r.waitedMs > 10 * m_periodMs;
    r.figures = m_rtt >= 0 || r.lost;
    r.rttMs = m_rtt;
    r.upLoss = m_upLoss;
    r.downLoss = m_downLoss;
    return r;
}

void LinkStatistics::RestartPeriod(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_since = now;
}

double LinkStatistics::TakePeriod(Clock::time_point taken)
{
    std::lock_guard<std::mutex> lock(m_mu);
    // The floor keeps the result above zero, so a rate can be divided by it even when two calls
    // fall together.
    const double seconds = std::max(0.001, std::chrono::duration<double>(taken - m_since).count());
    m_since = taken;
    return seconds;
}

void LinkStatistics::AddTraffic(uint64_t sent, uint64_t received, uint64_t& sentTotal, uint64_t& receivedTotal)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_sentBytes += sent;
    m_receivedBytes += received;
    sentTotal = m_sentBytes;
    receivedTotal = m_receivedBytes;
}

void LinkStatistics::CpuSince(const CpuTimes& now, uint32_t& app, uint32_t& system)
{
    std::lock_guard<std::mutex> lock(m_mu);
    CpuShares(m_cpu, now, app, system);
    m_cpu = now;
}

void LinkStatistics::SetNetLevel(TagKoCloudRTCNetworkQuality level)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_netLevel = level;
}

TagKoCloudRTCNetworkQuality LinkStatistics::NetLevel() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_netLevel;
}

void LinkStatistics::Reset()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // m_probeSeq is not set back: a late answer to probe 7 cannot pass for the answer to probe 8
    // sent after the reset.
    m_probeOutstanding = false;
    m_rtt = -1;
    m_upLoss = m_downLoss = 0;
    m_netLevel = KoNetQuality_Unknown;
    m_sentBytes = m_receivedBytes = 0;
}

void LinkStatistics::CpuShares(const CpuTimes& before, const CpuTimes& after, uint32_t& app, uint32_t& system)
{
    app = system = 0;
    // Without an earlier reading or any elapsed ticks both shares stay 0, which also avoids a
    // division by zero.
    if (after.total <= before.total || before.total == 0)
        return;
    const double total = double(after.total - before.total); // all processors' ticks
    // Adding 0.5 rounds to the nearest percent: 100 busy ticks of 400 give 25, and 10 process
    // ticks of 400 give 2.5, reported as 3.
    system = uint32_t(std::clamp(100.0 * double(after.busy - before.busy) / total + 0.5, 0.0, 100.0));
    app = uint32_t(std::clamp(100.0 * double(after.process - before.process) / total + 0.5, 0.0, 100.0));
}

} // namespace kortc
