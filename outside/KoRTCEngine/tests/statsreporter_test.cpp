#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "receivedtally.h"
#include "roadfigures.h"
#include "senttally.h"
#include "statsreporter.h"

namespace {

using kortc::StatsReporter;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the reports told the user.
struct Heard final : IKoCloudRTCEngineCallback {
    int statistics = 0;
    std::vector<KoCloudRTCLocalStatistics> local;
    std::vector<KoCloudRTCRemoteStatistics> remote;
    std::vector<std::tuple<std::string, int, TagKoCloudRTCNetworkQuality>> weak; // user, direction, quality
    void OnRTCStatistics(const KoCloudRTCStatistics& s) override
    {
        ++statistics;
        local.assign(s.localStatisticsArray, s.localStatisticsArray + s.localStatisticsArraySize);
        remote.assign(s.remoteStatisticsArray, s.remoteStatisticsArray + s.remoteStatisticsArraySize);
    }
    void OnUserWeakNetwork(const char* userId, int, int direction, TagKoCloudRTCNetworkQuality quality) override
    {
        weak.emplace_back(userId, direction, quality);
    }
};

// The reporter over a room of the test's own: one member, no road, the
// messages for the room kept, the reports run on the test's thread.
struct Room {
    kortc::LinkStatistics link{1000};
    kortc::SentTally sent;
    kortc::ReceivedTally received;
    kortc::RoomSession::Members members;
    StatsReporter::Local here;
    std::vector<Json::Value> posted;
    std::vector<StatsReporter::Report> reports;

    StatsReporter::Neighbours Make()
    {
        StatsReporter::Neighbours n;
        n.wait = [](Clock::time_point) { return false; };
        n.post = [this](const Json::Value& m) {
            posted.push_back(m);
            return true;
        };
        n.inRoom = [] { return true; };
        n.selfId = [] { return std::string("me"); };
        n.members = [this] { return members; };
        n.road = [](kortc::RoadFigures&) { return false; };
        n.local = [this] {
            const StatsReporter::Local l = here;
            here.shareFrames = 0;
            return l;
        };
        n.soundDelaysMs = [] { return std::map<std::string, int>{}; };
        n.pictureOffsetsMs = [] { return std::map<std::string, int>{}; };
        n.report = [this](StatsReporter::Report r) { reports.push_back(std::move(r)); };
        n.log = [](const std::string&) {};
        return n;
    }
    uint32_t ProbeSeq() const
    {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it)
            if ((*it)["type"] == "probe")
                return (*it)["seq"].asUInt();
        return 0;
    }
    Heard Run()
    {
        Heard heard;
        for (const auto& r : reports)
            r(&heard);
        return heard;
    }
};

// Received camera bytes and drawn pictures, and grabbed share frames, over
// two periods: the first has no figures yet (the probe not answered) and
// hands its counts on; the rates are those counts over the time between
// the takes (both periods), never over one period.
TEST(StatsReporterTest, APeriodWithoutFiguresAddsToTheNextAndRatesSpanTheTimeBetweenTheTakes)
{
    Room room;
    kortc::RoomMember ann;
    ann.video = ann.subscribed = true;
    room.members["ann"] = ann;
    room.received.Admit("ann");
    room.here.share = true;
    room.here.shareWidth = 1280;
    room.here.shareHeight = 720;
    StatsReporter stats(room.Make(), room.link, room.sent, room.received);

    const auto begin = Clock::now();
    room.link.RestartPeriod(begin);
    stats.SendProbe();
    ASSERT_NE(room.ProbeSeq(), 0u);
    const auto count = [&] {
        room.received.Arrived("ann", kortc::ReceivedTally::Part::Camera, 50000, 0);
        for (int i = 0; i < 10; ++i)
            room.received.Drawn("ann", kortc::ReceivedTally::Part::Camera, 640, 360);
    };
    count();
    room.here.shareFrames = 9;
    std::this_thread::sleep_for(300ms);
    stats.ReportPeriod();
    EXPECT_TRUE(room.reports.empty()) << "no figures before the probe's answer";

    count();
    room.here.shareFrames += 6; // read, and started again, only when figures are taken
    room.link.Answered(room.ProbeSeq(), 0, 0);
    std::this_thread::sleep_for(300ms);
    const auto before = Clock::now();
    stats.ReportPeriod();
    const auto after = Clock::now();
    const Heard heard = room.Run();
    ASSERT_EQ(heard.statistics, 1);

    // The span lies between the sleeps' and the take's end.
    const double least = std::chrono::duration<double>(before - begin).count();
    const double most = std::chrono::duration<double>(after - begin).count();
    ASSERT_EQ(heard.remote.size(), 1u);
    const KoCloudRTCRemoteStatistics& e = heard.remote[0];
    EXPECT_STREQ(e.userId, "ann");
    EXPECT_EQ(e.width, 640);
    EXPECT_EQ(e.height, 360);
    EXPECT_GE(e.videoBitrate, int(100000 * 8 / 1000 / most));
    EXPECT_LE(e.videoBitrate, int(100000 * 8 / 1000 / least) + 1);
    EXPECT_GE(e.frameRate, int(20 / most));
    EXPECT_LE(e.frameRate, int(20 / least) + 1);
    ASSERT_EQ(heard.local.size(), 2u);
    EXPECT_EQ(heard.local[1].streamType, KoStream_Sub);
    EXPECT_EQ(heard.local[1].width, 1280);
    EXPECT_GE(heard.local[1].frameRate, int(15 / most));
    EXPECT_LE(heard.local[1].frameRate, int(15 / least) + 1);
}

// The probe's losses make this end's link quality per direction: each
// weak direction is reported for this end, each member's own weak link as
// it announced it, and the room is told this end's quality.
TEST(StatsReporterTest, WeakLinksAreReportedPerDirectionAndToldToTheRoom)
{
    struct Case {
        const char* name;
        double upLoss, downLoss;
        TagKoCloudRTCNetworkQuality memberDown;
        TagKoCloudRTCNetworkQuality up, down; // told to the room
        std::vector<std::tuple<std::string, int, TagKoCloudRTCNetworkQuality>> weak;
    };
    const Case cases[] = {
        {"clean", 0, 0, KoNetQuality_Good, KoNetQuality_Excellent, KoNetQuality_Excellent, {}},
        {"up weak", 12, 0, KoNetQuality_Good, KoNetQuality_Bad, KoNetQuality_Excellent, {{"me", 0, KoNetQuality_Bad}}},
        {"down weak", 0, 6, KoNetQuality_Good, KoNetQuality_Excellent, KoNetQuality_Poor, {{"me", 1, KoNetQuality_Poor}}},
        {"member weak", 0, 0, KoNetQuality_VeryBad, KoNetQuality_Excellent, KoNetQuality_Excellent,
         {{"bob", 1, KoNetQuality_VeryBad}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Room room;
        kortc::RoomMember bob;
        bob.audio = true;
        bob.down = c.memberDown;
        room.members["bob"] = bob;
        room.received.Admit("bob");
        StatsReporter stats(room.Make(), room.link, room.sent, room.received);
        room.link.RestartPeriod(Clock::now());
        stats.SendProbe();
        room.link.Answered(room.ProbeSeq(), c.upLoss, c.downLoss);
        stats.ReportPeriod();
        const Heard heard = room.Run();
        EXPECT_EQ(heard.weak, c.weak);
        const Json::Value& quality = room.posted.back();
        ASSERT_EQ(quality["type"], "quality");
        EXPECT_EQ(quality["up"], int(c.up));
        EXPECT_EQ(quality["down"], int(c.down));
    }
}

} // namespace
