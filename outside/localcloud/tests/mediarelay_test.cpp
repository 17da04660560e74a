// The media socket as a forwarder: subscriptions decide who gets which
// packets, key-frame requests go to the sender, a scripted loss drops video
// only, and a member that stops reading holds up nobody else.

#include "cloudlogin.h"
#include "localcloud/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

// Drives the local cloud's /media WebSocket over loopback and checks which packets and messages
// come out at the other members of a room. A sender's packets, built with a version byte, a kind
// byte and a sequence number, go to the server, which passes them on with the sender's id in
// front. Incoming frames are stored by connection callbacks under a mutex, and the tests block on
// a condition variable until what they need is there. Members are entered and subscriptions
// answered before packets are sent, because sockets of different members have no order between
// them. On a single socket frames are handled in order, so a statistics request also tells that
// what was sent before it has been handled.
enum Kind : uint8_t { kAudio = 1, kBig = 2, kSmall = 3, kShare = 4 };

// A media packet as an engine sends it: the 28-byte header, then `payload`
// bytes that spell out the sequence number.
std::string Packet(uint8_t kind, uint32_t sequence, size_t payload = 40)
{
    // Header bytes that are not set below stay zero.
    std::string p(28 + payload, '\0');
    p[0] = 1;
    p[1] = char(kind);
    // The sequence number goes into bytes 8 to 11, highest byte first: 258 becomes 00 01 02 after
    // a leading 00.
    for (int i = 0; i < 4; ++i)
        p[8 + i] = char((sequence >> (24 - 8 * i)) & 0xff);
    // The payload counts up from the low byte of the sequence number, so sequence 7 gives 07 08 09
    // and so on. A test can thus rebuild the expected packet from kind, sequence and size and
    // compare it whole.
    for (size_t i = 0; i < payload; ++i)
        p[28 + i] = char((sequence + i) & 0xff);
    return p;
}

// One forwarded binary frame, split into the sender's id and the packet as it was sent. Both stay
// empty if the frame was too short for its own length prefix.
struct Received {
    std::string sender;
    std::string packet;
};

// One member of a room on its own media socket, reading all the time.
class Member {
public:
    // Connects, enters the room and waits for the answer, so a member built first is in the room
    // before the next one connects. Failures are reported with EXPECT because the ASSERT macros
    // return from the function, which a constructor does not allow.
    Member(int port, const std::string& room, const std::string& userId)
        : m_userId(userId), m_conn([this](const std::string& text) { onText(text); }, [](bool) {})
    {
        // Set before open, so that no packet can arrive while there is no handler for it.
        m_conn.setBinaryHandler([this](const std::string& bytes) { onBinary(bytes); });
        std::string error;
        m_opened = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/media", 5000, &error, 0,
                               localcloud::BearerHeader(MediaRoomKey(port, room)));
        EXPECT_TRUE(m_opened) << error;
        Json::Value enter;
        enter["type"] = "enter";
        enter["room"] = room;
        enter["userId"] = userId;
        enter["userName"] = userId;
        sendJson(enter);
        auto entered = waitFor("entered");
        EXPECT_TRUE(entered && (*entered)["code"].asInt() == 0);
    }

    // Tells of the connection only: a refused enter fails the test through EXPECT but leaves this
    // true. Tests assert it before they go on.
    bool opened() const { return m_opened; }

    void sendJson(const Json::Value& message) { m_conn.send(localcloud::ToJsonText(message)); }
    bool sendPacket(const std::string& packet) { return m_conn.sendBinary(packet.data(), packet.size()); }

    // Waits for a text frame of `type` (that `match` accepts) not taken before.
    std::optional<Json::Value> waitFor(const std::string& type,
                                       const std::function<bool(const Json::Value&)>& match = nullptr,
                                       int timeoutMs = 5000)
    {
        // The lock is held while the predicate runs, so `match` must not call methods of this
        // Member that take the mutex again.
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Json::Value> found;
        // Each wake-up scans the stored texts from the oldest on. Frames that don't match stay for
        // a later call, and the first one that does is removed, so a second wait for the same type
        // needs a second frame. After the timeout the result is empty.
        m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
                if ((*it)["type"].asString() == type && (!match || match(*it))) {
                    found = *it;
                    m_texts.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Looks only at what has arrived and not been taken yet; it neither waits nor removes
    // anything.
    bool hasText(const std::string& type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Json::Value& t : m_texts)
            if (t["type"].asString() == type)
                return true;
        return false;
    }

    Json::Value subscribe(const std::string& sender, const Json::Value& what)
    {
        // Works on a copy, so callers can send the same settings again for any sender. Keys
        // missing from `what` are not sent, which leaves those settings as they were.
        Json::Value s = what;
        s["type"] = "subscribe";
        s["userId"] = sender;
        sendJson(s);
        // Matched by sender as well, so an answer about another sender stays stored instead of
        // being taken for this one.
        auto answer = waitFor("subscribed", [&](const Json::Value& v) { return v["userId"].asString() == sender; });
        return answer ? *answer : Json::Value();
    }

    // Asks the cloud for its counters: per receiving member what was forwarded from each sender by
    // stream, what was dropped and what is queued. The round trip also serves as a barrier for the
    // frames this member sent earlier.
    Json::Value relayStats()
    {
        Json::Value q;
        q["type"] = "relayStats";
        sendJson(q);
        auto answer = waitFor("relayStats");
        return answer ? *answer : Json::Value();
    }

    // `count` is the total since the member connected, not the number of new packets, as packets
    // are never removed. More than `count` also satisfies it, so tests that need an exact number
    // compare the size afterwards.
    bool waitPackets(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_packets.size() >= count; });
    }

    std::vector<Received> packets()
    {
        // Returns a copy taken under the lock, so a test can walk through it while further packets
        // arrive.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_packets;
    }

