#pragma once
// A private session bus for one run: the accessibility bus (AT-SPI) starts
// on it when the first program asks for it, and the test reads the
// programs' widget trees through it.

#include <testsupport/childprocess.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class SessionBus final {
public:
    // `runtimeFolder` (private, 0700) takes the accessibility bus's socket,
    // which would otherwise lie in a folder every run of this user shares.
    SessionBus(const std::string& runtimeFolder, const std::string& errorFile);
    // Ends the bus and what it started (the accessibility bus launcher, its
    // bus and registry), each by its process id.
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool ok() const { return !m_address.empty(); }
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }
    // The accessibility bus's address, starting its launcher on first use
    // as a toolkit's request would; empty when it cannot be had.
    std::string accessibilityAddress() const;

private:
    std::unique_ptr<km::test::ChildProcess> m_daemon;
    std::string m_address;
};

// The process exists and has not ended (a zombie has).
bool IsRunning(pid_t pid);

// Processes of this user whose environment holds `entry` ("NAME=value"),
// this process left out.
std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry);

} // namespace e2e
