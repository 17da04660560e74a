/*
 * Keeps one set of counters per admitted member behind a single mutex. Arrivals and drawn pictures
 * add to them, and taking a period copies the whole map and zeroes it under the same lock, so no
 * count falls between two periods or into both.
 */
#include "receivedtally.h"

namespace kortc {

void ReceivedTally::Admit(const std::string& user)
{
    std::lock_guard<std::mutex> lock(m_mu);
    // emplace leaves an existing entry alone, so a repeated announcement does not reset the
    // member's counts.
    m_members.emplace(user, Counts{});
}

void ReceivedTally::Forget(const std::string& user)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_members.erase(user);
}

void ReceivedTally::Clear()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_members.clear();
}

void ReceivedTally::Arrived(const std::string& user, Part part, uint64_t bytes, uint64_t lost)
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_members.find(user);
    if (it == m_members.end())
        return;
    Counts& c = it->second;
    (part == Part::Sound ? c.soundBytes : part == Part::Share ? c.shareBytes : c.cameraBytes) += bytes;
    ++c.packets;
    c.lost += lost;
}

void ReceivedTally::Drawn(const std::string& user, Part part, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_members.find(user);
    if (it == m_members.end())
        return;
    Counts& c = it->second;
    if (part == Part::Share) {
        ++c.shareDrawn;
    } else if (part == Part::Camera) {
        ++c.cameraDrawn;
        c.shownWidth = width;
        c.shownHeight = height;
    }
}

std::map<std::string, ReceivedTally::Counts> ReceivedTally::TakePeriod()
{
    std::lock_guard<std::mutex> lock(m_mu);
    std::map<std::string, Counts> period = m_members;
    // Members stay in the map, so a silent one still appears next period, with zeros, shown size
    // included.
    for (auto& [user, c] : m_members)
        c = Counts{};
    return period;
}

} // namespace kortc
