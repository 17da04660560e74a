// Sound devices plugged in and pulled out while the engine runs, on a
// private PulseAudio server whose null sinks stand for the devices. The
// engine hears of them from SDL alone: nobody calls NotifyDeviceChange.
// A program of its own, because SDL's driver is chosen once per process.
#include "audiofile.h"
#include "cloudlogin.h"
#include "engine.h"
#include "testsettings.h"
#include "reportlines.h"
#include "soundmeasure.h"
#include "sounddevices.h"

#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/soundserver.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class Reports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnDeviceChange(const char* id, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state) override
    {
        Add("device " + std::string(id) + " " + std::to_string(type) + " " + std::to_string(state));
    }
};

std::vector<std::string> Names(IKoCloudRTCDeviceCollection* list)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        names.emplace_back(list->GetDeviceName(i));
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names) {
        if (n == name)
            return true;
    }
    return false;
}

class HotplugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!km::test::SoundServer::Installed())
            GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps.sh installs it)";
        server = std::make_unique<km::test::SoundServer>(
            std::vector<std::string>{"module-null-sink sink_name=first sink_properties=device.description=First"});
        ASSERT_TRUE(server->ready()) << "the sound server answers";
        // The engine's process talks to that server only.
        setenv("PULSE_SERVER", server->address().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        unsetenv("KORTC_DEVICE_TABLE");
    }
    std::vector<std::pair<std::string, std::string>> Environment() const { return server->environment(); }
    // pactl's exit code; its output, without line ends, in `out`.
    int Control(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        const int code = server->control(args, out);
        if (out)
            out->erase(std::remove(out->begin(), out->end(), '\n'), out->end());
        return code;
    }

    km::test::TempDir dir;
    std::unique_ptr<km::test::SoundServer> server;
};

TEST_F(HotplugTest, SpeakersPluggedInAndPulledOutAreReportedAndListed)
{
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings()};
    engine.SetCallback(&reports);
    const std::vector<std::string> before = Names(engine.GetSpeakerDevices());
    ASSERT_TRUE(Has(before, "First")) << "the server's sink is listed";
    ASSERT_FALSE(Has(before, "Second"));

    // SDL lists the devices, then asks the server for news of them from a
    // thread of its own without waiting for it: a device plugged in before
    // that request reached the server is never heard of. Probe sinks, each
    // a new device, are plugged in until the engine hears of one.
    bool listening = false;
    for (int probe = 0; probe < 10 && !listening; ++probe) {
        const std::string name = "Probe" + std::to_string(probe);
        std::string probeModule;
        ASSERT_EQ(Control({"load-module", "module-null-sink", "sink_name=probe" + std::to_string(probe),
                           "sink_properties=device.description=" + name},
                          &probeModule),
                  0);
        listening = reports.WaitForLine("device " + name + " 1 0", 3);
        ASSERT_EQ(Control({"unload-module", probeModule}), 0);
        if (listening)
            ASSERT_TRUE(reports.WaitForLine("device " + name + " 1 1")) << "a heard probe is heard going";
    }
    ASSERT_TRUE(listening) << "the engine heard of no device plugged in";

    std::string module;
    ASSERT_EQ(Control({"load-module", "module-null-sink", "sink_name=second",
                       "sink_properties=device.description=Second"},
                      &module),
              0);
    ASSERT_FALSE(module.empty()) << "pactl names the module it loaded";
    EXPECT_TRUE(reports.WaitForLine("device Second 1 0")) << "plugged in";
    EXPECT_TRUE(Has(Names(engine.GetSpeakerDevices()), "Second"));
    EXPECT_EQ(engine.GetDefaultDeviceId(1), std::string("First")) << "the default stays the first";

    ASSERT_EQ(Control({"unload-module", module}), 0);
    EXPECT_TRUE(reports.WaitForLine("device Second 1 1")) << "pulled out";
    const std::vector<std::string> after = Names(engine.GetSpeakerDevices());
    EXPECT_FALSE(Has(after, "Second"));
    EXPECT_TRUE(Has(after, "First"));

    // Each change is told once, whatever else SDL announced meanwhile.
    const std::vector<std::string> lines = reports.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "device Second 1 0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "device Second 1 1"), 1);
    engine.Shutdown();
}