private:
    void onText(const std::string& text)
    {
        Json::Value v;
        // Text that is no JSON is ignored. Parsing happens before the lock is taken, so a waiting
        // test is not held up by it.
        if (!localcloud::ParseJsonText(text, v))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(v);
        m_cond.notify_all();
    }

    void onBinary(const std::string& bytes)
    {
        Received r;
        if (bytes.size() >= 2) {
            // A frame starts with the length of the sender's id in two bytes, high byte first,
            // then the id, then the packet: sender "A" gives 00 01 41. The casts to uint8_t keep a
            // byte of 0x80 or more from turning negative where char is signed.
            const size_t n = (size_t(uint8_t(bytes[0])) << 8) | uint8_t(bytes[1]);
            if (bytes.size() >= 2 + n) {
                r.sender = bytes.substr(2, n);
                r.packet = bytes.substr(2 + n);
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // A malformed frame is stored too, as an empty entry, so it shows up in the packet counts
        // instead of vanishing.
        m_packets.push_back(r);
        m_cond.notify_all();
    }

    std::string m_userId;
    // Guards m_texts and m_packets, which the connection's callbacks fill while the test thread
    // reads them.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_texts;
    std::vector<Received> m_packets;
    // Declared after the mutex, the condition variable and the two lists, so it is destroyed
    // before them: its callbacks use all four.
    localcloud::WsConnection m_conn;
    bool m_opened = false;
};

// Each test gets its own fixture and so its own server, with counters that start from nothing. The
// home is declared before the server, so it exists when the server is constructed and outlives it.
class MediaRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure here makes the test body be skipped, so no test asks for the port of a
        // server that did not start.
        ASSERT_TRUE(m_server.start(&error)) << error;
    }
    int port() const { return m_server.port(); }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
};

// Sets the picture only; audio and share keep their current values for the subscriber.
Json::Value Video(const char* which)
{
    Json::Value v;
    v["video"] = which;
    return v;
}

