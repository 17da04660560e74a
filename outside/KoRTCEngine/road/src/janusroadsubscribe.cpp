// The subscription: every other member's streams taken on one link, made
// afresh when its connection is given up, closed when nobody is left.

#include "janusroadimpl.h"

namespace kortc::road {

namespace {
// More media lines than a room's offer ever holds (three streams a member).
constexpr int64_t kMaxLines = 1024;
} // namespace

void JanusRoad::Impl::resubscribe()
{
    std::unique_ptr<PeerLink> old;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || subscribing)
            return;
        subGivenUp = false;
        subRetry.Made(nowMs());
        old = std::move(sub);
        subscribed.clear();
        lines.clear();
        linePackets.clear();
        framelessSinceMs.clear();
    }
    log("subscription path lost: subscribing afresh");
    old.reset(); // not from its own threads: this is the restarter's
    std::weak_ptr<Impl> weak = shared_from_this();
    client->dropSubscription([weak](const kj::Incoming& in) {
        auto self = weak.lock();
        if (!self)
            return;
        if (in.isError())
            self->log("subscription not dropped: " + std::to_string(in.errorCode) + " " + in.reason);
        self->syncSubscription();
    });
}

std::vector<StreamKind> JanusRoad::Impl::kindsOfLocked(const Json::Value& streams)
{
    namespace read = localcloud::jsonread;
    for (const Json::Value& st : streams) {
        // A line the SFU numbers out of any offer's range is none of ours.
        const int64_t index = read::Int(st, "mindex", -1);
        if (index < 0 || index >= kMaxLines)
            continue;
        const unsigned mline = unsigned(index);
        Line line;
        line.feed = kj::IdText(read::Member(st, "feed_id"));
        line.kind = read::Text(st, "type") == "audio" ? StreamKind::Audio : StreamKind::CameraBig;
        line.subMid = read::Text(st, "mid");
        auto p = publishers.find(line.feed);
        if (p != publishers.end())
            for (const kj::PublisherStream& ps : p->second.streams)
                if (ps.mid == read::Text(st, "feed_mid"))
                    KindNamed(ps.description, line.kind);
        if (read::Bool(st, "active", true) && !line.feed.empty())
            lines[mline] = line;
        else
            lines.erase(mline);
    }
    std::vector<StreamKind> kinds;
    for (const auto& [mline, line] : lines) {
        if (kinds.size() <= mline)
            kinds.resize(mline + 1, StreamKind::Audio);
        kinds[mline] = line.kind;
    }
    return kinds;
}

void JanusRoad::Impl::onSubscriberOffer(const kj::Incoming& in)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stopped || !sub)
        return;
    if (in.data.isMember("streams"))
        sub->SetReceiveKinds(kindsOfLocked(in.data["streams"]));
    sub->SetRemoteDescription("offer", in.jsep.sdp);
}

void JanusRoad::Impl::syncSubscription()
{
    std::vector<kj::StreamChoice> add;
    bool join = false, notStarted = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || renewing || renewAtMs >= 0)
            return; // the new session's subscription takes everyone
        if (subscribing) {
            resync = true;
            return;
        }
        for (const auto& [feed, p] : publishers)
            if (feed != self && !subscribed.count(feed) && !p.streams.empty()) {
                // One camera stream of each member: the big one to begin
                // with, the small one fed into its line when it is chosen.
                const bool big = !midOfLocked(feed, StreamKind::CameraBig).empty();
                for (const kj::PublisherStream& ps : p.streams) {
                    StreamKind k;
                    if (!(big && KindNamed(ps.description, k) && k == StreamKind::CameraSmall))
                        add.push_back({feed, ps.mid});
                }
            }
        // Nothing to take while the path is lost: no media can say it is
        // back. The members who publish again are waited for a while
        // (a publisher that lost its path too comes back on a new
        // connection), then there is nothing to recover.
        if (add.empty() && !sub && subDown && feedlessSinceMs < 0)
            feedlessSinceMs = nowMs();
        if (add.empty())
            return;
        feedlessSinceMs = -1;
        subscribing = true;
        for (const auto& c : add)
            subscribed.insert(c.feed);
        join = !sub;
        if (join && !startSubscriberLocked()) {
            subscribing = false;
            notStarted = true;
        }
    }
    if (notStarted) {
        flushLogs();
        return;
    }
    std::map<std::string, uint64_t> asked; // which announcement of each feed was asked for
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& c : add)
            asked[c.feed] = announced[c.feed];
    }
    std::weak_ptr<Impl> weak = shared_from_this();
    uint64_t round;
    {
        std::lock_guard<std::mutex> lock(mutex);
        round = sessionRound;
    }
    auto done = [weak, add, asked, round](const kj::Incoming& in) {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->sessionRound != round)
                return; // the ended session's
        }
        if (in.isError() || in.jsep.type != "offer") {
            self->log("subscription refused: " + std::to_string(in.errorCode) + " " + in.reason);
            bool gone = false;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                for (const auto& c : add) {
                    self->subscribed.erase(c.feed);
                    // A member the SFU no longer has left the room, whether or
                    // not its leave reached this end: the others are taken
                    // without it, and it is never asked for again.
                    // (A member who published again meanwhile is kept.)
                    if (in.errorCode == kNoSuchFeed && in.reason.find("(" + c.feed + ")") != std::string::npos &&
                        self->announced[c.feed] == asked.at(c.feed)) {
                        self->publishers.erase(c.feed);
                        gone = true;
                    }
                }
                self->subscribing = false;
            }
            if (gone)
                self->syncSubscription();
            return;
        }
        self->onSubscriberOffer(in); // the answer's "start" ends the step
    };
    // Joined, it adds to the subscription; else it joins, on the handle of a
    // join the SFU refused if there is one (a member re-publishing).
    client->subscribe(add, done);
}

