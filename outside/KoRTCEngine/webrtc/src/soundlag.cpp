#include "KoRTCWebRtc/soundlag.h"

#include <algorithm>
#include <vector>

namespace kortc::webrtc {

void SoundLag::Note(int64_t lagUs, int64_t nowUs)
{
    m_recent.push_back({nowUs, lagUs});
    while (!m_recent.empty() && nowUs - m_recent.front().atUs > kSpanUs)
        m_recent.pop_front();
}

int64_t SoundLag::PictureLagUs(int64_t nowUs) const
{
    if (m_recent.empty() || nowUs - m_recent.back().atUs > kQuietUs)
        return 0;
    // The median: a frame the sound's loop got to late is the sound's
    // jitter, not its lag.
    std::vector<int64_t> lags;
    lags.reserve(m_recent.size());
    for (const Lag& l : m_recent)
        lags.push_back(l.lagUs);
    std::nth_element(lags.begin(), lags.begin() + long(lags.size() / 2), lags.end());
    return std::clamp<int64_t>(lags[lags.size() / 2], 0, kMostUs);
}

} // namespace kortc::webrtc
