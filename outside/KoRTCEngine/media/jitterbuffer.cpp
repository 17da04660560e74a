#include "jitterbuffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kortc {

namespace {
// The jitter is learnt over the last two seconds of arrivals: counted in
// packets, speech's pauses (a frame in 400 ms) stretched a spike's memory
// to ten seconds and more.
constexpr int64_t kTransitWindowUs = 2000000;
constexpr size_t kTransitMost = 200; // two seconds of 10 ms packets
constexpr size_t kMaxHeld = 64;        // over a second: the sender is far ahead
constexpr int kMissesBeforeRestart = 10;
constexpr int kStretchEvery = 4; // frames played between two put in for a hold: 25 % slower
constexpr int64_t kExcessHoldUs = 2000000; // how long more than the target is held before a frame goes
// How long what the network brought ahead of its time (a queue on the way
// that drained) is held before it goes: the delay the queue added comes off
// within a second of its end, not the 2 s (and more) of the excess rule.
constexpr int64_t kEarlyHoldUs = 300000;
// Less than this ahead is left to the slow rule: a loaded machine moves
// the packets' transit by a few frames, and each step moves the speech.
// Once a step was taken, what the queue still left goes from two frames.
constexpr int64_t kEarlyLeastUs = 100000;
} // namespace

void AudioJitterBuffer::updateTarget(int64_t captureUs, int64_t arrivalUs)
{
    const int64_t transit = arrivalUs - captureUs;
    if (m_haveLastTransit)
        m_jitter += (double(std::llabs(transit - m_lastTransit)) - m_jitter) / 16.0;
    m_lastTransit = transit;
    m_haveLastTransit = true;
    m_transit.push_back({arrivalUs, transit});
    while (m_transit.size() > kTransitMost || m_transit.front().first < arrivalUs - kTransitWindowUs)
        m_transit.pop_front();
    // How late the late ones come: the 95th percentile above the quickest.
    std::vector<int64_t> sorted;
    sorted.reserve(m_transit.size());
    for (const auto& [at, t] : m_transit)
        sorted.push_back(t);
    std::sort(sorted.begin(), sorted.end());
    const int64_t spread = sorted[(sorted.size() - 1) * 95 / 100] - sorted.front();
    m_target = std::clamp(spread + kFrameUs, kMinDelayUs, kMaxDelayUs);
}

void AudioJitterBuffer::Put(uint32_t sequence, int64_t captureUs, std::vector<uint8_t> payload, int64_t arrivalUs)
{
    updateTarget(captureUs, arrivalUs);
    if (m_playing && !after(sequence, m_nextSeq - 1)) {
        ++m_late; // its time has passed
        return;
    }
    if (m_packets.count(sequence))
        return;
    m_packets[sequence] = Held{captureUs, arrivalUs, std::move(payload)};
    while (m_packets.size() > kMaxHeld) {
        m_packets.erase(m_packets.begin());
        ++m_dropped;
    }
}

int64_t AudioJitterBuffer::leastTransit() const
{
    if (m_packets.empty())
        return 0; // none held: nothing to compare with later
    int64_t least = INT64_MAX;
    for (const auto& [seq, held] : m_packets)
        least = std::min(least, held.arrivalUs - held.captureUs);
    return least;
}

std::map<uint32_t, AudioJitterBuffer::Held>::iterator
AudioJitterBuffer::dropNext(std::map<uint32_t, Held>::iterator it)
{
    m_packets.erase(it);
    ++m_dropped;
    ++m_nextSeq;
    m_playCapture += kFrameUs;
    return m_packets.find(m_nextSeq);
}

