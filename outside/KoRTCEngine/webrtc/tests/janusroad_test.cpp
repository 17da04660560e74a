// The engine's media road end to end: a publishing link sends the camera's
// big and small pictures and the sound through the cloud's SFU, a
// subscribing link takes the SFU's offer and gets every stream back,
// decodable, each on the media line the SFU named for it.

#include "KoRTCJanus/sdplines.h"
#include "KoRTCJanus/videoroomclient.h"
#include "KoRTCWebRtc/peerlink.h"
#include "janus_fixture.h"
#include "mediasource.h"

#include <testsupport/netlab.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace kortc::webrtc;
namespace kj = kortc::janus;
using namespace std::chrono_literals;

namespace {

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

StreamKind KindNamed(const std::string& name)
{
    for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Share, StreamKind::Audio})
        if (name == KindName(k))
            return k;
    return StreamKind::Audio;
}

template <typename T>
bool Ready(std::future<T>& f, std::chrono::seconds limit = 15s)
{
    return f.wait_for(limit) == std::future_status::ready;
}

// One member's signalling and link. Candidates go to the SFU as they come;
// the SFU's go to the link of their leg.
struct Member {
    explicit Member(const std::string& name)
    {
        kj::VideoRoomClient::Listener l;
        l.publishers = [this](const std::vector<kj::Publisher>& list) {
            std::lock_guard<std::mutex> lock(mutex);
            for (const kj::Publisher& p : list)
                publishers[p.id] = p;
            cv.notify_all();
        };
        l.remoteCandidate = [this](kj::Leg, const kj::Candidate& c) {
            std::lock_guard<std::mutex> lock(mutex);
            if (link && !c.completed && c.mlineIndex >= 0)
                link->AddRemoteCandidate(unsigned(c.mlineIndex), c.candidate);
        };
        l.webrtcUp = [this](kj::Leg) {
            std::lock_guard<std::mutex> lock(mutex);
            up = true;
            cv.notify_all();
        };
        l.error = [this, name](const kj::Incoming& e) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(name + ": " + std::to_string(e.errorCode) + " " + e.reason);
        };
        client = std::make_unique<kj::VideoRoomClient>(l);
    }
    ~Member()
    {
        client->close();
        std::unique_ptr<PeerLink> gone;
        {
            std::lock_guard<std::mutex> lock(mutex);
            gone = std::move(link);
        }
        gone.reset(); // its callbacks may take the lock
    }
    kj::Incoming join(const kj::RoomEntry& entry)
    {
        auto done = std::make_shared<std::promise<kj::Incoming>>();
        client->join(entry, [this, done](const kj::Incoming& in, const std::vector<kj::Publisher>& list) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (const kj::Publisher& p : list)
                    publishers[p.id] = p;
            }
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
    std::optional<kj::Publisher> waitPublisher(const std::string& id, size_t streams)
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::optional<kj::Publisher> found;
        cv.wait_for(lock, 15s, [&] {
            auto it = publishers.find(id);
            if (it != publishers.end() && it->second.streams.size() >= streams)
                found = it->second;
            return found.has_value();
        });
        return found;
    }
    bool waitUp()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 15s, [&] { return up; });
    }

    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, kj::Publisher> publishers;
    std::vector<std::string> errors;
    bool up = false;
    std::unique_ptr<PeerLink> link; // under mutex while candidates may come
    std::unique_ptr<kj::VideoRoomClient> client;
};

// Bob's subscription to alice's streams: the SFU's offer and, per media line
// of it, the kind of her stream the SFU names there (`named`; `receive` has
// every line up to the last, sound where none is named).
void SubscribeToAlice(Member& bob, const std::map<std::string, StreamKind>& byMid, kj::Incoming& offer,
                      std::vector<StreamKind>& receive, std::map<unsigned, StreamKind>& named)
{
    auto offered = std::make_shared<std::promise<kj::Incoming>>();
    bob.client->subscribe({{"alice", ""}}, [offered](const kj::Incoming& in) { offered->set_value(in); });
    auto of = offered->get_future();
    ASSERT_TRUE(Ready(of));
    offer = of.get();
    ASSERT_FALSE(offer.isError()) << offer.errorCode << " " << offer.reason;
    for (const Json::Value& s : offer.data["streams"]) {
        const unsigned mline = s["mindex"].asUInt();
        if (receive.size() <= mline)
            receive.resize(mline + 1, StreamKind::Audio);
        auto it = byMid.find(s["feed_mid"].asString());
        ASSERT_NE(it, byMid.end()) << "a media line of an unknown stream";
        receive[mline] = it->second;
        named[mline] = it->second;
    }
}

