#include <gtest/gtest.h>

#include <QTcpServer>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <testsupport/temphome.h>

#include "devicetable.h"
#include "engine.h"

namespace {

// Collects the engine's reports, which come on its own thread.
class Reports final : public IKoCloudRTCEngineCallback {
public:
    void OnEnterRoom(bool success, int64_t result) override { Add("enter " + std::to_string(success) + " " + std::to_string(result)); }
    void OnError(int code, const char*) override { Add("error " + std::to_string(code)); }
    void OnDeviceChange(const char* id, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state) override
    {
        Add("device " + std::string(id) + " " + std::to_string(type) + " " + std::to_string(state));
    }
    void OnTestMicVolume(uint32_t v) override { Add("mic " + std::to_string(v)); }
    void OnDetectNetworkReachable(uint32_t id, const char* address, bool reachable, int) override
    {
        Add("probe " + std::to_string(id) + " " + address + " " + std::to_string(reachable));
    }

    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() >= n; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mu);
        return lines;
    }

private:
    void Add(std::string s)
    {
        std::lock_guard<std::mutex> lock(mu);
        lines.push_back(std::move(s));
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
};

class EngineTest : public ::testing::Test {
protected:
    void WriteTable(const std::string& json)
    {
        std::ofstream(table) << json;
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    }
    void TearDown() override { unsetenv("KORTC_DEVICE_TABLE"); }
    km::test::TempDir dir;
    std::string table = dir.file("devices.json");
};

TEST(DeviceTableTest, ParsesEntriesAndRejectsMalformedText)
{
    bool ok = false;
    kortc::DeviceTable t = kortc::ParseDeviceTable(
        R"({"cameras":[{"name":"Cam","id":"c1","caps":[[1280,720,30],[640,480,15]]},{"name":"no id"}],
            "mics":[{"name":"麦克风","id":"m1"}],"defaultMic":"m1","micLevel":140})",
        &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(t.cameras.size(), 1u); // an entry without an id is no device
    ASSERT_EQ(t.cameras[0].caps.size(), 2u);
    EXPECT_EQ(t.cameras[0].caps[1].width, 640);
    EXPECT_EQ(t.cameras[0].caps[1].fps, 15);
    EXPECT_EQ(t.mics[0].name, "麦克风");
    EXPECT_EQ(t.micLevel, 100);

    for (const char* bad : {"", "[1,2]", "{\"cameras\":", "not json"}) {
        ok = true;
        t = kortc::ParseDeviceTable(bad, &ok);
        EXPECT_FALSE(ok) << bad;
        EXPECT_TRUE(t.cameras.empty() && t.mics.empty() && t.speakers.empty()) << bad;
    }
}

TEST_F(EngineTest, CollectionsFollowTheTableAndOldListsStayReadable)
{
    WriteTable(R"({"cameras":[{"name":"Cam A","id":"a","caps":[[320,240,10]]}],"mics":[{"name":"M","id":"m"}],
                   "speakers":[{"name":"S","id":"s"}],"defaultMic":"m","defaultSpeaker":"s"})");
    kortc::Engine engine;
    IKoCloudRTCDeviceCollection* first = engine.GetCameraDevices();
    ASSERT_EQ(first->GetCount(), 1u);
    EXPECT_STREQ(first->GetDeviceName(0), "Cam A");
    EXPECT_STREQ(first->GetDeviceId(5), "");
    uint32_t n = 0;
    const KoCloudRTCCameraCapability* caps = nullptr;
    ASSERT_TRUE(first->GetDeviceCaps("a", n, caps));
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(caps[0].height, 240);
    EXPECT_FALSE(first->GetDeviceCaps("zz", n, caps));
    EXPECT_EQ(engine.GetCameraDevices(), first); // unchanged table, same list
    EXPECT_STREQ(engine.GetDefaultDeviceId(0), "m");
    EXPECT_STREQ(engine.GetDefaultDeviceId(1), "s");
    EXPECT_STREQ(engine.GetDefaultDeviceId(7), "");

    Reports reports;
    engine.SetCallback(&reports);
    WriteTable(R"({"cameras":[{"name":"Cam B","id":"b"}],"mics":[{"name":"M","id":"m"}],"speakers":[]})");
    engine.NotifyDeviceChange(7, 0);
    ASSERT_TRUE(reports.WaitFor(3));
    EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"device s 1 1", "device a 2 1", "device b 2 0"}));
    IKoCloudRTCDeviceCollection* second = engine.GetCameraDevices();
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->GetDeviceName(0), "Cam B");
    EXPECT_STREQ(first->GetDeviceName(0), "Cam A"); // the old walk still reads its list
    engine.Shutdown();
}

TEST_F(EngineTest, MissingTableFileMeansNoDevices)
{
    setenv("KORTC_DEVICE_TABLE", dir.file("absent.json").c_str(), 1);
    kortc::Engine engine;
    EXPECT_EQ(engine.GetMicDevices()->GetCount(), 0u);
    EXPECT_STREQ(engine.GetDefaultDeviceId(0), "");
}

TEST_F(EngineTest, RoomEntryIsRefusedWithoutAMediaServiceAndReportsStopAtShutdown)
{
    WriteTable(R"({"mics":[{"name":"M","id":"m"}],"micLevel":37})");
    Reports reports;
    kortc::Engine engine;
    engine.SetCallback(&reports);
    engine.EnterRoom("123", "u1", 0, "name"); // not initialised
    ASSERT_EQ(engine.Init("app", "1", 3, dir.file("log").c_str()), 0);
    EXPECT_NE(engine.Init("", "1", 3, ""), 0);
    engine.EnterRoom("123", "u1", 0, "name");
    ASSERT_TRUE(reports.WaitFor(4));
    EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"error -1002", "enter 0 -1002", "error -1001", "enter 0 -1001"}));

    engine.StartMicDeviceTest();
    ASSERT_TRUE(reports.WaitFor(5));
    EXPECT_EQ(reports.Lines()[4], "mic 37");
    engine.Shutdown();
    const size_t after = reports.Lines().size();
    engine.NotifyDeviceChange(0, 0);
    engine.EnterRoom("1", "u", 0, "n");
    EXPECT_EQ(reports.Lines().size(), after);
}

TEST_F(EngineTest, ProbesReachOnlyLoopbackHosts)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string closedHost = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    const std::string open = "127.0.0.1:" + std::to_string(server.serverPort());

    Reports reports;
    kortc::Engine engine;
    engine.SetCallback(&reports);
    const uint32_t a = engine.TestNetworkReachable(open.c_str(), true, 5000);
    const uint32_t b = engine.TestNetworkReachable(closedHost.c_str(), true, 5000);
    const uint32_t c = engine.TestNetworkReachable("192.0.2.1:80", true, 5000); // never sent
    EXPECT_TRUE(a != b && b != c && a != 0);
    ASSERT_TRUE(reports.WaitFor(3));
    std::vector<std::string> lines = reports.Lines();
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> want{"probe " + std::to_string(a) + " " + open + " 1",
                                  "probe " + std::to_string(b) + " " + closedHost + " 0",
                                  "probe " + std::to_string(c) + " 192.0.2.1:80 0"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
    engine.Shutdown();
}

} // namespace