// A share that carries the computer's sound: what the server's default
// output plays (its monitor) reaches the other member; without the wish, or
// without a share, nothing of it does.
TEST_F(HotplugTest, AShareCarriesTheComputersSoundOnlyWhenAsked)
{
    constexpr size_t kRate = 48000;
    const std::vector<int16_t> speech = kortc::test::Speech("the quick brown fox jumps over the lazy dog",
                                                            dir.file("speech.wav"));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const std::string played = dir.file("speech-played.wav");
    {
        kortc::PlaybackFile f;
        ASSERT_TRUE(f.Open(played, int(kRate), nullptr));
        ASSERT_TRUE(f.Write(speech.data(), speech.size()));
    }
    // A's pictures come from a capture device; B hears into a file.
    const std::string tableA = dir.file("a.json"), tableB = dir.file("b.json");
    km::test::writeFile(tableA, R"({"cameras":[{"name":"grab","id":"grab","caps":[[320,180,15]]}]})");
    for (bool wanted : {true, false}) {
        SCOPED_TRACE(wanted ? "share with its sound" : "share without");
        const std::string heard = dir.file(std::string("heard-") + (wanted ? "on" : "off") + ".wav");
        km::test::writeFile(tableB, R"({"speakers":[{"name":"file","id":"sb","file":")" + heard + R"("}]})");
        const std::string room = "sharesound-" + std::to_string(::getpid()) + (wanted ? "-on" : "-off");
        const int speechMs = int(speech.size() * 1000 / kRate);
        km::test::ChildProcess::Options peerOptions;
        peerOptions.environment = {{"KORTC_DEVICE_TABLE", tableB},
                                   {"KORTC_PEER_TELL_HEARD", "1"},
                                   {"KORTC_PEER_LEAVE_ON_INPUT", "1"}};
        peerOptions.pipeInput = true; // B stays until A is done
        km::test::ChildProcess b(km::test::binDir() + "/kortc_peer",
                                 {room, "b", std::to_string(speechMs + 6000), "audio"}, peerOptions);
        std::string line;
        ASSERT_TRUE(b.started() && b.readLine(line, 20000));
        ASSERT_EQ(line, "ready");

        setenv("KORTC_DEVICE_TABLE", tableA.c_str(), 1);
        struct Errors final : IKoCloudRTCEngineCallback, kortc::test::ReportLines {
            void OnEnterRoom(bool ok, int64_t) override { Add(std::string("enter ") + (ok ? "1" : "0")); }
            void OnError(int code, const char*) override { Add("error " + std::to_string(code)); }
            void OnReceivedMessage(const char* message, const char* sender, const char*, bool) override
            {
                Add(std::string(sender) + " " + message);
            }
        } reports;
        kortc::Engine a{kortc::test::TestSettings()};
        a.SetCallback(&reports);
        ASSERT_EQ(a.Init("app", MediaRoomKey(room).c_str(), 3, ""), 0);
        a.EnterRoom(room.c_str(), "a", 0, "a");
        ASSERT_TRUE(reports.WaitForLine("enter 1"));
        a.EnableShareAudio(wanted);
        void* out = nullptr;
        ASSERT_TRUE(a.QueryInterface(KoInterface_VideoCaptureDevice, &out));
        auto* vcd = static_cast<IKoCloudRTCVCDDevice*>(out);
        vcd->SetCaptureDevice("grab", "VCDShare");
        vcd->EnableShare(true);
        ASSERT_TRUE(vcd->StartCapture());
        // With its sound the share sends (silence) at once: the speech starts
        // once B hears it, as what goes before the media path is up is lost.
        if (wanted) {
            ASSERT_TRUE(reports.WaitForLine("b heard")) << "B never heard the share";
            // A lead of silence, in which B's sound buffer lets its start-up
            // excess go (done within the speech, it moved the speech by some
            // 300 ms: 0.59 piece by piece).
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        // The server's output plays the speech while the share runs.
        km::test::ChildProcess::Options playOptions;
        playOptions.environment = Environment();
        km::test::ChildProcess player("/usr/bin/paplay", {"--device=first", played}, playOptions);
        EXPECT_EQ(player.wait(speechMs + 10000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last frames on their way
        EXPECT_TRUE(vcd->StopCapture());
        a.ExitRoom(0);
        a.Shutdown();
        unsetenv("KORTC_DEVICE_TABLE");
        b.closeInput();
        EXPECT_EQ(b.wait(20000), 0);
        for (const std::string& l : reports.Lines())
            EXPECT_NE(l, "error 3018") << "the monitor of the server's output is there";

        std::vector<int16_t> got;
        std::string error;
        ASSERT_TRUE(kortc::DecodeSoundFile(heard, int(kRate), got, &error)) << error;
        ASSERT_GT(got.size(), speech.size());
        if (wanted) {
            const kortc::test::Match m = kortc::test::BestLagPiecewise(speech, got, kRate / 4, kRate / 5);
            std::printf("the shared sound at the other member: correlation %.3f\n", m.correlation);
            EXPECT_GE(m.correlation, 0.6);
        } else {
            EXPECT_LT(kortc::test::Energy(got, 0, got.size()), kortc::test::Energy(speech, 0, speech.size()) * 1e-4);
        }
    }
}

// Without a sound server the wish ends in the engine's share-sound error,
// once, and the share goes on.
TEST(ShareSoundFailure, WithoutASoundServerTheShareReportsItsSoundError)
{
    km::test::TempDir dir;
    setenv("PULSE_SERVER", ("unix:" + dir.file("no-server")).c_str(), 1);
    const std::string table = dir.file("a.json");
    km::test::writeFile(table, R"({"cameras":[{"name":"grab","id":"grab","caps":[[320,180,15]]}]})");
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    struct Errors final : IKoCloudRTCEngineCallback, kortc::test::ReportLines {
        void OnEnterRoom(bool ok, int64_t) override { Add(std::string("enter ") + (ok ? "1" : "0")); }
        void OnError(int code, const char*) override { Add("error " + std::to_string(code)); }
    } reports;
    kortc::Engine a{kortc::test::TestSettings()};
    a.SetCallback(&reports);
    const std::string room = "nosound-" + std::to_string(::getpid());
    ASSERT_EQ(a.Init("app", MediaRoomKey(room).c_str(), 3, ""), 0);
    a.EnterRoom(room.c_str(), "a", 0, "a");
    ASSERT_TRUE(reports.WaitForLine("enter 1"));
    a.EnableShareAudio(true);
    void* out = nullptr;
    ASSERT_TRUE(a.QueryInterface(KoInterface_VideoCaptureDevice, &out));
    auto* vcd = static_cast<IKoCloudRTCVCDDevice*>(out);
    vcd->SetCaptureDevice("grab", "VCDShare");
    vcd->EnableShare(true);
    ASSERT_TRUE(vcd->StartCapture());
    EXPECT_TRUE(reports.WaitForLine("error 3018"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::string> lines = reports.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "error 3018"), 1) << "once per wish";
    EXPECT_TRUE(vcd->IsCapturing()) << "the pictures go on";
    EXPECT_TRUE(vcd->StopCapture());
    a.ExitRoom(0);
    a.Shutdown();
    unsetenv("KORTC_DEVICE_TABLE");
    unsetenv("PULSE_SERVER");
}

} // namespace
