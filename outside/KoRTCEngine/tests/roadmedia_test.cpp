/*
 * Drives RoadMedia over a room made of plain callbacks, with no network. The Room hands it a
 * members' table and records the messages it posts, the reports it makes and the pictures it
 * shows. A test announces members, changes what this end takes of them or feeds in frames, then
 * takes what was recorded and compares it as short texts. Most of the recorded state is under the
 * Room's mutex, which RoadMedia's callbacks lock too, so a test must release it before it calls
 * into RoadMedia.
 */
#include "wire/jsonread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KoRTCWebRtc/peerlink.h"
#include "inboundmembers.h"
#include "receivedtally.h"
#include "roadmedia.h"
#include "videoreceivestream.h"

namespace jsonread = ::localcloud::jsonread;

namespace {

using kortc::RoadMedia;
using kortc::RoomMember;
using kortc::RoomMessage;
using namespace std::chrono_literals;

// Handed to RoadMedia when it is built and looked for again in the "error" lines. They differ, so
// a test can tell which source failed.
constexpr int kCameraEncoder = 3021, kShareEncoder = 3022, kVideoDecoder = -1010;

// What the user was told, as lines.
class Told final : public IKoCloudRTCEngineCallback {
public:
    void OnError(int code, const char*) override { lines.push_back("error " + std::to_string(code)); }
    void OnEnterRoom(bool success, int64_t) override { lines.push_back(success ? "entered" : "not entered"); }
    void OnUserStreamAvailable(const char* id, bool audio, bool video, bool sub) override
    {
        // The three digits are sound, camera and share: "stream ann 101" has sound and a share but
        // no camera.
        lines.push_back(std::string("stream ") + id + " " + std::to_string(audio) + std::to_string(video) +
                        std::to_string(sub));
    }
    void OnUserSubStreamAvailable(const char* id, bool available) override
    {
        lines.push_back(std::string("share ") + id + " " + std::to_string(available));
    }
    void OnUserExit(const char* id, int) override { lines.push_back(std::string("exit ") + id); }
    void OnFirstRemoteAudioFrame(const char* id) override { lines.push_back(std::string("first sound ") + id); }
    // Has no lock of its own: the Room runs reports, and takes these lines, under its mutex.
    std::vector<std::string> lines;
};

// The road's media over a room of the test's own: a members' table, the
// messages handed to the room, the reports run at once on a recorder.
struct Room {
    // Not recursive. It is held while a report or a use of the members' table runs, so neither may
    // call back into something that locks it again.
    std::mutex mu;
    kortc::RoomSession::Members members;
    bool inRoom = true;
    std::atomic<bool> allMuted{false};
    std::vector<Json::Value> posted;
    std::vector<std::string> keyFrames, logs;
    std::vector<uint32_t> probes;
    std::vector<std::string> shown; // the pictures handed to the render callbacks
    Told told;
    Json::Value stream; // what `describe` tells
    // Called with each message before it is kept (outside `mu`).
    std::function<void(const Json::Value&)> onPost;
    // Lets a test on another thread see that a change has got as far as the members' table.
    std::atomic<int> memberUses{0};

    kortc::ReceivedTally received;
    // The streams made here have no event handlers, so they call nothing in the Room.
    kortc::InboundMembers inbound{[](const std::string&) {
        return std::make_shared<kortc::VideoReceiveStream>(kortc::VideoReceiveStream::Events{});
    }};

