// A lost path tried again on the connection it was lost on (lostpath.h):
// the ICE agent's checks run again from their first retransmission, with
// the credentials and candidates both ends already hold, so the far end
// answers them as it answered the first ones and the DTLS session carries
// on. webrtcbin has no restart of its own here; its agent is libnice's.
// What the link does once a connection is lost is here too: kept and tried
// again in place, or given up for a new one.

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

// ---- a connection lost ---------------------------------------------------------

// Reported once; the offerer makes a new connection at once, the answerer's
// owner has the far end offer one.
void PeerLink::Impl::connectionLost(int64_t now, const std::string& why)
{
    firstFailedSinceUs = -1;
    setState(LinkState::Reconnecting);
    reconnectingSinceUs = now;
    reconnects++;
    if (cb.log)
        cb.log(why);
    if (cb.reconnecting)
        cb.reconnecting();
    // A connection that was up is kept and its checks run again; the
    // answerer's far end (the offerer) runs its own, which name the pair.
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    if (g && g->connectedAtUs.load() >= 0 && g->agent) {
        inPlace = true;
        holdFrames = true;
        g->lastRecheckUs = -1;
        g->checkedAtUs.store(-1);
        heardSinceLossUs = -1;
        lostInPlace(g, now);
        return;
    }
    newConnection(now);
}

void PeerLink::Impl::newConnection(int64_t now)
{
    inPlace = false;
    holdFrames = false; // a new connection refuses them until its DTLS is up
    if (config.role == Role::Offerer) {
        retryMs = config.firstRetryMs;
        attemptDeadlineUs = now + int64_t(retryMs) * 1000;
        rebuild();
    } else if (cb.givenUp) {
        cb.givenUp();
    }
}

void PeerLink::Impl::lostInPlace(Gen* g, int64_t now)
{
    const int64_t checked = g->checkedAtUs.load();
    LostPathView view{reconnectingSinceUs, g->lastRecheckUs,
                      g->lastRecheckUs >= 0 && checked >= g->lastRecheckUs ? checked : -1};
    view.heardAtUs = heardSinceLossUs;
    if (view.checkedAtUs < 0) {
        // Moved to another network: the old candidates cannot come back.
        const std::set<std::string> present = MachineAddresses();
        view.addressGone = std::any_of(g->madeOn.begin(), g->madeOn.end(),
                                       [&](const std::string& a) { return present.count(a) == 0; });
    }
    if (view.checkedAtUs >= 0 && holdFrames.exchange(false)) {
        // The path is back: the pictures start again from a key frame.
        lossHeldUntilUs = now + kLossHeldUs;
        if (cb.log)
            cb.log("a check came through " + std::to_string((now - reconnectingSinceUs) / 1000)
                   + " ms after the path was found lost: media go again");
        if (config.role == Role::Offerer)
            for (const auto& t : g->tracks)
                if (IsVideo(t->kind) && cb.keyFrameRequest)
                    cb.keyFrameRequest(t->kind);
    }
    switch (NextLostStep(view, now, lostRule)) {
    case LostStep::Wait:
        return;
    case LostStep::Probe:
        g->lastRecheckUs = now;
        // The controlled end's checks alone name no pair: the offerer's do.
        if (config.role == Role::Offerer && !recheck(g)) {
            if (cb.log)
                cb.log("the lost connection's checks cannot run again: a new connection");
            newConnection(now);
        }
        return;
    case LostStep::NewConnection:
        if (cb.log)
            cb.log(view.checkedAtUs >= 0 ? "a check came through but no media followed: a new connection"
                   : view.addressGone ? "an address the connection was made on is gone: a new connection"
                   : now - reconnectingSinceUs < lostRule.consentUs
                       ? "the far end answered " + std::to_string((now - heardSinceLossUs) / 1000)
                             + " ms ago but no check came through: a new connection"
                       : "no check came through for as long as consent lasts: a new connection");
        newConnection(now);
        return;
    }
}

} // namespace kortc::webrtc
