// The quality report's text and the process-wide pace of reports.
#include "qualityreport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

QualityStream Stream(const std::string& id, int base)
{
    QualityStream s;
    s.id = id;
    s.abr = base + 1;
    s.vbr = base + 2;
    s.avl = base + 3;
    s.lr = base + 4;
    s.vw = base + 5;
    s.vh = base + 6;
    s.vfps = base + 7;
    return s;
}

QualityFigures Figures()
{
    QualityFigures f;
    f.cpuClockGHz = QStringLiteral("3.20");
    f.cpuCores = 8;
    f.cpuSystem = 40;
    f.cpuProcess = 15;
    f.memTotalMB = 16000;
    f.memUsedMB = 9000;
    f.memProcessMB = 500;
    f.netType = 1;
    f.delayMs = 23;
    f.bandwidthUp = 900;
    f.bandwidthDown = 2500;
    f.lossUp = 2;
    f.lossDown = 3;
    f.localMain = Stream("", 10);
    return f;
}

} // namespace

TEST(QualityReport, GoldenText)
{
    QualityFigures f = Figures();
    f.remoteMain = {{"u-1", Stream("u-1", 20)}, {"u-3", Stream("u-3", 30)}, {"u-2", Stream("u-2", 40)},
                    {"gone", Stream("gone", 50)}, {"", Stream("", 60)}};
    f.present = {"u-1", "u-2", "u-3", ""};
    const QByteArray text = BuildQualityReport(f, "me", "svc-9", QStringLiteral("AbC123xYz0"), 1700000000123);
    EXPECT_EQ(text,
              QByteArray(R"({"from":"me","identifier":"meeting.quality.report","msgCtx":{)"
                         R"("g":{"bwd":2500,"bwu":900,"cc":8,"cf":3200,"cl":25,"cu":15,"d":23,"lrd":3,"lru":2,)"
                         R"("ma":16000,"ml":8500,"mu":500,"nt":1},)"
                         R"("mds":[{"abr":31,"avl":33,"id":"u-3","lr":34,"vbr":32,"vfps":37,"vh":36,"vw":35},)"
                         R"({"abr":41,"avl":43,"id":"u-2","lr":44,"vbr":42,"vfps":47,"vh":46,"vw":45},)"
                         R"({"abr":21,"avl":23,"id":"u-1","lr":24,"vbr":22,"vfps":27,"vh":26,"vw":25}],)"
                         R"("mus":{"abr":11,"avl":13,"id":"me","lr":14,"vbr":12,"vfps":17,"vh":16,"vw":15},)"
                         R"("ss":{}},"msgId":"AbC123xYz0","msgTime":1700000000123,"to":"svc-9"})"));
}