// One packet of each stream, all with the same sequence number.
void SendAllKinds(Member& a, uint32_t sequence)
{
    // ASSERT returns from this helper only, so a failed send marks the test as failed while the
    // caller carries on.
    for (uint8_t kind : {kAudio, kBig, kSmall, kShare})
        ASSERT_TRUE(a.sendPacket(Packet(kind, sequence)));
}

} // namespace

TEST_F(MediaRelay, SubscriptionsChooseTheStreamsEachMemberGets)
{
    // A step in a sequence, not a case of its own: what B gets also depends on the settings the
    // earlier steps left behind.
    struct Case {
        const char* name;
        Json::Value subscription; // sent as it stands (keys left out keep their value)
        std::set<uint8_t> kinds;  // what B then gets
    };
    // An empty argument leaves the key out, which is different from false: "small picture" says
    // nothing of audio and keeps it on, while "small, muted" switches it off.
    auto sub = [](const char* video, std::optional<bool> audio, std::optional<bool> share) {
        Json::Value s(Json::objectValue);
        if (video)
            s["video"] = video;
        if (audio)
            s["audio"] = *audio;
        if (share)
            s["share"] = *share;
        return s;
    };
    const std::vector<Case> cases = {
        {"nothing asked: audio only", Json::Value(Json::objectValue), {kAudio}},
        {"big picture", sub("big", std::nullopt, std::nullopt), {kAudio, kBig}},
        {"small picture", sub("small", std::nullopt, std::nullopt), {kAudio, kSmall}},
        {"small, muted", sub("small", false, std::nullopt), {kSmall}},
        {"share only", sub("none", false, true), {kShare}},
        {"everything big", sub("big", true, true), {kAudio, kBig, kShare}},
        {"nothing", sub("none", false, false), {}},
    };
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    Member other(port(), "room2", "X"); // another room never gets A's packets
    ASSERT_TRUE(a.opened() && b.opened() && other.opened());
    // The subscription to A is accepted in room2 although A is not there, so at the end it is the
    // room alone that has kept A's packets away.
    ASSERT_TRUE(other.subscribe("A", sub("big", true, true))["code"].asInt() == 0);

    // Cases follow one another: keys a case leaves out keep the last value.
    uint32_t sequence = 0;
    size_t seen = 0;
    // The cloud's counters run on over all cases, so the expected values are added up too. After
    // the last case they are 4 for audio and 2 each for big, small and share.
    std::map<std::string, uint64_t> counted; // forwarded to B so far, by stream
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case sends nothing at all, which checks the settings a member has on entering.
        if (!c.subscription.empty()) {
            ASSERT_EQ(b.subscribe("A", c.subscription)["code"].asInt(), 0);
        }
        ++sequence;
        SendAllKinds(a, sequence);
        // A's socket is read in order: its answer comes after its packets went through.
        const Json::Value stats = a.relayStats()["members"]["B"]["forwarded"]["A"];
        // For the last case no packet is expected and this returns at once; there the unchanged
        // forwarded counters, compared below, show that nothing was sent to B.
        ASSERT_TRUE(b.waitPackets(seen + c.kinds.size())) << "B got " << b.packets().size() - seen;
        const auto got = b.packets();
        ASSERT_EQ(got.size(), seen + c.kinds.size());
        std::set<uint8_t> kinds;
        for (size_t i = seen; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sender, "A");
            ASSERT_GE(got[i].packet.size(), 28u);
            EXPECT_EQ(got[i].packet, Packet(uint8_t(got[i].packet[1]), sequence)) << "forwarded untouched";
            kinds.insert(uint8_t(got[i].packet[1]));
        }
        EXPECT_EQ(kinds, c.kinds);
        for (uint8_t kind : c.kinds)
            ++counted[kind == kAudio ? "audio" : kind == kBig ? "big" : kind == kSmall ? "small" : "share"];
        // A stream that was not forwarded so far may be missing from the answer and counts as 0;
        // counted[name] likewise starts at 0.
        for (const char* name : {"audio", "big", "small", "share"})
            EXPECT_EQ(stats.get(name, 0).asUInt64(), counted[name]) << name;
        seen = got.size();
    }
    EXPECT_TRUE(other.packets().empty());
    EXPECT_TRUE(a.packets().empty()) << "a sender never gets its own packets back";
}

