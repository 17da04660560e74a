#pragma once
// Shared by the player tests: the media files, a device list the test can
// add to and take from, and a message window that pumps the core's messages.

#include "mediafiles.h"

#include <platform/media.h>
#include <platform/msgbus.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace playertest {

inline const mediatest::TestFiles& TheFiles() { return mediatest::SharedTestFiles(); }
inline std::wstring W(const std::string& s) { return mediatest::Wide(s); }

// The outputs the layer sees; changes reach the registered clients.
class TestDevices final : public platform::media::AudioDeviceList {
public:
    std::vector<std::wstring> OutputDevices() override;
    void Watch(std::function<void(const std::wstring&, DWORD)> changed) override;
    void Add(const std::wstring& id);
    void Remove(const std::wstring& id);

private:
    std::mutex m_m;
    std::vector<std::wstring> m_devices;
    std::function<void(const std::wstring&, DWORD)> m_changed;
};

// Pumps the bus until pred holds or ms pass.
bool PumpUntil(const std::function<bool()>& pred, int ms = 8000);

} // namespace playertest
