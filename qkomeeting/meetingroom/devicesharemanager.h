#pragma once
// Capture-device sharing ("HDMI" in the share source dialog). So far only
// the stored choice of the capture device is kept here.

#include <string>

class DeviceShareManager {
public:
    static DeviceShareManager* GetInstance();

    // The capture device the user chose (the stored setting
    // "Video/VCDShareDevID"); empty when none was chosen.
    std::string GetVCDDeviceID() const;

private:
    DeviceShareManager() = default;
};