TEST_F(MediaRelay, NewPictureSubscribersAndLossReportsAskTheSenderForAKeyFrame)
{
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    ASSERT_TRUE(a.opened() && b.opened());
    // Taking the request out of A's stored texts makes each check need a fresh one: the "small"
    // asked for by the loss report below cannot be met by the one from the subscription.
    auto keyFrame = [&](const std::string& kind) {
        return a.waitFor("keyFrame", [&](const Json::Value& v) {
            return v["kind"].asString() == kind && v["requester"].asString() == "B";
        });
    };
    Json::Value big;
    big["video"] = "big";
    ASSERT_EQ(b.subscribe("A", big)["code"].asInt(), 0);
    EXPECT_TRUE(keyFrame("big"));
    Json::Value small;
    small["video"] = "small";
    b.subscribe("A", small);
    EXPECT_TRUE(keyFrame("small"));
    Json::Value share;
    share["share"] = true;
    b.subscribe("A", share);
    EXPECT_TRUE(keyFrame("share"));

    Json::Value loss;
    loss["type"] = "loss";
    loss["userId"] = "A";
    loss["kind"] = "small";
    b.sendJson(loss);
    EXPECT_TRUE(keyFrame("small"));

    // Nothing new to start (the same picture again, none, audio) asks for nothing.
    b.subscribe("A", small);
    Json::Value none;
    none["video"] = "none";
    none["audio"] = false;
    b.subscribe("A", none);
    loss["kind"] = "audio";
    b.sendJson(loss);
    b.relayStats(); // handled after the frames above
    EXPECT_FALSE(a.hasText("keyFrame"));

    // A bad subscription is refused and changes nothing.
    Json::Value bad;
    bad["video"] = "huge";
    EXPECT_EQ(b.subscribe("A", bad)["code"].asInt(), 1003);
    // An empty subscription changes nothing and is answered with the current settings, so it reads
    // back the "none" set before the refused "huge".
    EXPECT_EQ(b.subscribe("A", Json::Value(Json::objectValue))["video"].asString(), "none");
}

TEST_F(MediaRelay, UnsubscribingStopsThePacketsAtTheCloud)
{
    localcloud::LocalCloudScript script;
    // Taken before the members connect, so the record read at the end holds this test's requests
    // only.
    const long long since = script.lastSeq();
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    ASSERT_TRUE(a.opened() && b.opened());
    b.subscribe("A", Video("big"));
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(a.sendPacket(Packet(kBig, i)));
    // All ten must have arrived before B unsubscribes: A and B use different sockets, so the
    // unsubscription could otherwise overtake packets still on their way.
    ASSERT_TRUE(b.waitPackets(10));
    Json::Value none;
    none["video"] = "none";
    b.subscribe("A", none);
    for (uint32_t i = 10; i < 20; ++i)
        ASSERT_TRUE(a.sendPacket(Packet(kBig, i)));
    // An end marker: it follows the ten unwanted pictures on A's socket, so once B has it, the
    // cloud has dealt with those as well. Audio still comes through because only the picture was
    // switched off.
    ASSERT_TRUE(a.sendPacket(Packet(kAudio, 99)));
    ASSERT_TRUE(b.waitPackets(11));
    EXPECT_EQ(b.packets().size(), 11u);
    EXPECT_EQ(b.packets().back().packet, Packet(kAudio, 99));

    // The record: both subscriptions, and only ten big packets forwarded to B.
    const auto log = script.requests("media:subscribe", since);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["body"]["video"].asString(), "big");
    EXPECT_EQ(log[1]["body"]["video"].asString(), "none");
    const Json::Value stats = b.relayStats();
    EXPECT_EQ(stats["members"]["B"]["forwarded"]["A"]["big"].asUInt64(), 10u);
    EXPECT_EQ(stats["members"]["B"]["forwarded"]["A"]["audio"].asUInt64(), 1u);
    // Packets B did not subscribe to are not counted as dropped.
    EXPECT_EQ(stats["members"]["B"]["dropped"].asUInt64(), 0u);
}