    // Called while `media` is being built. The callbacks keep a pointer to this Room, which must
    // therefore stay where it is.
    RoadMedia::Neighbours Make()
    {
        RoadMedia::Neighbours n;
        // Runs the report on the calling thread before returning, so its lines are there as soon
        // as the call that caused it is back.
        n.report = [this](RoadMedia::Report r) {
            std::lock_guard<std::mutex> lock(mu);
            r(&told);
        };
        n.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mu);
            logs.push_back(line);
        };
        // Entry 1 is the only one taken as current, which is why the tests pass 1 to OnEntered.
        n.current = [](uint64_t entry) { return entry == 1; };
        // The count goes up after the use has run, so a test that sees the new count knows the
        // change is made.
        n.members = [this](const RoadMedia::MembersUse& use) {
            std::lock_guard<std::mutex> lock(mu);
            use(members, inRoom);
            ++memberUses;
        };
        n.post = [this](const Json::Value& m) {
            // Runs before the mutex is taken, so a test can block in it while other threads still
            // reach the members' table.
            if (onPost)
                onPost(m);
            std::lock_guard<std::mutex> lock(mu);
            posted.push_back(m);
        };
        n.road = [] { return RoadMedia::Road(); };
        // No road is ever set, so the tests work on the room's messages alone.
        n.setRoad = [](uint64_t, RoadMedia::Road, RoadMedia::Road&) { return false; };
        n.keyFrame = [this](const std::string& s) { keyFrames.push_back(s); };
        n.uplink = [](int, int, int, int) {};
        n.uplinkCleared = [] {};
        n.allMuted = [this] { return allMuted.load(); };
        n.describe = [this](const std::function<void(const Json::Value&)>& put) {
            std::lock_guard<std::mutex> lock(mu);
            put(stream);
        };
        n.probed = [this](uint32_t seq, double, double) { probes.push_back(seq); };
        n.show = [this](const std::string& user, TagKoCloudRTCStreamType stream, const KoCloudRTCVideoFrame& f) {
            uint8_t first = 0;
            // An empty picture is recorded with first byte 0 instead of being read.
            if (f.data && f.length > 0)
                first = uint8_t(f.data[0]);
            std::lock_guard<std::mutex> lock(mu);
            shown.push_back(user + " " + std::to_string(int(stream)) + " " + std::to_string(f.width) + "x" +
                            std::to_string(f.height) + " at " + std::to_string(f.timestamp) + " first " +
                            std::to_string(first) + " bytes " + std::to_string(f.length));
        };
        return n;
    }

    // Declared after all the state its callbacks use: that state is built before it and destroyed
    // after it.
    RoadMedia media{Make(), {kCameraEncoder, kShareEncoder, kVideoDecoder}, inbound, received};

    std::vector<Json::Value> TakePosted()
    {
        std::lock_guard<std::mutex> lock(mu);
        // Leaves the list empty, so the next step sees only the messages it caused itself.
        return std::exchange(posted, {});
    }
    std::vector<std::string> TakeTold()
    {
        std::lock_guard<std::mutex> lock(mu);
        return std::exchange(told.lines, {});
    }
    // Plays the room's message that a member's streams have changed, going through the same entry
    // as the other room messages. A first announcement also adds the member to the table.
    void Announce(const std::string& user, bool audio, bool video, bool sub)
    {
        RoomMessage m;
        m.kind = RoomMessage::Kind::Stream;
        m.user = user;
        m.audio = audio;
        m.video = video;
        m.sub = sub;
        media.OnRoomMessage(m);
    }
};

// Puts a message into one line, such as "subscribe ann video big audio 1 share 0", so that a
// failed comparison can be read at once.
std::string Subscription(const Json::Value& m)
{
    return jsonread::ScalarText(m, "type") + " " + jsonread::ScalarText(m, "userId") + " video " + jsonread::ScalarText(m, "video") + " audio " +
           (jsonread::Bool(m, "audio") ? "1" : "0") + " share " + (jsonread::Bool(m, "share") ? "1" : "0");
}

