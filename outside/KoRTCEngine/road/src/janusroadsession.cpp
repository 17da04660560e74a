// The SFU session's restart loop: lost paths asked after, a session the
// SFU ended made anew, and the paths' states reported to the owner.

#include "janusroadimpl.h"

namespace kortc::road {

// Drops what hung on the old session and schedules a new one, which restartLoop then asks for. The
// publisher link is kept for sessionRenewed to use again.
void JanusRoad::Impl::sessionEnded(const std::string& why)
{
    std::unique_ptr<PeerLink> oldSub;
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return;
        // Both paths went with the session's handles.
        report = !pubDown && !subDown;
        // A path already down keeps its earlier loss time, which restartLoop compares with
        // pubUpSinceMs.
        if (!subDown) {
            subLostAtMs = nowMs();
            pathDoubted = false;
        }
        // Set after report was worked out: had either path been down before, the owner was already
        // told of the loss.
        pubDown = subDown = true;
        subBackSinceMs = -1;
        sessionRound++;
        // Moved out here and destroyed after the unlock, since the link's callbacks lock this
        // mutex.
        oldSub = std::move(sub);
        subscribed.clear();
        lines.clear();
        linePackets.clear();
        framelessSinceMs.clear();
        // The answer to a subscribe in flight is dropped for its old round, so it could not clear
        // subscribing itself.
        subscribing = resync = false;
        subGivenUp = false;
        subRetry.Done();
        renewWaitMs = kFirstRenewWaitMs;
        // A renewal in flight is not doubled; its own answer decides what follows.
        if (!renewing)
            renewAtMs = nowMs();
        restartCv.notify_all();
    }
    log("SFU session ended (" + why + "): a new session");
    if (report && cb.reconnecting)
        cb.reconnecting();
    oldSub.reset(); // a link's own threads never call this
}

// Called by restartLoop with renewing set and the mutex released.
void JanusRoad::Impl::renewSession()
{
    std::weak_ptr<Impl> weak = shared_from_this();
    client->renewSession([weak](const kj::Incoming& in, const std::vector<kj::Publisher>& list) {
        if (auto self = weak.lock())
            self->sessionRenewed(in, list);
    });
}

void JanusRoad::Impl::sessionRenewed(const kj::Incoming& in, const std::vector<kj::Publisher>& list)
{
    if (in.isError()) {
        // The SFU's own refusal is final; not reaching it is tried again.
        const bool refused = in.errorCode > 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return;
            renewing = false;
            if (!refused) {
                // The current wait is used before it is doubled, up to the maximum. A refusal
                // leaves renewAtMs at -1, so the loop does not ask again.
                renewAtMs = nowMs() + renewWaitMs;
                renewWaitMs = std::min(2 * renewWaitMs, kMaxRenewWaitMs);
            }
        }
        log("new SFU session not made: " + std::to_string(in.errorCode) + " " + in.reason);
        if (refused && cb.failed)
            cb.failed(in.errorCode, in.reason);
        return;
    }
    std::optional<std::string> offer;
    PeerLink* link = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return;
        renewing = false;
        // The new handle has published nothing: the next offer is its first.
        published = false;
        // An ended session's publish is dropped by its round in offerAnswered, so the flag has to
        // be cleared here.
        publishing = false;
        holdCandidates = false;
        heldCandidates.clear();
        offer.swap(nextOffer);
        link = pub.get();
        // Both flags are set before the unlock, so an offer that comes before sendOffer runs is
        // parked as a replacement. With none waiting, published stays false and the new
        // connection's offer goes out as a first one.
        if (offer)
            published = publishing = true;
        else if (link)
            link->NewConnection();
    }
    log("new SFU session made");
    roomAsRejoined(list);
    if (offer)
        sendOffer(*offer, true);
    // roomAsRejoined syncs only when the list changed; an unchanged room still has to be
    // subscribed to again, as sessionEnded cleared subscribed.
    syncSubscription();
}

// A keepalive answered without error is passed to both links as a sign of the far end; an error
// tells them nothing.
void JanusRoad::Impl::askWhileDown()
{
    std::weak_ptr<Impl> weak = shared_from_this();
    client->keepalive([weak](const kj::Incoming& in) {
        auto self = weak.lock();
        if (!self || in.isError())
            return;
        std::lock_guard<std::mutex> lock(self->mutex);
        for (PeerLink* link : {self->pub.get(), self->sub.get()})
            if (link)
                link->FarEndAnswered();
    });
}

