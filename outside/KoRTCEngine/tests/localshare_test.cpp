// This end's share without the engine: which input's pictures go out, what
// the members are told and when, the reports, and the capture inputs made
// on asking, all through the share's neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "localshare.h"
#include "senttally.h"
#include "shareframes.h"

namespace {

using kortc::DeviceEntry;
using kortc::LocalShare;
using namespace std::chrono_literals;

// Reports as they would reach the user's callback.
class Callback final : public IKoCloudRTCEngineCallback {
public:
    explicit Callback(std::vector<std::string>& journal) : m_journal(journal) {}
    void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent e) override
    {
        m_journal.push_back("capture " + std::to_string(int(e)));
    }
    void OnFirstLocalVideoFrame(TagKoCloudRTCStreamType type) override
    {
        m_journal.push_back("first " + std::to_string(int(type)));
    }

private:
    std::vector<std::string>& m_journal;
};

// The engine as the share sees it. Each call is written to one journal in
// order; the members' word reads the share back as the engine's does, so a
// share that called out with its lock held would hang here.
struct Around {
    std::mutex mu;
    std::vector<std::string> journal;
    std::vector<DeviceEntry> cameras;
    bool hdmi = false, signal = false;
    int hdmiAsked = 0;
    ShareFrames frames;
    LocalShare* share = nullptr;

    void Note(std::string line)
    {
        std::lock_guard<std::mutex> lock(mu);
        journal.push_back(std::move(line));
    }
    LocalShare::Neighbours Neighbours()
    {
        LocalShare::Neighbours n;
        n.log = [this](const std::string& line) { Note("log " + line); };
        n.report = [this](LocalShare::Report r) {
            std::lock_guard<std::mutex> lock(mu);
            Callback cb(journal);
            r(&cb);
        };
        n.post = [](std::function<void()> task) { task(); };
        n.sendStream = [this] {
            const LocalShare::Shape s = share->Current();
            Note(s.sharing ? "send " + std::to_string(s.width) + "x" + std::to_string(s.height) : "send none");
        };
        n.road = [](LocalShare::Road&) { return false; }; // out of the room: nothing is encoded
        n.encoderFailed = [this](const std::string& error) { Note("encoder " + error); };
        n.findCamera = [this](const std::string& id, DeviceEntry& out) {
            for (const DeviceEntry& e : cameras)
                if (e.id == id) {
                    out = e;
                    return true;
                }
            return false;
        };
        n.hdmiInput = [this] {
            ++hdmiAsked;
            return hdmi;
        };
        n.hdmiSignal = [this] { return hdmi && signal; };
        return n;
    }
    std::vector<std::string> Journal()
    {
        std::lock_guard<std::mutex> lock(mu);
        return journal;
    }
};

// A grey I420 picture of w x h.
struct Picture {
    Picture(int w, int h) : bytes(size_t(w * h * 3 / 2), char(0x80))
    {
        frame.videoFormat = KoPixel_I420;
        frame.bufferType = 0;
        frame.data = bytes.data();
        frame.length = uint32_t(bytes.size());
        frame.width = uint32_t(w);
        frame.height = uint32_t(h);
        frame.rotation = 0;
        frame.timestamp = 0;
    }
    std::vector<char> bytes;
    KoCloudRTCVideoFrame frame{};
};

class LocalShareTest : public ::testing::Test {
protected:
    LocalShareTest() { around.share = &share; }
    void TearDown() override { share.Shutdown(); }
    Around around;
    kortc::SentTally sent;
    LocalShare share{15, sent, around.Neighbours()};
};

constexpr int kVcd = LocalShare::kInputCapture, kHdmi = LocalShare::kInputHdmi;

// What an input does to the share: begin (w x h), a picture (w x h), end,
// or the screen share's stop; `result` is what begin and stop answer.
struct Step {
    char op; // 'B' begin, 'F' picture, 'E' end, 'S' stop
    int owner;
    int w, h;
    bool result;
};

struct InputCase {
    const char* name;
    std::vector<Step> steps;
    int delivered;         // pictures handed on to the sink
    uint32_t counted;      // pictures counted for the figures
    LocalShare::Shape end; // the shape at the end
    std::vector<std::string> journal;
};