// The steps work on one room and build on each other: their order matters, and each expected text
// holds the choices made before it.
TEST(RoadMediaTest, TheCloudIsToldOfEachChangeOfWhatThisEndTakes)
{
    Room room;
    room.Announce("ann", true, true, true);
    // Throws away the reports of the announcement, which are not the matter here.
    room.TakeTold();
    struct Step {
        const char* what;
        std::string user;
        bool inRoomOnly;
        std::function<bool(RoomMember&)> change;
        bool muteAll;
        bool accepted;
        std::string sent; // empty: nothing
    };
    // Makes a change that always accepts out of a function that returns nothing. The refused
    // change is written out, as it has to return false.
    auto set = [](std::function<void(RoomMember&)> f) {
        return [f](RoomMember& r) {
            f(r);
            return true;
        };
    };
    // The second step sends nothing because the subscription comes out the same as the one last
    // told. Muting everyone turns audio to 0 though ann's own entry is unchanged, and muting her
    // camera turns video to "none" though it is still subscribed.
    const std::vector<Step> steps = {
        {"camera taken", "ann", true, set([](RoomMember& r) { r.subscribed = true; }), false, true,
         "subscribe ann video big audio 1 share 0"},
        {"the same again", "ann", true, set([](RoomMember& r) { r.subscribed = true; }), false, true, ""},
        {"low quality", "ann", true, set([](RoomMember& r) { r.quality = KoRemoteQuality_Low; }), false, true,
         "subscribe ann video small audio 1 share 0"},
        {"share viewed", "ann", false, set([](RoomMember& r) { r.subViewed = true; }), false, true,
         "subscribe ann video small audio 1 share 1"},
        {"all muted", "ann", false, set([](RoomMember&) {}), true, true, "subscribe ann video small audio 0 share 1"},
        {"camera muted", "ann", false, set([](RoomMember& r) { r.videoMuted = true; }), true, true,
         "subscribe ann video none audio 0 share 1"},
        {"refused change", "ann", false, [](RoomMember&) { return false; }, false, false, ""},
        {"unknown member", "bob", false, set([](RoomMember&) {}), false, false, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Set before the change, since the message is worked out from both the member's entry and
        // this flag.
        room.allMuted = s.muteAll;
        EXPECT_EQ(room.media.ChangeRemote(s.user, s.inRoomOnly, s.change), s.accepted);
        const std::vector<Json::Value> sent = room.TakePosted();
        if (s.sent.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            // One change gives one message at most, even when it touches nothing the cloud was
            // told before.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(Subscription(sent[0]), s.sent);
        }
    }

    // Out of the room a change asked for in a room only is refused, and
    // none is told to the cloud.
    room.inRoom = false;
    EXPECT_FALSE(room.media.ChangeRemote("ann", true, set([](RoomMember& r) { r.videoMuted = false; })));
    // Accepted and kept in the table, but with no room there is no one to tell.
    EXPECT_TRUE(room.media.ChangeRemote("ann", false, set([](RoomMember& r) { r.videoMuted = false; })));
    EXPECT_TRUE(room.TakePosted().empty());
}

// A second change made while the first is being handed to the room waits
// for it, and both leave in the order they were made.
TEST(RoadMediaTest, ConcurrentChangesLeaveInTheirOrderAndEachCallerWaitsForItsOwn)
{
    Room room;
    room.Announce("ann", true, true, false);
    room.Announce("bob", true, true, false);
    std::mutex gateMu;
    std::condition_variable gateCv;
    bool firstHeld = false, release = false;
    // Holds back only ann's message, on the thread that posts it, until the test lets go. Bob's
    // passes through.
    room.onPost = [&](const Json::Value& m) {
        if (jsonread::ScalarText(m, "userId") != "ann")
            return;
        std::unique_lock<std::mutex> lock(gateMu);
        firstHeld = true;
        gateCv.notify_all();
        gateCv.wait(lock, [&] { return release; });
    };
    auto subscribe = [](RoomMember& r) {
        r.subscribed = true;
        return true;
    };
    // This thread gets stuck in the hook above, in the middle of handing over its message.
    std::thread first([&] { room.media.ChangeRemote("ann", true, subscribe); });
    {
        std::unique_lock<std::mutex> lock(gateMu);
        ASSERT_TRUE(gateCv.wait_for(lock, 10s, [&] { return firstHeld; }));
    }
    // Read once the first change is held, so what that change did to the table up to here is part
    // of the starting count.
    const int usesBefore = room.memberUses;
    std::atomic<bool> secondReturned{false};
    // A plain number is enough: the second thread writes it, and it is read only after the join.
    size_t postedWhenSecondReturned = 0;
    std::thread second([&] {
        room.media.ChangeRemote("bob", true, subscribe);
        // Taken right after the call returned, so it shows which messages had left by then.
        std::lock_guard<std::mutex> lock(room.mu);
        postedWhenSecondReturned = room.posted.size();
        secondReturned = true;
    });
    // The second change is made (its message queued) while the first is held.
    for (int i = 0; i < 1000 && room.memberUses < usesBefore + 2; ++i)
        std::this_thread::sleep_for(5ms);
    // The second change uses the table twice before it has to wait.
    ASSERT_GE(room.memberUses.load(), usesBefore + 2);
    // Gives a call that does not wait the time to return, so that the next check would catch it.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(secondReturned.load());
    {
        // Changed under the mutex the hook waits with, so the hook cannot check the flag and then
        // miss the wake-up.
        std::lock_guard<std::mutex> lock(gateMu);
        release = true;
    }
    gateCv.notify_all();
    first.join();
    second.join();
    // Both messages had been posted before the second caller came back: the first because of the
    // order, the second because it is its own.
    EXPECT_EQ(postedWhenSecondReturned, 2u);
    const std::vector<Json::Value> sent = room.TakePosted();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(jsonread::ScalarText(sent[0], "userId"), "ann");
    EXPECT_EQ(jsonread::ScalarText(sent[1], "userId"), "bob");
}

TEST(RoadMediaTest, TheRoomsMessagesKeepTheMembersAndReachTheUser)
{
    Room room;
    room.Announce("ann", true, false, true);
    // A share that starts is told twice, once in the digits and once in a line of its own.
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"stream ann 101", "share ann 1"}));
    room.Announce("ann", true, true, true); // the share unchanged: not told again
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"stream ann 111"}));
    {
        std::lock_guard<std::mutex> lock(room.mu);
        ASSERT_EQ(room.members.count("ann"), 1u);
        EXPECT_TRUE(room.members["ann"].video);
    }

    // The first three names are passed on as they are; the unknown one asks for no key frame.
    for (const char* stream : {"small", "big", "share", "other"}) {
        RoomMessage k;
        k.kind = RoomMessage::Kind::KeyFrame;
        k.stream = stream;
        room.media.OnRoomMessage(k);
    }
    EXPECT_EQ(room.keyFrames, (std::vector<std::string>{"small", "big", "share"}));

    RoomMessage probe;
    probe.kind = RoomMessage::Kind::Probed;
    probe.seq = 7;
    room.media.OnRoomMessage(probe); // no number: no answer
    probe.hasSeq = true;
    room.media.OnRoomMessage(probe);
    EXPECT_EQ(room.probes, (std::vector<uint32_t>{7}));

    RoomMessage exit;
    exit.kind = RoomMessage::Kind::UserExit;
    exit.user = "ann";
    room.media.OnRoomMessage(exit);
    // A member who leaves while sharing has the share ended first, then the exit told, so the user
    // is never left with a share of someone gone.
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"share ann 0", "exit ann"}));
    std::lock_guard<std::mutex> lock(room.mu);
    EXPECT_EQ(room.members.count("ann"), 0u);
}