bool JanusRoad::Impl::startSubscriberLocked()
{
    PeerLinkConfig config;
    config.role = Role::Answerer;
    config.farHost = sfuHost;
    PeerLinkCallbacks c;
    std::weak_ptr<Impl> weak = shared_from_this();
    c.localDescription = [weak](const std::string& type, const std::string& sdp) {
        auto self = weak.lock();
        if (!self || type != "answer")
            return;
        self->client->start(kj::Jsep{"answer", sdp}, [weak](const kj::Incoming& in) {
            auto self = weak.lock();
            if (!self)
                return;
            if (in.isError())
                self->log("subscription not started: " + std::to_string(in.errorCode) + " " + in.reason);
            bool again;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                if (!self->subscribing)
                    return; // an offer of the SFU's own
                self->subscribing = false;
                again = self->resync;
                self->resync = false;
            }
            if (again)
                self->syncSubscription();
        });
    };
    c.localCandidate = [weak](unsigned mline, const std::string& cand) {
        if (auto self = weak.lock())
            self->client->trickle(kj::Leg::Subscriber, kj::Candidate{"", int(mline), cand, false});
    };
    c.frame = [weak](const webrtc::ReceivedFrame& f) {
        auto self = weak.lock();
        if (!self || !self->cb.frame)
            return;
        std::string feed;
        StreamKind kind;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            auto it = self->lines.find(f.mline);
            if (it == self->lines.end())
                return;
            Line& line = it->second;
            const int64_t now = nowMs();
            line.lastFrameMs = now;
            feed = line.feed;
            kind = line.kind;
            // A line switched to another stream: its frames count from that
            // stream's key frame (the old one's last frames are still coming).
            if (IsCamera(line.kind)) {
                const CameraLine::Taken taken = line.label.Take(f.keyFrame, f.data.data(), f.data.size(), now);
                if (taken == CameraLine::Taken::No)
                    return;
                // The new stream's frames before the SFU's answer came.
                if (taken == CameraLine::Taken::NewStream && line.switching)
                    kind = line.asked;
            }
        }
        if (kind == f.kind) {
            self->cb.frame(feed, f);
        } else {
            webrtc::ReceivedFrame named = f;
            named.kind = kind;
            self->cb.frame(feed, named);
        }
        bool back = false;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            back = self->subDown && self->subBackSinceMs >= 0;
        }
        if (back)
            self->linkState(false, false);
    };
    c.reconnecting = [weak] {
        if (auto self = weak.lock())
            self->linkState(false, true);
    };
    // The link's packets are back: the path is up once a frame of them
    // is handed on (or, from members who send nothing, a while after).
    c.recovered = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->subDown && self->subBackSinceMs < 0)
            self->subBackSinceMs = nowMs();
        self->subGivenUp = false; // its connection carries again: not made afresh
        self->restartCv.notify_all();
    };
    c.givenUp = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->subGivenUp = true;
        self->restartCv.notify_all();
    };
    // A subscription made afresh after a loss comes up on a new link.
    c.connected = c.recovered;
    c.log = [weak](const std::string& t) {
        if (auto self = weak.lock())
            self->log("subscriber: " + t);
    };
    sub = std::make_unique<PeerLink>(config, c);
    std::string error;
    if (!sub->Start(&error)) {
        logLocked("subscriber link not started: " + error);
        sub.reset();
        return false;
    }
    return true;
}

void JanusRoad::Impl::addPublishers(const std::vector<kj::Publisher>& list)
{
    std::vector<std::pair<std::string, std::vector<StreamKind>>> told;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const kj::Publisher& p : list) {
            if (p.id == self)
                continue;
            publishers[p.id] = p;
            announced[p.id] = ++announcements;
            std::vector<StreamKind> kinds;
            for (const kj::PublisherStream& s : p.streams) {
                StreamKind k;
                if (!s.disabled && KindNamed(s.description, k))
                    kinds.push_back(k);
            }
            told.emplace_back(p.id, kinds);
        }
    }
    for (const auto& [user, kinds] : told) {
        log("member " + user + " publishes " + std::to_string(kinds.size()) + " streams");
        if (cb.publisher)
            cb.publisher(user, kinds);
    }
    syncSubscription();
}

void JanusRoad::Impl::publisherGone(const std::string& feed)
{
    std::unique_ptr<PeerLink> idle;
    bool wasKnown = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        wasKnown = publishers.erase(feed) > 0 || subscribed.count(feed) > 0;
        subscribed.erase(feed);
        for (auto it = lines.begin(); it != lines.end();)
            it = it->second.feed == feed ? lines.erase(it) : std::next(it);
        // Nobody left to take on a path that is up: the subscription has
        // nothing to carry, and its silence from now on is no lost path.
        // It goes quietly; the next member who publishes is taken on a
        // new one. (A lost one is kept: the members who publish again
        // after the same outage are added to it, its connection kept.)
        if (sub && !subDown && subscribed.empty() && lines.empty() && !subscribing && !stopped) {
            idle = std::move(sub);
            linePackets.clear();
            framelessSinceMs.clear();
            lastCounts.clear();
            subGivenUp = false;
        } else if (sub && subDown && subscribed.empty() && lines.empty() && feedlessSinceMs < 0) {
            feedlessSinceMs = nowMs();
        }
    }
    if (wasKnown)
        log("member " + feed + " gone");
    if (idle) {
        log("no member left to take: the subscription closed");
        idle.reset(); // never from its own threads: this is the signalling's
        client->dropSubscription([](const kj::Incoming&) {});
    }
    if (cb.publisherGone)
        cb.publisherGone(feed);
}

} // namespace kortc::road
