#pragma once

// The devices the stand-in engine reports: a JSON table file its owner names
// (the engine's settings), or else what the system shows
// (/sys/class/video4linux for cameras, SDL's capture and output devices for
// microphones and speakers).
#include <string>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

struct DeviceEntry {
    std::string name;
    std::string id;
    std::vector<KoCloudRTCCameraCapability> caps;
    // A file-backed sound device: a microphone plays this sound file (once,
    // then silence); a speaker writes what it plays into this WAV file.
    std::string file;
    // A file-backed device's frame times: each frame's first sample, its
    // length and the wall clock's microseconds when it was read or written,
    // one frame a line (none when empty).
    std::string times;
    // A microphone that hears the speaker: what was played comes back this
    // many ms later at this gain (0 = no echo path).
    int echoDelayMs = 0;
    double echoGain = 0;
    bool system = false; // found on the system, not in a table
    // A camera read from this V4L2 node (found on the system, or the
    // table's "v4l2"); without one a camera draws the test pattern.
    std::string v4l2;
    // Without a node: the camera-like clip (src/cameraclip.h) instead of the
    // test pattern, for the table's "picture":"clip".
    bool clip = false;
    // A camera-class device that cannot be opened (held elsewhere, broken):
    // a capture of it fails with the engine's device error.
    bool broken = false;
};

struct DeviceTable {
    std::vector<DeviceEntry> cameras;
    std::vector<DeviceEntry> mics;
    std::vector<DeviceEntry> speakers;
    std::string defaultMic;
    std::string defaultSpeaker;
    int micLevel = 0; // loudness 0..100 reported by the microphone test
    // The HDMI input: only a table that names one has it; a signal at the
    // input can be shared.
    bool hdmi = false;
    bool hdmiSignal = false;
};

// The entry of `id`, else of `fallback`, else the first; null for an empty list.
const DeviceEntry* ChooseDevice(const std::vector<DeviceEntry>& list, const std::string& id, const std::string& fallback);

// Table format:
// {"cameras":[{"name":"..","id":"..","caps":[[1280,720,30]],"v4l2":"/dev/video0"}],
//  "mics":[{"name":"..","id":"..","file":"speech.wav","echoDelayMs":60,"echoGain":0.5}],
//  "speakers":[{"name":"..","id":"..","file":"played.wav","times":"played.times"}],
//  "defaultMic":"id", "defaultSpeaker":"id", "micLevel":40, "hdmi":{"signal":true}}
// A camera entry with "broken":true cannot be opened; one with
// "picture":"clip" draws the camera-like clip ("ramp", or none, the pattern).
// A missing or malformed table file gives an empty table, never made-up devices.
// An empty `tableFile` reads the machine.
DeviceTable LoadDeviceTable(const std::string& tableFile);
DeviceTable ParseDeviceTable(const std::string& json, bool* ok);
DeviceTable ScanSystemDevices();

} // namespace kortc
