#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "encodedpictures.h"
#include "inboundmembers.h"
#include "loopwatch.h"
#include "videocodec.h"
#include "videoreceivestream.h"

namespace {

using kortc::EncodedVideo;
using kortc::I420Picture;
using kortc::InboundMembers;
using kortc::VideoReceiveStream;
using namespace std::chrono_literals;

// `count` pictures of `width` x 96, encoded in a row from a key frame,
// captured from now on.
std::vector<EncodedVideo> Pictures(int count, int width)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    std::vector<EncodedVideo> out = kortc::test::EncodedPictures(count, width, now);
    EXPECT_FALSE(out.empty()) << "pictures not encoded";
    return out;
}

// Two members without sound, one sending its camera and one its share:
// the present loop hands each picture on once, with its member and kind,
// and `show` may call back into the members (no lock of theirs is held).
TEST(InboundPresentTest, EachMembersPicturesAreShownOnceWithTheirKind)
{
    InboundMembers members([](const std::string&) {
        return std::make_shared<VideoReceiveStream>(VideoReceiveStream::Events{});
    });
    for (const EncodedVideo& e : Pictures(3, 128))
        members.Video("ann")->Push(VideoReceiveStream::Kind::Big, e.bytes, e.keyFrame, e.captureUs, false);
    for (const EncodedVideo& e : Pictures(2, 160))
        members.Video("bob")->Push(VideoReceiveStream::Kind::Share, e.bytes, e.keyFrame, e.captureUs, false);
    members.Video("ann")->Drain();
    members.Video("bob")->Drain();

    std::mutex mu;
    std::vector<std::tuple<std::string, bool, int>> shown; // user, camera, width
    const auto until = std::chrono::steady_clock::now() + 10s;
    RunOrAbort("the present loop", 30s, [&] {
        members.Present(
            [&](std::chrono::steady_clock::time_point next) {
                std::this_thread::sleep_until(next);
                std::lock_guard<std::mutex> lock(mu);
                return shown.size() < 5 && std::chrono::steady_clock::now() < until;
            },
            [&](const std::string& user, bool camera, I420Picture& picture) {
                members.Video(user);
                members.PictureOffsetsMs();
                members.SoundClocks(0);
                std::lock_guard<std::mutex> lock(mu);
                shown.emplace_back(user, camera, picture.width);
            });
    });
    std::map<std::tuple<std::string, bool, int>, int> counted;
    for (const auto& s : shown)
        ++counted[s];
    EXPECT_EQ(counted, (std::map<std::tuple<std::string, bool, int>, int>{{{"ann", true, 128}, 3}, {{"bob", false, 160}, 2}}));
}

} // namespace