TEST_F(MediaRelay, AScriptedLossDropsAboutItsShareOfVideoAndNoAudio)
{
    localcloud::LocalCloudScript script;
    Json::Value drop;
    // Injected before anyone connects, so the loss applies from the first video packet.
    drop["path"] = "media:video";
    drop["data"]["dropPercent"] = 5;
    drop["times"] = -1;
    ASSERT_TRUE(script.inject(drop));
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    ASSERT_TRUE(a.opened() && b.opened());
    b.subscribe("A", Video("big"));
    // Rounds of twenty of each, paced so B's queue never fills (every audio
    // packet comes; A's answer tells its packets went through).
    for (uint32_t round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < 20; ++i) {
            ASSERT_TRUE(a.sendPacket(Packet(kBig, round * 20 + i)));
            ASSERT_TRUE(a.sendPacket(Packet(kAudio, round * 20 + i)));
        }
        // Answered after A's forty packets of this round, so the audio count must be exact: 20
        // after the first round, 400 after the last.
        const uint64_t forwarded = a.relayStats()["members"]["B"]["forwarded"]["A"]["audio"].asUInt64();
        ASSERT_EQ(forwarded, (round + 1) * 20);
        const Json::Value so = a.relayStats()["members"]["B"]["forwarded"]["A"];
        // Waits for just what the cloud says it forwarded. If one picture of the first round is
        // lost, that is 20 audio and 19 big, so 39 packets.
        ASSERT_TRUE(b.waitPackets(so["audio"].asUInt64() + so["big"].asUInt64()));
    }
    const Json::Value stats = a.relayStats()["members"]["B"]["forwarded"]["A"];
    const uint64_t video = stats["big"].asUInt64();
    ASSERT_TRUE(b.waitPackets(400 + video));
    // 5 % of 400 is 20; none, or more than 45, happens about once in a
    // billion runs.
    EXPECT_GE(video, 400u - 45u);
    EXPECT_LE(video, 400u - 1u);
    size_t got = 0;
    for (const Received& r : b.packets())
        got += r.packet[1] == char(kBig);
    // What B received agrees with the cloud's counter, so the missing pictures were left out
    // before they were counted as forwarded.
    EXPECT_EQ(got, video);
    // The scripted loss does not count as dropped. With 0 here, none of the missing video is put
    // down to B's queue.
    EXPECT_EQ(b.relayStats()["members"]["B"]["dropped"].asUInt64(), 0u);
}

TEST_F(MediaRelay, WhatIsNoMediaPacketIsNotForwarded)
{
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    ASSERT_TRUE(a.opened() && b.opened());
    // B takes the big picture and the share, with audio on by default, so a malformed packet of
    // the kinds sent here is not kept back by the subscription itself.
    Json::Value all;
    all["video"] = "big";
    all["share"] = true;
    b.subscribe("A", all);
    std::string badVersion = Packet(kBig, 1);
    badVersion[0] = 2;
    std::string badKind = Packet(kBig, 1);
    badKind[1] = 9;
    std::string noKind = Packet(kBig, 1);
    noKind[1] = 0;
    // An empty frame, one a byte short of the 28-byte header, a version other than 1, and kinds
    // just outside or beyond 1 to 4. Each differs from a good packet in one respect, so each check
    // has to work by itself.
    for (const std::string& bad : {std::string(), Packet(kBig, 1).substr(0, 27), badVersion, badKind, noKind})
        ASSERT_TRUE(a.sendPacket(bad));
    // Sent last on the same socket: when this valid packet arrives, the bad ones before it have
    // been handled, and a count of exactly one proves that none was forwarded.
    ASSERT_TRUE(a.sendPacket(Packet(kShare, 7)));
    ASSERT_TRUE(b.waitPackets(1));
    EXPECT_TRUE(b.relayStats().isObject()); // the socket goes on
    ASSERT_EQ(b.packets().size(), 1u);
    EXPECT_EQ(b.packets()[0].packet, Packet(kShare, 7));
}