TEST(RoadMediaTest, AMembersSoundIsKeptOnlyWhileListenedTo)
{
    Room room;
    // Feeds one frame of 4 bytes as if it had come in over the road from this member.
    auto sound = [&](const std::string& user, uint32_t rtp) {
        kortc::webrtc::ReceivedFrame f;
        f.kind = kortc::webrtc::StreamKind::Audio;
        f.data = {1, 2, 3, 4};
        f.rtpTimestamp = rtp;
        room.media.OnRoadFrame(user, f);
    };
    // A frame can come before its member is known. It must neither make a sound stream nor add to
    // the member's count.
    sound("ann", 0); // not announced
    EXPECT_TRUE(room.inbound.SoundStreams().empty());

    room.Announce("bob", false, true, false); // sends no sound
    sound("bob", 0);
    EXPECT_TRUE(room.inbound.SoundStreams().empty());

    room.Announce("ann", true, true, false);
    room.TakeTold();
    // With everyone muted the frame makes no stream and is not reported as the first sound.
    room.allMuted = true;
    sound("ann", 960);
    EXPECT_TRUE(room.inbound.SoundStreams().empty());

    room.allMuted = false;
    sound("ann", 1920);
    // A second frame that is heard adds no second "first sound" line.
    sound("ann", 2880);
    EXPECT_EQ(room.inbound.SoundStreams().count("ann"), 1u);
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"first sound ann"}));
    // Every frame of the member counts, listened to or not.
    const auto counts = room.received.TakePeriod();
    ASSERT_EQ(counts.count("ann"), 1u);
    // Ann sent four frames. The one before she was announced is left out and the one while all
    // were muted is in, which makes three of 4 bytes each.
    EXPECT_EQ(counts.at("ann").soundBytes, 3 * RoadMedia::WireBytes(4, false));
}

