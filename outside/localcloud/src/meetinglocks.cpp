/*
 * Serialises work on meetings with two levels of lock: a shared mutex that a holder of one meeting
 * takes shared and a holder of all takes exclusively, then a recursive mutex per meeting. Staged
 * documents are group-committed: stage() replaces the meeting's pending document, and whichever
 * thread next needs it stored, in written() or settleLocked(), runs the writer while the others
 * wait on m_written. An entry lives in the map while it has users, waiters, a staged document or a
 * running write, and whoever ends the last of these erases it.
 */
#include "meetinglocks.h"

#include <algorithm>

namespace localcloud {

void MeetingLocks::lock()
{
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        // Only this thread can have stored its own id here, so a match proves it already owns
        // m_all; locking that again would block on itself.
        if (m_allOwner == me) {
            ++m_allDepth;
            return;
        }
    }
    m_all.lock();
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        m_allOwner = me;
        m_allDepth = 1;
    }
    // Nobody stages now: what the joins staged is stored before this reads.
    std::unique_lock<std::mutex> map(m_mapMutex);
    // The search starts over each round because settling lets the map mutex go, and other threads
    // may erase entries meanwhile.
    for (;;) {
        auto pending = std::find_if(m_entries.begin(), m_entries.end(),
                                    [](const auto& e) { return e.second->staged || e.second->writing; });
        if (pending == m_entries.end())
            break;
        const std::string meeting = pending->first;
        Entry& entry = *pending->second;
        // Counted as a waiter, the entry cannot be erased by another thread while the map mutex is
        // released.
        ++entry.waiters;
        settleLocked(meeting, entry, map);
        --entry.waiters;
        if (entry.idle())
            m_entries.erase(meeting);
    }
}

void MeetingLocks::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        // After two lock() calls the depth is 2: the first unlock leaves 1 and keeps the lock, the
        // second reaches 0 and releases it.
        if (--m_allDepth > 0)
            return;
        m_allOwner = std::thread::id();
    }
    m_all.unlock();
}

MeetingLocks::Held MeetingLocks::hold(const std::string& meeting)
{
    return take(meeting, true);
}

MeetingLocks::Held MeetingLocks::holdForChange(const std::string& meeting)
{
    return take(meeting, false);
}

MeetingLocks::Held MeetingLocks::take(const std::string& meeting, bool settle)
{
    Held held;
    if (meeting.empty())
        return held;
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        if (m_allOwner == std::this_thread::get_id())
            return held; // every meeting is this thread's already
    }
    m_all.lock_shared();
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mapMutex);
        auto& slot = m_entries[meeting];
        if (!slot)
            slot = std::make_unique<Entry>();
        // Counted before blocking on the entry's mutex, so a holder that releases meanwhile does
        // not destroy it.
        ++slot->users;
        entry = slot.get();
    }
    // Taken outside the map mutex, which the present holder needs in order to stage or release.
    entry->mutex.lock();
    held.m_owner = this;
    held.m_meeting = meeting;
    if (settle) {
        // No join stages while this is held: wait for (or do) the writes staged before.
        std::unique_lock<std::mutex> map(m_mapMutex);
        settleLocked(meeting, *entry, map);
    }
    return held;
}

void MeetingLocks::settleLocked(const std::string& meeting, Entry& entry, std::unique_lock<std::mutex>& map)
{
    // Can take two rounds: with A being written and B staged behind it, this waits for A, then
    // writes B itself.
    while (entry.staged || entry.writing) {
        if (!entry.writing)
            writeStagedLocked(meeting, entry, map);
        else
            m_written.wait(map);
    }
}