TEST_F(MediaRelay, AMemberThatStopsReadingSlowsNobodyElse)
{
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    ASSERT_TRUE(a.opened() && b.opened());

    // C enters and subscribes, reads the answers, then reads nothing more.
    Poco::Net::HTTPClientSession session("127.0.0.1", Poco::UInt16(port()));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/media", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Authorization", "Bearer " + MediaRoomKey(port(), "room1"));
    Poco::Net::HTTPResponse response;
    auto c = std::make_unique<Poco::Net::WebSocket>(session, request, response);
    // A small receive buffer fills early, so the cloud's writes to C come to a halt after less
    // data.
    c->setReceiveBufferSize(4096);
    // Without a timeout a missing answer would block receiveFrame for good; with it the call
    // throws and the test fails.
    c->setReceiveTimeout(Poco::Timespan(5, 0));
    auto sendText = [&](const std::string& text) { c->sendFrame(text.data(), int(text.size())); };
    sendText(R"({"type":"enter","room":"room1","userId":"C","userName":"C"})");
    sendText(R"({"type":"subscribe","userId":"A","video":"big"})");
    bool subscribed = false;
    // Other frames, such as the answer to enter, come before the one looked for. The buffer is new
    // for each frame because receiveFrame appends to what it holds.
    for (int i = 0; i < 10 && !subscribed; ++i) {
        Poco::Buffer<char> buffer(0);
        int flags = 0;
        c->receiveFrame(buffer, flags);
        subscribed = std::string(buffer.begin(), buffer.size()).find("subscribed") != std::string::npos;
    }
    ASSERT_TRUE(subscribed);
    b.subscribe("A", Video("big"));

    // Far more than the sockets' buffers hold, in rounds B must see whole.
    constexpr uint32_t kRounds = 80, kPerRound = 100;
    // Only its length is used: 1100 bytes and the 28-byte header make 1128 per packet, so the 8000
    // packets come to about 9 MB for each subscriber.
    const std::string payloadSized(1100, 'x');
    uint32_t sequence = 0;
    const auto start = Clock::now();
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (uint32_t i = 0; i < kPerRound; ++i)
            ASSERT_TRUE(a.sendPacket(Packet(kBig, sequence++, payloadSized.size())));
        // B has to have everything before the next round starts. At most 100 packets are thus on
        // their way to B, well below the 256 checked for C's queue, so a drop at B would be due to
        // C.
        ASSERT_TRUE(b.waitPackets(sequence, 5000)) << "round " << round;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 9.0) << "the stalled member's socket must not be given up on during the test";

    const Json::Value stats = b.relayStats();
    EXPECT_EQ(stats["members"]["B"]["forwarded"]["A"]["big"].asUInt64(), kRounds * kPerRound);
    EXPECT_EQ(stats["members"]["B"]["dropped"].asUInt64(), 0u);
    // Checked first because the counters of a member that is gone would read as 0, and the queue
    // check below would then pass without saying anything.
    ASSERT_TRUE(stats["members"].isMember("C"));
    // The queue for C is bounded: when it is full, packets are discarded instead of making the
    // sender wait.
    EXPECT_GT(stats["members"]["C"]["dropped"].asUInt64(), 0u);
    EXPECT_LE(stats["members"]["C"]["queued"].asUInt64(), 256u);
    // Packets reach B in the order A sent them.
    const auto got = b.packets();
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].packet, Packet(kBig, uint32_t(i), payloadSized.size())) << i;
    c.reset(); // its socket ends; the cloud's writer for it ends too
}

