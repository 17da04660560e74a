// Publishing: the publisher link's offers to the SFU, one at a time, and
// the room as a new publisher handle finds it.

#include "janusroadimpl.h"

namespace kortc::road {

// Lets one offer at a time through: while a publish or a session renewal is under way, the newest
// offer waits in nextOffer, replacing an older one. sendOffer locks the mutex itself, so it is
// called after the lock's scope has ended.
void JanusRoad::Impl::onPublisherOffer(const std::string& sdp)
{
    bool first;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return;
        if (renewing || renewAtMs >= 0) {
            nextOffer = sdp; // published once the new session is there
            return;
        }
        first = !published;
        published = true;
        if (!first) {
            heldCandidates.clear(); // the replaced connection's
            holdCandidates = true;
        }
        if (publishing) {
            nextOffer = sdp;
            return;
        }
        publishing = true;
    }
    sendOffer(sdp, first);
}

void JanusRoad::Impl::sendOffer(const std::string& sdp, bool first)
{
    const std::vector<std::string> mids = Mids(sdp);
    Json::Value options;
    // Mids and sends are paired by position; three mids and two sends give two descriptions.
    for (size_t i = 0; i < mids.size() && i < sends.size(); ++i) {
        Json::Value d;
        d["mid"] = mids[i];
        d["description"] = webrtc::KindName(sends[i]);
        options["descriptions"].append(d);
    }
    std::weak_ptr<Impl> weak = shared_from_this();
    uint64_t round;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // sessionEnded raises sessionRound, so an answer that carries an older round is recognised
        // and dropped.
        round = sessionRound;
    }
    auto done = [weak, round](const kj::Incoming& in) {
        if (auto self = weak.lock())
            self->offerAnswered(in, round);
    };
    if (first) {
        client->publish(kj::Jsep{"offer", sdp}, options, done);
        return;
    }
    log("publishing a new connection on a new handle");
    client->rejoin([weak, sdp, options, done, round](const kj::Incoming& in, const std::vector<kj::Publisher>& list) {
        auto self = weak.lock();
        if (!self)
            return;
        if (in.isError()) {
            // A failed rejoin ends like a refused publish; without this call publishing would stay
            // set and later offers would just be parked.
            done(in);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // The session ended meanwhile: sessionRenewed resets the publishing state, so done is
            // not called.
            if (self->sessionRound != round)
                return;
        }
        self->roomAsRejoined(list);
        std::optional<std::string> next;
        std::vector<std::pair<unsigned, std::string>> held;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->stopped)
                return;
            // A newer connection came meanwhile: this one is not published.
            next.swap(self->nextOffer);
            if (!next) {
                // Released in the same locked step that finds no newer offer; with one waiting,
                // the held candidates are the newer connection's and stay held.
                held.swap(self->heldCandidates);
                self->holdCandidates = false;
            }
        }
        if (next) {
            self->sendOffer(*next, false);
            return;
        }
        self->client->publish(kj::Jsep{"offer", sdp}, options, done);
        for (const auto& [mline, cand] : held)
            self->client->trickle(kj::Leg::Publisher, kj::Candidate{"", int(mline), cand, false});
    });
}

void JanusRoad::Impl::offerAnswered(const kj::Incoming& in, uint64_t round)
{
    std::optional<std::string> next;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || round != sessionRound)
            return;
        next.swap(nextOffer);
        // Stays true while a newer offer is about to be sent, so one that arrives after the unlock
        // is parked instead of starting a second publish.
        publishing = next.has_value();
        // With a newer offer waiting, this answer belongs to a replaced connection and is not
        // given to the link.
        if (!in.isError() && !next && pub && in.jsep.type == "answer")
            pub->SetRemoteDescription("answer", in.jsep.sdp);
    }
    if (in.isError()) {
        log("publishing refused: " + std::to_string(in.errorCode) + " " + in.reason);
        if (!next && cb.failed)
            cb.failed(in.errorCode, in.reason);
    }
    if (next)
        sendOffer(*next, false);
}

// Brings the known publishers in line with the SFU's list: with A and B known and a list of B
// (unchanged) and C, A is gone and C is added. The differences are gathered first because
// publisherGone and addPublishers lock the mutex and alter the map.
void JanusRoad::Impl::roomAsRejoined(const std::vector<kj::Publisher>& list)
{
    std::vector<std::string> gone;
    std::vector<kj::Publisher> changed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::set<std::string> present;
        for (const kj::Publisher& p : list) {
            present.insert(p.id);
            auto known = publishers.find(p.id);
            if (p.id != self && (known == publishers.end() || !SameStreams(known->second, p)))
                changed.push_back(p);
        }
        for (const auto& [feed, p] : publishers)
            if (!present.count(feed))
                gone.push_back(feed);
    }
    for (const std::string& feed : gone)
        publisherGone(feed);
    if (!changed.empty())
        addPublishers(changed);
}

} // namespace kortc::road