TEST(RoadMediaTest, TheEntrysAnswerTellsThisEndsStreamOnlyWhenInTheRoom)
{
    Room room;
    room.stream["audio"] = true;
    room.stream["video"] = false;
    RoomMessage refused;
    refused.kind = RoomMessage::Kind::Entered;
    refused.code = 403;
    // The entry number is the current one, so the refusal is taken up: the code is told first,
    // then the failed entry, and nothing is posted.
    room.media.OnEntered(1, refused, 12, false);
    EXPECT_TRUE(room.TakePosted().empty());
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"error 403", "not entered"}));

    RoomMessage entered;
    entered.kind = RoomMessage::Kind::Entered;
    entered.code = 0;
    room.media.OnEntered(1, entered, 12, false); // no seat: the road stays off
    const std::vector<Json::Value> sent = room.TakePosted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(jsonread::ScalarText(sent[0], "type"), "stream");
    EXPECT_TRUE(jsonread::Bool(sent[0], "audio"));
    EXPECT_FALSE(jsonread::Bool(sent[0], "video"));
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"entered"}));
    // Locked only now, since the Take calls above lock the same mutex.
    std::lock_guard<std::mutex> lock(room.mu);
    ASSERT_FALSE(room.logs.empty());
    EXPECT_NE(room.logs.back().find("no SFU seat"), std::string::npos);
}

// The name of the stream chooses between the two encoder codes given at construction.
TEST(RoadMediaTest, AnEncodersFailureCarriesItsStreamsCode)
{
    Room room;
    room.media.EncoderFailed("camera", "no codec");
    room.media.EncoderFailed("share", "no codec");
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"error " + std::to_string(kCameraEncoder),
                                                         "error " + std::to_string(kShareEncoder)}));
}

// Only the two preferences are kept; another is logged and leaves the one
// kept before.
TEST(RoadMediaTest, AQosPreferenceIsKeptOnlyWhenItIsOneOfTheTwo)
{
    // The cases run on one object, so `kept` depends on the cases before. After 2 was taken, 3
    // leaves 2 in place; after 1 was taken, -1 leaves 1. The first case shows that 0 is the value
    // before any was set.
    struct Case {
        int preference;
        int kept;
        std::string line;
    } cases[] = {
        {0, 0, "SetNetworkQosParam: preference 0 ignored"},
        {2, 2, "SetNetworkQosParam: clarity first"},
        {3, 2, "SetNetworkQosParam: preference 3 ignored"},
        {1, 1, "SetNetworkQosParam: smooth first"},
        {-1, 1, "SetNetworkQosParam: preference -1 ignored"},
        {2, 2, "SetNetworkQosParam: clarity first"},
    };
    Room room;
    for (const Case& c : cases) {
        room.media.SetQosPreference(c.preference);
        EXPECT_EQ(room.media.QosPreference(), c.kept) << c.preference;
        // Held only to the end of this round: the next SetQosPreference logs under the same mutex.
        std::lock_guard<std::mutex> lock(room.mu);
        ASSERT_FALSE(room.logs.empty());
        EXPECT_EQ(room.logs.back(), c.line);
        room.logs.clear();
    }
}

