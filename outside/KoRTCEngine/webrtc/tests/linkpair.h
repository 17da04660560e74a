#pragma once

// Two links of one process talking directly: a publisher of the big camera
// and sound, and its subscriber, each handing its offer or answer and its
// candidates straight to the other.

#include "KoRTCWebRtc/peerlink.h"

#include <memory>
#include <string>

namespace kortc::webrtc::test {

inline PeerLinkConfig PublisherConfig()
{
    PeerLinkConfig c;
    c.role = Role::Offerer;
    c.send = {StreamKind::CameraBig, StreamKind::Audio};
    return c;
}

inline PeerLinkConfig SubscriberConfig()
{
    PeerLinkConfig c;
    c.role = Role::Answerer;
    c.splitReports = false; // a direct link
    c.receive = {StreamKind::CameraBig, StreamKind::Audio};
    return c;
}

// `from`'s descriptions and candidates go to the link `to` holds when they come.
inline void HandOver(PeerLinkCallbacks& from, const std::unique_ptr<PeerLink>& to)
{
    from.localDescription = [&to](const std::string& type, const std::string& sdp) {
        to->SetRemoteDescription(type, sdp);
    };
    from.localCandidate = [&to](unsigned mline, const std::string& c) { to->AddRemoteCandidate(mline, c); };
}

} // namespace kortc::webrtc::test
