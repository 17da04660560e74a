/*
 * Turns the running totals of sending streams into amounts per period. Joining stores a reader for
 * the stream and a first reading; TakePeriod adds the growth since the last reading and moves that
 * reading on. Leave puts a stream's remaining growth into m_left, which the next TakePeriod starts
 * from. One mutex covers the members, their readings and m_left.
 */
#include "senttally.h"

#include "soundsendstream.h"
#include "videosendstream.h"

#include <algorithm>

namespace kortc {

void SentTally::Join(Part part, const VideoSendStream& stream)
{
    Join(part, &stream, [&stream] {
        const VideoSendStream::Counts c = stream.Totals();
        return Reading{c.frames, c.wireBytes};
    });
}

void SentTally::Join(const SoundSendStream& stream)
{
    Join(Part::Sound, &stream, [&stream] {
        const SoundSendStream::Counts c = stream.Totals();
        return Reading{c.packets, c.wireBytes};
    });
}

void SentTally::Join(Part part, const void* key, std::function<Reading()> read)
{
    std::lock_guard<std::mutex> lock(m_mu);
    Member m{part, key, std::move(read), {}};
    // What it sent before it joined is no period's.
    m.last = m.read();
    m_members.push_back(std::move(m));
}

// The key is the stream's address as given to Join; one that is not found changes nothing.
void SentTally::Leave(const void* stream)
{
    std::lock_guard<std::mutex> lock(m_mu);
    const auto it = std::find_if(m_members.begin(), m_members.end(), [stream](const Member& m) { return m.key == stream; });
    if (it == m_members.end())
        return;
    Add(m_left, it->part, it->read(), it->last);
    m_members.erase(it);
}

SentTally::Period SentTally::TakePeriod()
{
    std::lock_guard<std::mutex> lock(m_mu);
    Period period = m_left;
    m_left = {};
    for (Member& m : m_members) {
        const Reading now = m.read();
        Add(period, m.part, now, m.last);
        m.last = now;
    }
    return period;
}

void SentTally::Add(Period& period, Part part, const Reading& now, const Reading& last)
{
    // Unsigned, so a total must not go down between readings; 1500 after 1000 gives 500.
    const uint64_t bytes = now.wireBytes - last.wireBytes;
    switch (part) {
    case Part::Sound:
        period.soundBytes += bytes;
        break;
    // Pictures are counted here alone, while the bytes are added to the same sum as the small
    // stream's.
    case Part::CameraBig:
        period.pictures += now.frames - last.frames;
        [[fallthrough]];
    case Part::CameraSmall:
        period.videoBytes += bytes;
        break;
    case Part::Share:
        period.shareBytes += bytes;
        break;
    }
}

} // namespace kortc
