/*
 * Carries a room's media over two peer links to an SFU, one publishing and one subscribing, with a
 * signalling client beside them. The constructor wires the client's events to a shared inner state
 * and starts the restart thread. Start joins the room, and the join's answer makes and starts the
 * publishing link and takes up the members. Public calls and events meet in that state, where one
 * mutex guards the links and the choices made. Stop takes the links out, then ends the thread, the
 * client, the callbacks and the links, in that order.
 */
#include "callbackgate.h"
#include "janusroadimpl.h"

namespace kortc::road {

JanusRoad::JanusRoad(std::vector<StreamKind> sends, RoadCallbacks callbacks) : m(std::make_shared<Impl>())
{
    m->sends = std::move(sends);
    // One gate is shared by the owner callbacks wrapped below, so the single Close kept in
    // m_closeCallbacks cuts them off together in Stop.
    auto gate = std::make_shared<CallbackGate>();
    callbacks.frame = Gated(gate, std::move(callbacks.frame));
    callbacks.keyFrameRequest = Gated(gate, std::move(callbacks.keyFrameRequest));
    callbacks.keyFrameWanted = Gated(gate, std::move(callbacks.keyFrameWanted));
    callbacks.targetBitrate = Gated(gate, std::move(callbacks.targetBitrate));
    callbacks.publisher = Gated(gate, std::move(callbacks.publisher));
    callbacks.publisherGone = Gated(gate, std::move(callbacks.publisherGone));
    callbacks.reconnecting = Gated(gate, std::move(callbacks.reconnecting));
    callbacks.recovered = Gated(gate, std::move(callbacks.recovered));
    callbacks.failed = Gated(gate, std::move(callbacks.failed));
    callbacks.log = Gated(gate, std::move(callbacks.log));
    m->cb = std::move(callbacks);
    m_closeCallbacks = [gate] { gate->Close(); };
    // The state owns the client that is given these listeners, so they hold it weakly: a shared
    // pointer in them would be a cycle that keeps both alive. An event that comes after the state
    // is gone finds lock() empty and does nothing.
    std::weak_ptr<Impl> weak = m;
    kj::VideoRoomClient::Listener l;
    l.publishers = [weak](const std::vector<kj::Publisher>& list) {
        if (auto self = weak.lock())
            self->addPublishers(list);
    };
    l.publisherGone = [weak](const std::string& feed) {
        if (auto self = weak.lock())
            self->publisherGone(feed);
    };
    l.subscriberOffer = [weak](const kj::Jsep& offer) {
        if (auto self = weak.lock()) {
            kj::Incoming in;
            in.jsep = offer;
            self->onSubscriberOffer(in);
        }
    };
    l.remoteCandidate = [weak](kj::Leg leg, const kj::Candidate& c) {
        auto self = weak.lock();
        // An end-of-candidates mark or a candidate with no line index is dropped: the index is
        // passed on unsigned, where -1 would become 4294967295.
        if (!self || c.completed || c.mlineIndex < 0)
            return;
        std::lock_guard<std::mutex> lock(self->mutex);
        PeerLink* link = leg == kj::Leg::Publisher ? self->pub.get() : self->sub.get();
        if (link)
            link->AddRemoteCandidate(unsigned(c.mlineIndex), c.candidate);
    };
    // A connection the SFU hung up does not come back on its own.
    l.hangup = [weak](kj::Leg leg, const std::string& reason) {
        auto self = weak.lock();
        if (!self)
            return;
        // Logged before the mutex is taken, since the owner's log may call the road back and one
        // thread cannot take this mutex twice.
        self->log("SFU hung up the " + std::string(leg == kj::Leg::Publisher ? "publisher" : "subscriber")
                  + " connection: " + reason);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (leg == kj::Leg::Publisher) {
            if (self->pub)
                self->pub->ConnectionGone();
        } else {
            // A subscription hung up is not repaired in place: it is marked as given up, and the
            // restart thread is woken rather than left to its next look.
            self->subGivenUp = true;
            self->subRetry.HungUp();
            self->restartCv.notify_all();
        }
    };
    l.error = [weak](const kj::Incoming& e) {
        if (auto self = weak.lock())
            self->log("SFU: " + std::to_string(e.errorCode) + " " + e.reason);
    };
    l.sessionEnded = [weak](const std::string& why) {
        if (auto self = weak.lock())
            self->sessionEnded(why);
    };
    // The session went with the socket: a new one is made on a new socket
    // as for a session the SFU ended (after a long cut a router's mapping of
    // the connection is gone with it).
    l.closed = [weak](const std::string& why) {
        if (auto self = weak.lock())
            self->sessionEnded("its connection gone: " + why);
    };
    m->client = std::make_unique<kj::VideoRoomClient>(l);
    // The thread gets a plain pointer, as a shared one would let it keep its own state alive.
    // Stop, which the destructor calls too, joins it.
    m->restarter = std::thread([impl = m.get()] { impl->restartLoop(); });
}

JanusRoad::~JanusRoad() { Stop(); }

void JanusRoad::Start(const janus::RoomEntry& entry)
{
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->self = entry.feedId;
        m->sfuHost = HostOf(entry.url);
    }
    std::weak_ptr<Impl> weak = m;
    m->client->join(entry, [weak](const kj::Incoming& in, const std::vector<kj::Publisher>& list) {
        auto self = weak.lock();
        if (!self)
            return;
        if (in.isError()) {
            self->log("room not joined: " + std::to_string(in.errorCode) + " " + in.reason);
            if (self->cb.failed)
                self->cb.failed(in.errorCode, in.reason);
            return;
        }
        // With nothing to send no publishing link is made: pub stays null, the start below is
        // passed over, and the members are still taken.
        if (!self->sends.empty()) {
            PeerLinkConfig config;
            config.role = Role::Offerer;
            config.send = self->sends;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                config.farHost = self->sfuHost;
            }
            PeerLinkCallbacks c;
            c.localDescription = [weak](const std::string& type, const std::string& sdp) {
                if (auto s = weak.lock(); s && type == "offer")
                    s->onPublisherOffer(sdp);
            };
            c.localCandidate = [weak](unsigned mline, const std::string& cand) {
                auto s = weak.lock();
                if (!s)
                    return;
                {
                    std::lock_guard<std::mutex> lock(s->mutex);
                    // While the publisher handle is being replaced, candidates wait in order with
                    // their line index; otherwise they go out at once, with the mutex already let
                    // go.
                    if (s->holdCandidates) {
                        s->heldCandidates.emplace_back(mline, cand);
                        return;
                    }
                }
                s->client->trickle(kj::Leg::Publisher, kj::Candidate{"", int(mline), cand, false});
            };
            c.keyFrameRequest = [weak](StreamKind kind) {
                if (auto s = weak.lock(); s && s->cb.keyFrameRequest)
                    s->cb.keyFrameRequest(kind);
            };
            c.targetBitrate = [weak](int bps, const webrtc::VideoStep& step) {
                if (auto s = weak.lock(); s && s->cb.targetBitrate)
                    s->cb.targetBitrate(bps, step);
            };
            c.reconnecting = [weak] {
                if (auto s = weak.lock())
                    s->linkState(true, true);
            };
            c.recovered = [weak] {
                if (auto s = weak.lock())
                    s->linkState(true, false);
            };
            c.log = [weak](const std::string& t) {
                if (auto s = weak.lock())
                    s->log("publisher: " + t);
            };
            std::lock_guard<std::mutex> lock(self->mutex);
            // Stop may have run since the join was asked. It has then already moved the links out,
            // and one made now would escape its ordered teardown.
            if (self->stopped)
                return;
            self->pub = std::make_unique<PeerLink>(config, c);
            if (self->preference)
                self->pub->SetQosPreference(*self->preference);
            if (self->source)
                self->pub->SetVideoSource(*self->source);
        }
        // Started outside the lock: the offer comes back through it.
        std::lock_guard<std::mutex> starting(self->startMutex);
        PeerLink* pub;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->stopped)
                return;
            // The plain pointer stays good without the mutex: Stop moves the link out but waits
            // for startMutex before destroying it. If Stop came first, the flag just read ends
            // this instead.
            pub = self->pub.get();
        }
        std::string error;
        // A start that fails is reported with -1, as no SFU code belongs to it, and does not
        // return: the members can still be received.
        if (pub && !pub->Start(&error)) {
            self->log("publisher link not started: " + error);
            if (self->cb.failed)
                self->cb.failed(-1, error);
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->stopped)
                return; // left meanwhile: nothing more is reported
        }
        self->addPublishers(list);
    });
}

