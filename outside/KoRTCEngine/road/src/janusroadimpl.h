#pragma once

// The road's inner state, shared by the road's sources: the public face
// (janusroad.cpp), publishing, the subscription, the downlink's choice of
// streams, and the SFU session's restart loop.

#include "KoRTCRoad/janusroad.h"
#include "KoRTCRoad/cameraline.h"
#include "downlinkjudge.h"
#include "subscriptionretry.h"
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

inline bool KindNamed(const std::string& name, StreamKind& out)
{
    for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Share, StreamKind::Audio})
        if (name == webrtc::KindName(k)) {
            out = k;
            return true;
        }
    return false;
}

inline bool SameStreams(const kj::Publisher& a, const kj::Publisher& b)
{
    if (a.streams.size() != b.streams.size())
        return false;
    for (size_t i = 0; i < a.streams.size(); ++i)
        if (a.streams[i].mid != b.streams[i].mid || a.streams[i].description != b.streams[i].description
            || a.streams[i].disabled != b.streams[i].disabled)
            return false;
    return true;
}

inline bool IsCamera(StreamKind k)
{
    return k == StreamKind::CameraBig || k == StreamKind::CameraSmall;
}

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
    // by the SFU): it is made afresh when subRetry says. Until then it is
    // waited on.
    bool subGivenUp = false;
    SubscriptionRetry subRetry;
    std::optional<webrtc::QosPreference> preference;
    std::optional<webrtc::VideoStep> source;

    // The camera stream taken of each member: the one the engine wants, the
    // small one while the downlink is poor (downlinkjudge.h).
    std::map<std::string, StreamKind> wanted;        // by feed
    std::map<std::string, int64_t> noSmallUntilMs;   // a small stream that never came: big until then
    DownlinkJudge downlink;
    int64_t lastCheckMs = -1;
    std::map<unsigned, std::array<uint64_t, 3>> lastCounts; // received, missed, lost per line
    // Each share line's packets as last looked at, and since when they come
    // with no frame handed on (-1: frames come, or no packets).
    std::map<unsigned, uint64_t> linePackets;
    std::map<unsigned, int64_t> framelessSinceMs;
    static constexpr int64_t kFramelessMs = 1000;
    static constexpr int64_t kSmallWaitMs = 4000; // a switched stream silent this long did not come
    static constexpr int64_t kNoSmallMs = 60000;
    // The subscription's lost path: its connection is kept while the SFU's
    // end of it checks the path (the SFU's agent names the pair again once
    // the path is back, the DTLS session carries on). Once that connection
    // is given up, the SFU is asked to offer it afresh as
    // subscriptionretry.h says (the restarter's loop looks five times a
    // second).
    std::condition_variable restartCv;
    std::thread restarter;
    static constexpr int kAskEveryMs = 1000; // the SFU asked while a path is lost
    static constexpr int kNoSuchFeed = 428; // the VideoRoom's answer for a feed it does not have

    // The SFU ended our session: a new one is made at once (then, while the
    // SFU cannot be reached, again after a wait that doubles), and on it the
    // publisher publishes a new connection and the subscription is made
    // afresh. A refusal of the SFU's own is the owner's.
    // Since when a lost subscription has had no member to take (-1: it has,
    // or it is not lost); kFeedlessMs after that and after this end's own
    // publishing path came back since the loss, nobody is waited for any
    // more. Without that path nothing tells the path is back (no member's
    // media, nothing of ours the SFU answers): still lost, until a member
    // is taken and its media come.
    int64_t feedlessSinceMs = -1;
    int64_t subLostAtMs = -1; // when the subscription's path was last found lost
    // The publishing link asked to check its path since (a quiet one hears
    // nothing of the SFU that would tell it).
    bool pathDoubted = false;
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
    void resubscribe();
    // What the publishing path tells of the path to the SFU; with `mutex` held.
    SubscriptionRetry::Publishing publishingLocked() const;

    void sessionEnded(const std::string& why);

    void renewSession();

    void sessionRenewed(const kj::Incoming& in, const std::vector<kj::Publisher>& list);

    // While a path is lost the SFU is asked whether it is there: a lost
    // connection it answers for but does not take back is made anew
    // (PeerLink::FarEndAnswered).
    void askWhileDown();

    void restartLoop();

    void log(const std::string& text);

    // With `mutex` held the owner's log is not called (it may call the road
    // back): the line waits for flushLogs, once the lock is let go.
    std::vector<std::string> heldLogs;
    void logLocked(std::string text) { heldLogs.push_back(std::move(text)); }
    void flushLogs();

    // The publisher's offer: published the first time; a later one is a new
    // connection of the link (a new DTLS session), published on a new handle
    // (see VideoRoomClient::rejoin). One offer goes at a time: one that comes
    // meanwhile waits, and an answer to an offer since replaced is dropped.
    void onPublisherOffer(const std::string& sdp);

    void sendOffer(const std::string& sdp, bool first);

    void offerAnswered(const kj::Incoming& in, uint64_t round);

    // The room as the new publisher handle found it: members that left while
    // no handle of ours was in it are gone, the others as they are now.
    void roomAsRejoined(const std::vector<kj::Publisher>& list);

    // The kinds of the SFU's offer, line by line; with `mutex` held.
    std::vector<StreamKind> kindsOfLocked(const Json::Value& streams);

    void onSubscriberOffer(const kj::Incoming& in);

    // Takes the streams of every member publishing that is not taken yet.
    void syncSubscription();

    bool startSubscriberLocked();

    // One path lost or back: reconnecting when the first goes, recovered
    // when none is down any more.
    void linkState(bool publisher, bool down);

    // The mid of a member's stream of that kind, or empty; with `mutex` held.
    std::string midOfLocked(const std::string& feed, StreamKind kind) const;

    StreamKind cameraForLocked(const std::string& feed, int64_t now) const;

    // Feeds every camera line from the stream its member's choice names
    // (the SFU's "switch": no renegotiation, and it asks that stream for a key frame).
    void applyCameraChoice();

    // Once a second: is the downlink poor (judged by the camera's packets
    // missing before repair), and has a stream switched to come at all?
    void checkDownlink();

    // The share lines whose packets have come for a while with no frame
    // handed on since: the depayloader holds back all before a key frame (a
    // stream's first one lost, or sent before the line was taken up), and
    // only a new key frame starts them. The SFU is asked for one here (at
    // most once a second per line); the members are returned to be asked
    // too. With `mutex` held.
    std::vector<std::pair<std::string, StreamKind>> framelessLinesLocked(const webrtc::LinkStats& st, int64_t now);

    void addPublishers(const std::vector<kj::Publisher>& list);

    void publisherGone(const std::string& feed);
};

} // namespace kortc::road
