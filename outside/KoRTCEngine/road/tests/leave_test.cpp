// A member who leaves while the SFU's answer to its join is still starting
// its publishing link: the road's Stop waits for that start, so the link is
// not destroyed under it, and nothing is reported once Stop has returned.
//
// The start is held at its first step, the link's look for its GStreamer
// elements: this program's own gst_element_factory_find stands before
// GStreamer's and, once armed, keeps the first caller there until let go.

#include "KoRTCRoad/janusroad.h"
#include "janus_fixture.h"

#include <dlfcn.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;

namespace {

// The caller held in the factory look. Never destroyed: a road that failed
// the test may leave its thread waiting here while the program ends.
struct Hold {
    std::mutex mutex;
    std::condition_variable cv;
    bool armed = false, held = false, released = false;
    std::thread::id holder;

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!armed)
            return;
        armed = false;
        held = true;
        holder = std::this_thread::get_id();
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
    }
};
Hold& TheHold()
{
    static Hold* hold = new Hold;
    return *hold;
}

} // namespace

extern "C" GstElementFactory* gst_element_factory_find(const gchar* name)
{
    using Find = GstElementFactory* (*)(const gchar*);
    static const auto real = reinterpret_cast<Find>(dlsym(RTLD_NEXT, "gst_element_factory_find"));
    if (name && std::strcmp(name, "webrtcbin") == 0)
        TheHold().wait();
    return real(name);
}

namespace {

// What the road reported, and whether Stop had returned by then.
struct Reports {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> log, afterStop;
    bool stopReturned = false;

    void add(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(what);
        if (stopReturned)
            afterStop.push_back(what);
        cv.notify_all();
    }
    bool logged(const std::string& part)
    {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST(JanusRoadLeave, StopWaitsForThePublishingLinksStartAndReportsNothingAfter)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member media(cloud.port());
    const kj::RoomEntry entry = kj::RoomEntryOf(media.enter("room-early-leave", "alice")["janus"]);
    ASSERT_FALSE(entry.token.empty());

    Reports reports;
    RoadCallbacks cb;
    cb.log = [&](const std::string& t) { reports.add("log: " + t); };
    cb.failed = [&](int code, const std::string& why) { reports.add("failed: " + std::to_string(code) + " " + why); };
    cb.publisher = [&](const std::string& user, const std::vector<StreamKind>&) { reports.add("publisher: " + user); };
    cb.publisherGone = [&](const std::string& user) { reports.add("gone: " + user); };
    cb.reconnecting = [&] { reports.add("reconnecting"); };
    cb.recovered = [&] { reports.add("recovered"); };
    cb.targetBitrate = [&](int, const kortc::webrtc::VideoStep&) { reports.add("bitrate"); };
    cb.keyFrameRequest = [&](StreamKind) { reports.add("key frame request"); };
    auto road = std::make_unique<JanusRoad>(std::vector<StreamKind>{StreamKind::Audio}, cb);

    Hold& hold = TheHold();
    {
        std::lock_guard<std::mutex> lock(hold.mutex);
        hold.armed = true;
    }
    road->Start(entry);
    {
        std::unique_lock<std::mutex> lock(hold.mutex);
        ASSERT_TRUE(hold.cv.wait_for(lock, 30s, [&] { return hold.held; })) << "the publishing link never started";
        EXPECT_NE(hold.holder, std::this_thread::get_id());
    }

    std::thread stopper([&] {
        road->Stop();
        std::lock_guard<std::mutex> lock(reports.mutex);
        reports.stopReturned = true;
        reports.cv.notify_all();
    });
    bool stopReturnedFirst;
    {
        std::unique_lock<std::mutex> lock(reports.mutex);
        const bool either = reports.cv.wait_for(
            lock, 30s, [&] { return reports.stopReturned || reports.logged("publishing link's start is waited for"); });
        stopReturnedFirst = reports.stopReturned;
        EXPECT_TRUE(either) << "Stop neither returned nor waited";
    }
    if (stopReturnedFirst) {
        // The link was destroyed under its start: letting the start go on
        // would use it. The held thread stays where it is.
        stopper.join();
        FAIL() << "Stop returned while the publishing link was still starting";
    }
    {
        std::lock_guard<std::mutex> lock(hold.mutex);
        hold.released = true;
    }
    hold.cv.notify_all();
    stopper.join();
    road.reset();

    std::lock_guard<std::mutex> lock(reports.mutex);
    EXPECT_TRUE(reports.afterStop.empty()) << "reported after Stop: " << reports.afterStop.front();
}

} // namespace
