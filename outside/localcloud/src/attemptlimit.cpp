#include "attemptlimit.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace localcloud {

AttemptLimit::AttemptLimit(Policy policy, Clock clock, size_t maxKeys, size_t coarseCounts)
    : m_policy(policy), m_clock(clock ? std::move(clock) : Clock(&AttemptLimit::SteadyMs)),
      m_maxKeys(std::max<size_t>(maxKeys, 1)), m_seed(std::random_device{}()),
      m_coarse(std::max<size_t>(coarseCounts, 1))
{
    // The seed keeps callers from choosing keys that share a coarse count.
    m_entries.reserve(std::min<size_t>(m_maxKeys, 1u << 16));
}

long long AttemptLimit::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

size_t AttemptLimit::keys() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

long long AttemptLimit::waitOf(const Count& e, long long now) const
{
    // Nothing counted waits for nothing, whatever the free count (a coarse
    // count no key ever reached is all zero).
    if (e.count <= 0 || e.count < m_policy.free)
        return 0;
    // Doubling stops at the cap long before the shift could overflow.
    long long delay = std::max<long long>(m_policy.baseMs, 0);
    for (int i = m_policy.free; i < e.count && delay < m_policy.maxMs; ++i)
        delay *= 2;
    delay = std::min(delay, m_policy.maxMs);
    const long long until = e.lastMs + delay;
    return until > now ? until - now : 0;
}

AttemptLimit::Count& AttemptLimit::coarse(const std::string& key)
{
    const size_t h = std::hash<std::string>{}(key) ^ (m_seed * 0x9e3779b97f4a7c15ULL);
    return m_coarse[(h ^ (h >> 29)) % m_coarse.size()];
}

AttemptLimit::Entry* AttemptLimit::find(const std::string& key, long long now)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    if (stale(it->second.c, now)) {
        m_order.erase(it->second.order);
        m_entries.erase(it);
        return nullptr;
    }
    return &it->second;
}

long long AttemptLimit::waitMs(const std::string& key)
{
    const long long now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Entry* e = find(key, now))
        return waitOf(e->c, now);
    const Count& c = coarse(key);
    return stale(c, now) ? 0 : waitOf(c, now);
}

void AttemptLimit::failed(const std::string& key)
{
    const long long now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    count(key, now);
}

bool AttemptLimit::take(const std::string& key)
{
    const long long now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    long long wait = 0;
    if (const Entry* e = find(key, now)) {
        wait = waitOf(e->c, now);
    } else {
        const Count& c = coarse(key);
        wait = stale(c, now) ? 0 : waitOf(c, now);
    }
    if (wait > 0)
        return false;
    count(key, now);
    return true;
}

void AttemptLimit::refund(const std::string& key)
{
    const long long now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = find(key, now)) {
        if (--e->c.count <= 0) {
            m_order.erase(e->order);
            m_entries.erase(key);
        }
        return;
    }
    // Counted, then moved to its coarse count by a sweep.
    Count& c = coarse(key);
    if (c.count > 0)
        --c.count;
}

void AttemptLimit::count(const std::string& key, long long now)
{
    if (Entry* e = find(key, now)) {
        ++e->c.count;
        e->c.lastMs = now;
        m_order.splice(m_order.end(), m_order, e->order);
        return;
    }
    if (m_entries.size() >= m_maxKeys)
        makeRoom(now);
    // A key coming back takes its coarse count along: what it had before
    // it left the table (or more, when it shares it), never nothing.
    Count start;
    const Count& shared = coarse(key);
    if (!stale(shared, now))
        start = shared;
    start.count += 1;
    start.lastMs = now;
    m_order.push_back(key);
    m_entries.emplace(key, Entry{start, std::prev(m_order.end())});
}

void AttemptLimit::succeeded(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_order.erase(it->second.order);
    m_entries.erase(it);
}

// The key counted longest ago leaves the table; its count stays in its
// coarse one (the larger of both, the later time), unless it was forgotten.
void AttemptLimit::makeRoom(long long now)
{
    if (m_order.empty())
        return;
    const std::string key = m_order.front();
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        if (!stale(it->second.c, now)) {
            Count& c = coarse(key);
            if (stale(c, now))
                c = Count();
            c.count = std::max(c.count, it->second.c.count);
            c.lastMs = std::max(c.lastMs, it->second.c.lastMs);
        }
        m_entries.erase(it);
    }
    m_order.pop_front();
}

} // namespace localcloud

namespace localcloud {

namespace {
constexpr long long kSecond = 1000;
constexpr long long kMinute = 60 * kSecond;
constexpr long long kHour = 60 * kMinute;
} // namespace

bool TakeBoth(AttemptLimit& limit, const std::string& subject, const std::string& address)
{
    if (!subject.empty() && !limit.take(subject))
        return false;
    if (!address.empty() && !limit.take(address)) {
        if (!subject.empty())
            limit.refund(subject);
        return false;
    }
    return true;
}

void RefundBoth(AttemptLimit& limit, const std::string& subject, const std::string& address)
{
    if (!subject.empty())
        limit.refund(subject);
    if (!address.empty())
        limit.refund(address);
}

SignInLimits::SignInLimits(const AttemptLimit::Clock& clock)
    : codeRequests({5, kHour, kHour, kHour}, clock), codeChecks({10, kSecond, 15 * kMinute, kHour}, clock),
      passwords({5, kSecond, 15 * kMinute, kHour}, clock), meetingPasswords({5, kSecond, 15 * kMinute, kHour}, clock),
      lookups({10, kSecond, kMinute, 10 * kMinute}, clock)
{
}

} // namespace localcloud
