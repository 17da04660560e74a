// Sound devices plugged in and pulled out while the engine runs, on a
// private PulseAudio server whose null sinks stand for the devices. The
// engine hears of them from SDL alone: nobody calls NotifyDeviceChange.
// A program of its own, because SDL's driver is chosen once per process.
#include "engine.h"
#include "reportlines.h"

#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kDaemon = "/usr/bin/pulseaudio";
const char* const kControl = "/usr/bin/pactl";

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
        if (::access(kDaemon, X_OK) != 0 || ::access(kControl, X_OK) != 0)
            GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps.sh installs it)";
        ::mkdir(runtime.c_str(), 0700);
        km::test::ChildProcess::Options options;
        options.environment = Environment();
        options.errorFile = dir.file("pulseaudio.log");
        daemon = std::make_unique<km::test::ChildProcess>(
            kDaemon,
            std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--log-target=stderr", "-L",
                                     "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
                                     "module-null-sink sink_name=first sink_properties=device.description=First"},
            options);
        ASSERT_TRUE(daemon->started());
        ASSERT_TRUE(km::test::waitUntil([this] { return Control({"info"}) == 0; })) << "the sound server answers";
        // The engine's process talks to that server only.
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        unsetenv("KORTC_DEVICE_TABLE");
    }
    void TearDown() override
    {
        if (daemon) {
            daemon->kill(SIGTERM);
            daemon->wait();
        }
    }
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        return {{"HOME", dir.path()}, {"XDG_RUNTIME_DIR", runtime}, {"XDG_CONFIG_HOME", dir.file("config")},
                {"PULSE_SERVER", "unix:" + socket}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
    }
    // pactl's exit code; its output in `out`.
    int Control(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        km::test::ChildProcess::Options options;
        options.environment = Environment();
        options.errorFile = dir.file("pactl.log");
        km::test::ChildProcess pactl(kControl, args, options);
        std::string line;
        while (pactl.readLine(line, 5000)) {
            if (out)
                *out += line;
        }
        return pactl.wait(5000);
    }

    km::test::TempDir dir;
    std::string runtime = dir.file("run");
    std::string socket = dir.file("run/native");
    std::unique_ptr<km::test::ChildProcess> daemon;
};

TEST_F(HotplugTest, SpeakersPluggedInAndPulledOutAreReportedAndListed)
{
    Reports reports;
    kortc::Engine engine;
    engine.SetCallback(&reports);
    const std::vector<std::string> before = Names(engine.GetSpeakerDevices());
    ASSERT_TRUE(Has(before, "First")) << "the server's sink is listed";
    ASSERT_FALSE(Has(before, "Second"));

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

} // namespace