TEST(QualityReport, LoadsAreClampedAndClockRead)
{
    struct Case {
        const char* name;
        int cpuSystem, cpuProcess, memUsed, memProcess;
        QString clock;
        const char* expected; // the "g" figures that vary
    };
    const Case cases[] = {
        {"others busy", 40, 15, 9000, 500, "3.20", R"("cf":3200,"cl":25,)"},
        {"client above the sample", 10, 15, 400, 500, "2.5", R"("cf":2500,"cl":0,)"},
        {"equal", 15, 15, 500, 500, "", R"("cf":0,"cl":0,)"},
        {"clock not a number", 15, 5, 500, 100, "fast", R"("cf":0,"cl":10,)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityFigures f = Figures();
        f.cpuSystem = c.cpuSystem;
        f.cpuProcess = c.cpuProcess;
        f.memUsedMB = c.memUsed;
        f.memProcessMB = c.memProcess;
        f.cpuClockGHz = c.clock;
        const QByteArray text = BuildQualityReport(f, "me", "svc", QStringLiteral("x"), 1);
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        const QByteArray ml = "\"ml\":" + QByteArray::number(std::max(0, c.memUsed - c.memProcess)) + ",";
        EXPECT_TRUE(text.contains(ml)) << text.toStdString();
    }
}

TEST(QualityReport, ScreenShareForms)
{
    struct Case {
        const char* name;
        bool self, other;
        const char* ss;
    };
    const Case cases[] = {
        {"nobody shares", false, false, R"("ss":{})"},
        {"own share", true, false,
         R"("ss":{"abr":71,"avl":73,"id":"me","lr":74,"u":true,"vbr":72,"vfps":77,"vh":76,"vw":75})"},
        {"own share wins", true, true,
         R"("ss":{"abr":71,"avl":73,"id":"me","lr":74,"u":true,"vbr":72,"vfps":77,"vh":76,"vw":75})"},
        {"another's share", false, true,
         R"("ss":{"abr":81,"avl":83,"id":"me","lr":84,"u":false,"vbr":82,"vfps":87,"vh":86,"vw":85})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityFigures f = Figures();
        f.selfSharing = c.self;
        f.otherSharing = c.other;
        f.localSub = Stream("", 70);
        f.remoteSub = Stream("sharer", 80);
        const QByteArray text = BuildQualityReport(f, "me", "svc", QStringLiteral("x"), 1);
        EXPECT_TRUE(text.contains(c.ss)) << text.toStdString();
    }
}

TEST(QualityReport, ClockTextOfTheProcessorName)
{
    EXPECT_EQ(CpuClockText(QStringLiteral("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz")), QStringLiteral("3.20"));
    EXPECT_EQ(CpuClockText(QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor")), QString());
    EXPECT_EQ(CpuClockText(QStringLiteral("X @2.4 GHz")), QStringLiteral("2.4"));
}

TEST(QualityReport, StreamFiguresFromTheEngineRecords)
{
    KoCloudRTCLocalStatistics local;
    std::memset(&local, 0, sizeof(local));
    local.width = 1280;
    local.height = 720;
    local.frameRate = 25;
    local.videoBitrate = 1200;
    local.audioBitrate = 48;
    local.audioLevel = 61;
    local.upLoss = 4;
    const QualityStream l = QualityStream::FromLocal(local);
    EXPECT_EQ((std::vector<int>{l.abr, l.vbr, l.avl, l.lr, l.vw, l.vh, l.vfps}),
              (std::vector<int>{48, 1200, 61, 4, 1280, 720, 25}));

    KoCloudRTCRemoteStatistics remote;
    std::memset(&remote, 0, sizeof(remote));
    std::memset(remote.userId, 'u', sizeof(remote.userId)); // no terminating zero
    remote.width = 640;
    remote.height = 360;
    remote.frameRate = 15;
    remote.videoBitrate = 500;
    remote.audioBitrate = 32;
    remote.audioLevel = 7;
    remote.finalLoss = 9;
    const QualityStream r = QualityStream::FromRemote(remote);
    EXPECT_EQ(r.id, std::string(sizeof(remote.userId), 'u'));
    EXPECT_EQ((std::vector<int>{r.abr, r.vbr, r.avl, r.lr, r.vw, r.vh, r.vfps}),
              (std::vector<int>{32, 500, 7, 9, 640, 360, 15}));
}

TEST(QualityReport, OneReportPerIntervalInTheProcess)
{
    QualityReportPacer pacer;
    const int64_t t0 = 1700000000000;
    EXPECT_TRUE(pacer.TryTake(t0));
    EXPECT_FALSE(pacer.TryTake(t0));
    EXPECT_FALSE(pacer.TryTake(t0 + 4999));
    EXPECT_TRUE(pacer.TryTake(t0 + 5000));
    EXPECT_FALSE(pacer.TryTake(t0 + 9999));
    // A late taker counts from its own time.
    EXPECT_TRUE(pacer.TryTake(t0 + 12000));
    EXPECT_FALSE(pacer.TryTake(t0 + 16999));
    EXPECT_TRUE(pacer.TryTake(t0 + 17000));
}

TEST(QualityReport, ConcurrentTakersGetOneReport)
{
    QualityReportPacer pacer;
    const int64_t t = 1700000000000;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 1000; ++k)
                taken += pacer.TryTake(t + k) ? 1 : 0;
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(taken.load(), 1);
}
