#pragma once
// One meeting client as a user runs it: its own home and XDG folders, its
// own runtime folder (named mutexes, message bus), its own program folder
// (the client keeps its data beside itself), its own display and
// single-instance port; all clients share one local cloud.

#include "a11ytree.h"

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct ClientSetup {
    std::string label;        // "A", "B": names pictures and logs
    std::string binFolder;    // the built programs
    std::string display;      // ":<n>"
    std::string busAddress;   // the private session bus
    std::string cloudFolder;  // the shared local cloud's data folder
    std::string logFolder;    // where the client's standard error goes
    std::string fontConfig;   // the CJK font aliases the client expects
    // The device table's camera entries (JSON objects, comma-separated);
    // empty: the one "Test Camera" the meeting uses.
    std::string cameras;
    // A sound file the microphone plays once from when it opens, instead of
    // its steady test tone; empty: the tone.
    std::string microphoneFile;
    // Where the speaker writes what it plays (a 16-bit mono WAV file);
    // empty: nowhere.
    std::string speakerFile;
};

class ClientProcess final {
public:
    explicit ClientProcess(const ClientSetup& setup);
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    // Starts the client program; false when it could not be started.
    bool start();
    bool running() const;
    pid_t pid() const { return m_child ? m_child->pid() : -1; }
    // Exit code after the client ended (-1 while it runs or on time-out).
    int waitExit(int timeoutMs);
    // The session's end: SIGTERM, as a logout would send it.
    void terminate();

    const std::string& label() const { return m_setup.label; }
    const std::string& home() const { return m_home.path(); }
    const std::string& programFolder() const { return m_programFolder; }
    // Files the client and its helpers write logs to (its program folder's
    // log/, the home's data folders, its standard error).
    std::vector<std::string> logFiles() const;

    // The client's accessibility tree root (once it registered).
    std::optional<A11yNode> application() const;

private:
    ClientSetup m_setup;
    km::test::TempDir m_home;
    std::string m_programFolder;
    std::unique_ptr<km::test::ChildProcess> m_child;
};

// "/proc/<pid>/cmdline" split at its NULs.
std::vector<std::string> ProcessArguments(pid_t pid);
// Child processes of `parent` whose program file name is `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);

} // namespace e2e