void MeetingLocks::writeStagedLocked(const std::string&, Entry& entry, std::unique_lock<std::mutex>& map)
{
    entry.writing = true;
    // Detaching the group here makes a join staged during the write open a new outcome, which this
    // write does not resolve.
    const std::shared_ptr<Outcome> batch = std::move(entry.open);
    entry.open.reset();
    const std::shared_ptr<const Json::Value> doc = entry.staged;
    const Writer write = entry.writer;
    map.unlock();
    bool ok = false;
    try {
        ok = write && doc && write(*doc);
    } catch (...) {
        ok = false;
    }
    map.lock();
    entry.writing = false;
    if (batch) {
        batch->resolved = true;
        batch->ok = ok;
    }
    // If B was staged on A while A was being written and A fails, B's outcome fails too and its
    // document is dropped, so newest() reads the store again.
    if (!ok) {
        // What was staged since was built on the document that failed.
        if (entry.open) {
            entry.open->resolved = true;
            entry.open->ok = false;
            entry.open.reset();
        }
        entry.staged.reset();
    } else if (!entry.open) {
        entry.staged.reset(); // the store has the newest
    }
    m_written.notify_all();
}

std::optional<Json::Value> MeetingLocks::newest(const std::string& meeting,
                                                const std::function<std::optional<Json::Value>()>& read)
{
    {
        std::lock_guard<std::mutex> guard(m_mapMutex);
        auto it = m_entries.find(meeting);
        if (it != m_entries.end() && it->second->staged)
            return *it->second->staged;
    }
    return read();
}

MeetingLocks::Staged MeetingLocks::stage(const std::string& meeting, Json::Value doc, Writer write)
{
    Staged out;
    if (meeting.empty())
        return out;
    std::lock_guard<std::mutex> guard(m_mapMutex);
    auto& slot = m_entries[meeting];
    if (!slot)
        slot = std::make_unique<Entry>(); // a holder of every meeting holds no entry
    slot->staged = std::make_shared<const Json::Value>(std::move(doc));
    slot->writer = std::move(write);
    // Joins staged before the next write share one outcome: after A, B and C, only C's document is
    // written, and all three get its result.
    if (!slot->open)
        slot->open = std::make_shared<Outcome>();
    out.m_meeting = meeting;
    out.m_outcome = slot->open;
    return out;
}

bool MeetingLocks::written(const Staged& staged)
{
    if (!staged.m_outcome)
        return true; // nothing was staged
    std::unique_lock<std::mutex> map(m_mapMutex);
    if (staged.m_outcome->resolved)
        return staged.m_outcome->ok;
    // Unresolved, its entry holds a staged document or a write: it is there.
    Entry& entry = *m_entries.at(staged.m_meeting);
    ++entry.waiters;
    while (!staged.m_outcome->resolved) {
        // The first waiter to find no write running becomes the writer for the whole group.
        if (!entry.writing && entry.open)
            writeStagedLocked(staged.m_meeting, entry, map);
        else
            m_written.wait(map);
    }
    --entry.waiters;
    if (entry.idle())
        m_entries.erase(staged.m_meeting);
    return staged.m_outcome->ok;
}

void MeetingLocks::releaseOne(const std::string& meeting)
{
    {
        std::lock_guard<std::mutex> guard(m_mapMutex);
        auto it = m_entries.find(meeting);
        if (it != m_entries.end()) {
            // Unlocked before the idle check, since erasing the entry destroys this mutex.
            it->second->mutex.unlock();
            --it->second->users;
            if (it->second->idle())
                m_entries.erase(it);
        }
    }
    m_all.unlock_shared();
}

MeetingLocks::Held& MeetingLocks::Held::operator=(Held&& other) noexcept
{
    if (this != &other) {
        // The meeting held so far is let go first, or its lock would never be released.
        release();
        m_owner = other.m_owner;
        m_meeting = std::move(other.m_meeting);
        other.m_owner = nullptr;
        other.m_meeting.clear();
    }
    return *this;
}

void MeetingLocks::Held::release()
{
    if (m_owner)
        m_owner->releaseOne(m_meeting);
    m_owner = nullptr;
    m_meeting.clear();
}

} // namespace localcloud
