// The engine's devices: the lists handed out, the choices, the system's
// devices watched for coming and going, and the microphone and speaker tests.

#include "engine.h"

#include "audiofile.h"
#include "sounddevices.h"
#include "systemsound.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kortc {

constexpr int kErrSpeakerTestFile = -1006; // the speaker test's file cannot be played

IKoCloudRTCDeviceCollection* Engine::Snapshot(std::vector<DeviceEntry> DeviceTable::*list,
                                              std::shared_ptr<DeviceCollection>& latest)
{
    std::lock_guard<std::mutex> lock(m_mu);
    LoadDevicesLocked();
    const std::vector<DeviceEntry>& now = m_devices.*list;
    auto same = [&](const std::vector<DeviceEntry>& old) {
        if (old.size() != now.size())
            return false;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i].id != now[i].id || old[i].name != now[i].name)
                return false;
        }
        return true;
    };
    if (!latest || !same(latest->entries())) {
        if (latest)
            m_retired.push_back(latest);
        latest = std::make_shared<DeviceCollection>(now);
    }
    return latest.get();
}

IKoCloudRTCDeviceCollection* Engine::GetCameraDevices() { return Snapshot(&DeviceTable::cameras, m_cameras); }

IKoCloudRTCDeviceCollection* Engine::GetMicDevices() { return Snapshot(&DeviceTable::mics, m_mics); }

IKoCloudRTCDeviceCollection* Engine::GetSpeakerDevices() { return Snapshot(&DeviceTable::speakers, m_speakers); }

void Engine::SetCurrentCameraDevice(const char* id)
{
    Log(std::string("camera ") + (id ? id : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_cameraId = id ? id : "";
}

void Engine::SetCurrentMicDevice(const char* id)
{
    Log(std::string("mic ") + (id ? id : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_micId = id ? id : "";
}

void Engine::SetCurrentSpeakerDevice(const char* id)
{
    Log(std::string("speaker ") + (id ? id : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_speakerId = id ? id : "";
}

const char* Engine::GetDefaultDeviceId(int kind)
{
    if (kind != 0 && kind != 1)
        return "";
    std::lock_guard<std::mutex> lock(m_mu);
    LoadDevicesLocked();
    m_defaultId[kind] = kind == 0 ? m_devices.defaultMic : m_devices.defaultSpeaker;
    return m_defaultId[kind].c_str();
}

void Engine::UseDefaultMic()
{
    Log("mic default");
    std::lock_guard<std::mutex> lock(m_mu);
    m_micId.clear();
}

void Engine::UseDefaultSpeaker()
{
    Log("speaker default");
    std::lock_guard<std::mutex> lock(m_mu);
    m_speakerId.clear();
}

void Engine::LoadDevicesLocked()
{
    if (m_devicesLoaded)
        return;
    m_devices = LoadDeviceTable(DeviceTableFile());
    m_devicesLoaded = true;
    WatchSoundDevicesLocked();
}

void Engine::WatchSoundDevicesLocked()
{
    // A table file changes only when the host says so; the machine's own
    // devices come and go by themselves, and SDL tells.
    if (m_soundWatch || !DeviceTableFile().empty())
        return;
    m_soundWatch = std::make_unique<SoundDeviceWatch>([this] {
        // Several devices often come at once: one reading covers them.
        if (m_rescanPending.exchange(true))
            return;
        m_reports.Post([this] {
            m_rescanPending = false;
            SoundDeviceWatch::Forget();
            NotifyDeviceChange(0, 0);
        });
    });
}

void Engine::NotifyDeviceChange(uint64_t, int64_t)
{
    // The system says something changed: read the table again and report
    // each device that came or went.
    struct Change {
        std::string id;
        TagKoCloudRTCDeviceType type;
        TagKoCloudRTCDeviceState state;
    };
    std::vector<Change> changes;
    bool hdmiWas = false, hdmiNow = false;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        DeviceTable fresh = LoadDeviceTable(DeviceTableFile());
        auto diff = [&](const std::vector<DeviceEntry>& before, const std::vector<DeviceEntry>& after,
                        TagKoCloudRTCDeviceType type) {
            auto has = [](const std::vector<DeviceEntry>& l, const std::string& id) {
                for (const DeviceEntry& e : l) {
                    if (e.id == id)
                        return true;
                }
                return false;
            };
            for (const DeviceEntry& e : before) {
                if (!has(after, e.id))
                    changes.push_back({e.id, type, KoDeviceState_Removed});
            }
            for (const DeviceEntry& e : after) {
                if (!has(before, e.id))
                    changes.push_back({e.id, type, KoDeviceState_Added});
            }
        };
        if (m_devicesLoaded) {
            diff(m_devices.mics, fresh.mics, KoDevice_Mic);
            diff(m_devices.speakers, fresh.speakers, KoDevice_Speaker);
            diff(m_devices.cameras, fresh.cameras, KoDevice_Camera);
        }
        hdmiWas = m_devicesLoaded && m_devices.hdmi && m_devices.hdmiSignal;
        hdmiNow = fresh.hdmi && fresh.hdmiSignal;
        m_devices = std::move(fresh);
        m_devicesLoaded = true;
        WatchSoundDevicesLocked();
    }
    if (hdmiWas != hdmiNow)
        m_share.HdmiSignalChanged(hdmiNow);
    for (const Change& c : changes) {
        Report_([c](IKoCloudRTCEngineCallback* cb) { cb->OnDeviceChange(c.id.c_str(), c.type, c.state); });
    }
}

void Engine::StartMicDeviceTest()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        LoadDevicesLocked();
    }
    m_deviceTests.StartMic();
}

void Engine::StopMicDeviceTest() { m_deviceTests.StopMic(); }

void Engine::StartSpeakerDeviceTest(const char* audioFile)
{
    StopSpeakerDeviceTest();
    std::vector<int16_t> sound;
    std::string error;
    if (!DecodeSoundFile(audioFile ? audioFile : "", DeviceTests::kSpeakerRate, sound, &error)) {
        Log("speaker test: " + error);
        Report_([error](IKoCloudRTCEngineCallback* cb) { cb->OnWarning(kErrSpeakerTestFile, error.c_str()); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mu);
        LoadDevicesLocked();
    }
    m_deviceTests.StartSpeaker(std::move(sound));
}

void Engine::StopSpeakerDeviceTest()
{
    if (m_deviceTests.StopSpeaker())
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnSpeakerDeviceTestEnded(); });
}

DeviceTests::Events Engine::DeviceTestEvents()
{
    DeviceTests::Events e;
    e.micLevel = [this] {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_devices.mics.empty() ? 0u : uint32_t(m_devices.micLevel);
    };
    // What went to the speaker at the playout volume (nothing without one).
    e.playedLevel = [this](const int16_t* samples, size_t count) {
        const int volume = m_sound.Volume();
        std::lock_guard<std::mutex> lock(m_mu);
        return m_devices.speakers.empty() ? 0u : PlayedLevel(samples, count, volume);
    };
    e.micVolume = [this](uint32_t level) { Report_([level](IKoCloudRTCEngineCallback* cb) { cb->OnTestMicVolume(level); }); };
    e.speakerVolume = [this](uint32_t level) {
        Report_([level](IKoCloudRTCEngineCallback* cb) { cb->OnTestSpeakerVolume(level); });
    };
    return e;
}

} // namespace kortc
