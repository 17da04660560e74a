#pragma once

// The devices the stand-in engine reports: a JSON table named by the
// environment variable KORTC_DEVICE_TABLE, or else what the system shows
// (/sys/class/video4linux for cameras, /proc/asound/pcm for microphones and
// speakers).
#include <string>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

struct DeviceEntry {
    std::string name;
    std::string id;
    std::vector<KoCloudRTCCameraCapability> caps;
};

struct DeviceTable {
    std::vector<DeviceEntry> cameras;
    std::vector<DeviceEntry> mics;
    std::vector<DeviceEntry> speakers;
    std::string defaultMic;
    std::string defaultSpeaker;
    int micLevel = 0; // loudness 0..100 reported by the microphone test
};

// Table format:
// {"cameras":[{"name":"..","id":"..","caps":[[1280,720,30]]}],
//  "mics":[{"name":"..","id":".."}], "speakers":[...],
//  "defaultMic":"id", "defaultSpeaker":"id", "micLevel":40}
// A missing or malformed table file gives an empty table, never made-up devices.
DeviceTable LoadDeviceTable();
DeviceTable ParseDeviceTable(const std::string& json, bool* ok);
DeviceTable ScanSystemDevices();

} // namespace kortc