// Wakes at least every 200 ms; a notify just shortens the wait. Each step that locks the mutex
// itself runs with it released, and stopped is checked again after each relock.
void JanusRoad::Impl::restartLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    int64_t askedMs = -1;
    while (!stopped) {
        restartCv.wait_for(lock, std::chrono::milliseconds(200));
        if (stopped)
            break;
        if (!renewing && renewAtMs >= 0 && nowMs() >= renewAtMs) {
            // Swapped with renewAtMs under one lock, so onPublisherOffer and syncSubscription,
            // which test both, see no gap between due and under way.
            renewing = true;
            renewAtMs = -1;
            lock.unlock();
            renewSession();
            lock.lock();
            if (stopped)
                break;
        }
        lock.unlock();
        checkDownlink();
        lock.lock();
        if (stopped)
            break;
        if (pubDown || subDown) {
            const int64_t now = nowMs();
            // The first pass after a loss asks at once, as askedMs is -1 until then and again once
            // both paths are up.
            if (askedMs < 0 || now - askedMs >= kAskEveryMs) {
                askedMs = now;
                lock.unlock();
                askWhileDown();
                lock.lock();
                if (stopped)
                    break;
            }
        } else {
            askedMs = -1;
        }
        // Usually the first frame marks the path up; members who send nothing would otherwise
        // leave it down. linkState resets subBackSinceMs, so this runs once for each return.
        if (subDown && subBackSinceMs >= 0 && nowMs() - subBackSinceMs >= kSilentBackMs) {
            lock.unlock();
            log("the subscription's path is back, no frame of it yet: up");
            linkState(false, false);
            lock.lock();
            if (stopped)
                break;
        }
        if (subDown && subscribed.empty() && pub && !pubDown && pubUpSinceMs <= subLostAtMs && feedlessSinceMs >= 0
            && !pathDoubted) {
            // The publishing path has not come back since the loss, so its being up proves nothing
            // yet. It is checked once per loss.
            pathDoubted = true;
            pub->CheckPath();
        }
        // Counted once this end's own publishing path is back since the
        // loss (its media taken by the SFU, or the SFU's handshake on a
        // checked path): a path that never went down tells nothing.
        if (subDown && subscribed.empty() && pub && !pubDown && pubUpSinceMs > subLostAtMs
            && feedlessSinceMs >= 0 && nowMs() - std::max(feedlessSinceMs, pubUpSinceMs) >= kFeedlessMs) {
            // The wait ran from the later of the two times: feedless since 4000 and publishing up
            // since 9000 count from 9000.
            feedlessSinceMs = -1;
            lock.unlock();
            log("no member to take came back: nothing left to recover");
            linkState(false, false);
            lock.lock();
            if (stopped)
                break;
        }
        // resubscribe clears subGivenUp, so the next attempt needs this one given up first. The
        // waits between attempts run 1000, 2000, 4000, then 8000 ms.
        if (!subDown || !subGivenUp || !subRetry.Due(nowMs(), publishingLocked()))
            continue;
        lock.unlock();
        resubscribe();
        lock.lock();
    }
}

// The caller holds the mutex. With a publishing path up since 10000, Due holds from 12000 at the
// earliest, unless the SFU hung up.
SubscriptionRetry::Publishing JanusRoad::Impl::publishingLocked() const
{
    return SubscriptionRetry::Publishing{pub != nullptr, pubDown, pubUpSinceMs};
}

void JanusRoad::Impl::log(const std::string& text)
{
    if (cb.log)
        cb.log(text);
}

// Takes the held lines out under the mutex and logs them after its release, so the owner's
// callback does not run under it.
void JanusRoad::Impl::flushLogs()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.swap(heldLogs);
    }
    for (const std::string& text : lines)
        log(text);
}

// The owner hears of the two paths as one: subscription down, publisher down, publisher up,
// subscription up gives one reconnecting at the first step and one recovered at the last.
void JanusRoad::Impl::linkState(bool publisher, bool down)
{
    bool report = false, lost = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return;
        const bool before = pubDown || subDown;
        if (!publisher && down && !subDown) {
            subLostAtMs = nowMs();
            pathDoubted = false;
        }
        (publisher ? pubDown : subDown) = down;
        // Moves past subLostAtMs when the publisher returns after a loss, which restartLoop takes
        // as proof that the SFU is reachable again.
        if (publisher && !down)
            pubUpSinceMs = nowMs();
        if (!publisher) {
            // Any report on the subscription ends the wait for its first frame.
            subBackSinceMs = -1;
            if (!down) {
                subGivenUp = false;
                feedlessSinceMs = -1;
                subRetry.Done();
            }
        }
        const bool after = pubDown || subDown;
        report = before != after;
        lost = after;
        if (!publisher && down) {
            // Repeated losses keep the first time, from which the retry's hold is counted while no
            // attempt has been made.
            subRetry.Lost(nowMs());
            restartCv.notify_all();
        }
    }
    if (report && lost && cb.reconnecting)
        cb.reconnecting();
    if (report && !lost && cb.recovered)
        cb.recovered();
}

} // namespace kortc::road
