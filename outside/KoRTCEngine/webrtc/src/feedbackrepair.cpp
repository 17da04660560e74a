/*
 * Picks the lost media packets worth sending again. Sent files each copy under its wire number and
 * counts it against its media packet; Told settles copies from feedback and returns a packet once
 * no copy is outstanding or known to have arrived.
 */
#include "KoRTCWebRtc/feedbackrepair.h"

#include <algorithm>

namespace kortc::webrtc {

void FeedbackRepairs::Forget(int64_t nowUs)
{
    while (!m_order.empty() && (nowUs - m_order.front().first > kKeptUs || m_order.size() > kMostKept)) {
        const auto it = m_copies.find(m_order.front().second);
        if (it != m_copies.end()) {
            const auto m = m_media.find(Key(it->second.of));
            // The count limit can push out a copy that is still young; its media entry then stays,
            // keeping the tally for the other copies.
            if (m != m_media.end() && nowUs - m->second.firstUs > kKeptUs / 2)
                m_media.erase(m);
            m_copies.erase(it);
        }
        m_order.pop_front();
    }
}

void FeedbackRepairs::Sent(uint16_t wireSeq, Packet p, int64_t nowUs)
{
    Forget(nowUs);
    // A number come round again names a new copy.
    m_copies[wireSeq] = Copy{p, false};
    m_order.emplace_back(nowUs, wireSeq);
    auto [it, fresh] = m_media.try_emplace(Key(p));
    Media& m = it->second;
    if (fresh)
        m.firstUs = nowUs;
    ++m.copies;
    ++m.outstanding;
}

std::vector<FeedbackRepairs::Packet> FeedbackRepairs::Told(const std::vector<FedBackPacket>& told, int64_t nowUs,
                                                           int64_t mostAgeUs)
{
    std::vector<Packet> lost;
    for (const FedBackPacket& x : told) {
        const auto c = m_copies.find(x.seq);
        // The first feedback naming a copy settles it; a repeat would lower outstanding twice.
        if (c == m_copies.end() || c->second.told)
            continue;
        c->second.told = true;
        const auto m = m_media.find(Key(c->second.of));
        if (m == m_media.end())
            continue;
        if (m->second.outstanding > 0)
            --m->second.outstanding;
        if (x.arrivedUs >= 0)
            m->second.arrived = true;
        else if (std::find(lost.begin(), lost.end(), c->second.of) == lost.end())
            lost.push_back(c->second.of);
    }
    // Judged after the whole feedback is read: of two copies, one lost and one arrived in it,
    // nothing is resent.
    std::vector<Packet> again;
    for (const Packet& p : lost) {
        Media& m = m_media[Key(p)];
        if (m.arrived || m.outstanding > 0 || m.copies >= kMostCopies || nowUs - m.firstUs > mostAgeUs)
            continue;
        // Not counted here: copies grows only through Sent.
        again.push_back(p);
    }
    return again;
}

} // namespace kortc::webrtc