// What the subscriber got per media line, decoded with the engine's codecs.
struct Got {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<unsigned, StreamKind> kinds;
    std::vector<std::string> jitterBuffers; // the link's word on each stream's retransmissions
    std::map<unsigned, int> decoded;
    std::map<unsigned, std::unique_ptr<kortc::VideoDecoder>> video;
    kortc::AudioDecoder audio;
    std::map<unsigned, std::pair<int, int>> sizes;
};

TEST(JanusRoad, APublishedLinkReachesASubscribedLinkThroughTheSfuStreamByStream)
{
    if (!PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-road", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-road", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty()) << "the cloud admitted both";

    // Before the members: their links' callbacks use them.
    Got got;
    test::VideoSource big, small;
    std::mutex sourceMutex;
    Member alice("alice"), bob("bob");
    ASSERT_FALSE(alice.join(ea).isError());
    ASSERT_FALSE(bob.join(eb).isError());

    // Alice publishes the camera's two sizes and her sound, each media line
    // described by its kind so the others know which is which.
    const std::vector<StreamKind> sends = {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Audio};
    auto published = std::make_shared<std::promise<kj::Incoming>>();
    std::atomic<int> keyAsks{0};
    {
        PeerLinkConfig config;
        config.role = Role::Offerer;
        config.send = sends;
        config.farHost = kj::HostOf(ea.url);
        PeerLinkCallbacks cb;
        cb.localDescription = [&alice, sends, published](const std::string& type, const std::string& sdp) {
            if (type != "offer")
                return;
            const std::vector<std::string> mids = kj::Mids(sdp);
            Json::Value options;
            for (size_t i = 0; i < mids.size() && i < sends.size(); ++i) {
                Json::Value d;
                d["mid"] = mids[i];
                d["description"] = KindName(sends[i]);
                options["descriptions"].append(d);
            }
            alice.client->publish(kj::Jsep{"offer", sdp}, options, [&alice, published](const kj::Incoming& in) {
                if (!in.isError() && in.jsep.type == "answer") {
                    std::lock_guard<std::mutex> lock(alice.mutex);
                    if (alice.link)
                        alice.link->SetRemoteDescription("answer", in.jsep.sdp);
                }
                published->set_value(in);
            });
        };
        cb.localCandidate = [&alice](unsigned mline, const std::string& c) {
            alice.client->trickle(kj::Leg::Publisher, kj::Candidate{"", int(mline), c, false});
        };
        cb.keyFrameRequest = [&](StreamKind kind) {
            ++keyAsks;
            std::lock_guard<std::mutex> lock(sourceMutex);
            (kind == StreamKind::CameraSmall ? small : big).RequestKeyFrame();
        };
        std::lock_guard<std::mutex> lock(alice.mutex);
        alice.link = std::make_unique<PeerLink>(config, cb);
    }
    std::string error;
    ASSERT_TRUE(big.Open(640, 360, 25, 600, &error)) << error;
    ASSERT_TRUE(small.Open(320, 180, 25, 200, &error)) << error;
    test::ToneSource tone;
    ASSERT_TRUE(tone.Open(&error)) << error;
    ASSERT_TRUE(alice.link->Start(&error)) << error;
    auto pf = published->get_future();
    ASSERT_TRUE(Ready(pf)) << "no answer to the publisher's offer";
    const kj::Incoming pr = pf.get();
    ASSERT_FALSE(pr.isError()) << pr.errorCode << " " << pr.reason;

    std::atomic<bool> sending{true};
    std::thread sender([&] {
        int64_t nextVideo = NowUs(), nextAudio = nextVideo;
        std::vector<kortc::EncodedVideo> pictures;
        std::vector<uint8_t> packet;
        while (sending) {
            const int64_t now = NowUs();
            if (now >= nextVideo) {
                std::lock_guard<std::mutex> lock(sourceMutex);
                for (auto* s : {&big, &small}) {
                    const StreamKind kind = s == &big ? StreamKind::CameraBig : StreamKind::CameraSmall;
                    if (s->Next(pictures))
                        for (const auto& p : pictures)
                            alice.link->PushFrame(kind, p.bytes.data(), p.bytes.size(), p.keyFrame, now);
                }
                nextVideo += 40000;
            }
            if (now >= nextAudio) {
                if (tone.Next(packet))
                    alice.link->PushFrame(StreamKind::Audio, packet.data(), packet.size(), false, now);
                nextAudio += 20000;
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    struct JoinSender {
        std::atomic<bool>& flag;
        std::thread& t;
        ~JoinSender()
        {
            flag = false;
            if (t.joinable())
                t.join();
        }
    } joinSender{sending, sender};

    // Bob hears of her three streams and takes them all.
    const auto pub = bob.waitPublisher("alice", 3);
    ASSERT_TRUE(pub.has_value()) << "bob never heard of alice's streams";
    std::map<std::string, StreamKind> byMid;
    for (const kj::PublisherStream& s : pub->streams)
        byMid[s.mid] = KindNamed(s.description);
    ASSERT_EQ(byMid.size(), 3u);

    // The SFU names, per media line of its offer, the feed and the mid it
    // forwards there.
    kj::Incoming so;
    std::vector<StreamKind> receive;
    ASSERT_NO_FATAL_FAILURE(SubscribeToAlice(bob, byMid, so, receive, got.kinds));
    ASSERT_EQ(so.jsep.type, "offer");
    ASSERT_EQ(got.kinds.size(), 3u);
    ASSERT_TRUE(got.audio.Open());

    auto startedP = std::make_shared<std::promise<kj::Incoming>>();
    {
        PeerLinkConfig config;
        config.role = Role::Answerer;
        config.receive = receive;
        config.farHost = kj::HostOf(eb.url);
        PeerLinkCallbacks cb;
        cb.log = [&got](const std::string& text) {
            std::lock_guard<std::mutex> lock(got.mutex);
            if (text.find("jitter buffer for ssrc") != std::string::npos)
                got.jitterBuffers.push_back(text);
        };
        cb.localDescription = [&bob, startedP](const std::string& type, const std::string& sdp) {
            if (type == "answer")
                bob.client->start(kj::Jsep{"answer", sdp}, [startedP](const kj::Incoming& in) { startedP->set_value(in); });
        };
        cb.localCandidate = [&bob](unsigned mline, const std::string& c) {
            bob.client->trickle(kj::Leg::Subscriber, kj::Candidate{"", int(mline), c, false});
        };
        cb.frame = [&got, &bob](const ReceivedFrame& f) {
            std::lock_guard<std::mutex> lock(got.mutex);
            EXPECT_EQ(f.kind, got.kinds[f.mline]) << "the frame's kind is its media line's";
            if (f.kind == StreamKind::Audio) {
                std::vector<int16_t> pcm;
                if (got.audio.Decode(f.data.data(), f.data.size(), pcm))
                    got.decoded[f.mline]++;
            } else {
                auto& dec = got.video[f.mline];
                if (!dec) {
                    dec = std::make_unique<kortc::VideoDecoder>();
                    dec->Open();
                }
                if (f.lostBefore > 0 && !f.keyFrame) {
                    dec->ReportLoss();
                    std::lock_guard<std::mutex> l(bob.mutex);
                    if (bob.link)
                        bob.link->RequestKeyFrame(f.kind);
                }
                kortc::EncodedVideo v;
                v.bytes = f.data;
                v.keyFrame = f.keyFrame;
                std::vector<kortc::I420Picture> out;
                if (dec->Decode(v, out))
                    for (const auto& p : out) {
                        got.decoded[f.mline]++;
                        got.sizes[f.mline] = {p.width, p.height};
                    }
            }
            got.cv.notify_all();
        };
        std::lock_guard<std::mutex> lock(bob.mutex);
        bob.link = std::make_unique<PeerLink>(config, cb);
    }
    ASSERT_TRUE(bob.link->Start(&error)) << error;
    bob.link->SetRemoteDescription("offer", so.jsep.sdp);
    auto sf = startedP->get_future();
    ASSERT_TRUE(Ready(sf)) << "no answer to the SFU's offer";
    const kj::Incoming st = sf.get();
    ASSERT_FALSE(st.isError()) << st.errorCode << " " << st.reason;
    EXPECT_TRUE(alice.waitUp()) << "the publisher's connection";
    EXPECT_TRUE(bob.waitUp()) << "the subscriber's connection";

    // Every stream decodes: 25 pictures and 50 sound frames a second are sent.
    {
        std::unique_lock<std::mutex> lock(got.mutex);
        got.cv.wait_for(lock, 30s, [&] {
            for (const auto& [mline, kind] : got.kinds)
                if (got.decoded[mline] < 20)
                    return false;
            return true;
        });
        for (const auto& [mline, kind] : got.kinds) {
            EXPECT_GE(got.decoded[mline], 20) << KindName(kind) << " on media line " << mline;
            if (kind == StreamKind::CameraBig) {
                EXPECT_EQ(got.sizes[mline], std::make_pair(640, 360));
            } else if (kind == StreamKind::CameraSmall) {
                EXPECT_EQ(got.sizes[mline], std::make_pair(320, 180));
            }
        }
    }
    EXPECT_GE(keyAsks.load(), 1) << "the new connection asked the publisher for a key frame";
    // The statistics are read once a period: rates from the second reading on.
    LinkStats stats = bob.link->Stats();
    for (int i = 0; i < 100 && (stats.received.size() < got.kinds.size() || stats.receiveKbps <= 0); ++i) {
        std::this_thread::sleep_for(50ms);
        stats = bob.link->Stats();
    }
    ASSERT_EQ(stats.received.size(), got.kinds.size()) << "the subscriber's statistics count its streams";
    for (const ReceiveStreamStats& r : stats.received)
        EXPECT_GT(r.packetsReceived, 0u) << KindName(r.kind);
    EXPECT_GT(stats.receiveKbps, 0);
    // Through the SFU's one bundle the pictures are repaired, the sound is
    // not waited for (nothing retransmits it: a lost packet held it back).
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        int asked = 0, notAsked = 0;
        for (const std::string& line : got.jitterBuffers)
            (line.find("not asked") != std::string::npos ? notAsked : asked)++;
        EXPECT_EQ(asked, 2) << "the big and the small picture";
        EXPECT_EQ(notAsked, 1) << "the sound";
    }
    std::lock_guard<std::mutex> la(alice.mutex), lb(bob.mutex);
    EXPECT_TRUE(alice.errors.empty()) << alice.errors.front();
    EXPECT_TRUE(bob.errors.empty()) << bob.errors.front();
}

// One member publishing its big picture and its sound, labelled by kind.
class Publishing {
public:
    explicit Publishing(const std::string& name) : member(name) {}
    ~Publishing()
    {
        sending = false;
        if (sender.joinable())
            sender.join();
    }
    bool start(const kj::RoomEntry& entry, int frameLabel)
    {
        if (member.join(entry).isError())
            return false;
        PeerLinkConfig config;
        config.role = Role::Offerer;
        config.send = {StreamKind::CameraBig, StreamKind::Audio};
        config.farHost = kj::HostOf(entry.url);
        PeerLinkCallbacks cb;
        cb.localDescription = [this, sends = config.send](const std::string& type, const std::string& sdp) {
            if (type != "offer")
                return;
            const std::vector<std::string> mids = kj::Mids(sdp);
            Json::Value options;
            for (size_t i = 0; i < mids.size() && i < sends.size(); ++i) {
                Json::Value d;
                d["mid"] = mids[i];
                d["description"] = KindName(sends[i]);
                options["descriptions"].append(d);
            }
            member.client->publish(kj::Jsep{"offer", sdp}, options, [this](const kj::Incoming& in) {
                if (!in.isError() && in.jsep.type == "answer") {
                    std::lock_guard<std::mutex> lock(member.mutex);
                    if (member.link)
                        member.link->SetRemoteDescription("answer", in.jsep.sdp);
                }
                published.set_value(in);
            });
        };
        cb.localCandidate = [this](unsigned mline, const std::string& c) {
            member.client->trickle(kj::Leg::Publisher, kj::Candidate{"", int(mline), c, false});
        };
        cb.keyFrameRequest = [this](StreamKind kind) {
            if (kind != StreamKind::CameraBig)
                return;
            std::lock_guard<std::mutex> lock(sourceMutex);
            video.RequestKeyFrame();
        };
        std::string error;
        // Sizes tell the members apart on the subscriber's side.
        if (!video.Open(frameLabel, frameLabel * 9 / 16 & ~1, 25, 500, &error) || !tone.Open(&error))
            return false;
        {
            std::lock_guard<std::mutex> lock(member.mutex);
            member.link = std::make_unique<PeerLink>(config, cb);
        }
        if (!member.link->Start(&error))
            return false;
        auto f = published.get_future();
        if (!Ready(f) || f.get().isError())
            return false;
        sender = std::thread([this] {
            int64_t nextVideo = NowUs(), nextAudio = nextVideo;
            std::vector<kortc::EncodedVideo> pictures;
            std::vector<uint8_t> packet;
            while (sending) {
                const int64_t now = NowUs();
                if (now >= nextVideo) {
                    std::lock_guard<std::mutex> lock(sourceMutex);
                    if (video.Next(pictures))
                        for (const auto& p : pictures)
                            member.link->PushFrame(StreamKind::CameraBig, p.bytes.data(), p.bytes.size(), p.keyFrame, now);
                    nextVideo += 40000;
                }
                if (now >= nextAudio) {
                    if (tone.Next(packet))
                        member.link->PushFrame(StreamKind::Audio, packet.data(), packet.size(), false, now);
                    nextAudio += 20000;
                }
                std::this_thread::sleep_for(2ms);
            }
        });
        return true;
    }

private:
    std::mutex sourceMutex;
    test::VideoSource video;
    test::ToneSource tone;
    std::promise<kj::Incoming> published;
    std::atomic<bool> sending{true};
    std::thread sender;

public:
    Member member; // last: its link goes first, before what its callbacks use
};

// Bob takes alice's streams, then carol's beside them on the same link: the
// SFU's new offer renegotiates it, each member's picture decodes on its own
// media line, alice's go on, and the statistics count each line.
TEST(JanusRoad, ASecondMembersStreamsJoinTheSubscriptionOnTheirOwnLines)
{
    if (!PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), carolMedia(cloud.port()), bobMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-two", "alice")["janus"]);
    const kj::RoomEntry ec = kj::RoomEntryOf(carolMedia.enter("room-two", "carol")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-two", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty() || ec.token.empty() || eb.token.empty());

    Got got;
    std::map<unsigned, std::string> lineFeed; // under got.mutex
    Member bob("bob");
    ASSERT_FALSE(bob.join(eb).isError());
    Publishing alice("alice"), carol("carol");
    ASSERT_TRUE(alice.start(ea, 320)) << "alice publishes";

    // The kinds of the SFU's offer, line by line, from the streams it names.
    auto kindsOf = [&](const kj::Incoming& offer) {
        std::vector<StreamKind> receive;
        std::lock_guard<std::mutex> lock(bob.mutex);
        for (const Json::Value& st : offer.data["streams"]) {
            const unsigned mline = st["mindex"].asUInt();
            if (receive.size() <= mline)
                receive.resize(mline + 1, StreamKind::Audio);
            const std::string feed = st["feed_id"].asString();
            for (const kj::PublisherStream& ps : bob.publishers[feed].streams)
                if (ps.mid == st["feed_mid"].asString())
                    receive[mline] = KindNamed(ps.description);
            std::lock_guard<std::mutex> g(got.mutex);
            got.kinds[mline] = receive[mline];
            lineFeed[mline] = feed;
        }
        return receive;
    };
    std::mutex startMutex;
    std::condition_variable startCv;
    int starts = 0;
    {
        PeerLinkConfig config;
        config.role = Role::Answerer;
        config.farHost = kj::HostOf(eb.url);
        PeerLinkCallbacks cb;
        cb.localDescription = [&](const std::string& type, const std::string& sdp) {
            if (type == "answer")
                bob.client->start(kj::Jsep{"answer", sdp}, [&](const kj::Incoming& in) {
                    EXPECT_FALSE(in.isError()) << in.errorCode << " " << in.reason;
                    std::lock_guard<std::mutex> lock(startMutex);
                    ++starts;
                    startCv.notify_all();
                });
        };
        cb.localCandidate = [&bob](unsigned mline, const std::string& c) {
            bob.client->trickle(kj::Leg::Subscriber, kj::Candidate{"", int(mline), c, false});
        };
        cb.frame = [&got](const ReceivedFrame& f) {
            std::lock_guard<std::mutex> lock(got.mutex);
            if (f.kind == StreamKind::Audio) {
                got.decoded[f.mline]++;
                return;
            }
            auto& dec = got.video[f.mline];
            if (!dec) {
                dec = std::make_unique<kortc::VideoDecoder>();
                dec->Open();
            }
            kortc::EncodedVideo v;
            v.bytes = f.data;
            v.keyFrame = f.keyFrame;
            std::vector<kortc::I420Picture> out;
            if (dec->Decode(v, out))
                for (const auto& p : out) {
                    got.decoded[f.mline]++;
                    got.sizes[f.mline] = {p.width, p.height};
                }
            got.cv.notify_all();
        };
        std::lock_guard<std::mutex> lock(bob.mutex);
        bob.link = std::make_unique<PeerLink>(config, cb);
    }
    std::string error;
    ASSERT_TRUE(bob.link->Start(&error)) << error;
    auto offerFor = [&](auto request) {
        auto offered = std::make_shared<std::promise<kj::Incoming>>();
        request([offered](const kj::Incoming& in) { offered->set_value(in); });
        auto f = offered->get_future();
        EXPECT_TRUE(Ready(f));
        const kj::Incoming in = f.get();
        EXPECT_FALSE(in.isError()) << in.errorCode << " " << in.reason;
        EXPECT_EQ(in.jsep.type, "offer");
        bob.link->SetReceiveKinds(kindsOf(in));
        bob.link->SetRemoteDescription("offer", in.jsep.sdp);
    };
    auto waitStarts = [&](int n) {
        std::unique_lock<std::mutex> lock(startMutex);
        return startCv.wait_for(lock, 15s, [&] { return starts >= n; });
    };
    // The line of a member's picture, once pictures came on it.
    auto pictureLine = [&](const std::string& feed, int pictures, std::pair<int, int> size) {
        std::unique_lock<std::mutex> lock(got.mutex);
        std::optional<unsigned> line;
        got.cv.wait_for(lock, 30s, [&] {
            for (const auto& [mline, f] : lineFeed)
                if (f == feed && got.kinds[mline] == StreamKind::CameraBig && got.decoded[mline] >= pictures) {
                    line = mline;
                    return true;
                }
            return false;
        });
        if (line) {
            EXPECT_EQ(got.sizes[*line], size) << feed;
        }
        return line;
    };

    ASSERT_TRUE(bob.waitPublisher("alice", 2).has_value());
    offerFor([&](kj::VideoRoomClient::Done d) { bob.client->subscribe({{"alice", ""}}, d); });
    ASSERT_TRUE(waitStarts(1));
    const auto aliceLine = pictureLine("alice", 15, {320, 180});
    ASSERT_TRUE(aliceLine.has_value()) << "alice's pictures";

    ASSERT_TRUE(carol.start(ec, 480)) << "carol publishes";
    ASSERT_TRUE(bob.waitPublisher("carol", 2).has_value());
    offerFor([&](kj::VideoRoomClient::Done d) { bob.client->update({{"carol", ""}}, {}, d); });
    ASSERT_TRUE(waitStarts(2));
    const auto carolLine = pictureLine("carol", 15, {480, 270});
    ASSERT_TRUE(carolLine.has_value()) << "carol's pictures beside alice's";
    EXPECT_NE(*carolLine, *aliceLine);
    EXPECT_TRUE(pictureLine("alice", 40, {320, 180}).has_value()) << "alice's go on after the renegotiation";

    // The statistics name each line.
    LinkStats stats = bob.link->Stats();
    for (int i = 0; i < 100 && stats.received.size() < 4; ++i) {
        std::this_thread::sleep_for(50ms);
        stats = bob.link->Stats();
    }
    std::set<unsigned> lines;
    for (const ReceiveStreamStats& r : stats.received)
        lines.insert(r.mline);
    EXPECT_TRUE(lines.count(*aliceLine) && lines.count(*carolLine)) << "both pictures counted on their lines";

    std::unique_ptr<PeerLink> gone;
    {
        std::lock_guard<std::mutex> lock(bob.mutex);
        gone = std::move(bob.link);
    }
    gone.reset();
    std::lock_guard<std::mutex> lb(bob.mutex);
    EXPECT_TRUE(bob.errors.empty()) << bob.errors.front();
}

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ShellOut(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

// Two hosts of the test's own, each behind a wire with some delay: "a" for
// the cloud, its SFU and the publisher, "b" for a subscriber on another
// machine. The SFU keeps nothing for repair until it has measured a round
// trip of a millisecond or more; on its own host the subscriber's reports
// make it measure one (LengthenRoundTrip).
class RepairLab {
public:
    RepairLab() : m_lab(Options()) { m_ok = m_lab.setUp(&m_why); }
    bool ok() const { return m_ok; }
    const std::string& why() const { return m_why; }
    std::string ns(char host) const { return m_lab.ns(host); }
    std::string address(char host) const { return m_lab.address(host); }
    bool run(char host, const std::string& command) const
    {
        return Shell("ip netns exec " + ns(host) + " " + command) == 0;
    }
    std::string output(char host, const std::string& command) const
    {
        return ShellOut("ip netns exec " + ns(host) + " " + command);
    }

private:
    static km::test::NetLab::Options Options()
    {
        km::test::NetLab::Options o;
        o.hosts = "ab";
        o.prefix = "kr";
        o.subnet = 217;
        o.wire = "-d 2"; // each wire, each way: about 8 ms round trip
        return o;
    }
    km::test::NetLab m_lab;
    std::string m_why;
    bool m_ok = false;
};

// The packets of a rule that counted them ("counter packets N").
uint64_t Counted(const std::string& ruleset, const std::string& comment)
{
    const size_t at = ruleset.find("comment \"" + comment + "\"");
    const size_t from = at == std::string::npos ? at : ruleset.rfind("counter packets ", at);
    if (from == std::string::npos)
        return 0;
    return std::strtoull(ruleset.c_str() + from + 16, nullptr, 10);
}

// Where the subscriber is: behind a wire of its own, or on the SFU's host,
// where the round trip is well under a millisecond.
struct SubscriberPlace {
    const char* name;
    bool behindWire;
};

class SubscriberRepair : public ::testing::TestWithParam<SubscriberPlace> {};

// A picture's packet lost on the way from the SFU to a subscriber, and the
// SFU's first resend of it lost too: the SFU resends a packet once and then
// ignores requests for it for a while, so the subscriber's later requests
// must come after that while and still within its wait. Every sixtieth
// picture packet to the subscriber is dropped, and every resend in the
// 150 ms after that drop (the first answer; a later one passes).
TEST_P(SubscriberRepair, APictureRepairLostOnTheSubscribersLegIsAskedForAgainAndComes)
{
    if (!PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << PeerLink::MissingElements().front();
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"})
        if (Shell(std::string("command -v ") + tool) != 0)
            GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs it)";
    RepairLab lab;
    ASSERT_TRUE(lab.ok()) << lab.why();
    const char sub = GetParam().behindWire ? 'b' : 'a'; // the subscriber's host
    // The subscriber's media ports, apart from the SFU's and the publisher's.
    constexpr unsigned kSubscriberPorts[2] = {41000, 41099};
    const std::string ports = std::to_string(kSubscriberPorts[0]) + "-" + std::to_string(kSubscriberPorts[1]);
    // Lost on the way: dropped as they come into the subscriber's host. In
    // the RTP header (after UDP's 8 bytes) the payload type: 96 the picture,
    // 97 its resends, as the SFU's offer numbers them.
    ASSERT_TRUE(lab.run(sub, "nft add table inet kmrep") &&
                lab.run(sub, "nft \"add chain inet kmrep in { type filter hook input priority -1 ; }\"") &&
                lab.run(sub, "nft \"add set inet kmrep dropped { type inet_proto ; flags dynamic,timeout ; timeout 150ms ; }\"") &&
                lab.run(sub, "nft \"add rule inet kmrep in udp dport " + ports +
                       " @th,73,7 96 numgen inc mod 60 0 counter add @dropped { meta l4proto } drop comment \\\"media\\\"\""))
        << lab.output(sub, "nft list ruleset 2>&1");

    janustest::Cloud cloud({}, {}, {"/usr/sbin/ip", "netns", "exec", lab.ns('a')});
    km::test::InNamespace inside(lab.ns('a'));
    ASSERT_TRUE(inside.ok());
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-repair", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-repair", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty()) << "the cloud admitted both";

    Got got;
    Member bob("bob");
    ASSERT_FALSE(bob.join(eb).isError());
    Publishing alice("alice");
    ASSERT_TRUE(alice.start(ea, 640)) << "alice publishes";
    const auto pub = bob.waitPublisher("alice", 2);
    ASSERT_TRUE(pub.has_value()) << "bob never heard of alice's streams";
    std::map<std::string, StreamKind> byMid;
    for (const kj::PublisherStream& st : pub->streams)
        byMid[st.mid] = KindNamed(st.description);

    kj::Incoming so;
    std::vector<StreamKind> receive;
    std::map<unsigned, StreamKind> named;
    ASSERT_NO_FATAL_FAILURE(SubscribeToAlice(bob, byMid, so, receive, named));
    auto startedP = std::make_shared<std::promise<kj::Incoming>>();
    {
        PeerLinkConfig config;
        config.role = Role::Answerer;
        config.receive = receive;
        config.farHost = lab.address('a');
        config.iceTcp = false;
        config.iceMinPort = kSubscriberPorts[0];
        config.iceMaxPort = kSubscriberPorts[1];
        PeerLinkCallbacks cb;
        cb.localDescription = [&bob, startedP](const std::string& type, const std::string& sdp) {
            if (type == "answer")
                bob.client->start(kj::Jsep{"answer", sdp}, [startedP](const kj::Incoming& in) { startedP->set_value(in); });
        };
        cb.localCandidate = [&bob](unsigned mline, const std::string& c) {
            bob.client->trickle(kj::Leg::Subscriber, kj::Candidate{"", int(mline), c, false});
        };
        cb.frame = [&got](const ReceivedFrame& f) {
            std::lock_guard<std::mutex> lock(got.mutex);
            got.decoded[f.mline]++;
            got.cv.notify_all();
        };
        // The link's threads, and so its sockets, on the subscriber's host.
        km::test::InNamespace subscriber(lab.ns(sub));
        ASSERT_TRUE(subscriber.ok());
        std::lock_guard<std::mutex> lock(bob.mutex);
        bob.link = std::make_unique<PeerLink>(config, cb);
    }
    std::string error;
    ASSERT_TRUE(bob.link->Start(&error)) << error;
    bob.link->SetRemoteDescription("offer", so.jsep.sdp);
    auto sf = startedP->get_future();
    ASSERT_TRUE(Ready(sf)) << "no answer to the SFU's offer";
    ASSERT_FALSE(sf.get().isError());
    ASSERT_TRUE(bob.waitUp()) << "the subscriber's connection";

    auto picture = [](const LinkStats& stats) {
        for (const ReceiveStreamStats& r : stats.received)
            if (r.kind == StreamKind::CameraBig)
                return r;
        return ReceiveStreamStats{};
    };
    // The first drops repaired at once: the resends' stream is taken for a
    // stream only once two of its packets came in a row.
    ReceiveStreamStats before;
    for (int i = 0; i < 300 && before.packetsRepaired < 2; ++i) {
        std::this_thread::sleep_for(100ms);
        before = picture(bob.link->Stats());
    }
    ASSERT_GE(before.packetsRepaired, 2u) << "drops repaired by the SFU's first resends";
    const uint64_t droppedBefore = Counted(lab.output(sub, "nft list table inet kmrep"), "media");
    ASSERT_TRUE(lab.run(sub, "nft \"add rule inet kmrep in udp dport " + ports +
                       " @th,73,7 97 meta l4proto @dropped counter drop comment \\\"first-resend\\\"\"") &&
                lab.run(sub, "nft \"add rule inet kmrep in udp dport " + ports + " @th,73,7 97 counter comment \\\"resend\\\"\""));

    // On until eight more pictures' packets were missed (a drop about every
    // second and a half), 40 s at most.
    ReceiveStreamStats big = before;
    for (int i = 0; i < 400 && big.packetsMissed < before.packetsMissed + 8; ++i) {
        std::this_thread::sleep_for(100ms);
        big = picture(bob.link->Stats());
    }
    // No more drops; a packet still waiting for its repair gets it within
    // the wait.
    const std::string rules = lab.output(sub, "nft list table inet kmrep");
    ASSERT_TRUE(lab.run(sub, "nft delete table inet kmrep"));
    std::this_thread::sleep_for(1s);
    big = picture(bob.link->Stats());
    const uint64_t dropped = Counted(rules, "media") - droppedBefore, firstResends = Counted(rules, "first-resend");
    const uint64_t missed = big.packetsMissed - before.packetsMissed, repaired = big.packetsRepaired - before.packetsRepaired;
    ASSERT_GE(dropped, 4u) << rules;
    ASSERT_GE(firstResends, dropped / 2) << "the SFU's first resends were not the ones dropped\n" << rules;
    ASSERT_GE(missed, dropped - 1) << "each drop is missed";
    // Asked for again past the SFU's hold-off, so resent a second time
    // (without such repeats no second resend comes: 0 of 8), and repaired by
    // it. On a starved machine some answers come after the wait (seen: 4 of
    // 10 in time, 20 second resends, beside 14 busy processes and 7
    // sanitizer tests), so in time only some.
    const uint64_t laterResends = Counted(rules, "resend");
    const std::string seen = std::to_string(repaired) + " of " + std::to_string(missed) + " missed repaired; " +
                             std::to_string(firstResends) + " first resends dropped, " + std::to_string(laterResends) +
                             " later resends passed; lost " + std::to_string(big.packetsLost - before.packetsLost);
    EXPECT_GE(laterResends, missed / 2) << seen;
    EXPECT_GE(repaired * 4, missed) << seen;
    std::lock_guard<std::mutex> lb(bob.mutex);
    EXPECT_TRUE(bob.errors.empty()) << bob.errors.front();
}

INSTANTIATE_TEST_SUITE_P(JanusRoad, SubscriberRepair,
                         ::testing::Values(SubscriberPlace{"BehindAWire", true}, SubscriberPlace{"OnTheSfusHost", false}),
                         [](const ::testing::TestParamInfo<SubscriberPlace>& info) { return std::string(info.param.name); });

} // namespace
