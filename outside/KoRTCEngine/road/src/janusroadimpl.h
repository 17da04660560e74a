#pragma once

// The road's inner state and its handling of the SFU's events: read only by
// janusroad.cpp, which holds the road's public face.

#include "KoRTCRoad/janusroad.h"
#include "KoRTCRoad/cameraline.h"
#include "KoRTCJanus/sdplines.h"

#include "wire/jsonread.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <mutex>
#include <thread>
#include <array>
#include <set>
#include <sstream>

namespace kortc::road {

namespace kj = kortc::janus;
using webrtc::PeerLink;
using webrtc::PeerLinkCallbacks;
using webrtc::PeerLinkConfig;
using webrtc::Role;
using kj::HostOf;
using kj::Mids;

namespace {
// More media lines than a room's offer ever holds (three streams a member).
constexpr int64_t kMaxLines = 1024;

bool KindNamed(const std::string& name, StreamKind& out)
{
    for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Share, StreamKind::Audio})
        if (name == webrtc::KindName(k)) {
            out = k;
            return true;
        }
    return false;
}

bool SameStreams(const kj::Publisher& a, const kj::Publisher& b)
{
    if (a.streams.size() != b.streams.size())
        return false;
    for (size_t i = 0; i < a.streams.size(); ++i)
        if (a.streams[i].mid != b.streams[i].mid || a.streams[i].description != b.streams[i].description
            || a.streams[i].disabled != b.streams[i].disabled)
            return false;
    return true;
}

bool IsCamera(StreamKind k)
{
    return k == StreamKind::CameraBig || k == StreamKind::CameraSmall;
}

} // namespace

struct JanusRoad::Impl : std::enable_shared_from_this<Impl> {
    std::vector<StreamKind> sends;
    RoadCallbacks cb;
    std::unique_ptr<kj::VideoRoomClient> client;

    // Held while the publishing link starts outside `mutex`: Stop takes it
    // before that link goes, so the link is not destroyed under its start.
    std::mutex startMutex;
    std::mutex mutex; // everything below
    std::unique_ptr<PeerLink> pub, sub;
    bool stopped = false, published = false;
    bool publishing = false;                // an offer on its way to the SFU
    std::optional<std::string> nextOffer;   // a newer one, waiting for it
    bool holdCandidates = false;            // while the publisher handle is replaced
    std::vector<std::pair<unsigned, std::string>> heldCandidates;
    std::string self;
    std::string sfuHost; // where the SFU is: ICE gathers on the address reaching it
    std::map<std::string, kj::Publisher> publishers;  // by feed (the member's user id)
    std::map<std::string, uint64_t> announced;        // each feed's last announcement, counted
    uint64_t announcements = 0;
    std::set<std::string> subscribed;
    bool subscribing = false, resync = false;          // one subscribe or update at a time
    struct Line {
        std::string feed;
        StreamKind kind = StreamKind::Audio;
        std::string subMid;      // the line's mid in the SFU's offer
        bool switching = false;  // a switch to another stream is asked
        StreamKind asked = StreamKind::CameraBig; // the stream it asks for
        CameraLine label;        // what goes on around a switch
        int64_t switchedMs = 0;
        int64_t lastFrameMs = 0;
    };
    std::map<unsigned, Line> lines;
    bool pubDown = false, subDown = false;
    // The subscription's lost connection given up (by its link, or hung up
    // by the SFU): it is made afresh. Until then it is waited on.
    bool subGivenUp = false;
    std::optional<webrtc::QosPreference> preference;
    std::optional<webrtc::VideoStep> source;

