#include "meetinglocks.h"

namespace localcloud {

void MeetingLocks::lock()
{
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        if (m_allOwner == me) {
            ++m_allDepth;
            return;
        }
    }
    m_all.lock();
    std::lock_guard<std::mutex> guard(m_ownerMutex);
    m_allOwner = me;
    m_allDepth = 1;
}

void MeetingLocks::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        if (--m_allDepth > 0)
            return;
        m_allOwner = std::thread::id();
    }
    m_all.unlock();
}

MeetingLocks::Held MeetingLocks::hold(const std::string& meeting)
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
        ++slot->users;
        entry = slot.get();
    }
    entry->mutex.lock();
    held.m_owner = this;
    held.m_meeting = meeting;
    return held;
}

void MeetingLocks::releaseOne(const std::string& meeting)
{
    {
        std::lock_guard<std::mutex> guard(m_mapMutex);
        auto it = m_entries.find(meeting);
        if (it != m_entries.end()) {
            it->second->mutex.unlock();
            if (--it->second->users == 0)
                m_entries.erase(it);
        }
    }
    m_all.unlock_shared();
}

MeetingLocks::Held& MeetingLocks::Held::operator=(Held&& other) noexcept
{
    if (this != &other) {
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
