// The capture inputs: the video-capture device (preview, share, honest start
// failures) and the HDMI input (signal reports, share only with a signal).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <testsupport/temphome.h>
#include <testsupport/fakeclock.h>

#include "engine.h"
#include "pattern.h"
#include "testsettings.h"
#include "reportlines.h"
#include "shareframes.h"

namespace {

// Events become text lines that a test can wait for, while pictures are only counted, with the
// size of the latest one kept.
class VcdReports final : public IKoCloudRTCVCDEventCallback, public kortc::test::ReportLines {
public:
    void OnVCDError(KoCloudRTCErrorCode code, const char*) override { Add("error " + std::to_string(code)); }
    void OnVCDCaptureStarted() override { Add("started"); }
    void OnVCDCaptureStopped() override { Add("stopped"); }
    void OnVCDIncomingVideoFrame(KoCloudRTCVideoFrame* f) override
    {
        std::lock_guard<std::mutex> lock(mu);
        ++frames;
        width = f->width;
        height = f->height;
        firstLuma.assign(f->data + 4, f->data + 64);
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mu);
        return frames;
    }
    // Public so that a test can read width and height together under one lock. It isn't recursive
    // and Frames() takes it too, so don't call Frames() while holding it.
    std::mutex mu;
    int frames = 0;
    uint32_t width = 0, height = 0;
    std::vector<char> firstLuma;
};

// The signal's changes become lines and pictures a count, so a test can wait for either on its
// own.
class HdmiReports final : public IKoCloudRTCHDMIDeviceObserver, public kortc::test::ReportLines {
public:
    void OnHDMIDeviceSignalValid() override { Add("valid"); }
    void OnHDMIDeviceSignalInvalid() override { Add("invalid"); }
    void OnHDMIDeviceVideoFrame(KoCloudRTCVideoFrame*) override
    {
        std::lock_guard<std::mutex> lock(mu);
        ++frames;
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mu);
        return frames;
    }
    std::mutex mu;
    int frames = 0;
};

class CaptureTest : public ::testing::Test {
protected:
    // The unnamed stream closes at the end of its statement, so the whole table is on disk before
    // the variable names it. The tests here call this before building their engine, and may call
    // it again to change the devices under a running one.
    void WriteTable(const std::string& json)
    {
        std::ofstream(table) << json;
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    }
    // The variable belongs to the process, so left set it would carry this test's table into the
    // next test.
    void TearDown() override { unsetenv("KORTC_DEVICE_TABLE"); }
    km::test::TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // calls dir.file().
    std::string table = dir.file("devices.json");
};

// The first 64 luma bytes of a pattern picture (the frame number in the first four).
std::vector<char> PatternStart(const std::string& key, uint32_t frame, int w, int h)
{
    // Drawn as the sub stream's picture, so it can be compared with what the share sends. The
    // picture needs at least 64 bytes for the copy below.
    std::vector<char> out;
    kortc::DrawPattern(key, int(KoStream_Sub), frame, w, h, out);
    return std::vector<char>(out.begin(), out.begin() + 64);
}

TEST_F(CaptureTest, InterfacesExistOnlyForDevicesTheMachineHas)
{
    WriteTable(R"({"cameras":[{"name":"USB Video","id":"v1"}]})");
    kortc::Engine engine{kortc::test::TestSettings()};
    // Starts as a non-null value, so the null checks below prove that a refused query clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(engine.QueryInterface(KoInterface_HdmiInput, &out)); // no HDMI input in the table
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(engine.QueryInterface(KoInterface_Reserved, &out));
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(engine.QueryInterface(KoInterface_VideoCaptureDevice, &out));
    ASSERT_NE(out, nullptr);
    void* again = nullptr;
    ASSERT_TRUE(engine.QueryInterface(KoInterface_VideoCaptureDevice, &again));
    EXPECT_EQ(again, out); // one device object for the engine's life
    // With nowhere to put the object the query is refused, even for a device that exists.
    EXPECT_FALSE(engine.QueryInterface(KoInterface_VideoCaptureDevice, nullptr));
}

TEST_F(CaptureTest, ADeviceThatIsMissingOrBrokenFailsToStartWithTheDeviceError)
{
    WriteTable(R"({"cameras":[{"name":"Capture A","id":"a"},{"name":"Capture B","id":"b","broken":true}]})");
    kortc::Engine engine{kortc::test::TestSettings()};
    void* out = nullptr;
    ASSERT_TRUE(engine.QueryInterface(KoInterface_VideoCaptureDevice, &out));
    auto* vcd = static_cast<IKoCloudRTCVCDDevice*>(out);
    VcdReports reports;
    vcd->SetEventCallback(&reports);
    vcd->EnablePreview(true, 0);
    // An empty id, an id the table lacks, and one it lists but marks as broken.
    struct Case {
        const char* id;
    } cases[] = {{""}, {"gone"}, {"b"}};
    // Each failed start adds one report, so the waits are for 1, 2 and 3 lines. All three lines
    // read the same, so without the count a case could pass on the line of the one before.
    size_t seen = 0;
    for (const Case& c : cases) {
        vcd->SetCaptureDevice(c.id, "VCDShare");
        EXPECT_FALSE(vcd->StartCapture()) << c.id;
        EXPECT_FALSE(vcd->IsCapturing()) << c.id;
        ASSERT_TRUE(reports.WaitFor(++seen)) << c.id;
        EXPECT_EQ(reports.Lines().back(), "error 3000") << c.id;
    }
    EXPECT_FALSE(vcd->StopCapture()); // nothing ran
    EXPECT_EQ(reports.Frames(), 0);
    // The reports are declared after the engine and so are destroyed before it; detaching them
    // keeps the engine from holding a dead pointer.
    vcd->SetEventCallback(nullptr);
}

