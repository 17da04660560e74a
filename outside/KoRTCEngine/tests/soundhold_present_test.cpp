// A member whose camera pictures come a quarter second after their sound:
// shown by the present loop, they hold that member's sound back to meet
// them (its buffer's delay grows past the jitter's own), a member whose
// pictures come on time keeps its sound as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "encodedpictures.h"
#include "inboundmembers.h"
#include "loopwatch.h"
#include "soundreceivestream.h"
#include "videoreceivestream.h"

namespace {

using kortc::EncodedVideo;
using kortc::I420Picture;
using kortc::InboundMembers;
using kortc::SoundReceiveStream;
using kortc::VideoReceiveStream;
using namespace std::chrono_literals;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(SoundHoldPresent, LatePicturesHoldTheirMembersSound)
{
    struct Case {
        const char* name;
        int64_t pictureLateUs;
        bool held;
    };
    for (const Case& c : {Case{"pictures 250 ms after their sound", 250000, true}, Case{"pictures on time", 0, false}}) {
        SCOPED_TRACE(c.name);
        InboundMembers members([](const std::string&) {
            return std::make_shared<VideoReceiveStream>(VideoReceiveStream::Events{});
        });
        const std::shared_ptr<SoundReceiveStream> sound = members.Sound("ann");
        const int64_t startUs = NowUs();
        // 4 s of pictures, 25 a second, captured from now on.
        const std::vector<EncodedVideo> pictures = kortc::test::EncodedPictures(100, 128, startUs);
        ASSERT_FALSE(pictures.empty());
        std::atomic<bool> done{false};
        // Sound: a packet each 20 ms as captured, one frame taken each 20 ms;
        // pictures pushed once they are `pictureLateUs` old.
        std::thread feed([&] {
            uint32_t seq = 0;
            size_t next = 0;
            for (int64_t now = NowUs(); now - startUs < 4000000; now = NowUs()) {
                while (startUs + int64_t(seq) * 20000 <= now) {
                    sound->Put(seq, startUs + int64_t(seq) * 20000, {1}, 0, now);
                    ++seq;
                    sound->Take(now);
                }
                for (; next < pictures.size() && pictures[next].captureUs + c.pictureLateUs <= now; ++next)
                    members.Video("ann")->Push(VideoReceiveStream::Kind::Big, pictures[next].bytes, pictures[next].keyFrame,
                                               pictures[next].captureUs, false);
                std::this_thread::sleep_for(2ms);
            }
            done = true;
        });
        RunOrAbort("the present loop", 30s, [&] {
            members.Present(
                [&](std::chrono::steady_clock::time_point next) {
                    std::this_thread::sleep_until(next);
                    return !done.load();
                },
                [](const std::string&, bool, I420Picture&) {});
        });
        feed.join();
        const int delayMs = sound->DelayMs();
        if (c.held)
            EXPECT_GE(delayMs, 150) << "the sound was not held for its pictures";
        else
            EXPECT_LE(delayMs, 120) << "pictures on time held the sound";
    }
}

} // namespace
