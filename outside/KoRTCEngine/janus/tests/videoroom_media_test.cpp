// Members the cloud admitted send pictures and sound through its SFU and
// take each other's, with the signalling of the engine's client and a
// small WebRTC peer of the tests' own.

#include "gstpeer.h"
#include "janus_fixture.h"

#include "KoRTCJanus/videoroomclient.h"

#include <algorithm>
#include <future>
#include <map>

namespace {

using namespace janustest;
namespace kj = kortc::janus;
using kortctest::GstPeer;


// True once the future holds a result within the limit, 15 seconds unless told otherwise. It
// leaves the result in place, so the caller still takes it with get(), and a missing reply ends in
// a failed check with a message instead of a test that hangs.
template <typename T>
bool Ready(std::future<T>& f, int seconds = 15)
{
    return f.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

// What one member's signalling saw of the room.
class RoomView {
public:
    // Builds callbacks that record what the client reports and wake the waiting test. They hold
    // this view by plain pointer, so the view must outlive the client: the tests declare it first.
    // Callbacks come in while the test's thread sleeps in one of the wait methods, hence the lock
    // in each.
    kj::VideoRoomClient::Listener listener()
    {
        kj::VideoRoomClient::Listener l;
        l.publishers = [this](const std::vector<kj::Publisher>& list) { add(list); };
        l.publisherGone = [this](const std::string& feed) {
            // A feed that goes is noted in m_gone and dropped from m_publishers in one locked
            // step. waitPublisher() then no longer finds it, while waitGone() still succeeds if
            // the news came before anyone waited for it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gone.push_back(feed);
            m_publishers.erase(feed);
            m_cond.notify_all();
        };
        l.remoteCandidate = [this](kj::Leg leg, const kj::Candidate& c) {
            // The lock is kept while the peer is called. Once attach(leg, nullptr) has returned,
            // no callback is still using the old peer, and it may be destroyed. A candidate that
            // comes while no peer is attached is dropped, not kept for later, and the
            // end-of-candidates mark is not passed on.
            std::lock_guard<std::mutex> lock(m_mutex);
            GstPeer* peer = leg == kj::Leg::Publisher ? m_publisherPeer : m_subscriberPeer;
            if (peer && !c.completed)
                peer->addRemoteCandidate(c.mlineIndex, c.candidate);
        };
        l.webrtcUp = [this](kj::Leg leg) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The flag answers whether the leg ever came up, the counter how often. Neither is set
            // back when the leg hangs up. Index 0 is the publisher leg, 1 the subscriber leg.
            m_up[leg == kj::Leg::Publisher ? 0 : 1] = true;
            m_ups[leg == kj::Leg::Publisher ? 0 : 1]++;
            m_cond.notify_all();
        };
        l.hangup = [this](kj::Leg leg, const std::string& reason) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The text begins with the leg's name because waitHangup() tells the legs apart by
            // that prefix. Change both together.
            m_hangups.push_back(std::string(leg == kj::Leg::Publisher ? "publisher" : "subscriber") + " hung up: " + reason);
            m_cond.notify_all();
        };
        l.error = [this](const kj::Incoming& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // No wake-up here, since none of the wait methods looks at m_errors; the tests read
            // the list once the other events are in.
            m_errors.push_back(std::to_string(e.errorCode) + " " + e.reason);
        };
        return l;
    }
    // Takes both the list a join returns and the later publisher events. A feed already known is
    // replaced by its newest entry, so its stream list is the one of the last report.
    void add(const std::vector<kj::Publisher>& list)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const kj::Publisher& p : list)
            m_publishers[p.id] = p;
        m_cond.notify_all();
    }
    // Sets where remote candidates of a leg go. The view does not own the peer: detach it with
    // nullptr before the peer is destroyed, and attach a new one before it starts, or its first
    // remote candidates are lost.
    void attach(kj::Leg leg, GstPeer* peer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        (leg == kj::Leg::Publisher ? m_publisherPeer : m_subscriberPeer) = peer;
    }
    // Waits until the feed is known with at least `streams` streams, as a feed may be reported
    // before its streams are. The entry is copied out under the lock, so the caller's copy stays
    // valid when the feed goes. Empty when the time runs out.
    std::optional<kj::Publisher> waitPublisher(const std::string& id, size_t streams, int seconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<kj::Publisher> found;
        m_cond.wait_for(lock, std::chrono::seconds(seconds), [&] {
            auto it = m_publishers.find(id);
            if (it != m_publishers.end() && it->second.streams.size() >= streams)
                found = it->second;
            return found.has_value();
        });
        return found;
    }
    // Also true for a feed that went earlier and has come back since, because m_gone is never
    // cleared.
    bool waitGone(const std::string& id, int seconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(seconds),
                               [&] { return std::find(m_gone.begin(), m_gone.end(), id) != m_gone.end(); });
    }
    // Tells only that the leg came up at least once. With a second connection on the same leg this
    // returns at once; use waitUps() to wait for that one.
    bool waitUp(kj::Leg leg, int seconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_up[leg == kj::Leg::Publisher ? 0 : 1]; });
    }
    // Until the leg's connections came up `n` times in all.
    bool waitUps(kj::Leg leg, int n, int seconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_ups[leg == kj::Leg::Publisher ? 0 : 1] >= n; });
    }
    // Error events and, unless a hang-up was asked for, hang-ups.
    std::vector<std::string> errors()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> all = m_errors;
        all.insert(all.end(), m_hangups.begin(), m_hangups.end());
        return all;
    }
    // A leg's own unpublish or leave closes its connection: the SFU says so.
    bool waitHangup(kj::Leg leg, int seconds)
    {
        // A hang-up is stored as, say, "publisher hung up: " and the reason. rfind with position 0
        // matches only at the start of the text, so words in the reason cannot count for the wrong
        // leg.
        const std::string prefix = leg == kj::Leg::Publisher ? "publisher hung up" : "subscriber hung up";
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(seconds), [&] {
            return std::any_of(m_hangups.begin(), m_hangups.end(),
                               [&](const std::string& h) { return h.rfind(prefix, 0) == 0; });
        });
    }
    // For use after a hang-up that the test itself caused, which errors() would list as a failure.
    std::vector<std::string> errorsOnly()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }

