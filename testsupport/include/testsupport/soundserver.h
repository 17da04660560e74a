#pragma once
// A private PulseAudio server for one test: its own socket, home and runtime
// folder, started with the modules given, ended with the object.

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace km::test {

class SoundServer {
public:
    // Whether the server and its control tool are installed.
    static bool Installed();

    // Each module line is loaded at start ("module-null-sink sink_name=a").
    explicit SoundServer(const std::vector<std::string>& modules);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // True once the server answers its control tool.
    bool ready() const { return m_ready; }
    // "unix:<socket>", the value of PULSE_SERVER that reaches it.
    std::string address() const { return "unix:" + m_socket; }
    // What a child process of the test needs to talk to this server only.
    std::vector<std::pair<std::string, std::string>> environment() const;
    // pactl's exit code; its output lines, each ended by a newline, in `out`.
    int control(const std::vector<std::string>& args, std::string* out = nullptr) const;
    std::string file(const std::string& relative) const { return m_dir.file(relative); }

private:
    TempDir m_dir;
    std::string m_runtime;
    std::string m_socket;
    std::unique_ptr<ChildProcess> m_daemon;
    bool m_ready = false;
};

} // namespace km::test
