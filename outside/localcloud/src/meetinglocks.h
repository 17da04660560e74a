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
//
// A join changes its meeting in memory under the lock and writes after it:
// it stages the changed document (holdForChange, newest, stage), lets the
// lock go and waits until the document is stored (written). Joins staged
// while one write runs go out together in the next. Every other holder of a
// meeting (hold, or all of them) first waits for that meeting's staged
// writes, so it reads from the store what the joins made.

#include <json/json.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

    // A join's lock: taken without waiting for the meeting's staged writes.
    // Under it the document is read with newest() only.
    Held holdForChange(const std::string& meeting);
    // Under the meeting's lock: the document as the joins left it (staged
    // and not yet stored), else what `read` reads from the store.
    std::optional<Json::Value> newest(const std::string& meeting,
                                      const std::function<std::optional<Json::Value>()>& read);
    // Stores a staged document; false when the store refused it.
    using Writer = std::function<bool(const Json::Value&)>;
    struct Outcome {
        bool resolved = false;
        bool ok = false;
    };
    class Staged final {
    public:
        Staged() = default;

    private:
        friend class MeetingLocks;
        std::string m_meeting;
        std::shared_ptr<Outcome> m_outcome;
    };
    // Under the meeting's lock: `doc` is the meeting's document from now on,
    // written by `write` once the lock is let go.
    Staged stage(const std::string& meeting, Json::Value doc, Writer write);
    // Without the meeting's lock: waits until the staged document (or a
    // newer one built on it) is stored. False when that write failed: the
    // staged documents built on it are dropped with it.
    bool written(const Staged& staged);

private:
    struct Entry {
        std::recursive_mutex mutex;
        int users = 0; // holders and waiters: the entry goes with the last
        // Under m_mapMutex: the newest unwritten document, the writes that
        // wait for it, and whether one is being written.
        std::shared_ptr<const Json::Value> staged;
        Writer writer;
        std::shared_ptr<Outcome> open;
        bool writing = false;
        int waiters = 0;
        bool idle() const { return users == 0 && waiters == 0 && !staged && !writing; }
    };
    Held take(const std::string& meeting, bool settle);
    void releaseOne(const std::string& meeting);
    // With m_mapMutex held (let go while the writer runs).
    void writeStagedLocked(const std::string& meeting, Entry& entry, std::unique_lock<std::mutex>& map);
    void settleLocked(const std::string& meeting, Entry& entry, std::unique_lock<std::mutex>& map);

    std::shared_mutex m_all;              // shared by each meeting's holder, owned by "all"
    std::mutex m_ownerMutex;
    std::thread::id m_allOwner;
    int m_allDepth = 0;
    std::mutex m_mapMutex;                // the map only, never held while waiting
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
    std::condition_variable m_written; // a staged write ended
};

} // namespace localcloud
