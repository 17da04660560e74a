/*
 * Implements the fixture's changeable device list and its wait loop. A device change is stored
 * under the mutex and then announced through the callback that Watch stored, on the thread that
 * called Add or Remove.
 */
#include "playerfixture.h"

#include <QCoreApplication>

#include <chrono>
#include <gtest/gtest.h>

namespace playertest {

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
    // The callback is copied under the lock and run after it is released, so it can call
    // OutputDevices() without locking m_m a second time.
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
    // The predicate is tested before the clock, so a condition that already holds succeeds even
    // with ms at 0. Each failed test runs one round of bus messages and Qt events.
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
