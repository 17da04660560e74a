#pragma once
// A whole client (KoMeeting_roomchild) in a process of its own, with its own
// home, joining a local-cloud meeting; see the head of roomchild_main.cpp
// for what it prints and reads.

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace roomchild {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The child's home folders under `home`, the cloud's data folder, offscreen Qt.
inline Environment HomeEnvironment(const km::test::TempDir& home, const std::string& cloudFolder)
{
    return {
        {"HOME", home.path()},
        {"XDG_CONFIG_HOME", home.file("config")},
        {"XDG_DATA_HOME", home.file("data")},
        {"XDG_CACHE_HOME", home.file("cache")},
        {"XDG_RUNTIME_DIR", home.path()},
        {"KM_LOCALCLOUD_DIR", cloudFolder},
        {"QT_QPA_PLATFORM", "offscreen"},
    };
}

inline std::unique_ptr<km::test::ChildProcess> Start(const std::string& number, const std::string& name,
                                                     const km::test::TempDir& program, Environment environment)
{
    km::test::ChildProcess::Options options;
    options.pipeInput = true;
    options.environment = std::move(environment);
    return std::make_unique<km::test::ChildProcess>(km::test::binDir() + "/KoMeeting_roomchild",
                                                    std::vector<std::string>{number, name, program.path()}, options);
}

// Asks the child to end and waits for it (killed after 10 s).
inline void Quit(km::test::ChildProcess* child)
{
    if (!child || !child->started())
        return;
    child->writeLine("quit");
    child->closeInput();
    if (child->wait(10000) < 0)
        child->kill(9);
}

} // namespace roomchild
