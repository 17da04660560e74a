#pragma once
// What every end-to-end test sets up: a private session bus, one local
// cloud, and two clients ("A", "B"), each on a virtual X server of its own.
// On failure every log, the widget trees and the cloud's request record are
// copied to build/e2e-artifacts/failure/.

#include "clientprocess.h"
#include "sessionbus.h"
#include "virtualdisplay.h"

#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

constexpr auto kStepLimit = std::chrono::seconds(30);

// build/e2e-artifacts
std::string ArtifactFolder();
// Files below `root` with the extension (".dmp").
std::vector<std::string> FilesUnder(const std::string& root, const std::string& extension);

// Polls `done` until it holds or the step's limit passes, resting between
// tries (a try may walk a widget tree over the bus).
template <typename Pred>
bool Eventually(Pred done, std::chrono::milliseconds limit = kStepLimit)
{
    return km::test::waitUntil(
        [&] {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        },
        limit);
}

class EndToEndFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Copies what tells why a run failed into the artifacts.
    virtual void KeepEvidence();
    // The cloud's scripting interface (found through the cloud's folder).
    localcloud::LocalCloudScript& script();
    // The clients a test sets up, one display each ("A", "B" unless told).
    virtual std::vector<std::string> Labels() const { return {"A", "B"}; }
    // Whether each display runs a window manager (openbox), as a desktop does.
    virtual bool WithWindowManager() const { return false; }
    // Whether a compositing manager (xcompmgr) runs beside it: translucent
    // windows then show what lies below them.
    virtual bool WithCompositor() const { return false; }
    // The camera entries of every client's device table (see ClientSetup).
    virtual std::string Cameras() const { return {}; }
    // The sound file a client's microphone plays (empty: its steady tone)
    // and the file its speaker writes (empty: none), by the client's label.
    virtual std::string MicrophoneFile(const std::string&) const { return {}; }
    virtual std::string SpeakerFile(const std::string&) const { return {}; }

    km::test::TempDir m_run;
    std::string m_logs;
    std::string m_cloudFolder;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<km::test::ChildProcess> m_cloud;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    std::vector<std::unique_ptr<VirtualDisplay>> m_displays;
    std::vector<std::unique_ptr<km::test::ChildProcess>> m_windowManagers;
    std::vector<std::unique_ptr<ClientProcess>> m_clients;
};

} // namespace e2e