private:
    // Guards all the fields below, and m_cond waits on it.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_hangups;
    std::map<std::string, kj::Publisher> m_publishers;
    std::vector<std::string> m_gone;
    std::vector<std::string> m_errors;
    bool m_up[2] = {false, false};
    int m_ups[2] = {0, 0};
    GstPeer* m_publisherPeer = nullptr;
    GstPeer* m_subscriberPeer = nullptr;
};

// Turns the asynchronous join into a blocking call. A reply that does not come in time is returned
// as an error with kErrorTimeout, so callers have one check for both cases.
kj::Incoming Join(kj::VideoRoomClient& client, const kj::RoomEntry& entry, RoomView& view)
{
    // Shared with the callback, so a reply that comes after the time-out still finds a living
    // promise. The view is held by reference and has to outlive the client.
    auto done = std::make_shared<std::promise<kj::Incoming>>();
    client.join(entry, [done, &view](const kj::Incoming& in, const std::vector<kj::Publisher>& publishers) {
        // The members already publishing are stored before the promise is set, so they are in the
        // view by the time Join() returns.
        view.add(publishers);
        done->set_value(in);
    });
    auto f = done->get_future();
    if (!Ready(f)) {
        kj::Incoming none;
        none.errorCode = kj::kErrorTimeout;
        return none;
    }
    return f.get();
}

