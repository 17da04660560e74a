#pragma once

// What a description says of its repair streams: each RTX payload type's
// original (a=fmtp:<rtx> apt=<pt>, for a payload type its rtpmap names rtx)
// and each stream's RTX ssrc (a=ssrc-group:FID <ssrc> <rtx>), over all media
// lines of the bundle. Pure: the attributes come as text.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kortc::webrtc {

struct SdpAttribute {
    std::string key, value;
};
using SdpMediaAttributes = std::vector<SdpAttribute>;

struct RtxPairs {
    std::map<unsigned, unsigned> payloads; // rtx pt -> original pt
    std::map<unsigned, unsigned> ssrcs;    // original ssrc -> rtx ssrc

    bool Empty() const { return payloads.empty() && ssrcs.empty(); }
    // The same text for the same pairs: a receiver is told them once.
    std::string Key() const;
};

RtxPairs ReadRtxPairs(const std::vector<SdpMediaAttributes>& medias);

} // namespace kortc::webrtc
