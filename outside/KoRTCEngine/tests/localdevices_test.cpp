#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "devicelists.h"
#include "localdevices.h"
#include "soundsteps.h"

namespace {

using kortc::DeviceEntry;
using kortc::DeviceTable;
using kortc::LocalDevices;
using namespace std::chrono_literals;

DeviceEntry Entry(const std::string& id, const std::string& name = "")
{
    DeviceEntry e;
    e.id = id;
    e.name = name.empty() ? "name of " + id : name;
    return e;
}

// A told change, as "mic+id", "speaker-id", "camera+id".
std::string Told(const std::string& id, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state)
{
    const char* kind = type == KoDevice_Mic ? "mic" : type == KoDevice_Speaker ? "speaker" : "camera";
    return kind + std::string(state == KoDeviceState_Added ? "+" : state == KoDeviceState_Removed ? "-" : "?") + id;
}

// The devices' surroundings: a table file in a folder of its own (read by
// the real reader), or the machine's devices kept here, a watch that only
// keeps its callback, and a report thread whose tasks the test runs.
struct Surroundings {
    std::string folder, file;
    bool useFile = true;
    DeviceTable machine;
    int reads = 0, watches = 0, forgets = 0, watchesEnded = 0;
    std::function<void()> watchChanged;
    std::vector<std::function<void()>> posted;
    std::vector<std::string> log, told;
    std::vector<bool> hdmi;
    // Run in the callbacks that report: a check that the devices' lock is free.
    std::function<void()> whileTelling;

