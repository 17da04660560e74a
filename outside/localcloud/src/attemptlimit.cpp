#include "attemptlimit.h"

#include <algorithm>
#include <chrono>

namespace localcloud {

AttemptLimit::AttemptLimit(Policy policy, Clock clock, size_t maxKeys)
    : m_policy(policy), m_clock(clock ? std::move(clock) : Clock(&AttemptLimit::SteadyMs)),
      m_maxKeys(std::max<size_t>(maxKeys, 1))
{
}

long long AttemptLimit::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long AttemptLimit::waitOf(const Entry& e, long long now) const
{
    if (e.count < m_policy.free)
        return 0;
    // Doubling stops at the cap long before the shift could overflow.
    long long delay = std::max<long long>(m_policy.baseMs, 0);
    for (int i = m_policy.free; i < e.count && delay < m_policy.maxMs; ++i)
        delay *= 2;
    delay = std::min(delay, m_policy.maxMs);
    const long long until = e.lastMs + delay;
    return until > now ? until - now : 0;
}

long long AttemptLimit::waitMs(const std::string& key)
{
    const long long now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return 0;
    if (now - it->second.lastMs >= m_policy.forgetMs) {
        m_entries.erase(it);
        return 0;
    }
    return waitOf(it->second, now);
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
    auto it = m_entries.find(key);
    if (it != m_entries.end() && now - it->second.lastMs < m_policy.forgetMs && waitOf(it->second, now) > 0)
        return false;
    count(key, now);
    return true;
}

void AttemptLimit::refund(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end() && --it->second.count <= 0)
        m_entries.erase(it);
}

void AttemptLimit::count(const std::string& key, long long now)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end() && now - it->second.lastMs >= m_policy.forgetMs)
        it->second = Entry();
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_maxKeys)
            prune(now);
        it = m_entries.emplace(key, Entry()).first;
    }
    ++it->second.count;
    it->second.lastMs = now;
}

void AttemptLimit::succeeded(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(key);
}

// Many keys (a sweep of addresses or numbers): forgotten ones go first, and
// when all are fresh the one idle longest makes room.
void AttemptLimit::prune(long long now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->second.lastMs >= m_policy.forgetMs ? m_entries.erase(it) : std::next(it);
    if (m_entries.size() < m_maxKeys)
        return;
    auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastMs < b.second.lastMs; });
    if (oldest != m_entries.end())
        m_entries.erase(oldest);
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
