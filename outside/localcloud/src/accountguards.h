#pragma once
// What the account service's public rows and secrets may cost a caller:
// wrong secrets that slow their guesser and not the owner, password hashes
// paced per account and address with a cap on those running at once, and
// the pace of rows anyone may make (guest accounts, short sign-in links,
// QR sign-ins). One set per cloud.

#include "attemptlimit.h"

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace localcloud {

// Wrong secrets (a password, a meeting's password) of one subject, counted
// per subject and address pair, and more slowly for the subject as a whole.
// A pair that must wait is refused; while the subject as a whole must wait,
// only a pair without failures (the owner's usual address) may try, once
// until it is right.
class GuessLimit final {
public:
    GuessLimit(AttemptLimit::Policy pair, AttemptLimit::Policy subject, const AttemptLimit::Clock& clock = {});

    // Checks and counts the try in one step: false when it must not be made.
    bool take(const std::string& subject, const std::string& address);
    // The try was right: the pair starts again; the subject's count stays
    // (the guesser's failures still count against it).
    void right(const std::string& subject, const std::string& address);
    // The try was wrong: it counts for the pair (already) and the subject.
    void wrong(const std::string& subject, const std::string& address);
    // The try was not made after all (refused for another reason).
    void refund(const std::string& subject, const std::string& address);

private:
    static std::string pairKey(const std::string& subject, const std::string& address);
    AttemptLimit m_pairs;
    AttemptLimit m_subjects;
    AttemptLimit m_marked; // pairs with a failure within the subject's memory
};

// Hashes of passwords at once (each takes scrypt's block and a core): a
// caller beyond them waits its turn up to a bound, and beyond `waiting`
// callers in line one is refused at once.
class HashGate final {
public:
    HashGate(int atOnce, int waiting);
    class Slot final {
    public:
        explicit Slot(HashGate& gate, long long waitMs);
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        bool ok() const { return m_ok; }

    private:
        HashGate& m_gate;
        bool m_ok = false;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    int m_left;
    int m_waitingLeft;
};

struct AccountGuards {
    explicit AccountGuards(const AttemptLimit::Clock& clock = {});
    GuessLimit passwords;        // wrong account passwords
    GuessLimit meetingPasswords; // wrong meeting passwords
    GuessLimit codeRequests;     // SMS codes sent, per phone
    AttemptLimit hashes;         // every password hash, per account and address pair
    AttemptLimit addressHashes;  // every password hash, per address (many users may share one)
    AttemptLimit guests;         // new guest accounts per address
    AttemptLimit rows;           // short sign-in links and QR sign-ins made, per address
    AttemptLimit links;          // short links made, per caller
    AttemptLimit linkMisses;     // short-link codes nobody issued, per address
    HashGate hashGate;
    std::atomic<long long> lastGuestPurgeMs{0};
    std::mutex purgeMutex;
    std::map<std::string, long long> lastPurgeMs; // by kind of row
};

class CloudServer;

// Whether one more document of a kind whose documents carry "expires" (ms)
// fits under its total: when the kind is full, the expired ones go first
// (at most once a minute a kind).
bool RoomForRow(CloudServer& cloud, const std::string& kind, int64_t total);
// A stored row that is past its "expires" (rows without one never expire).
bool Expired(const Json::Value& row);

} // namespace localcloud