const std::vector<std::string> kVcdBegun = {"log share capture device", "send 640x360", "first 1"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LocalShareTest, OneInputSharesAtATimeAndTheMembersAreToldEachChange)
{
    const InputCase cases[] = {
        {"an input's pictures go out at an even size",
         {{'B', kVcd, 641, 361, true}, {'F', kVcd, 640, 360, false}, {'F', kVcd, 640, 360, false}, {'E', kVcd, 0, 0, false}},
         2, 2, {false, 640, 360},
         Then(kVcdBegun, {"log input share ended", "send none"})},
        {"the HDMI input shares under its own name",
         {{'B', kHdmi, 1280, 720, true}, {'F', kHdmi, 1280, 720, false}},
         1, 1, {true, 1280, 720},
         {"log share HDMI input", "send 1280x720", "first 1"}},
        {"the other input is refused and its end changes nothing",
         {{'B', kVcd, 640, 360, true}, {'B', kHdmi, 1280, 720, false}, {'F', kHdmi, 1280, 720, false},
          {'E', kHdmi, 0, 0, false}, {'E', kVcd, 0, 0, false}},
         0, 0, {false, 640, 360},
         Then(kVcdBegun, {"log input share refused: another input is shared", "log input share ended", "send none"})},
        {"a refused input leaves the sharing one's pictures going out",
         {{'B', kVcd, 640, 360, true}, {'B', kHdmi, 1280, 720, false}, {'F', kVcd, 640, 360, false}},
         1, 1, {true, 640, 360},
         Then(kVcdBegun, {"log input share refused: another input is shared"})},
        {"a picture of another size is told to the members",
         {{'B', kVcd, 640, 360, true}, {'F', kVcd, 320, 180, false}, {'F', kVcd, 320, 180, false}},
         2, 2, {true, 320, 180},
         Then(kVcdBegun, {"send 320x180"})},
        {"a stop ends an input's pictures without a report",
         {{'B', kVcd, 640, 360, true}, {'S', 0, 0, 0, false}, {'F', kVcd, 640, 360, false}, {'E', kVcd, 0, 0, false}},
         0, 0, {false, 640, 360},
         Then(kVcdBegun, {"log input share ended", "send none"})},
        {"a stop with nothing shared does nothing",
         {{'S', 0, 0, 0, false}},
         0, 0, {false, 0, 0},
         {}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        Around world;
        kortc::SentTally sent;
        LocalShare share{15, sent, world.Neighbours()};
        world.share = &share;
        share.SetFrameSink(world.frames.Sink());
        for (const Step& s : c.steps) {
            Picture picture(s.w ? s.w : 2, s.h ? s.h : 2);
            switch (s.op) {
            case 'B': EXPECT_EQ(share.BeginInputShare(s.owner, s.w, s.h), s.result); break;
            case 'F': share.InputShareFrame(s.owner, picture.frame); break;
            case 'E': share.EndInputShare(s.owner); break;
            case 'S': EXPECT_EQ(share.Stop(), s.result); break;
            }
        }
        uint32_t counted = 0;
        const LocalShare::Shape end = share.TakeFrames(counted);
        EXPECT_EQ(counted, c.counted);
        uint32_t again = 99;
        share.TakeFrames(again);
        EXPECT_EQ(again, 0u) << "the count starts again";
        EXPECT_EQ(end.sharing, c.end.sharing);
        EXPECT_EQ(share.Sharing(), c.end.sharing);
        EXPECT_EQ(end.width, c.end.width);
        EXPECT_EQ(end.height, c.end.height);
        EXPECT_EQ(world.frames.Count(), c.delivered);
        EXPECT_EQ(world.Journal(), c.journal);
        share.Shutdown();
    }
}

TEST_F(LocalShareTest, TheSharesAudioSwitchDescribesOnlyARunningShare)
{
    share.ShareAudioChanged(true);
    ASSERT_TRUE(share.BeginInputShare(kVcd, 640, 360));
    share.ShareAudioChanged(false);
    EXPECT_EQ(around.Journal(), Then({"log EnableShareAudio on"}, Then(kVcdBegun, {"log EnableShareAudio off", "send 640x360"})));
}

TEST_F(LocalShareTest, TheCaptureInputsAreMadeOnAskingAndTheHdmiInputOnlyWhereThereIsOne)
{
    struct Case {
        KoCloudRTCInterfaceID id;
        bool hdmi;
        bool found;
    } cases[] = {
        {KoInterface_VideoCaptureDevice, false, true},
        {KoInterface_VideoCaptureDevice, true, true},
        {KoInterface_HdmiInput, false, false},
        {KoInterface_HdmiInput, true, true},
        {KoInterface_Reserved, true, false},
        {KoCloudRTCInterfaceID(7), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.id)) + (c.hdmi ? " with HDMI" : " without HDMI"));
        around.hdmi = c.hdmi;
        around.hdmiAsked = 0;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(share.QueryInterface(c.id, &out), c.found);
        EXPECT_EQ(out != nullptr, c.found);
        EXPECT_EQ(around.hdmiAsked, 1) << "the devices are read whatever is asked for";
        void* again = nullptr;
        share.QueryInterface(c.id, &again);
        EXPECT_EQ(again, out) << "one object for the share's life";
    }
    EXPECT_FALSE(share.QueryInterface(KoInterface_VideoCaptureDevice, nullptr));
}

TEST_F(LocalShareTest, TheCaptureDeviceSharesAtItsCamerasFirstSize)
{
    DeviceEntry a;
    a.id = "a";
    a.name = "Capture A";
    a.caps.push_back({321, 241, 30, 0});
    DeviceEntry b;
    b.id = "b";
    b.broken = true;
    around.cameras = {a, b};
    share.SetFrameSink(around.frames.Sink());
    void* out = nullptr;
    ASSERT_TRUE(share.QueryInterface(KoInterface_VideoCaptureDevice, &out));
    auto* vcd = static_cast<IKoCloudRTCVCDDevice*>(out);
    vcd->EnableShare(true);
    struct Case {
        const char* id;
        bool starts;
    } cases[] = {{"gone", false}, {"b", false}, {"a", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        vcd->SetCaptureDevice(c.id, "VCDShare");
        EXPECT_EQ(vcd->StartCapture(), c.starts);
        EXPECT_EQ(share.Sharing(), c.starts);
    }
    ASSERT_TRUE(around.frames.WaitForCount(2));
    EXPECT_EQ(around.frames.Last().width, 320u);
    const LocalShare::Shape shape = share.Current();
    EXPECT_EQ(shape.width, 320);
    EXPECT_EQ(shape.height, 240);
    EXPECT_TRUE(vcd->StopCapture());
    EXPECT_FALSE(share.Sharing());
    const std::vector<std::string> journal = around.Journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "log capture device: no device gone"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "log capture device: device b cannot be opened"), journal.end());
    const auto begun = std::find(journal.begin(), journal.end(), "send 320x240");
    ASSERT_NE(begun, journal.end());
    EXPECT_NE(std::find(begun, journal.end(), "send none"), journal.end()) << "its end is told";
}

} // namespace