    Surroundings()
    {
        char dir[] = "/tmp/localdevices-XXXXXX";
        folder = mkdtemp(dir) ? dir : "";
        file = folder + "/devices.json";
    }
    ~Surroundings()
    {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
    void Write(const std::string& json) { std::ofstream(file) << json; }

    LocalDevices::Neighbours Neighbours()
    {
        LocalDevices::Neighbours n;
        n.tableFile = [this] { return useFile ? file : std::string(); };
        n.read = [this](const std::string& name) {
            ++reads;
            return name.empty() ? machine : kortc::LoadDeviceTable(name);
        };
        n.watch = [this](std::function<void()> changed) {
            ++watches;
            watchChanged = std::move(changed);
            // The handle's end is the watch's end.
            return std::shared_ptr<void>(new int(0), [this](void* p) {
                ++watchesEnded;
                delete static_cast<int*>(p);
            });
        };
        n.forget = [this] { ++forgets; };
        n.post = [this](std::function<void()> task) { posted.push_back(std::move(task)); };
        n.log = [this](const std::string& line) { log.push_back(line); };
        n.hdmiSignal = [this](bool present) {
            if (whileTelling)
                whileTelling();
            hdmi.push_back(present);
        };
        n.changed = [this](const std::string& id, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state) {
            if (whileTelling)
                whileTelling();
            told.push_back(Told(id, type, state));
        };
        return n;
    }
    void RunPosted()
    {
        std::vector<std::function<void()>> tasks;
        tasks.swap(posted);
        for (auto& t : tasks)
            t();
    }
};

// A table change, what is told of it, and the HDMI signal's word.
struct RescanCase {
    const char* what;
    bool readBefore; // the devices were read before the change
    const char* before;
    const char* after;
    std::vector<std::string> told;
    std::vector<bool> hdmi;
};

TEST(LocalDevicesTest, ARescanTellsEachDeviceThatCameOrWentAndTheHdmiSignal)
{
    const std::vector<RescanCase> cases = {
        {"nothing changed", true, R"({"mics":[{"id":"m1"}],"cameras":[{"id":"c1"}]})",
         R"({"mics":[{"id":"m1","name":"renamed"}],"cameras":[{"id":"c1"}]})", {}, {}},
        {"kinds in order, gone before come", true,
         R"({"mics":[{"id":"m1"}],"speakers":[{"id":"s1"},{"id":"s2"}],"cameras":[{"id":"c1"}]})",
         R"({"cameras":[{"id":"c2"}],"speakers":[{"id":"s2"}],"mics":[{"id":"m1"},{"id":"m2"}]})",
         {"mic+m2", "speaker-s1", "camera-c1", "camera+c2"}, {}},
        {"the first reading tells no device", false, "{}",
         R"({"mics":[{"id":"m1"}],"hdmi":{"signal":true}})", {}, {true}},
        {"a signal comes", true, R"({"hdmi":{"signal":false}})", R"({"hdmi":{"signal":true}})", {}, {true}},
        {"a signal goes with its input", true, R"({"hdmi":{"signal":true}})", "{}", {}, {false}},
        {"a missing file is no devices", true, R"({"speakers":[{"id":"s1"}]})", "", {"speaker-s1"}, {}},
    };
    for (const RescanCase& c : cases) {
        SCOPED_TRACE(c.what);
        Surroundings s;
        LocalDevices devices(s.Neighbours());
        s.Write(c.before);
        if (c.readBefore)
            devices.Read();
        if (*c.after)
            s.Write(c.after);
        else
            std::remove(s.file.c_str());
        devices.Rescan();
        EXPECT_EQ(s.told, c.told);
        EXPECT_EQ(s.hdmi, c.hdmi);
        EXPECT_EQ(s.watches, 0) << "a table file is never watched";
    }
}

TEST(LocalDevicesTest, AListStaysTheSameUntilItChangesAndAnOldOneStaysReadable)
{
    Surroundings s;
    LocalDevices devices(s.Neighbours());
    s.Write(R"({"cameras":[{"id":"c1","name":"Front","caps":[[640,480,30]]}]})");
    IKoCloudRTCDeviceCollection* first = devices.List(KoDevice_Camera);
    EXPECT_EQ(devices.List(KoDevice_Camera), first);
    EXPECT_EQ(Ids(first), std::vector<std::string>{"c1"});
    EXPECT_EQ(Ids(devices.List(KoDevice_Mic)), std::vector<std::string>{});
    EXPECT_EQ(s.reads, 1) << "read once";

    // The same id under another name is another list.
    s.Write(R"({"cameras":[{"id":"c1","name":"Back"}]})");
    devices.Rescan();
    IKoCloudRTCDeviceCollection* second = devices.List(KoDevice_Camera);
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->GetDeviceName(0), "Back");
    EXPECT_STREQ(first->GetDeviceName(0), "Front");
    const auto caps = CapsOf(first, "c1");
    ASSERT_TRUE(caps);
    ASSERT_EQ(caps->size(), 1u);
    EXPECT_EQ(caps->front().width, 640);
    EXPECT_FALSE(CapsOf(first, "c9"));
    EXPECT_STREQ(first->GetDeviceId(5), "");
}

// A choice made, and the devices the sound takes of it.
struct ChoiceCase {
    const char* what;
    std::function<void(LocalDevices&)> choose;
    const char* mic;
    const char* speaker;
};

TEST(LocalDevicesTest, TheSoundTakesTheChosenDeviceElseTheDefaultElseTheFirst)
{
    const std::vector<ChoiceCase> cases = {
        {"nothing chosen: the defaults", [](LocalDevices&) {}, "m2", "s2"},
        {"chosen", [](LocalDevices& d) { d.Choose(KoDevice_Mic, "m3"); d.Choose(KoDevice_Speaker, "s1"); }, "m3", "s1"},
        {"an unknown choice: the default",
         [](LocalDevices& d) { d.Choose(KoDevice_Mic, "gone"); d.Choose(KoDevice_Speaker, nullptr); }, "m2", "s2"},
        {"back to the default",
         [](LocalDevices& d) {
             d.Choose(KoDevice_Mic, "m3");
             d.Choose(KoDevice_Speaker, "s1");
             d.UseDefault(KoDevice_Mic);
             d.UseDefault(KoDevice_Speaker);
         },
         "m2", "s2"},
        {"a camera's choice is not the sound's", [](LocalDevices& d) { d.Choose(KoDevice_Camera, "m3"); }, "m2", "s2"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Surroundings s;
        s.Write(R"({"mics":[{"id":"m1"},{"id":"m2"},{"id":"m3"}],"speakers":[{"id":"s1"},{"id":"s2"}],)"
                R"("defaultMic":"m2","defaultSpeaker":"s2","micLevel":37})");
        LocalDevices devices(s.Neighbours());
        c.choose(devices);
        kortc::SoundWish wish;
        devices.SoundChoice(wish);
        EXPECT_TRUE(wish.haveMic);
        EXPECT_TRUE(wish.haveSpeaker);
        EXPECT_EQ(wish.mic.id, c.mic);
        EXPECT_EQ(wish.speaker.id, c.speaker);
        EXPECT_EQ(wish.micLevel, 37);
        EXPECT_EQ(wish.micIds, (std::vector<std::string>{"m1", "m2", "m3"}));
        EXPECT_EQ(wish.speakerIds, (std::vector<std::string>{"s1", "s2"}));
        EXPECT_STREQ(devices.DefaultId(0), "m2");
        EXPECT_STREQ(devices.DefaultId(1), "s2");
        EXPECT_STREQ(devices.DefaultId(2), "");
    }
}

TEST(LocalDevicesTest, ChoicesAreLoggedAndTheCameraFollowsItsOwn)
{
    Surroundings s;
    s.Write(R"({"cameras":[{"id":"c1"},{"id":"c2","picture":"clip","v4l2":"/dev/video7"}]})");
    LocalDevices devices(s.Neighbours());
    std::string node = "kept";
    bool clip = false;
    EXPECT_TRUE(devices.CameraChoice(node, clip));
    EXPECT_EQ(node, "");
    EXPECT_FALSE(devices.ClipChosen());
    devices.Choose(KoDevice_Camera, "c2");
    EXPECT_TRUE(devices.CameraChoice(node, clip));
    EXPECT_EQ(node, "/dev/video7");
    EXPECT_TRUE(clip);
    EXPECT_TRUE(devices.ClipChosen());
    devices.Choose(KoDevice_Mic, "m1");
    devices.UseDefault(KoDevice_Speaker);
    devices.UseDefault(KoDevice_Camera); // no such thing: nothing logged
    EXPECT_EQ(s.log, (std::vector<std::string>{"camera c2", "mic m1", "speaker default"}));

    // Without cameras the choice leaves what the caller had.
    s.Write("{}");
    devices.Rescan();
    node = "kept";
    EXPECT_FALSE(devices.CameraChoice(node, clip));
    EXPECT_EQ(node, "kept");
    EXPECT_FALSE(devices.AnyCamera());
}

TEST(LocalDevicesTest, WhatIsReadWhenAndWhatIsNot)
{
    Surroundings s;
    s.Write(R"({"mics":[{"id":"m1"}],"speakers":[{"id":"s1"}],"micLevel":20,)"
            R"("cameras":[{"id":"c1"}],"hdmi":{"signal":true}})");
    LocalDevices devices(s.Neighbours());
    // Before any reading the table is empty and nothing reads it.
    DeviceEntry found;
    EXPECT_FALSE(devices.FindCamera("c1", found));
    EXPECT_FALSE(devices.HdmiSignal());
    EXPECT_FALSE(devices.Present().mic);
    EXPECT_EQ(s.reads, 0);
    EXPECT_TRUE(devices.HdmiInput());
    EXPECT_EQ(s.reads, 1);
    EXPECT_TRUE(devices.FindCamera("c1", found));
    EXPECT_EQ(found.id, "c1");
    EXPECT_TRUE(devices.HdmiSignal());
    const LocalDevices::Now now = devices.Present();
    EXPECT_TRUE(now.mic);
    EXPECT_TRUE(now.speaker);
    EXPECT_EQ(now.micLevel, 20);
    devices.Read();
    devices.AnyCamera();
    EXPECT_EQ(s.reads, 1) << "read once";
}

TEST(LocalDevicesTest, TheMachinesSoundDevicesAreWatchedAndABurstIsReadOnce)
{
    Surroundings s;
    s.useFile = false;
    s.machine.mics = {Entry("m1")};
    LocalDevices devices(s.Neighbours());
    // The clip is only in a table: the machine is not read for it.
    EXPECT_FALSE(devices.ClipChosen());
    EXPECT_EQ(s.reads, 0);
    devices.Read();
    ASSERT_EQ(s.watches, 1);
    ASSERT_TRUE(s.watchChanged);

    s.machine.mics = {Entry("m1"), Entry("m2")};
    s.watchChanged();
    s.watchChanged();
    s.watchChanged();
    ASSERT_EQ(s.posted.size(), 1u) << "one reading for a burst";
    s.RunPosted();
    EXPECT_EQ(s.forgets, 1);
    EXPECT_EQ(s.told, std::vector<std::string>{"mic+m2"});
    EXPECT_EQ(s.watches, 1) << "the watch goes on";

    s.machine.speakers = {Entry("s1")};
    s.watchChanged();
    ASSERT_EQ(s.posted.size(), 1u) << "a later change is read again";
    s.RunPosted();
    EXPECT_EQ(s.told, (std::vector<std::string>{"mic+m2", "speaker+s1"}));

    devices.StopWatch();
    EXPECT_EQ(s.watchesEnded, 1);
    devices.Rescan();
    EXPECT_EQ(s.watches, 1) << "no watch after its stop";
}

TEST(LocalDevicesTest, TheCaptureInputsReadingStartsNoWatch)
{
    Surroundings s;
    s.useFile = false;
    LocalDevices devices(s.Neighbours());
    EXPECT_FALSE(devices.HdmiInput());
    devices.Read();
    EXPECT_EQ(s.watches, 0) << "read already, by the inputs";
    devices.Rescan();
    EXPECT_EQ(s.watches, 1) << "a rescan watches";
}

TEST(LocalDevicesTest, ChangesAreToldWithoutTheDevicesLock)
{
    Surroundings s;
    s.Write(R"({"mics":[{"id":"m1"}]})");
    LocalDevices devices(s.Neighbours());
    devices.Read();
    int checked = 0;
    // From another thread, so a lock still held fails the check rather than the run.
    s.whileTelling = [&] {
        auto other = std::async(std::launch::async, [&] { return devices.Present().mic; });
        EXPECT_EQ(other.wait_for(5s), std::future_status::ready) << "the devices' lock is held while telling";
        ++checked;
        if (other.wait_for(0s) != std::future_status::ready)
            std::abort(); // the future's end would wait for ever
    };
    s.Write(R"({"speakers":[{"id":"s1"}],"hdmi":{"signal":true}})");
    devices.Rescan();
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(s.told, (std::vector<std::string>{"mic-m1", "speaker+s1"}));
}

} // namespace