TEST_F(CaptureTest, PreviewGivesTheDevicesPicturesAndShareFeedsTheShareStream)
{
    WriteTable(R"({"cameras":[{"name":"USB 2.0 Video Grabber","id":"grab","caps":[[640,360,30]]}]})");
    kortc::Engine engine{kortc::test::TestSettings()};
    ShareFrames share;
    engine.SetShareFrameSink(share.Sink());
    void* out = nullptr;
    ASSERT_TRUE(engine.QueryInterface(KoInterface_VideoCaptureDevice, &out));
    auto* vcd = static_cast<IKoCloudRTCVCDDevice*>(out);
    VcdReports reports;
    vcd->SetEventCallback(&reports);
    vcd->SetCaptureDevice("grab", "VCDShare");
    EXPECT_STREQ(vcd->GetCaptureDevice(), "grab");

    // Preview only: pictures to the callback, none to the room.
    vcd->EnablePreview(true, 0);
    ASSERT_TRUE(vcd->StartCapture());
    EXPECT_TRUE(vcd->IsCapturing());
    ASSERT_TRUE(km::test::waitUntil([&] { return reports.Frames() >= 3; }, std::chrono::milliseconds(5000)));
    {
        // The size expected is the one in the table's caps entry, 640 by 360.
        std::lock_guard<std::mutex> lock(reports.mu);
        EXPECT_EQ(reports.width, 640u);
        EXPECT_EQ(reports.height, 360u);
    }
    // Checked while the capture still runs and after three previews, so a picture wrongly shared
    // has had time to show up.
    EXPECT_EQ(share.Count(), 0);
    EXPECT_TRUE(vcd->StopCapture());
    // Preview goes off before the second start, which leaves the share as the only taker of
    // pictures.
    vcd->EnablePreview(false, 0);
    EXPECT_TRUE(reports.WaitForLine("stopped"));

    // Share: the same device's pictures are the share sub-stream.
    vcd->EnableShare(true);
    ASSERT_TRUE(vcd->StartCapture());
    ASSERT_TRUE(km::test::waitUntil([&] { return share.Count() >= 3; }, std::chrono::milliseconds(5000)));
    {
        const ShareFrames::Frame last = share.Last();
        EXPECT_EQ(last.width, 640u);
        // The device's own pattern, not the screen's.
        const std::vector<char> luma = last.Start(64);
        ASSERT_EQ(luma.size(), 64u);
        uint32_t frame = 0;
        // Which picture came last depends on timing, so its number is read from its own first four
        // bytes and the expected one is drawn for that number.
        std::memcpy(&frame, luma.data(), sizeof frame);
        EXPECT_EQ(luma, PatternStart("vcd:grab", frame, 640, 360));
        // Same number but another device's key: the start must differ, or the match above would
        // say nothing about which device drew it.
        EXPECT_NE(luma, PatternStart("vcd:other", frame, 640, 360));
    }
    // Switching the share off keeps the capture but no picture goes out.
    vcd->EnableShare(false);
    EXPECT_TRUE(vcd->IsCapturing());
    const int sent = share.Count();
    // One more picture is allowed, as it may have been on its way when the share was switched off:
    // with 3 sent, a count of 4 passes and 5 fails.
    EXPECT_FALSE(km::test::waitUntil([&] { return share.Count() > sent + 1; }, std::chrono::milliseconds(400)));
    EXPECT_TRUE(vcd->StopCapture());
    vcd->SetEventCallback(nullptr);
}

TEST_F(CaptureTest, TheHdmiInputReportsItsSignalAndSharesOnlyWithOne)
{
    // The input is listed without a signal, so the interface exists though there is nothing to
    // share yet.
    WriteTable(R"({"cameras":[],"hdmi":{"signal":false}})");
    kortc::Engine engine{kortc::test::TestSettings()};
    ShareFrames share;
    engine.SetShareFrameSink(share.Sink());
    void* out = nullptr;
    ASSERT_TRUE(engine.QueryInterface(KoInterface_HdmiInput, &out));
    auto* hdmi = static_cast<IKoCloudRTCHDMIDevice*>(out);
    HdmiReports reports;
    EXPECT_TRUE(hdmi->SetObserver(&reports));
    EXPECT_FALSE(hdmi->StartShare()); // no signal: nothing to share
    EXPECT_FALSE(hdmi->StopShare());

    WriteTable(R"({"cameras":[],"hdmi":{"signal":true}})");
    // Comes after the table is rewritten, so that the engine finds the new signal state when it is
    // told of a change.
    engine.NotifyDeviceChange(7, 0);
    ASSERT_TRUE(reports.WaitForLine("valid"));
    ASSERT_TRUE(hdmi->StartShare());
    // A running share feeds both the share stream and the observer, so both counts must rise.
    ASSERT_TRUE(km::test::waitUntil([&] { return share.Count() >= 2 && reports.Frames() >= 2; }, std::chrono::milliseconds(5000)));

    // The signal goes: reported, and the share ends with it.
    WriteTable(R"({"cameras":[],"hdmi":{"signal":false}})");
    engine.NotifyDeviceChange(7, 0);
    ASSERT_TRUE(reports.WaitForLine("invalid"));
    // False because the share has already ended with the signal, leaving nothing to stop.
    EXPECT_FALSE(hdmi->StopShare());
    const int sent = share.Count();
    const int shown = reports.Frames();
    // No late picture is allowed here: the counts are taken after "invalid" was reported, and a
    // single further picture on either side within 300 ms fails the test.
    EXPECT_FALSE(km::test::waitUntil([&] { return share.Count() > sent || reports.Frames() > shown; }, std::chrono::milliseconds(300)));
    hdmi->SetObserver(nullptr);
}

} // namespace