bool JanusRoad::PushFrame(StreamKind kind, const uint8_t* data, size_t size, bool keyFrame, int64_t timestampUs,
                          int temporalLayer)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    // False also when there is no publishing link: before the join's answer, after Stop, or with
    // nothing to send.
    return m->pub && m->pub->PushFrame(kind, data, size, keyFrame, timestampUs, temporalLayer);
}

bool JanusRoad::PicturesBacklogged() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->pub && m->pub->PicturesBacklogged();
}

void JanusRoad::RequestKeyFrame(const std::string& user, StreamKind kind)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->sub)
        return;
    // The kind is the one the line carries now: asking for CameraBig while the member's line is
    // switched to CameraSmall matches no line and sends nothing.
    for (const auto& [mline, line] : m->lines)
        if (line.feed == user && line.kind == kind)
            m->sub->RequestKeyFrameOn(mline);
}

void JanusRoad::SetQosPreference(webrtc::QosPreference preference)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->preference = preference;
    if (m->pub)
        m->pub->SetQosPreference(preference);
}

void JanusRoad::SetVideoSource(const webrtc::VideoStep& source)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->source = source;
    if (m->pub)
        m->pub->SetVideoSource(source);
}

void JanusRoad::SetCameraWanted(const std::string& user, StreamKind kind)
{
    if (!IsCamera(kind))
        return;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        auto it = m->wanted.find(user);
        if (it != m->wanted.end() && it->second == kind)
            return;
        m->wanted[user] = kind;
        // Asking for the small stream anew drops the mark that it never came, so it is tried at
        // once and not after the mark's time.
        if (kind == StreamKind::CameraSmall)
            m->noSmallUntilMs.erase(user);
    }
    m->applyCameraChoice();
}