AudioJitterBuffer::Frame AudioJitterBuffer::Get(int64_t nowUs)
{
    Frame f;
    // How far the playback side is behind its 20 ms steps: a moment late, it
    // comes back with frames in a row (paying this back); held up for longer
    // it goes on from where it is, and what came meanwhile stays held.
    if (m_playing && m_lastGetUs >= 0)
        m_behindUs = std::clamp(m_behindUs + (nowUs - m_lastGetUs) - kFrameUs, int64_t(0), int64_t(kMaxHeld) * kFrameUs);
    m_lastGetUs = nowUs;
    if (!m_playing) {
        // Start once the first packet has waited the target delay.
        if (m_packets.empty())
            return f;
        auto first = m_packets.begin();
        // With wrapping numbers the smallest key may not be the earliest.
        for (auto it = m_packets.begin(); it != m_packets.end(); ++it)
            if (after(first->first, it->first))
                first = it;
        if (nowUs - first->second.arrivalUs < m_target + m_holdUs)
            return f;
        // Start at the target: more held now came in a crowd (a start held
        // back along the way), and played from its oldest it stayed late
        // until the excess went. The crowd's spread is no jitter to plan
        // for either: the delay is learnt again from what comes next.
        if (int64_t(m_packets.size()) * kFrameUs > m_target + m_holdUs + kFrameUs) {
            m_transit.clear();
            m_target = kMinDelayUs;
        }
        while (int64_t(m_packets.size()) * kFrameUs > m_target + m_holdUs + kFrameUs) {
            m_packets.erase(first);
            ++m_dropped;
            first = m_packets.begin();
            for (auto it = m_packets.begin(); it != m_packets.end(); ++it)
                if (after(first->first, it->first))
                    first = it;
        }
        m_playing = true;
        m_excessSinceUs = -1;
        m_earlySinceUs = -1;
        m_earlyStepped = false;
        m_behindUs = 0;
        m_baseTransitUs = leastTransit();
        m_nextSeq = first->first;
        m_playCapture = first->second.captureUs;
        m_missesInARow = 0;
    }
    auto it = m_packets.find(m_nextSeq);
    if (it == m_packets.end() && !m_packets.empty()) {
        // The next frame is missing while later ones wait: after a stall of
        // this side (the buffer filled and lost its oldest), a burst, or a
        // sender whose numbers jumped ahead, the numbers never meet again by
        // counting up. Far behind, play on from what is held, keeping no more
        // than the target's worth.
        auto first = m_packets.begin();
        for (auto i = m_packets.begin(); i != m_packets.end(); ++i)
            if (after(first->first, i->first))
                first = i;
        const uint32_t gap = first->first - m_nextSeq;
        if (gap < 0x80000000u && (gap > uint32_t(kMissesBeforeRestart) || m_missesInARow >= kMissesBeforeRestart)) {
            const size_t keep = size_t(std::max<int64_t>(1, m_target / kFrameUs));
            while (m_packets.size() > keep) {
                m_packets.erase(first);
                ++m_dropped;
                first = m_packets.begin();
                for (auto i = m_packets.begin(); i != m_packets.end(); ++i)
                    if (after(first->first, i->first))
                        first = i;
            }
            m_nextSeq = first->first;
            it = first;
        }
    }
    // Held back more than the least delay and what the playback side owes,
    // on a path quicker now than when the delay was set: the packets came
    // ahead of their time (a queue along the way drained after a burst).
    // That delay is no jitter to plan for: once it has lasted a moment, as
    // much of it as the path quickened goes in one step. Not only what is
    // over the target: learnt over the last two seconds, the target holds
    // the queue's own rise, and a capped uplink's 180 ms stayed for as long
    // as the sound shared the link with pictures. (A target that fell, or a
    // playback side behind, leaves the path as it was: the rule below.)
    if (it != m_packets.end() && m_packets.size() > 2) {
        const int64_t least = leastTransit();
        auto over = [&] { return int64_t(m_packets.size()) * kFrameUs - m_behindUs - m_holdUs - (kMinDelayUs + kFrameUs); };
        auto early = [&] { return std::min(over(), m_baseTransitUs - least); };
        if (early() >= (m_earlyStepped ? 2 * kFrameUs : kEarlyLeastUs)) {
            if (m_earlySinceUs < 0)
                m_earlySinceUs = nowUs;
            if (nowUs - m_earlySinceUs >= kEarlyHoldUs) {
                // The queue's rise and fall is no jitter either: learnt again.
                m_transit.clear();
                m_target = kMinDelayUs;
                for (int64_t letGo = early(); letGo >= kFrameUs && it != m_packets.end(); letGo -= kFrameUs) {
                    it = dropNext(it);
                }
                // What is still held over stands as if the path were that much
                // slower: if the path stays as quick, it goes next.
                m_baseTransitUs = leastTransit() + std::max<int64_t>(0, over());
                m_earlySinceUs = -1;
                m_earlyStepped = true;
            }
        } else {
            m_earlySinceUs = -1;
            m_earlyStepped = false;
        }
    }
    // Held back too much (the jitter went down, or the start brought a
    // crowd): once the excess has lasted, let it go in one step to the
    // target. Each step moves the sound's delay; a playback side late for a
    // moment catches up by itself, and letting a frame go for it (or going
    // down a frame at a time) moved the delay of a meeting's speech again
    // and again. (Letting a large excess go at once cost a loaded machine's
    // sound loop whole pieces of speech after each hold-up.)
    if (it != m_packets.end() && m_packets.size() > 2) {
        const int64_t held = int64_t(m_packets.size()) * kFrameUs;
        if (held > m_target + m_holdUs + 2 * kFrameUs) {
            if (m_excessSinceUs < 0)
                m_excessSinceUs = nowUs;
            if (nowUs - m_excessSinceUs >= kExcessHoldUs) {
                while (it != m_packets.end() && int64_t(m_packets.size()) * kFrameUs > m_target + m_holdUs + kFrameUs) {
                    it = dropNext(it);
                }
                m_excessSinceUs = -1;
                m_behindUs = 0; // what the playback side owed went with it
                m_baseTransitUs = leastTransit();
            }
        } else {
            m_excessSinceUs = -1;
        }
    }
    // Held for the pictures: a frame put in now and then (the concealment
    // stretches the sound) until the buffer holds the hold as well.
    ++m_sinceStretch;
    if (it != m_packets.end() && m_holdUs > 0 && m_sinceStretch >= kStretchEvery
        && int64_t(m_packets.size()) * kFrameUs < m_target + m_holdUs) {
        m_sinceStretch = 0;
        f.kind = Out::Conceal;
        f.captureUs = m_playCapture;
        ++m_concealed;
        return f;
    }
    if (it != m_packets.end()) {
        f.kind = Out::Packet;
        f.payload = std::move(it->second.payload);
        f.captureUs = it->second.captureUs;
        m_playCapture = it->second.captureUs;
        m_packets.erase(it);
        m_missesInARow = 0;
    } else {
        ++m_missesInARow;
        if (m_missesInARow > kMissesBeforeRestart && m_packets.empty()) {
            // The sender went quiet: start over with the next packet.
            m_playing = false;
            return f;
        }
        f.kind = Out::Conceal;
        auto following = m_packets.find(m_nextSeq + 1);
        if (following != m_packets.end())
            f.next = following->second.payload;
        m_playCapture += kFrameUs;
        f.captureUs = m_playCapture;
        ++m_concealed;
    }
    ++m_nextSeq;
    return f;
}

} // namespace kortc
