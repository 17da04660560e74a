#pragma once
// Counts the failed (or merely made) attempts of one kind per key — an
// account, a phone number, a caller's address — and tells how long a key
// must wait before its next attempt: nothing for its first `free` attempts,
// then `baseMs` doubling with every further one up to `maxMs`, measured from
// its latest attempt. A success forgets the key; so does `forgetMs` without
// an attempt, and nothing else: at `maxKeys` the key counted longest ago
// leaves the table for one of a fixed set of coarse counts shared by the
// keys that hash there, which it takes back when it returns, so a target
// under a slow attack keeps its count whatever sweep runs beside it (a key
// that shares its coarse count with a swept one may wait early). Memory is
// bounded, each check O(1). Thread-safe; the clock is injectable.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace localcloud {

class AttemptLimit final {
public:
    struct Policy {
        int free = 5;
        long long baseMs = 1000;
        long long maxMs = 15LL * 60 * 1000;
        long long forgetMs = 60LL * 60 * 1000;
    };
    using Clock = std::function<long long()>; // milliseconds, never going back

    static constexpr size_t kCoarseCounts = 4096;
    explicit AttemptLimit(Policy policy, Clock clock = {}, size_t maxKeys = 100000, size_t coarseCounts = kCoarseCounts);

    // Milliseconds the key still has to wait (0: it may try now).
    long long waitMs(const std::string& key);
    bool allowed(const std::string& key) { return waitMs(key) == 0; }
    // Counts one attempt (a failure, or a request of a rationed kind).
    void failed(const std::string& key);
    // Checks and counts in one step, so attempts made at once cannot all
    // pass the check before any is counted: true when the key may try (the
    // attempt is counted as failed until refunded or succeeded), false when
    // it must wait (nothing is counted).
    bool take(const std::string& key);
    // Takes back the count of one attempt that turned out right (for keys,
    // like an address, that a success should not reset for others).
    void refund(const std::string& key);
    // The key tried with success: its count starts again.
    void succeeded(const std::string& key);

    static long long SteadyMs();
    // The keys counted one by one now (at most maxKeys).
    size_t keys() const;

private:
    struct Count {
        int count = 0;
        long long lastMs = 0;
    };
    struct Entry {
        Count c;
        std::list<std::string>::iterator order;
    };
    long long waitOf(const Count& e, long long now) const;
    bool stale(const Count& c, long long now) const { return now - c.lastMs >= m_policy.forgetMs; }
    Count& coarse(const std::string& key);
    // The key's own entry (none when it has none or it was forgotten).
    Entry* find(const std::string& key, long long now);
    void count(const std::string& key, long long now);
    void makeRoom(long long now);

    Policy m_policy;
    Clock m_clock;
    size_t m_maxKeys;
    size_t m_seed;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_order; // counted longest ago first
    std::vector<Count> m_coarse;
};

} // namespace localcloud

namespace localcloud {

// Takes an attempt of the subject and of the address (either may be empty:
// not counted) as one: when either must wait, neither is counted.
bool TakeBoth(AttemptLimit& limit, const std::string& subject, const std::string& address);
// Takes both back (an attempt that turned out right).
void RefundBoth(AttemptLimit& limit, const std::string& subject, const std::string& address);

// The rationed attempts of the account and meeting services, each counted
// per subject (phone, account, meeting, caller) and per peer address.
struct SignInLimits {
    explicit SignInLimits(const AttemptLimit::Clock& clock = {});
    AttemptLimit codeRequests;    // SMS codes sent: 5 an hour per phone / address
    AttemptLimit codeChecks;      // wrong SMS codes per address
    AttemptLimit passwords;       // wrong passwords per account / address
    AttemptLimit meetingPasswords; // wrong meeting passwords per meeting / address
    AttemptLimit lookups;         // lookups of numbers that lead nowhere per caller / address
};

} // namespace localcloud
