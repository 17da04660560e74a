/*
 * Collects from parsed SDP attributes which retransmission payload types and SSRCs pair with which
 * originals, merging all media lines into one result. Key flattens that to text, with a colon in
 * SSRC pairs and a slash in payload pairs.
 */
#include "KoRTCWebRtc/rtxpairs.h"

#include <cstdio>
#include <set>
#include <strings.h>

namespace kortc::webrtc {

std::string RtxPairs::Key() const
{
    std::string key;
    for (const auto& [a, b] : ssrcs)
        key += std::to_string(a) + ":" + std::to_string(b) + " ";
    for (const auto& [a, b] : payloads)
        key += std::to_string(a) + "/" + std::to_string(b) + " ";
    return key;
}

RtxPairs ReadRtxPairs(const std::vector<SdpMediaAttributes>& medias)
{
    RtxPairs pairs;
    for (const SdpMediaAttributes& media : medias) {
        // A line's fmtp pairs count only for payload types it maps to rtx.
        std::set<unsigned> rtx;
        // A separate first pass, because an fmtp line may come before the rtpmap that names its
        // payload type rtx.
        for (const SdpAttribute& a : media) {
            unsigned pt = 0;
            char name[16] = {};
            if (a.key == "rtpmap" && std::sscanf(a.value.c_str(), "%u %15[^/]", &pt, name) == 2
                && strcasecmp(name, "rtx") == 0)
                rtx.insert(pt);
        }
        for (const SdpAttribute& a : media) {
            unsigned pt = 0, apt = 0, ssrc = 0, rtxSsrc = 0;
            // "97 apt=96" stores payloads[97] = 96, keyed by the rtx side, whereas ssrcs is keyed
            // by the original.
            if (a.key == "fmtp" && std::sscanf(a.value.c_str(), "%u apt=%u", &pt, &apt) == 2 && rtx.count(pt))
                pairs.payloads[pt] = apt;
            else if (a.key == "ssrc-group" && std::sscanf(a.value.c_str(), "FID %u %u", &ssrc, &rtxSsrc) == 2
                     && ssrc != rtxSsrc)
                pairs.ssrcs[ssrc] = rtxSsrc;
        }
    }
    return pairs;
}

} // namespace kortc::webrtc
