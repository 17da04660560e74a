// A lost path tried again on the connection it was lost on (lostpath.h):
// the ICE agent's checks run again from their first retransmission, with
// the credentials and candidates both ends already hold, so the far end
// answers them as it answered the first ones and the DTLS session carries
// on. webrtcbin has no restart of its own here; its agent is libnice's.

#include "peerlinkimpl.h"

#include <nice/agent.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace kortc::webrtc {

namespace {

// libnice numbers a webrtcbin's streams from 1; a bundled connection has one.
constexpr guint kMostStreams = 8;

} // namespace

bool PeerLink::Impl::recheck(Gen* g)
{
    if (!g->agent || g->remoteUfrag.empty() || g->remotePwd.empty())
        return false;
    NiceAgent* agent = NICE_AGENT(g->agent);
    bool any = false;
    for (guint id = 1; id <= kMostStreams; ++id) {
        gchar* ufrag = nullptr;
        gchar* pwd = nullptr;
        if (!nice_agent_get_local_credentials(agent, id, &ufrag, &pwd))
            continue;
        GSList* remote[2] = {nice_agent_get_remote_candidates(agent, id, NICE_COMPONENT_TYPE_RTP),
                             nice_agent_get_remote_candidates(agent, id, NICE_COMPONENT_TYPE_RTCP)};
        if (remote[0]) {
            // The restart makes up new credentials and forgets the far end's
            // candidates: the ones both ends hold go back at once, and the
            // candidates start the checks again.
            if (nice_agent_restart_stream(agent, id) && nice_agent_set_local_credentials(agent, id, ufrag, pwd)
                && nice_agent_set_remote_credentials(agent, id, g->remoteUfrag.c_str(), g->remotePwd.c_str())) {
                for (guint c = 0; c < 2; ++c)
                    if (remote[c] && nice_agent_set_remote_candidates(agent, id, c + 1, remote[c]) > 0)
                        any = true;
            }
        }
        for (GSList* list : remote)
            g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
        g_free(ufrag);
        g_free(pwd);
    }
    return any;
}

std::set<std::string> PeerLink::Impl::MachineAddresses()
{
    std::set<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        else if (a->ifa_addr->sa_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        if (text[0])
            out.insert(text);
    }
    ::freeifaddrs(list);
    return out;
}

void PeerLink::Impl::onComponentState(GObject*, guint, guint component, guint state, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside || component != NICE_COMPONENT_TYPE_RTP)
        return;
    if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY)
        g->checkedAtUs.store(NowUs());
}

} // namespace kortc::webrtc
