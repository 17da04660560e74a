/*
 * Checks that a member's picture and sound streams are made on first request, handed back on later
 * ones and dropped again by Forget, Clear or, for sound, Listened. Picture streams come from a
 * counting factory given to InboundMembers; new sound streams are told by the flag that Sound
 * fills in.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inboundmembers.h"
#include "soundreceivestream.h"
#include "videoreceivestream.h"

namespace {

using kortc::InboundMembers;
using kortc::SoundReceiveStream;
using kortc::VideoReceiveStream;

// Counts the streams it makes, per member.
struct Maker {
    std::map<std::string, int> made;
    InboundMembers::MakeVideo Make()
    {
        // Captures this, so the Maker must outlive every call of the returned function; the tests
        // declare it before the members for that.
        return [this](const std::string& user) {
            ++made[user];
            return std::make_shared<VideoReceiveStream>(VideoReceiveStream::Events{});
        };
    }
};

// True when the stream still takes frames (a stopped one counts none).
bool Takes(VideoReceiveStream& stream)
{
    const uint64_t before = stream.Totals().frames;
    // The probe is itself counted when taken, so each call on a running stream raises its total by
    // one.
    stream.Push(VideoReceiveStream::Kind::Big, {}, false, 0, true);
    return stream.Totals().frames == before + 1;
}

TEST(InboundMembersTest, AMembersPictureStreamIsMadeOnceAndEndsWhenItLeaves)
{
    Maker maker;
    InboundMembers members(maker.Make());
    // Holding this pointer lets the stream be probed after Forget, and keeps its address from
    // being reused, so the later inequality proves a new object.
    const std::shared_ptr<VideoReceiveStream> ann = members.Video("ann");
    EXPECT_EQ(members.Video("ann"), ann);
    const std::shared_ptr<VideoReceiveStream> bob = members.Video("bob");
    EXPECT_EQ(maker.made["ann"], 1);
    EXPECT_EQ(members.VideoStreams().size(), 2u);
    members.NotePictureOffset("ann", 40000);
    members.NotePictureOffset("bob", -12000);

    members.Forget("ann");
    EXPECT_FALSE(Takes(*ann));
    EXPECT_TRUE(Takes(*bob));
    const std::map<std::string, int> offsets = members.PictureOffsetsMs();
    EXPECT_EQ(offsets.count("ann"), 0u);
    // Noted in microseconds, read in milliseconds: -12000 / 1000 = -12.
    EXPECT_EQ(offsets.at("bob"), -12);
    // Coming back, the member starts a fresh stream.
    EXPECT_NE(members.Video("ann"), ann);
    EXPECT_EQ(maker.made["ann"], 2);

    members.Clear();
    EXPECT_FALSE(Takes(*bob));
    EXPECT_TRUE(members.VideoStreams().empty());
    EXPECT_TRUE(members.PictureOffsetsMs().empty());
}

TEST(InboundMembersTest, OnlyTheListenedMembersKeepTheirSound)
{
    Maker maker;
    InboundMembers members(maker.Make());
    bool made = false;
    const std::shared_ptr<SoundReceiveStream> ann = members.Sound("ann", &made);
    EXPECT_TRUE(made);
    EXPECT_EQ(members.Sound("ann", &made), ann);
    // The flag was still true from the first call, so false shows that Sound writes it either way.
    EXPECT_FALSE(made);
    members.Sound("bob");
    members.Sound("cy");

    // In the order asked, null for one whose sound never came; bob's is dropped.
    const std::vector<std::shared_ptr<SoundReceiveStream>> listened = members.Listened({"cy", "dee", "ann"});
    // Fatal on failure, because the lines below index three entries.
    ASSERT_EQ(listened.size(), 3u);
    EXPECT_NE(listened[0], nullptr);
    EXPECT_EQ(listened[1], nullptr);
    EXPECT_EQ(listened[2], ann);
    const auto sound = members.SoundStreams();
    EXPECT_EQ(sound.size(), 2u);
    EXPECT_EQ(sound.count("bob"), 0u);
    EXPECT_EQ(members.SoundDelaysMs().size(), 2u);
    // Listened to again, bob starts from nothing.
    members.Sound("bob", &made);
    EXPECT_TRUE(made);

    members.Forget("cy");
    EXPECT_EQ(members.SoundStreams().count("cy"), 0u);
    EXPECT_EQ(members.SoundStreams().count("ann"), 1u);
    members.Clear();
    EXPECT_TRUE(members.SoundStreams().empty());
}

} // namespace
