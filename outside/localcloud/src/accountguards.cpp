/*
 * Paces what callers may cost the account service in secret guesses, password hashes and stored
 * rows. A sign-in asks GuessLimit::take, then the hash limits, then holds a HashGate::Slot while
 * the hash runs, and reports the outcome with right, wrong or refund. RoomForRow stands apart: it
 * compares a kind's row count with its total and removes expired rows when the kind is full.
 */
#include "accountguards.h"

#include "cloudserver.h"
#include "wire/jsonread.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace localcloud {

namespace {
constexpr long long kSecond = 1000;
constexpr long long kMinute = 60 * kSecond;
constexpr long long kHour = 60 * kMinute;

// A mark lasts as long as the subject remembers failures.
AttemptLimit::Policy markPolicy(const AttemptLimit::Policy& subject)
{
    return {0, subject.forgetMs, subject.forgetMs, subject.forgetMs};
}

int hashesAtOnce()
{
    // Half the cores, kept within 2 to 8: 12 cores give 6, 32 give 8, and an unknown count,
    // reported as 0, gives 2.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(cores / 2, 2, 8));
}
} // namespace

GuessLimit::GuessLimit(AttemptLimit::Policy pair, AttemptLimit::Policy subject, const AttemptLimit::Clock& clock)
    : m_pairs(pair, clock), m_subjects(subject, clock), m_marked(markPolicy(subject), clock)
{
}

std::string GuessLimit::pairKey(const std::string& subject, const std::string& address)
{
    return subject + "|" + (address.empty() ? std::string("local") : address);
}

bool GuessLimit::take(const std::string& subject, const std::string& address)
{
    const std::string pair = pairKey(subject, address);
    if (!m_pairs.take(pair))
        return false;
    // Only asks; the subject's count grows in wrong(), so right tries do not slow the account.
    if (m_subjects.allowed(subject))
        return true;
    // The subject is under attack: an address that failed on it waits for
    // the subject's pace; one that never failed has its one try.
    if (m_marked.take(pair))
        return true;
    // The try is not made, so the pair gets back what the first take counted.
    m_pairs.refund(pair);
    return false;
}

void GuessLimit::right(const std::string& subject, const std::string& address)
{
    const std::string pair = pairKey(subject, address);
    m_pairs.succeeded(pair);
    m_marked.succeeded(pair);
}

void GuessLimit::wrong(const std::string& subject, const std::string& address)
{
    const std::string pair = pairKey(subject, address);
    m_subjects.failed(subject);
    // take() may have marked this pair already; the check keeps one failure from being counted
    // twice.
    if (m_marked.allowed(pair))
        m_marked.failed(pair);
}

void GuessLimit::refund(const std::string& subject, const std::string& address)
{
    m_pairs.refund(pairKey(subject, address));
}

HashGate::HashGate(int atOnce, int waiting) : m_left(std::max(atOnce, 1)), m_waitingLeft(std::max(waiting, 0)) {}

HashGate::Slot::Slot(HashGate& gate, long long waitMs) : m_gate(gate)
{
    std::unique_lock<std::mutex> lock(gate.m_mutex);
    if (gate.m_left == 0) {
        if (gate.m_waitingLeft == 0)
            return;
        --gate.m_waitingLeft;
        // The wait releases the mutex, and a newcomer may grab a freed slot first; the predicate
        // then sends the woken caller back to wait for the time left.
        gate.m_free.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return gate.m_left > 0; });
        ++gate.m_waitingLeft;
    }
    m_ok = gate.m_left > 0;
    if (m_ok)
        --gate.m_left;
}

HashGate::Slot::~Slot()
{
    // A refused slot took nothing from m_left, so giving one back would raise the cap.
    if (!m_ok)
        return;
    {
        std::lock_guard<std::mutex> lock(m_gate.m_mutex);
        ++m_gate.m_left;
    }
    m_gate.m_free.notify_one();
}

AccountGuards::AccountGuards(const AttemptLimit::Clock& clock)
    : passwords({5, kSecond, 15 * kMinute, kHour}, {20, kSecond, kMinute, kHour}, clock),
      meetingPasswords({5, kSecond, 15 * kMinute, kHour}, {20, kSecond, kMinute, kHour}, clock),
      codeRequests({5, kHour, kHour, kHour}, {10, kMinute, 15 * kMinute, kHour}, clock),
      hashes({20, kSecond, kMinute, 10 * kMinute}, clock), addressHashes({100, 100, 5 * kSecond, 10 * kMinute}, clock),
      guests({20, kSecond, kMinute, kHour}, clock),
      rows({30, kSecond, kMinute, kHour}, clock), links({50, kSecond, kMinute, kHour}, clock),
      linkMisses({20, kSecond, kMinute, 10 * kMinute}, clock),
      hashGate(hashesAtOnce(), 256)
{
}

bool Expired(const Json::Value& row)
{
    // A missing "expires" reads as -1 and never expires; a row whose time equals now is still
    // valid.
    const int64_t expires = jsonread::Int(row, "expires", -1);
    return expires >= 0 && expires < CloudServer::nowMs();
}

bool RoomForRow(CloudServer& cloud, const std::string& kind, int64_t total)
{
    const int64_t now = cloud.store().count(kind);
    // A negative count is no usable answer and never passes as room.
    if (now >= 0 && now < total)
        return true;
    {
        AccountGuards& guards = cloud.guards();
        std::lock_guard<std::mutex> lock(guards.purgeMutex);
        long long& last = guards.lastPurgeMs[kind];
        const long long steady = AttemptLimit::SteadyMs();
        // A new map entry starts at 0, meaning this kind has not been purged yet.
        if (last != 0 && steady - last < kMinute)
            return false;
        // Stamped before the purge, so concurrent requests for a full kind are refused instead of
        // listing it too; a failed commit also uses up the minute.
        last = steady;
    }
    StoreBatch gone;
    for (const auto& [id, row] : cloud.store().list(kind))
        if (Expired(row))
            gone.remove(kind, id);
    if (gone.empty() || !cloud.store().commit(gone))
        return false;
    const int64_t after = cloud.store().count(kind);
    return after >= 0 && after < total;
}

} // namespace localcloud