    // The camera stream taken of each member: the one the engine wants, the
    // small one while the downlink is poor. Poor: four seconds in a row with
    // a tenth or more of the camera's packets missing before repair (a
    // publisher's own short uplink loses packets before the SFU too, which
    // this end cannot tell apart, but its sender answers that within
    // seconds); then the big streams are tried again after a hold that
    // doubles each time they fail within their first seconds.
    std::map<std::string, StreamKind> wanted;        // by feed
    std::map<std::string, int64_t> noSmallUntilMs;   // a small stream that never came: big until then
    bool downPoor = false;
    int poorPeriods = 0, cleanPeriods = 0;
    int64_t lastCheckMs = -1, poorSinceMs = 0, probeSinceMs = -1;
    int64_t holdMs = kFirstHoldMs;
    std::map<unsigned, std::array<uint64_t, 3>> lastCounts; // received, missed, lost per line
    // Each share line's packets as last looked at, and since when they come
    // with no frame handed on (-1: frames come, or no packets).
    std::map<unsigned, uint64_t> linePackets;
    std::map<unsigned, int64_t> framelessSinceMs;
    static constexpr int64_t kFramelessMs = 1000;
    static constexpr int64_t kFirstHoldMs = 15000, kMaxHoldMs = 120000, kProbeMs = 10000;
    static constexpr double kPoorLossPct = 10.0, kCleanLossPct = 2.0;
    static constexpr int kPoorPeriods = 4;
    static constexpr int64_t kSmallWaitMs = 4000; // a switched stream silent this long did not come
    static constexpr int64_t kNoSmallMs = 60000;
    // The subscription's lost path: its connection is kept while the SFU's
    // end of it checks the path (the SFU's agent names the pair again once
    // the path is back, the DTLS session carries on). Once that connection
    // is given up, the SFU is asked to offer it afresh at once, then every
    // second while media stays away (the newest offer's checks go often).
    std::condition_variable restartCv;
    std::thread restarter;
    static constexpr int kRestartEveryMs = 1000;
    static constexpr int kAskEveryMs = 1000; // the SFU asked while a path is lost
    static constexpr int kNoSuchFeed = 428; // the VideoRoom's answer for a feed it does not have

    // The SFU ended our session: a new one is made at once (then, while the
    // SFU cannot be reached, again after a wait that doubles), and on it the
    // publisher publishes a new connection and the subscription is made
    // afresh. A refusal of the SFU's own is the owner's.
    // Since when a lost subscription has had no member to take (-1: it has,
    // or it is not lost); kFeedlessMs after that and after this end's own
    // path came back, nobody is waited for any more.
    int64_t feedlessSinceMs = -1;
    // Since when the lost subscription's packets are back with no frame yet
    // (-1: none back); after kSilentBackMs it is up without one.
    int64_t subBackSinceMs = -1;
    static constexpr int64_t kSilentBackMs = 3000;
    int64_t pubUpSinceMs = 0; // the publishing path's last recovery
    static constexpr int64_t kFeedlessMs = 10000;
    bool renewing = false;          // a new session asked for
    uint64_t sessionRound = 0;      // answers to an ended session's calls are dropped
    int64_t renewAtMs = -1;         // when the next one is asked (-1: none due)
    int64_t renewWaitMs = kFirstRenewWaitMs;
    static constexpr int64_t kFirstRenewWaitMs = 500, kMaxRenewWaitMs = 8000;

    static int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The SFU keeps the DTLS session of a connection and takes only an ICE
    // restart of it, while a link's new connection brings a new one: the
    // subscription is made afresh on a new handle and a new link.
    void resubscribe()
    {
        std::unique_ptr<PeerLink> old;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped || subscribing)
                return;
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