// The peer's candidates go out through the client, on the leg they belong to.
GstPeer::Handlers Trickling(kj::VideoRoomClient& client, kj::Leg leg)
{
    // The client is captured by reference: the peer given these handlers must be gone before the
    // client is. The last candidate is followed by an empty one marked completed, with -1 because
    // it belongs to no media line.
    GstPeer::Handlers h;
    h.candidate = [&client, leg](int mline, const std::string& c) { client.trickle(leg, kj::Candidate{"", mline, c, false}); };
    h.gathered = [&client, leg] { client.trickle(leg, kj::Candidate{"", -1, "", true}); };
    return h;
}

// Walks the whole path once: both join, alice offers and the SFU answers, bob subscribes and
// answers the SFU's offer, media flows, alice stops.
TEST(VideoRoomMedia, AnAdmittedMemberPublishesAnotherReceives)
{
    Cloud cloud;
    Member alice(cloud.port()), bob(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(alice.enter("room-m", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bob.enter("room-m", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty());
    ASSERT_FALSE(eb.token.empty());

    RoomView aliceView, bobView;
    kj::VideoRoomClient aliceClient(aliceView.listener());
    kj::VideoRoomClient bobClient(bobView.listener());
    const kj::Incoming aj = Join(aliceClient, ea, aliceView);
    ASSERT_FALSE(aj.isError()) << aj.errorCode << " " << aj.reason;
    const kj::Incoming bj = Join(bobClient, eb, bobView);
    ASSERT_FALSE(bj.isError()) << bj.errorCode << " " << bj.reason;

    // Alice publishes a picture and a tone.
    auto published = std::make_shared<std::promise<kj::Incoming>>();
    auto failures = std::make_shared<std::vector<std::string>>();
    // Declared before the handlers because the offer handler refers to it, while the peer itself
    // can only be made from finished handlers. It is filled in before start(), so the pointer is
    // set when the answer arrives.
    std::unique_ptr<GstPeer> sender;
    GstPeer::Handlers sh = Trickling(aliceClient, kj::Leg::Publisher);
    sh.offer = [&aliceClient, &sender, published](const std::string& sdp) {
        aliceClient.publish(kj::Jsep{"offer", sdp}, Json::Value(), [&sender, published](const kj::Incoming& in) {
            // The answer goes to the peer before the promise is set, so the test's thread goes on
            // only after the peer was given it.
            if (!in.isError() && in.jsep.type == "answer")
                sender->setRemoteAnswer(in.jsep.sdp);
            published->set_value(in);
        });
    };
    sh.failed = [failures](const std::string& e) { failures->push_back(e); };
    sender = std::make_unique<GstPeer>(GstPeer::Role::Publisher, sh);
    aliceView.attach(kj::Leg::Publisher, sender.get());
    ASSERT_TRUE(sender->start());
    auto pf = published->get_future();
    ASSERT_TRUE(Ready(pf)) << "no answer to the offer";
    const kj::Incoming pr = pf.get();
    ASSERT_FALSE(pr.isError()) << pr.errorCode << " " << pr.reason;
    EXPECT_EQ(pr.jsep.type, "answer");

    // Bob hears of her streams and takes them.
    const auto pub = bobView.waitPublisher("alice", 2, 15);
    ASSERT_TRUE(pub.has_value()) << "bob never heard of alice's streams";
    EXPECT_EQ(pub->display, "alice");
    std::set<std::string> types;
    for (const kj::PublisherStream& s : pub->streams)
        types.insert(s.type);
    EXPECT_EQ(types, (std::set<std::string>{"audio", "video"}));

    // The subscriber leg runs the other way round: the SFU makes the offer in its reply to
    // subscribe, the peer answers, and start carries that answer back. The receiver is attached
    // and started before the request, so that it is ready for the offer and for the candidates
    // behind it.
    auto started = std::make_shared<std::promise<kj::Incoming>>();
    std::unique_ptr<GstPeer> receiver;
    GstPeer::Handlers rh = Trickling(bobClient, kj::Leg::Subscriber);
    rh.answer = [&bobClient, started](const std::string& sdp) {
        bobClient.start(kj::Jsep{"answer", sdp}, [started](const kj::Incoming& in) { started->set_value(in); });
    };
    rh.failed = sh.failed;
    receiver = std::make_unique<GstPeer>(GstPeer::Role::Subscriber, rh);
    bobView.attach(kj::Leg::Subscriber, receiver.get());
    ASSERT_TRUE(receiver->start());
    auto offered = std::make_shared<std::promise<kj::Incoming>>();
    bobClient.subscribe({{"alice", ""}}, [offered](const kj::Incoming& in) { offered->set_value(in); });
    auto of = offered->get_future();
    ASSERT_TRUE(Ready(of));
    const kj::Incoming so = of.get();
    ASSERT_FALSE(so.isError()) << so.errorCode << " " << so.reason;
    ASSERT_EQ(so.jsep.type, "offer");
    receiver->setRemoteOffer(so.jsep.sdp);
    auto sf = started->get_future();
    ASSERT_TRUE(Ready(sf)) << "no answer to the SFU's offer";
    const kj::Incoming st = sf.get();
    ASSERT_FALSE(st.isError()) << st.errorCode << " " << st.reason;

    EXPECT_TRUE(aliceView.waitUp(kj::Leg::Publisher, 15));
    EXPECT_TRUE(bobView.waitUp(kj::Leg::Subscriber, 15));
    // Decoded pictures and sound, not just packets: 15 pictures a second
    // and 50 sound frames sent.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Polls until both counts are reached or 20 seconds are over. 15 pictures are about one second
    // of video, 25 sound frames half a second at 50 a second. The checks behind the loop then fail
    // with the count that was reached.
    while ((receiver->videoFrames() < 15 || receiver->audioFrames() < 25) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(receiver->videoFrames(), 15);
    EXPECT_GE(receiver->audioFrames(), 25);

    // Nothing went wrong while she sent.
    EXPECT_TRUE(aliceView.errors().empty()) << aliceView.errors().front();
    EXPECT_TRUE(bobView.errors().empty()) << bobView.errors().front();

    // She stops: bob hears it, and her connection to the SFU is closed.
    auto unpublished = std::make_shared<std::promise<kj::Incoming>>();
    aliceClient.unpublish([unpublished](const kj::Incoming& in) { unpublished->set_value(in); });
    auto uf = unpublished->get_future();
    ASSERT_TRUE(Ready(uf));
    EXPECT_FALSE(uf.get().isError());
    EXPECT_TRUE(bobView.waitGone("alice", 10));

    EXPECT_TRUE(aliceView.waitHangup(kj::Leg::Publisher, 10)) << "the unpublish left her connection open";

    EXPECT_TRUE(failures->empty()) << failures->front();
    // Alice's hang-up was asked for, so only error events count for her. Bob's connection was to
    // stay up, so for him a hang-up still counts as a failure.
    EXPECT_TRUE(aliceView.errorsOnly().empty()) << aliceView.errorsOnly().front();
    EXPECT_TRUE(bobView.errors().empty()) << bobView.errors().front();
    aliceClient.close();
    bobClient.close();
    // The peers are declared after the views and are destroyed before them, so the views must let
    // go of their pointers here.
    aliceView.attach(kj::Leg::Publisher, nullptr);
    bobView.attach(kj::Leg::Subscriber, nullptr);
}

// A member's link makes a new connection (a new DTLS session) each time
// its path was lost: every one is published on a handle of its own in the
// room, answered and up, one right after the other. (An offer on the handle
// of the connection before reaches the SFU while that one is still being
// torn down, and the new one goes down with it.)
TEST(VideoRoomMedia, EveryNewConnectionOfAMemberIsAnsweredAndComesUp)
{
    Cloud cloud;
    Member alice(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(alice.enter("room-again", "alice")["janus"]);
    ASSERT_FALSE(ea.token.empty());
    RoomView aliceView;
    kj::VideoRoomClient aliceClient(aliceView.listener());
    ASSERT_FALSE(Join(aliceClient, ea, aliceView).isError());

    // The peer's candidates wait while no handle of hers is in the room.
    std::mutex mutex;
    // While true, local candidates are collected in `held` instead of sent. Both are guarded by
    // `mutex`, as the peer's handlers and the client's callbacks use them besides the test's
    // thread.
    bool holding = false;
    std::vector<std::pair<int, std::string>> held;
    // Ends the holding and sends what was collected. The list is swapped out under the lock and
    // sent after it is released, so the client is never called with the mutex held.
    auto flush = [&] {
        std::vector<std::pair<int, std::string>> out;
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
            out.swap(held);
        }
        for (const auto& [mline, c] : out)
            aliceClient.trickle(kj::Leg::Publisher, kj::Candidate{"", mline, c, false});
    };
    constexpr int kConnections = 5;
    std::unique_ptr<GstPeer> peer;
    for (int n = 1; n <= kConnections; ++n) {
        auto published = std::make_shared<std::promise<kj::Incoming>>();
        GstPeer::Handlers h;
        h.candidate = [&](int mline, const std::string& c) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (holding) {
                    held.emplace_back(mline, c);
                    return;
                }
            }
            aliceClient.trickle(kj::Leg::Publisher, kj::Candidate{"", mline, c, false});
        };
        // The handlers are needed to build the peer, so the answer handler gets a box that is
        // filled once the peer exists. Each round has its own box, which keeps an answer tied to
        // the connection that made the offer.
        auto target = std::make_shared<GstPeer*>(nullptr);
        auto answered = [target, published](const kj::Incoming& in) {
            if (!in.isError() && in.jsep.type == "answer")
                (*target)->setRemoteAnswer(in.jsep.sdp);
            published->set_value(in);
        };
        h.offer = [&, n, answered, published](const std::string& sdp) {
            // The first connection uses the handle the join made. From the second on, rejoin comes
            // first, then publish, then flush(): the held candidates must not go out before the
            // new handle has been given its offer.
            if (n == 1) {
                aliceClient.publish(kj::Jsep{"offer", sdp}, Json::Value(), answered);
                return;
            }
            aliceClient.rejoin([&, sdp, answered, published](const kj::Incoming& in, const std::vector<kj::Publisher>&) {
                if (in.isError()) {
                    // Passes a failed rejoin on at once, so the test reports its code and reason
                    // and not a time-out.
                    published->set_value(in);
                    return;
                }
                aliceClient.publish(kj::Jsep{"offer", sdp}, Json::Value(), answered);
                flush();
            });
        };
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set before the new peer starts, as it may gather candidates at once. Clearing the
            // list drops what the connection before left unsent, which must not go out on the new
            // handle.
            holding = n > 1;
            held.clear();
        }
        auto fresh = std::make_unique<GstPeer>(GstPeer::Role::Publisher, h);
        *target = fresh.get();
        // The view lets go of the old peer before the move below destroys it. A remote candidate
        // coming between the two attach calls is dropped.
        aliceView.attach(kj::Leg::Publisher, nullptr);
        peer = std::move(fresh); // the old connection goes as a lost one would
        aliceView.attach(kj::Leg::Publisher, peer.get());
        ASSERT_TRUE(peer->start());
        auto pf = published->get_future();
        ASSERT_TRUE(Ready(pf)) << "connection " << n << ": no answer";
        const kj::Incoming pr = pf.get();
        ASSERT_FALSE(pr.isError()) << "connection " << n << ": " << pr.errorCode << " " << pr.reason;
        // The count runs over all rounds: in round 3 two connections are already counted, and the
        // wait ends at the third. waitUp() would be true from round 1 on and prove nothing here.
        ASSERT_TRUE(aliceView.waitUps(kj::Leg::Publisher, n, 15)) << "connection " << n << " never came up";
    }
    // Hang-ups are left out, since the connections dropped on the way may be reported as such.
    EXPECT_TRUE(aliceView.errorsOnly().empty()) << aliceView.errorsOnly().front();
    aliceClient.close();
    aliceView.attach(kj::Leg::Publisher, nullptr);
}

// One member publishing its picture and tone through the SFU.
class Sender {
public:
    // Joins at once and leaves the outcome in `joined`. After a failed join no peer is made, so
    // check `joined` before calling publish().
    Sender(const kj::RoomEntry& entry) : m_client(m_view.listener())
    {
        joined = Join(m_client, entry, m_view);
        if (joined.isError())
            return;
        GstPeer::Handlers h = Trickling(m_client, kj::Leg::Publisher);
        h.offer = [this](const std::string& sdp) {
            m_client.publish(kj::Jsep{"offer", sdp}, Json::Value(), [this](const kj::Incoming& in) {
                if (!in.isError() && in.jsep.type == "answer")
                    m_peer->setRemoteAnswer(in.jsep.sdp);
                m_published.set_value(in);
            });
        };
        m_peer = std::make_unique<GstPeer>(GstPeer::Role::Publisher, h);
        m_view.attach(kj::Leg::Publisher, m_peer.get());
    }
    // Closes the client and detaches the peer first. The members then go in reverse order, the
    // peer before the client its handlers call, and the client before the view its listener writes
    // to.
    ~Sender()
    {
        m_client.close();
        m_view.attach(kj::Leg::Publisher, nullptr);
    }
    // Starts the peer, whose offer handler publishes, and waits for the SFU's reply. Call it once
    // per object: the promise gives out its future a single time.
    kj::Incoming publish()
    {
        if (!m_peer->start())
            return {};
        auto f = m_published.get_future();
        if (!Ready(f)) {
            kj::Incoming none;
            none.errorCode = kj::kErrorTimeout;
            return none;
        }
        return f.get();
    }
    kj::Incoming joined;

private:
    // The order matters: m_client is built from m_view's listener and must not outlive it.
    RoomView m_view;
    kj::VideoRoomClient m_client;
    std::unique_ptr<GstPeer> m_peer;
    std::promise<kj::Incoming> m_published;
};

TEST(VideoRoomMedia, TheSubscriptionFollowsFeedsAsTheyComeAndGo)
{
    Cloud cloud;
    Member alice(cloud.port()), bob(cloud.port()), carol(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(alice.enter("room-u", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bob.enter("room-u", "bob")["janus"]);
    const kj::RoomEntry ec = kj::RoomEntryOf(carol.enter("room-u", "carol")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty() || ec.token.empty());

    // Bob answers every offer of the SFU, from his own requests or its events.
    RoomView bobView;
    std::mutex mutex;
    std::vector<kj::Incoming> starts;
    std::condition_variable startCond;
    kj::VideoRoomClient::Listener l = bobView.listener();
    // Read by the client's callback and set by the test, hence atomic. It is null until the
    // receiver exists and again at the end, and an offer that comes then is ignored.
    std::atomic<GstPeer*> answering{nullptr};
    l.subscriberOffer = [&answering](const kj::Jsep& offer) {
        if (GstPeer* p = answering.load())
            p->setRemoteOffer(offer.sdp);
    };
    kj::VideoRoomClient bobClient(l);
    // Goes before the client: its threads call into the client.
    std::unique_ptr<GstPeer> receiver;
    GstPeer::Handlers rh = Trickling(bobClient, kj::Leg::Subscriber);
    rh.answer = [&](const std::string& sdp) {
        bobClient.start(kj::Jsep{"answer", sdp}, [&](const kj::Incoming& in) {
            std::lock_guard<std::mutex> lock(mutex);
            starts.push_back(in);
            startCond.notify_all();
        });
    };
    receiver = std::make_unique<GstPeer>(GstPeer::Role::Subscriber, rh);
    answering = receiver.get();
    // The receiver is made, attached and started before bob joins, so every offer and candidate
    // from then on finds it.
    bobView.attach(kj::Leg::Subscriber, receiver.get());
    ASSERT_TRUE(receiver->start());
    ASSERT_FALSE(Join(bobClient, eb, bobView).isError());
    // `n` counts the answers confirmed since the test began, not since the last call: 1 after the
    // subscribe, 2 after the update. One failed start among them makes it false.
    auto waitStarts = [&](size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return startCond.wait_for(lock, std::chrono::seconds(15), [&] { return starts.size() >= n; }) &&
               std::none_of(starts.begin(), starts.end(), [](const kj::Incoming& s) { return s.isError(); });
    };
    // Runs a subscribe or update and hands the offer in its reply to the receiver. The receiver's
    // answer handler then calls start, which waitStarts() sees. Offers that come as events take
    // the same way through subscriberOffer.
    auto offerOf = [&](auto request) {
        auto offered = std::make_shared<std::promise<kj::Incoming>>();
        request([offered](const kj::Incoming& in) { offered->set_value(in); });
        auto f = offered->get_future();
        EXPECT_TRUE(Ready(f));
        const kj::Incoming in = f.get();
        EXPECT_FALSE(in.isError()) << in.errorCode << " " << in.reason;
        EXPECT_EQ(in.jsep.type, "offer");
        if (!in.isError() && in.jsep.type == "offer")
            receiver->setRemoteOffer(in.jsep.sdp);
    };
    // Counts only pictures decoded after the call: with 40 there already and `by` 15 it waits for
    // 55. When the time runs out it returns the smaller growth, which the check then shows.
    auto picturesGrow = [&](int by) {
        const int from = receiver->videoFrames();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (receiver->videoFrames() < from + by && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return receiver->videoFrames() - from;
    };

    // On the heap so that the test can make alice leave halfway by destroying it; carol's sender
    // stays until the end.
    auto aliceSends = std::make_unique<Sender>(ea);
    ASSERT_FALSE(aliceSends->joined.isError());
    ASSERT_FALSE(aliceSends->publish().isError());
    ASSERT_TRUE(bobView.waitPublisher("alice", 2, 15));
    offerOf([&](kj::VideoRoomClient::Done d) { bobClient.subscribe({{"alice", ""}}, d); });
    ASSERT_TRUE(waitStarts(1));
    EXPECT_GE(picturesGrow(15), 15) << "alice's pictures";

    // Carol comes: the subscription takes her streams beside alice's.
    Sender carolSends(ec);
    ASSERT_FALSE(carolSends.joined.isError());
    ASSERT_FALSE(carolSends.publish().isError());
    ASSERT_TRUE(bobView.waitPublisher("carol", 2, 15));
    offerOf([&](kj::VideoRoomClient::Done d) { bobClient.update({{"carol", ""}}, {}, d); });
    ASSERT_TRUE(waitStarts(2));
    // A second picture stream, carol's, decodes beside alice's.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto streams = receiver->picturesByStream();
    // The size is tested first, so streams[1] is read only when there is a second stream. The
    // total would not do here, as alice's pictures alone would make it grow.
    while ((streams.size() < 2 || streams[1] < 15) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        streams = receiver->picturesByStream();
    }
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_GE(streams[1], 15) << "carol's pictures";
    EXPECT_GE(picturesGrow(15), 15) << "pictures after the update";

    // Alice goes: bob hears it.
    aliceSends.reset();
    EXPECT_TRUE(bobView.waitGone("alice", 10));
    // A hang-up would show here too: a feed that leaves must not take bob's subscription down with
    // it.
    EXPECT_TRUE(bobView.errors().empty()) << bobView.errors().front();
    answering = nullptr;
    bobView.attach(kj::Leg::Subscriber, nullptr);
    bobClient.close();
}

} // namespace
