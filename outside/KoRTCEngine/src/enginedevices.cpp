// The engine's devices: the lists handed out, the choices, the system's
// devices watched for coming and going, and the microphone and speaker tests.

#include "engine.h"

#include "audiofile.h"
#include "capture.h"
#include "sounddevices.h"
#include "systemsound.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kortc {

constexpr int kErrSpeakerTestFile = -1006; // the speaker test's file cannot be played

IKoCloudRTCDeviceCollection* Engine::GetCameraDevices() { return m_localDevices.List(KoDevice_Camera); }

IKoCloudRTCDeviceCollection* Engine::GetMicDevices() { return m_localDevices.List(KoDevice_Mic); }

IKoCloudRTCDeviceCollection* Engine::GetSpeakerDevices() { return m_localDevices.List(KoDevice_Speaker); }

void Engine::SetCurrentCameraDevice(const char* id) { m_localDevices.Choose(KoDevice_Camera, id); }

void Engine::SetCurrentMicDevice(const char* id) { m_localDevices.Choose(KoDevice_Mic, id); }

void Engine::SetCurrentSpeakerDevice(const char* id) { m_localDevices.Choose(KoDevice_Speaker, id); }

const char* Engine::GetDefaultDeviceId(int kind) { return m_localDevices.DefaultId(kind); }

void Engine::UseDefaultMic() { m_localDevices.UseDefault(KoDevice_Mic); }

void Engine::UseDefaultSpeaker() { m_localDevices.UseDefault(KoDevice_Speaker); }

// Both message values are dropped: whatever notification the host passes on, the devices are
// simply scanned again.
void Engine::NotifyDeviceChange(uint64_t, int64_t) { m_localDevices.Rescan(); }

// Called from the initializer of m_localDevices, before m_reports, m_share and the device table
// settings are constructed. It may therefore only store the lambdas; calling one here would reach
// members that do not exist yet.
LocalDevices::Neighbours Engine::DeviceNeighbours()
{
    LocalDevices::Neighbours n;
    // Asked at each call rather than stored as a string, so a deviceTableSource that names its
    // file late is still followed.
    n.tableFile = [this] { return DeviceTableFile(); };
    n.read = [](const std::string& file) { return LoadDeviceTable(file); };
    // The watch is handed over as a shared_ptr<void>: the holder needs no knowledge of its type,
    // and dropping the last reference still runs SoundDeviceWatch's destructor.
    n.watch = [](std::function<void()> changed) -> std::shared_ptr<void> {
        return std::make_shared<SoundDeviceWatch>(std::move(changed));
    };
    n.forget = [] { SoundDeviceWatch::Forget(); };
    n.post = [this](std::function<void()> task) { m_reports.Post(std::move(task)); };
    n.log = [this](const std::string& line) { Log(line); };
    n.hdmiSignal = [this](bool present) { m_share.HdmiSignalChanged(present); };
    n.changed = [this](const std::string& id, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state) {
        // The id is captured by value because the report may outlive this call's reference;
        // c_str() points into the lambda's own copy.
        Report_([id, type, state](IKoCloudRTCEngineCallback* cb) { cb->OnDeviceChange(id.c_str(), type, state); });
    };
    return n;
}

void Engine::StartMicDeviceTest()
{
    m_localDevices.Read();
    m_deviceTests.StartMic();
}

void Engine::StopMicDeviceTest() { m_deviceTests.StopMic(); }

void Engine::StartSpeakerDeviceTest(const char* audioFile)
{
    // Ends a test still running before the next begins, so the host is told of the first one's end
    // through the same path as an explicit stop.
    StopSpeakerDeviceTest();
    m_deviceTests.StartSpeakerFile(audioFile ? audioFile : "");
}

void Engine::StopSpeakerDeviceTest()
{
    // The end is reported only if StopSpeaker returns true, so a call that gets false raises no
    // callback.
    if (m_deviceTests.StopSpeaker())
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnSpeakerDeviceTestEnded(); });
}

DeviceTests::Events Engine::DeviceTestEvents()
{
    DeviceTests::Events e;
    e.micLevel = [this] {
        // One snapshot serves both the presence check and the level, so the two belong to the same
        // reading; without a microphone the level is 0.
        const LocalDevices::Now devices = m_localDevices.Present();
        return devices.mic ? uint32_t(devices.micLevel) : 0u;
    };
    // What went to the speaker at the playout volume (nothing without one).
    e.playedLevel = [this](const int16_t* samples, size_t count) {
        const int volume = m_sound.Volume();
        return m_localDevices.Present().speaker ? PlayedLevel(samples, count, volume) : 0u;
    };
    e.micVolume = [this](uint32_t level) { Report_([level](IKoCloudRTCEngineCallback* cb) { cb->OnTestMicVolume(level); }); };
    e.speakerVolume = [this](uint32_t level) {
        Report_([level](IKoCloudRTCEngineCallback* cb) { cb->OnTestSpeakerVolume(level); });
    };
    e.speakerFileRefused = [this](const std::string& error) {
        // A refused file is logged and reaches the host as warning -1006 with the same text, not
        // as an error.
        Log("speaker test: " + error);
        Report_([error](IKoCloudRTCEngineCallback* cb) { cb->OnWarning(kErrSpeakerTestFile, error.c_str()); });
    };
    e.readDevices = [this] { m_localDevices.Read(); };
    return e;
}

} // namespace kortc