// Each of this end's wishes of a member's streams, as the engine's calls
// make them: what it answers and what the cloud is told, in a room and out.
TEST(RoadMediaTest, EachWishOfAMembersStreamsAnswersAndTellsTheCloud)
{
    Room room;
    room.Announce("ann", true, true, true);
    room.Announce("bob", true, true, false);
    // From here on the "told" lines play no part; the steps look at the answers and at what is
    // posted.
    room.TakeTold();
    using Wish = std::function<bool(RoadMedia&)>;
    // For the calls that return nothing: the step then counts as answered with true.
    auto done = [](std::function<void(RoadMedia&)> f) {
        return [f](RoadMedia& m) {
            f(m);
            return true;
        };
    };
    // The cast makes values outside the range, such as -1 and 3, which the enum's own names could
    // not give.
    const auto quality = [](int q) { return TagKoCloudRemoteVideoStreamQualityType(q); };
    struct Step {
        const char* what;
        // Both are set anew before each step; the members' entries carry over from step to step.
        bool inRoom, muteAll;
        Wish wish;
        bool answer;
        std::vector<std::string> sent;
    };
    // Medium asks for the small picture and High for the big one. Bob's camera is muted while out
    // of the room, and that is kept: back in the room his subscription is told with video "none",
    // taking his camera changes nothing in it and so sends nothing, and only the unmute brings
    // "big".
    const std::vector<Step> steps = {
        {"sound only asked: accepted, the camera not taken", true, false,
         [](RoadMedia& m) { return m.Subscribe("ann", KoSubscribe_Audio); }, true, {}},
        {"camera taken", true, false, [](RoadMedia& m) { return m.Subscribe("ann", KoSubscribe_Video); }, true,
         {"subscribe ann video big audio 1 share 0"}},
        {"unknown member", true, false, [](RoadMedia& m) { return m.Subscribe("cy", KoSubscribe_Video); }, false, {}},
        {"quality below the range", true, false,
         [quality](RoadMedia& m) { return m.SetQuality("ann", quality(-1)); }, false, {}},
        {"quality above the range", true, false,
         [quality](RoadMedia& m) { return m.SetQuality("ann", quality(3)); }, false, {}},
        {"medium quality", true, false,
         [quality](RoadMedia& m) { return m.SetQuality("ann", quality(KoRemoteQuality_Medium)); }, true,
         {"subscribe ann video small audio 1 share 0"}},
        {"high quality again", true, false,
         [quality](RoadMedia& m) { return m.SetQuality("ann", quality(KoRemoteQuality_High)); }, true,
         {"subscribe ann video big audio 1 share 0"}},
        {"share viewed", true, false, [](RoadMedia& m) { return m.ViewShare("ann"); }, true,
         {"subscribe ann video big audio 1 share 1"}},
        {"share view stopped", true, false, [](RoadMedia& m) { return m.StopShareView("ann"); }, true,
         {"subscribe ann video big audio 1 share 0"}},
        {"share view stopped, not viewed", true, false, [](RoadMedia& m) { return m.StopShareView("ann"); }, false,
         {}},
        {"sound muted", true, false, done([](RoadMedia& m) { m.MuteSound("ann", true); }), true,
         {"subscribe ann video big audio 0 share 0"}},
        {"sound heard", true, false, done([](RoadMedia& m) { m.MuteSound("ann", false); }), true,
         {"subscribe ann video big audio 1 share 0"}},
        {"camera muted", true, false, done([](RoadMedia& m) { m.MuteVideo("ann", true); }), true,
         {"subscribe ann video none audio 1 share 0"}},
        {"camera shown", true, false, done([](RoadMedia& m) { m.MuteVideo("ann", false); }), true,
         {"subscribe ann video big audio 1 share 0"}},
        {"view stopped", true, false, done([](RoadMedia& m) { m.StopView("ann"); }), true,
         {"subscribe ann video none audio 1 share 0"}},
        {"every member muted", true, true, done([](RoadMedia& m) { m.SyncAllSubscriptions(); }), true,
         {"subscribe ann video none audio 0 share 0", "subscribe bob video none audio 0 share 0"}},
        {"every member muted again: nothing new", true, true,
         done([](RoadMedia& m) { m.SyncAllSubscriptions(); }), true, {}},
        // Out of the room the wishes that need a room are refused; the others
        // are kept and told once the room is back.
        {"out: camera refused", false, false, [](RoadMedia& m) { return m.Subscribe("bob", KoSubscribe_Video); },
         false, {}},
        {"out: quality refused", false, false,
         [quality](RoadMedia& m) { return m.SetQuality("bob", quality(KoRemoteQuality_Low)); }, false, {}},
        {"out: share refused", false, false, [](RoadMedia& m) { return m.ViewShare("ann"); }, false, {}},
        {"out: camera muted, kept", false, false, done([](RoadMedia& m) { m.MuteVideo("bob", true); }), true, {}},
        {"out: every member heard, kept", false, false, done([](RoadMedia& m) { m.SyncAllSubscriptions(); }), true,
         {}},
        {"back: every member heard", true, false, done([](RoadMedia& m) { m.SyncAllSubscriptions(); }), true,
         {"subscribe ann video none audio 1 share 0", "subscribe bob video none audio 1 share 0"}},
        {"back: bob's camera taken but muted", true, false,
         [](RoadMedia& m) { return m.Subscribe("bob", KoSubscribe_Video); }, true, {}},
        {"back: bob's camera shown", true, false, done([](RoadMedia& m) { m.MuteVideo("bob", false); }), true,
         {"subscribe bob video big audio 1 share 0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        {
            std::lock_guard<std::mutex> lock(room.mu);
            room.inRoom = s.inRoom;
        }
        room.allMuted = s.muteAll;
        EXPECT_EQ(s.wish(room.media), s.answer);
        std::vector<std::string> sent;
        for (const Json::Value& m : room.TakePosted())
            sent.push_back(Subscription(m));
        // The whole list is compared, so a message too many, or ann and bob the other way round,
        // fails the step.
        EXPECT_EQ(sent, s.sent);
    }
}

// A member's picture as it falls due reaches the render callback of its
// stream only while this end takes that stream and the member sends it.
TEST(RoadMediaTest, AMembersPictureIsShownOnlyWhileThisEndTakesItsStream)
{
    struct Case {
        const char* what;
        // The member's entry as it stands when the picture falls due. With `known` false the entry
        // is not made and the others are not used.
        bool known, video, subscribed, videoMuted, sub, subViewed;
        bool camera; // else the share's picture
        // The digit after the name is the stream, 0 for the camera and 1 for the share.
        std::string shown; // empty: none
    } cases[] = {
        {"camera sent and taken", true, true, true, false, false, false, true, "ann 0 4x2 at 12345 first 7 bytes 12"},
        {"camera sent, not taken", true, true, false, false, false, false, true, ""},
        {"camera taken but muted", true, true, true, true, false, false, true, ""},
        {"camera taken, no longer sent", true, false, true, false, false, false, true, ""},
        {"share sent and viewed", true, false, false, false, true, true, false, "ann 1 4x2 at 12345 first 7 bytes 12"},
        {"share viewed, no longer sent", true, false, false, false, false, true, false, ""},
        {"share sent, not viewed", true, true, true, false, true, false, false, ""},
        {"camera's picture while only the share is viewed", true, false, false, false, true, true, true, ""},
        {"a member no longer there", false, true, true, false, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new room for each case, so no entry or picture carries over.
        Room room;
        {
            std::lock_guard<std::mutex> lock(room.mu);
            if (c.known) {
                // The index operator adds the entry, so no announcement is needed and each flag
                // can be set freely.
                RoomMember& r = room.members["ann"];
                r.video = c.video;
                r.subscribed = c.subscribed;
                r.videoMuted = c.videoMuted;
                r.sub = c.sub;
                r.subViewed = c.subViewed;
            }
        }
        kortc::I420Picture picture;
        // 4 by 2 in I420 is 8 bytes of luma and 4 of chroma, the 12 bytes in the expected text.
        picture.Allocate(4, 2);
        picture.data[0] = 7;
        // Given in microseconds and shown in milliseconds, so 12345678 comes out as 12345.
        picture.captureUs = 12345678;
        room.media.Show("ann", c.camera, picture);
        // Taken after Show has returned, as the show callback locks the same mutex.
        std::lock_guard<std::mutex> lock(room.mu);
        EXPECT_EQ(room.shown, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
    }
}

// A member's pictures that cannot be decoded ask the member for a key frame
// through the room and tell the user, with the decoder's code.
TEST(RoadMediaTest, AMembersPictureNotDecodedAsksForAKeyFrameAndTellsTheUser)
{
    Room room;
    // This stream is made by RoadMedia itself and has its handlers, unlike the bare ones the
    // Room's inbound table makes.
    const std::shared_ptr<kortc::VideoReceiveStream> in = room.media.MakeVideoIn("ann");
    // Forty equal bytes hold no picture, so decoding must fail.
    in->Push(kortc::VideoReceiveStream::Kind::Small, std::vector<uint8_t>(40, 0x5a), true, 1000000, false);
    in->Drain();
    in->Stop();
    const std::vector<Json::Value> sent = room.TakePosted();
    // One failed picture gives one request and one error.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(jsonread::ScalarText(sent[0], "type"), "loss");
    EXPECT_EQ(jsonread::ScalarText(sent[0], "userId"), "ann");
    // Names the stream the picture was pushed as, so the member can answer with a key frame of
    // that one.
    EXPECT_EQ(jsonread::ScalarText(sent[0], "kind"), "small");
    EXPECT_EQ(room.TakeTold(), (std::vector<std::string>{"error " + std::to_string(kVideoDecoder)}));
}

} // namespace