    void sessionEnded(const std::string& why)
    {
        std::unique_ptr<PeerLink> oldSub;
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return;
            // Both paths went with the session's handles.
            report = !pubDown && !subDown;
            pubDown = subDown = true;
            subBackSinceMs = -1;
            sessionRound++;
            oldSub = std::move(sub);
            subscribed.clear();
            lines.clear();
            linePackets.clear();
            framelessSinceMs.clear();
            subscribing = resync = false;
            subGivenUp = false;
            renewWaitMs = kFirstRenewWaitMs;
            if (!renewing)
                renewAtMs = nowMs();
            restartCv.notify_all();
        }
        log("SFU session ended (" + why + "): a new session");
        if (report && cb.reconnecting)
            cb.reconnecting();
        oldSub.reset(); // a link's own threads never call this
    }

    void renewSession()
    {
        std::weak_ptr<Impl> weak = shared_from_this();
        client->renewSession([weak](const kj::Incoming& in, const std::vector<kj::Publisher>& list) {
            if (auto self = weak.lock())
                self->sessionRenewed(in, list);
        });
    }

    void sessionRenewed(const kj::Incoming& in, const std::vector<kj::Publisher>& list)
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
            publishing = false;
            holdCandidates = false;
            heldCandidates.clear();
            offer.swap(nextOffer);
            link = pub.get();
            if (offer)
                published = publishing = true;
            else if (link)
                link->NewConnection();
        }
        log("new SFU session made");
        roomAsRejoined(list);
        if (offer)
            sendOffer(*offer, true);
        syncSubscription();
    }

    // While a path is lost the SFU is asked whether it is there: a lost
    // connection it answers for but does not take back is made anew
    // (PeerLink::FarEndAnswered).
    void askWhileDown()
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

    void restartLoop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        int64_t lastMs = -1, askedMs = -1;
        while (!stopped) {
            restartCv.wait_for(lock, std::chrono::milliseconds(200));
            if (stopped)
                break;
            if (!renewing && renewAtMs >= 0 && nowMs() >= renewAtMs) {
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
            if (subDown && subBackSinceMs >= 0 && nowMs() - subBackSinceMs >= kSilentBackMs) {
                lock.unlock();
                log("the subscription's path is back, no frame of it yet: up");
                linkState(false, false);
                lock.lock();
                if (stopped)
                    break;
            }
            // Counted once this end's own media are taken by the SFU again.
            if (subDown && subscribed.empty() && !pubDown && feedlessSinceMs >= 0
                && nowMs() - std::max(feedlessSinceMs, pubUpSinceMs) >= kFeedlessMs) {
                feedlessSinceMs = -1;
                lock.unlock();
                log("no member to take came back: nothing left to recover");
                linkState(false, false);
                lock.lock();
                if (stopped)
                    break;
            }
            if (!subDown || !subGivenUp) {
                lastMs = -1;
                continue;
            }
            const int64_t now = nowMs();
            if (lastMs >= 0 && now - lastMs < kRestartEveryMs)
                continue;
            lastMs = now;
            lock.unlock();
            resubscribe();
            lock.lock();
        }
    }

    void log(const std::string& text)
    {
        if (cb.log)
            cb.log(text);
    }

    // With `mutex` held the owner's log is not called (it may call the road
    // back): the line waits for flushLogs, once the lock is let go.
    std::vector<std::string> heldLogs;
    void logLocked(std::string text) { heldLogs.push_back(std::move(text)); }
    void flushLogs()
    {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.swap(heldLogs);
        }
        for (const std::string& text : lines)
            log(text);
    }

    // The publisher's offer: published the first time; a later one is a new
    // connection of the link (a new DTLS session), published on a new handle
    // (see VideoRoomClient::rejoin). One offer goes at a time: one that comes
    // meanwhile waits, and an answer to an offer since replaced is dropped.
    void onPublisherOffer(const std::string& sdp)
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

    void sendOffer(const std::string& sdp, bool first)
    {
        const std::vector<std::string> mids = Mids(sdp);
        Json::Value options;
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
                done(in);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(self->mutex);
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

    void offerAnswered(const kj::Incoming& in, uint64_t round)
    {
        std::optional<std::string> next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped || round != sessionRound)
                return;
            next.swap(nextOffer);
            publishing = next.has_value();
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

    // The room as the new publisher handle found it: members that left while
    // no handle of ours was in it are gone, the others as they are now.
    void roomAsRejoined(const std::vector<kj::Publisher>& list)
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

    // The kinds of the SFU's offer, line by line; with `mutex` held.
    std::vector<StreamKind> kindsOfLocked(const Json::Value& streams)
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

    void onSubscriberOffer(const kj::Incoming& in)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || !sub)
            return;
        if (in.data.isMember("streams"))
            sub->SetReceiveKinds(kindsOfLocked(in.data["streams"]));
        sub->SetRemoteDescription("offer", in.jsep.sdp);
    }

    // Takes the streams of every member publishing that is not taken yet.
    void syncSubscription()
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
        if (join)
            client->subscribe(add, done);
        else
            client->update(add, {}, done);
    }

    bool startSubscriberLocked()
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

    // One path lost or back: reconnecting when the first goes, recovered
    // when none is down any more.
    void linkState(bool publisher, bool down)
    {
        bool report = false, lost = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return;
            const bool before = pubDown || subDown;
            (publisher ? pubDown : subDown) = down;
            if (publisher && !down)
                pubUpSinceMs = nowMs();
            if (!publisher) {
                subBackSinceMs = -1;
                if (!down) {
                    subGivenUp = false;
                    feedlessSinceMs = -1;
                }
            }
            const bool after = pubDown || subDown;
            report = before != after;
            lost = after;
            if (!publisher && down)
                restartCv.notify_all();
        }
        if (report && lost && cb.reconnecting)
            cb.reconnecting();
        if (report && !lost && cb.recovered)
            cb.recovered();
    }

    // The mid of a member's stream of that kind, or empty; with `mutex` held.
    std::string midOfLocked(const std::string& feed, StreamKind kind) const
    {
        auto p = publishers.find(feed);
        if (p == publishers.end())
            return {};
        for (const kj::PublisherStream& ps : p->second.streams) {
            StreamKind k;
            if (!ps.disabled && KindNamed(ps.description, k) && k == kind)
                return ps.mid;
        }
        return {};
    }

    StreamKind cameraForLocked(const std::string& feed, int64_t now) const
    {
        auto w = wanted.find(feed);
        StreamKind want = downPoor || (w != wanted.end() && w->second == StreamKind::CameraSmall) ? StreamKind::CameraSmall
                                                                                                   : StreamKind::CameraBig;
        auto none = noSmallUntilMs.find(feed);
        if (want == StreamKind::CameraSmall && none != noSmallUntilMs.end() && now < none->second)
            want = StreamKind::CameraBig;
        if (midOfLocked(feed, want).empty())
            want = want == StreamKind::CameraSmall ? StreamKind::CameraBig : StreamKind::CameraSmall;
        return want;
    }

    // Feeds every camera line from the stream its member's choice names
    // (the SFU's "switch": no renegotiation, and it asks that stream for a key frame).
    void applyCameraChoice()
    {
        std::vector<kj::StreamSwitch> switches;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped || !sub)
                return;
            const int64_t now = nowMs();
            for (auto& [mline, line] : lines) {
                if (!IsCamera(line.kind) || line.switching || line.subMid.empty())
                    continue;
                const StreamKind want = cameraForLocked(line.feed, now);
                const std::string mid = midOfLocked(line.feed, want);
                if (want == line.kind || mid.empty())
                    continue;
                line.switching = true;
                line.asked = want;
                line.label.SwitchAsked(now);
                switches.push_back({line.feed, mid, line.subMid});
            }
        }
        if (switches.empty())
            return;
        std::weak_ptr<Impl> weak = shared_from_this();
        client->switchStreams(switches, [weak, switches](const kj::Incoming& in) {
            auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                const int64_t now = nowMs();
                for (const kj::StreamSwitch& s : switches)
                    for (auto& [mline, line] : self->lines) {
                        if (line.subMid != s.subMid || line.feed != s.feed || !line.switching)
                            continue;
                        line.switching = false;
                        if (in.isError()) {
                            line.label.SwitchRefused();
                            if (self->sub)
                                self->sub->RequestKeyFrameOn(mline);
                            continue;
                        }
                        for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall})
                            if (self->midOfLocked(s.feed, k) == s.mid)
                                line.kind = k;
                        line.label.SwitchAnswered();
                        line.switchedMs = now;
                        if (self->sub)
                            self->sub->RequestKeyFrameOn(mline);
                        self->logLocked("member " + s.feed + ": the " + webrtc::KindName(line.kind) + " stream taken");
                    }
            }
            if (in.isError())
                self->log("switch refused: " + std::to_string(in.errorCode) + " " + in.reason);
            self->flushLogs();
        });
    }

    // Once a second: is the downlink poor (judged by the camera's packets
    // missing before repair), and has a stream switched to come at all?
    void checkDownlink()
    {
        bool apply = false;
        std::vector<std::pair<std::string, StreamKind>> keyless;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const int64_t now = nowMs();
            if (stopped || !sub || (lastCheckMs >= 0 && now - lastCheckMs < 1000))
                return;
            lastCheckMs = now;
            const webrtc::LinkStats st = sub->Stats();
            uint64_t got = 0, missed = 0, lost = 0;
            for (const webrtc::ReceiveStreamStats& r : st.received) {
                auto line = lines.find(r.mline);
                if (line == lines.end() || !IsCamera(line->second.kind))
                    continue;
                auto& last = lastCounts[r.mline];
                if (r.packetsReceived < last[0] || r.packetsMissed < last[1] || r.packetsLost < last[2])
                    last = {0, 0, 0}; // a new link's counters
                got += r.packetsReceived - last[0];
                missed += r.packetsMissed - last[1];
                lost += r.packetsLost - last[2];
                last = {r.packetsReceived, r.packetsMissed, r.packetsLost};
            }
            if (got + lost >= 20) { // else no reading came since the last look
                const double lossPct = 100.0 * double(missed) / double(got + lost);
                if (lossPct >= kPoorLossPct) {
                    poorPeriods++;
                    cleanPeriods = 0;
                } else {
                    poorPeriods = 0;
                    cleanPeriods = lossPct < kCleanLossPct ? cleanPeriods + 1 : 0;
                }
                if (!downPoor && poorPeriods >= kPoorPeriods) {
                    // The big streams just tried again failed at once: wait longer next time.
                    if (probeSinceMs >= 0 && now - probeSinceMs < kProbeMs)
                        holdMs = std::min(2 * holdMs, kMaxHoldMs);
                    downPoor = true;
                    probeSinceMs = -1;
                    poorSinceMs = now;
                    cleanPeriods = 0;
                    apply = true;
                    logLocked("downlink poor (" + std::to_string(int(lossPct)) + " % of the camera's packets missing): the small streams taken");
                } else if (downPoor && now - poorSinceMs >= holdMs && cleanPeriods >= 5) {
                    downPoor = false;
                    probeSinceMs = now;
                    poorPeriods = 0;
                    apply = true;
                    logLocked("downlink clean for " + std::to_string(holdMs / 1000) + " s: the streams wanted taken again");
                } else if (!downPoor && probeSinceMs >= 0 && now - probeSinceMs >= kProbeMs) {
                    holdMs = kFirstHoldMs; // they held
                    probeSinceMs = -1;
                }
            }
            // A small stream its member does not send (no dual stream): the big one for a while.
            for (auto& [mline, line] : lines) {
                if (!line.label.Awaiting())
                    continue;
                if (line.kind == StreamKind::CameraSmall && now - line.switchedMs > kSmallWaitMs
                    && now - line.lastFrameMs > kSmallWaitMs) {
                    noSmallUntilMs[line.feed] = now + kNoSmallMs;
                    logLocked("member " + line.feed + " sends no small stream");
                } else {
                    sub->RequestKeyFrameOn(mline); // at most one a second goes out
                }
            }
            apply = apply || !lines.empty();
            keyless = framelessLinesLocked(st, now);
        }
        flushLogs();
        for (const auto& [feed, kind] : keyless)
            if (cb.keyFrameWanted)
                cb.keyFrameWanted(feed, kind);
        if (apply)
            applyCameraChoice();
    }

    // The share lines whose packets have come for a while with no frame
    // handed on since: the depayloader holds back all before a key frame (a
    // stream's first one lost, or sent before the line was taken up), and
    // only a new key frame starts them. The SFU is asked for one here (at
    // most once a second per line); the members are returned to be asked
    // too. With `mutex` held.
    std::vector<std::pair<std::string, StreamKind>> framelessLinesLocked(const webrtc::LinkStats& st, int64_t now)
    {
        std::map<unsigned, uint64_t> packets;
        for (const webrtc::ReceiveStreamStats& r : st.received)
            packets[r.mline] += r.packetsReceived;
        std::vector<std::pair<std::string, StreamKind>> keyless;
        for (auto& [mline, line] : lines) {
            // The camera lines have their switch's requests, and a camera
            // starts a subscription with a key frame the SFU asks for.
            if (line.kind != StreamKind::Share)
                continue;
            const uint64_t count = packets.count(mline) ? packets[mline] : 0;
            uint64_t& last = linePackets[mline];
            const bool arriving = count > last;
            last = count; // a new link's counters start again below the old ones
            auto since = framelessSinceMs.try_emplace(mline, -1).first;
            if (!arriving || now - line.lastFrameMs < kFramelessMs) {
                since->second = -1;
                continue;
            }
            if (since->second < 0) {
                since->second = now; // the first packets may be the key frame itself
                continue;
            }
            if (now - since->second < kFramelessMs)
                continue;
            if (now - since->second < 2 * kFramelessMs)
                logLocked("member " + line.feed + ": the " + webrtc::KindName(line.kind) +
                      " stream's packets come but no frame: a key frame asked");
            sub->RequestKeyFrameOn(mline);
            keyless.emplace_back(line.feed, line.kind);
        }
        return keyless;
    }

    void addPublishers(const std::vector<kj::Publisher>& list)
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

    void publisherGone(const std::string& feed)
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
};

} // namespace kortc::road