bool JanusRoad::DownlinkPoor() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->downlink.Poor();
}

webrtc::LinkStats JanusRoad::PublishStats() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->pub ? m->pub->Stats() : webrtc::LinkStats{};
}

webrtc::LinkStats JanusRoad::SubscribeStats() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->sub ? m->sub->Stats() : webrtc::LinkStats{};
}

std::map<std::string, std::vector<webrtc::ReceiveStreamStats>> JanusRoad::MemberStats() const
{
    std::map<std::string, std::vector<webrtc::ReceiveStreamStats>> out;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->sub)
        return out;
    for (const webrtc::ReceiveStreamStats& r : m->sub->Stats().received) {
        auto line = m->lines.find(r.mline);
        if (line != m->lines.end()) {
            webrtc::ReceiveStreamStats named = r;
            named.kind = line->second.kind; // a camera line carries the stream it was switched to
            out[line->second.feed].push_back(named);
        }
    }
    return out;
}

void JanusRoad::Stop()
{
    std::unique_ptr<PeerLink> pub, sub;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->stopped)
            return;
        m->stopped = true;
        // Once moved out, the links are null to the other calls, which then return false or empty
        // results while the teardown goes on.
        pub = std::move(m->pub);
        sub = std::move(m->sub);
        m->restartCv.notify_all();
    }
    // Joined with the mutex free: the loop needs it to see the flag and end.
    if (m->restarter.joinable())
        m->restarter.join();
    m->client->close();
    // The SFU's answer to the join may be starting the publishing link on
    // the signalling's thread right now: that start ends first.
    {
        std::unique_lock<std::mutex> starting(m->startMutex, std::try_to_lock);
        // Tried first so that the wait can be logged; the callbacks are still open here.
        if (!starting.owns_lock()) {
            m->log("stopping: the publishing link's start is waited for");
            starting.lock();
        }
    }
    // From here the owner hears nothing more: it may go once Stop returns.
    m_closeCallbacks();
    // Outside the lock: their callbacks take it.
    pub.reset();
    sub.reset();
}

} // namespace kortc::road
