#include "playerfixture.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace playertest {

const Files& TheFiles()
{
    static Files f = [] {
        Files out;
        char tmpl[] = "/tmp/km-player-XXXXXX";
        out.dir = mkdtemp(tmpl);
        out.clip = out.dir + "/count.mp4";
        out.tone = out.dir + "/tone.m4a";
        out.cut = out.dir + "/cut.mp4";
        out.text = out.dir + "/text.mp4";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (out.dir + "/out.raw").c_str(), 1);
        mediatest::ClipSpec spec;
        spec.seconds = 1.0;
        EXPECT_EQ(mediatest::MakeClip(out.clip, spec), "");
        spec.video = false;
        EXPECT_EQ(mediatest::MakeClip(out.tone, spec), "");
        EXPECT_TRUE(mediatest::CutFile(out.clip, out.cut, 0.5));
        EXPECT_TRUE(mediatest::WriteText(out.text, "this is no movie\n"));
        return out;
    }();
    return f;
}

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<std::wstring> TestDevices::OutputDevices()
{
    std::lock_guard<std::mutex> lock(m_m);
    return m_devices;
}

void TestDevices::Watch(std::function<void(const std::wstring&, DWORD)> changed)
{
    std::lock_guard<std::mutex> lock(m_m);
    m_changed = std::move(changed);
}

void TestDevices::Add(const std::wstring& id)
{
    std::function<void(const std::wstring&, DWORD)> cb;
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_devices.push_back(id);
        cb = m_changed;
    }
    if (cb)
        cb(id, DEVICE_STATE_ACTIVE);
}

void TestDevices::Remove(const std::wstring& id)
{
    std::function<void(const std::wstring&, DWORD)> cb;
    {
        std::lock_guard<std::mutex> lock(m_m);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
            if (*it == id) {
                m_devices.erase(it);
                break;
            }
        cb = m_changed;
    }
    if (cb)
        cb(id, DEVICE_STATE_NOTPRESENT);
}

bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::PumpMessages(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace playertest
