#pragma once

// This end's devices: the table read once (a file the host names, else the
// machine's own devices), the lists handed out, the devices chosen, and the
// machine's sound devices watched for coming and going.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "devicetable.h"

namespace kortc {

struct SoundWish;

// An immutable list of devices; every list handed out is kept until the
// devices end, so a caller's walk never meets a freed list.
class DeviceCollection final : public IKoCloudRTCDeviceCollection {
public:
    explicit DeviceCollection(std::vector<DeviceEntry> entries) : m_entries(std::move(entries)) {}
    ~DeviceCollection() override = default;
    uint32_t GetCount() override { return uint32_t(m_entries.size()); }
    const char* GetDeviceName(uint32_t index) override;
    const char* GetDeviceId(uint32_t index) override;
    bool GetDeviceCaps(const char* deviceId, uint32_t& count, const KoCloudRTCCameraCapability*& entries) override;
    const std::vector<DeviceEntry>& entries() const { return m_entries; }

private:
    std::vector<DeviceEntry> m_entries;
};

// Two locks: m_readMu lets one reading of the devices run at a time (held
// across the table's file, the machine's lists and the watch's start, and
// while the host names the table), m_mu guards the table, the lists and
// the choices and is a leaf. m_readMu comes first where both are held;
// neither is held while a device's change or a log line is handed on.
class LocalDevices {
public:
    struct Neighbours {
        // The table file to read now; empty: the machine's devices.
        std::function<std::string()> tableFile;
        // Reads a table (LoadDeviceTable).
        std::function<DeviceTable(const std::string& file)> read;
        // Starts watching the machine's sound devices: `changed` is called
        // (on any thread) as they come or go; the watch ends with the handle.
        std::function<std::shared_ptr<void>(std::function<void()> changed)> watch;
        // Drops the word of changes that a reading is about to cover.
        std::function<void()> forget;
        // A task for the report thread.
        std::function<void(std::function<void()> task)> post;
        std::function<void(const std::string& line)> log;
        // The HDMI input's signal came or went (told before the devices' changes).
        std::function<void(bool present)> hdmiSignal;
        // A device came or went, in the order found: microphones, speakers, cameras.
        std::function<void(const std::string& id, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state)>
            changed;
    };

    explicit LocalDevices(Neighbours neighbours);
    ~LocalDevices();
    LocalDevices(const LocalDevices&) = delete;
    LocalDevices& operator=(const LocalDevices&) = delete;

    // The devices of a kind now, as a list that stays readable until the
    // devices end (the same list again while it has not changed).
    IKoCloudRTCDeviceCollection* List(TagKoCloudRTCDeviceType type);
    // The chosen device of a kind (null or empty: the default).
    void Choose(TagKoCloudRTCDeviceType type, const char* id);
    void UseDefault(TagKoCloudRTCDeviceType type);
    // The table's default microphone (0) or speaker (1), else "".
    const char* DefaultId(int kind);

    // The devices read once; the machine's sound devices watched from then on.
    void Read();
    // Reads the devices again and hands on each one that came or went.
    void Rescan();
    // No watch from now on (the report thread is about to stop).
    void StopWatch();

    // The chosen microphone and speaker, the devices listed and the
    // microphone's level, into `wish` (the devices read first).
    void SoundChoice(SoundWish& wish);
    // The chosen camera's node and clip, left as they are without a camera
    // (the devices read first).
    bool CameraChoice(std::string& node, bool& clip);
    // Whether the chosen camera draws the clip; only a named table is read
    // for it (the machine's devices name no clip and are never watched here).
    bool ClipChosen();
    // Whether there is any camera (the devices read first).
    bool AnyCamera();
    // Whether the table has an HDMI input; the table read once, without a watch.
    bool HdmiInput();

    // What the table says now, without reading it.
    struct Now {
        bool mic = false, speaker = false;
        int micLevel = 0;
    };
    Now Present();
    // A camera of the list by its id.
    bool FindCamera(const std::string& id, DeviceEntry& out);
    bool HdmiSignal();

private:
    void ReadOnce(bool watch);
    // With m_readMu held.
    void WatchLocked(const std::string& file);
    std::shared_ptr<DeviceCollection>& LatestLocked(TagKoCloudRTCDeviceType type);

    const Neighbours m_n;
    std::mutex m_readMu;
    std::shared_ptr<void> m_watch;    // under m_readMu
    bool m_watchStopped = false;      // under m_readMu
    std::atomic<bool> m_rescanPending{false};

    std::mutex m_mu;
    DeviceTable m_table;
    bool m_loaded = false;
    std::shared_ptr<DeviceCollection> m_cameras, m_mics, m_speakers;
    std::vector<std::shared_ptr<DeviceCollection>> m_retired;
    std::string m_defaultId[2];
    // the devices chosen (empty: the default)
    std::string m_micId, m_speakerId, m_cameraId;
};

} // namespace kortc