// A member whose frames reach the cloud in pieces, a second apart (a
// congested or paused link): each is read whole, and the stream goes on.
TEST_F(MediaRelay, AFrameThatArrivesInPiecesIsReadWholeAndTheSocketGoesOn)
{
    Member b(port(), "room1", "B");
    ASSERT_TRUE(b.opened());
    Poco::Net::HTTPClientSession session("127.0.0.1", Poco::UInt16(port()));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/media", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Authorization", "Bearer " + MediaRoomKey(port(), "room1"));
    Poco::Net::HTTPResponse response;
    // A is a bare WebSocket here, so the test can write parts of a frame straight to its socket.
    Poco::Net::WebSocket a(session, request, response);
    a.setReceiveTimeout(Poco::Timespan(5, 0));
    const std::string enter = R"({"type":"enter","room":"room1","userId":"A","userName":"A"})";
    a.sendFrame(enter.data(), int(enter.size()));
    bool entered = false;
    for (int i = 0; i < 10 && !entered; ++i) {
        Poco::Buffer<char> buffer(0);
        int flags = 0;
        a.receiveFrame(buffer, flags);
        entered = std::string(buffer.begin(), buffer.size()).find("entered") != std::string::npos;
    }
    ASSERT_TRUE(entered);

    // A masked binary frame with a 16-bit length, as a client writes it.
    auto frame = [](const std::string& payload) {
        // The header takes 8 bytes: two fixed ones, the length in two, the mask in four. This form
        // fits payloads of 126 to 65535 bytes; the 328-byte packets used here give the length
        // bytes 01 48 and a frame of 336 bytes.
        std::string f;
        f.push_back(char(0x82));
        f.push_back(char(0x80 | 126));
        f.push_back(char(payload.size() >> 8));
        f.push_back(char(payload.size() & 0xff));
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        f.append(mask, 4);
        for (size_t i = 0; i < payload.size(); ++i)
            f.push_back(char(payload[i] ^ mask[i % 4]));
        return f;
    };
    const struct {
        const char* where;
        // Number of bytes sent before the pause. The length is in bytes 2 and 3 and the mask in
        // bytes 4 to 7, so a cut at 3 or 6 splits them in the middle; a cut at 40 leaves 32
        // payload bytes in the first part.
        size_t cut;
    } cuts[] = {{"inside the first two bytes", 1}, {"inside the length", 3}, {"inside the mask", 6}, {"inside the payload", 40}};
    uint32_t sequence = 0;
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.where);
        // Audio reaches B without a subscription. Sequence numbers start at 1 here, so each is
        // also the number of packets B should have by then.
        const std::string bytes = frame(Packet(kAudio, ++sequence, 300));
        // Goes past the WebSocket class, which would write a frame of its own. MSG_NOSIGNAL turns
        // a closed connection into a failed send instead of a signal that ends the test process.
        ASSERT_EQ(::send(a.impl()->sockfd(), bytes.data(), c.cut, MSG_NOSIGNAL), ssize_t(c.cut));
        // The pause keeps the two parts from arriving together, so the cloud has to wait in the
        // middle of a frame.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(::send(a.impl()->sockfd(), bytes.data() + c.cut, bytes.size() - c.cut, MSG_NOSIGNAL),
                  ssize_t(bytes.size() - c.cut));
        ASSERT_TRUE(b.waitPackets(sequence)) << "B got " << b.packets().size();
        EXPECT_EQ(b.packets().back().packet, Packet(kAudio, sequence, 300));
    }
    // The socket still reads whole frames afterwards.
    const std::string last = Packet(kAudio, ++sequence, 300);
    // The binary flag is needed because sendFrame sends text by default.
    a.sendFrame(last.data(), int(last.size()), Poco::Net::WebSocket::FRAME_BINARY);
    ASSERT_TRUE(b.waitPackets(sequence));
    EXPECT_EQ(b.packets().back().packet, last);
    // Five in all: one for each of the four cuts and this last one, with no duplicate or broken
    // frame among them.
    EXPECT_EQ(b.packets().size(), size_t(sequence));
}
