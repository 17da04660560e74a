/*
 * Builds and tears down the processes an end-to-end test runs against. SetUp goes in order of
 * dependence: bus and cloud first, then for each label a display, its optional managers and a
 * client object that takes the addresses and folders made before it. Displays and clients are
 * pushed in step, so the same index means the same label in both lists. TearDown saves evidence
 * while everything still runs, then ends the clients before what they rely on.
 */
#include "e2efixture.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace e2e {

std::string ArtifactFolder() { return km::test::binDir() + "/../e2e-artifacts"; }

std::vector<std::string> FilesUnder(const std::string& root, const std::string& extension)
{
    // Errors go to the error code instead of being thrown: a root that does not exist gives an
    // empty list, and a failure midway gives the files found so far.
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().extension() == extension)
            files.push_back(it->path().string());
    }
    return files;
}

// A failed ASSERT leaves this method at once, but googletest still runs TearDown, which must
// therefore cope with members that were never set.
void EndToEndFixture::SetUp()
{
    fs::create_directories(ArtifactFolder());
    m_logs = m_run.file("logs");
    fs::create_directories(m_logs);
    m_bus = std::make_unique<SessionBus>(m_run.file("bus-runtime"), m_logs + "/session-bus.txt");
    ASSERT_TRUE(m_bus->ok()) << "dbus-daemon did not start";

    m_cloudFolder = m_run.file("cloud");
    fs::create_directories(m_cloudFolder);
    km::test::ChildProcess::Options cloudOptions;
    cloudOptions.errorFile = m_logs + "/localcloud.txt";
    m_cloud = std::make_unique<km::test::ChildProcess>(
        km::test::binDir() + "/localcloud", std::vector<std::string>{"--data", m_cloudFolder}, cloudOptions);
    std::string line;
    // The first line of output serves only as the sign that the cloud is up; its text is not used.
    // The wait is at most 20 seconds.
    ASSERT_TRUE(m_cloud->readLine(line, 20000)) << "the local cloud did not start";

    const char* source = std::getenv("KM_TEST_DATA_DIR");
    for (const std::string& label : Labels()) {
        m_displays.push_back(std::make_unique<VirtualDisplay>(m_logs + "/xvfb-" + label + ".txt"));
        ASSERT_TRUE(m_displays.back()->ok()) << "Xvfb did not start for " << label;
        if (WithWindowManager()) {
            km::test::ChildProcess::Options wm;
            wm.errorFile = m_logs + "/openbox-" + label + ".txt";
            wm.environment = {{"DISPLAY", m_displays.back()->name()}, {"HOME", m_run.file("wm-home")}};
            fs::create_directories(m_run.file("wm-home"));
            m_windowManagers.push_back(
                std::make_unique<km::test::ChildProcess>("/usr/bin/openbox", std::vector<std::string>{}, wm));
            ASSERT_TRUE(Eventually([&] { return m_displays.back()->hasWindowManager(); }))
                << "no window manager came up on " << label << "'s display";
        }
        if (WithCompositor()) {
            km::test::ChildProcess::Options cm;
            cm.errorFile = m_logs + "/xcompmgr-" + label + ".txt";
            cm.environment = {{"DISPLAY", m_displays.back()->name()}};
            // Kept in the same list as the window managers so that TearDown ends both; with both
            // switched on, an index in this list is not a label's index.
            m_windowManagers.push_back(
                std::make_unique<km::test::ChildProcess>("/usr/bin/xcompmgr", std::vector<std::string>{}, cm));
            ASSERT_TRUE(Eventually([&] { return m_displays.back()->hasCompositor(); }))
                << "no compositing manager came up on " << label << "'s display";
        }
        ClientSetup setup;
        setup.label = label;
        setup.binFolder = km::test::binDir();
        setup.display = m_displays.back()->name();
        setup.busAddress = m_bus->address();
        setup.cloudFolder = m_cloudFolder;
        setup.logFolder = m_logs;
        setup.fontConfig = std::string(source ? source : ".") + "/qkomeeting/fonts/komeeting-fonts.conf";
        setup.cameras = Cameras();
        setup.microphoneFile = MicrophoneFile(label);
        setup.speakerFile = SpeakerFile(label);
        m_clients.push_back(std::make_unique<ClientProcess>(setup));
    }
}

localcloud::LocalCloudScript& EndToEndFixture::script()
{
    // Made on first use. The variable has to be set before the object is constructed, and it
    // overwrites the folder an earlier test in this process may have left there.
    if (!m_script) {
        ::setenv("KM_LOCALCLOUD_DIR", m_cloudFolder.c_str(), 1);
        m_script = std::make_unique<localcloud::LocalCloudScript>();
    }
    return *m_script;
}

void EndToEndFixture::TearDown()
{
    if (HasFailure())
        KeepEvidence();
    m_clients.clear();
    m_script.reset();
    if (m_cloud) {
        m_cloud->kill(SIGTERM);
        // A negative result means the process did not end within 10 seconds, so it is killed.
        if (m_cloud->wait(10000) < 0)
            m_cloud->kill(SIGKILL);
    }
    for (auto& wm : m_windowManagers) {
        wm->kill(SIGTERM);
        if (wm->wait(10000) < 0)
            wm->kill(SIGKILL);
    }
    m_windowManagers.clear();
    m_displays.clear();
    m_bus.reset();
}

void EndToEndFixture::KeepEvidence()
{
    const std::string folder = ArtifactFolder() + "/failure";
    fs::create_directories(folder);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_logs, ec))
        fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string(),
                      fs::copy_options::overwrite_existing, ec);
    // The label goes in front because clients may have log files of the same name, which would
    // overwrite each other here.
    for (const auto& client : m_clients)
        for (const std::string& file : client->logFiles())
            fs::copy_file(file, folder + "/" + client->label() + "-" + fs::path(file).filename().string(),
                          fs::copy_options::overwrite_existing, ec);
    // SetUp can stop between a display and its client: if B's window manager fails, there are two
    // displays and one client, and only A's screen is saved.
    for (size_t i = 0; i < m_displays.size() && i < m_clients.size(); ++i)
        m_displays[i]->grab().save(QString::fromStdString(folder + "/screen-" + m_clients[i]->label() + ".png"), "PNG");
    if (m_script && m_script->ok()) {
        std::string record;
        for (const Json::Value& r : m_script->requests())
            record += Json::FastWriter().write(r);
        km::test::writeFile(folder + "/cloud-requests.txt", record);
    }
}

} // namespace e2e
