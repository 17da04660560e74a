#pragma once
// The locks of meetings' stored documents. A request about one meeting
// holds that meeting's lock alone, so requests about other meetings go on
// beside it; code that reads or changes meetings in general holds them all.
//
// Order: "all" before "one"; a thread holding one meeting may take that
// one again, but no other one and never "all" (that would wait for
// itself). A thread holding all passes any one at once. Neither is held across a call that can wait on
// the network (the SFU, a socket write): only over the store's reads and
// writes of that meeting and the state kept beside them.

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace localcloud {

class MeetingLocks final {
public:
    MeetingLocks() = default;
    MeetingLocks(const MeetingLocks&) = delete;
    MeetingLocks& operator=(const MeetingLocks&) = delete;

    // Every meeting at once, recursive on one thread (what std::lock_guard takes).
    void lock();
    void unlock();

    // One meeting's lock until it goes out of scope (or is released).
    class Held final {
    public:
        Held() = default;
        ~Held() { release(); }
        Held(Held&& other) noexcept { *this = std::move(other); }
        Held& operator=(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        void release();

    private:
        friend class MeetingLocks;
        MeetingLocks* m_owner = nullptr;
        std::string m_meeting;
    };
    // An empty id takes nothing.
    Held hold(const std::string& meeting);

private:
    struct Entry {
        std::recursive_mutex mutex;
        int users = 0; // holders and waiters: the entry goes with the last
    };
    void releaseOne(const std::string& meeting);

    std::shared_mutex m_all;              // shared by each meeting's holder, owned by "all"
    std::mutex m_ownerMutex;
    std::thread::id m_allOwner;
    int m_allDepth = 0;
    std::mutex m_mapMutex;                // the map only, never held while waiting
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
};

} // namespace localcloud
