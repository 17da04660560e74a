// The process's DTLS certificate is made once the engine starts, on a thread
// of its own, and a media connection made afterwards takes it ready-made.
//
// GStreamer makes that certificate once per process, so no test of this
// program makes a connection but the first one: another's, run before it in
// the same process, would have made the certificate already.

#include <gtest/gtest.h>

#include <gst/gst.h>
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "KoRTCWebRtc/dtlskey.h"
#include "KoRTCWebRtc/peerlink.h"
#include "engine.h"
#include "testsettings.h"

namespace {

using namespace std::chrono_literals;

// What GStreamer's DTLS decoder says of the process's certificate: made
// (once, by whichever decoder comes first) or taken by a later decoder.
class CertificateLines {
public:
    struct Line {
        bool made;
        std::string thread;
        bool afterEntry; // the engine's EnterRoom had returned when it was said
    };

    CertificateLines()
    {
        gst_debug_set_active(TRUE);
        gst_debug_set_threshold_for_name("dtlsdec", GST_LEVEL_DEBUG);
        gst_debug_add_log_function(&CertificateLines::OnLog, this, nullptr);
    }
    ~CertificateLines() { gst_debug_remove_log_function_by_data(this); }

    void EntryReturned()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_entryReturned = true;
        m_cv.notify_all();
    }
    // Waits (bounded) for a line that `want` accepts.
    template <typename Pred>
    bool WaitFor(Pred want, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, limit, [&] {
            for (const Line& l : m_lines)
                if (want(l))
                    return true;
            return false;
        });
    }
    std::vector<Line> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_lines;
    }

private:
    static void OnLog(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                      GstDebugMessage* message, gpointer data)
    {
        if (std::strcmp(gst_debug_category_get_name(category), "dtlsdec") != 0)
            return;
        const char* text = gst_debug_message_get(message);
        if (!text)
            return;
        const bool made = std::strstr(text, "no agent with generated cert found") != nullptr;
        const bool taken = std::strstr(text, "using agent with generated cert") != nullptr;
        if (!made && !taken)
            return;
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        auto* self = static_cast<CertificateLines*>(data);
        std::unique_lock<std::mutex> lock(self->m_mu);
        // The certificate's maker is held until EnterRoom has returned, bounded:
        // an entry that waited for the certificate would still be inside then.
        if (made)
            self->m_cv.wait_for(lock, 60s, [self] { return self->m_entryReturned; });
        self->m_lines.push_back({made, name, self->m_entryReturned});
        self->m_cv.notify_all();
    }

    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Line> m_lines;
    bool m_entryReturned = false;
};

// The threads of this process by name.
bool ThreadNamed(const char* name)
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent* t = ::readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + t->d_name + "/comm");
        std::string line;
        found = found || (std::getline(comm, line) && line == name);
    }
    ::closedir(tasks);
    return found;
}

TEST(DtlsCertificate, IsMadeOnItsOwnThreadOnceTheEngineEntersARoomAndTheFirstOfferTakesIt)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    CertificateLines lines;
    kortc::Engine engine{kortc::test::TestSettings()};
    ASSERT_EQ(engine.Init("app", "", 3, ""), 0);
    // A program that only starts the engine (the client, before any meeting)
    // starts nothing for it.
    EXPECT_FALSE(ThreadNamed(kortc::webrtc::kDtlsKeyThreadName)) << "the engine's start began the certificate";
    engine.EnterRoom("key-room", "u1", 0, "key");
    lines.EntryReturned();

    // Made without any connection, away from the caller.
    ASSERT_TRUE(lines.WaitFor([](const CertificateLines::Line& l) { return l.made; }, 120s))
        << "no certificate made after the room's entry";
    {
        const std::vector<CertificateLines::Line> seen = lines.Lines();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].thread, kortc::webrtc::kDtlsKeyThreadName);
        EXPECT_TRUE(seen[0].afterEntry) << "EnterRoom waited for the certificate";
    }

    // A connection's offer, made after it, makes no certificate of its own.
    std::mutex mu;
    std::condition_variable cv;
    bool offered = false;
    kortc::webrtc::PeerLinkConfig config;
    config.role = kortc::webrtc::Role::Offerer;
    config.send = {kortc::webrtc::StreamKind::CameraBig, kortc::webrtc::StreamKind::Audio};
    kortc::webrtc::PeerLinkCallbacks callbacks;
    callbacks.localDescription = [&](const std::string& type, const std::string&) {
        std::lock_guard<std::mutex> lock(mu);
        offered = offered || type == "offer";
        cv.notify_all();
    };
    auto link = std::make_unique<kortc::webrtc::PeerLink>(config, callbacks);
    std::string error;
    ASSERT_TRUE(link->Start(&error)) << error;
    {
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, 120s, [&] { return offered; })) << "no offer made";
    }
    link.reset();
    const std::vector<CertificateLines::Line> seen = lines.Lines();
    size_t made = 0, taken = 0;
    for (const CertificateLines::Line& l : seen) {
        made += l.made;
        taken += !l.made && l.thread != kortc::webrtc::kDtlsKeyThreadName;
    }
    EXPECT_EQ(made, 1u) << "the offer made a certificate of its own";
    EXPECT_GE(taken, 1u) << "the offer's decoders took the certificate made at the start";
    engine.Shutdown();
}

// A program that ends before the certificate is made (its maker held until
// the exit has begun) waits for it and ends cleanly: no abort, no crypto
// library cleaned up under the maker's feet (the sanitizer builds report
// what else is freed under it).
TEST(DtlsCertificate, AProgramEndingWhileItIsMadeEndsCleanly)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    km::test::TempDir dir;
    km::test::ChildProcess::Options options;
    options.errorFile = dir.file("stderr");
    km::test::ChildProcess child(km::test::binDir() + "/kortc_dtlskeyexit", {}, options);
    ASSERT_TRUE(child.started());
    std::string line;
    ASSERT_TRUE(child.readLine(line, 120000));
    EXPECT_EQ(line, "started");
    ASSERT_TRUE(child.readLine(line, 120000)) << "the program ended before its certificate was made";
    EXPECT_EQ(line, "made while ending");
    const int code = child.wait(120000);
    std::ifstream errors(options.errorFile);
    EXPECT_EQ(code, 0) << std::string(std::istreambuf_iterator<char>(errors), {});
}

// A program that ends while GStreamer is still starting for the room's entry (on a first run it
// builds its plugin registry through a helper process, here one that never
// answers) ends at once: it does not wait for a start that may take long or
// never end.
TEST(DtlsCertificate, AProgramEndingWhileGStreamerStartsDoesNotWaitForIt)
{
    km::test::TempDir dir;
    const std::string scanner = dir.file("scanner");
    {
        std::ofstream script(scanner);
        script << "#!/bin/sh\necho $$ > " << dir.file("scanner.pid") << "\nexec sleep 120\n";
    }
    ASSERT_EQ(::chmod(scanner.c_str(), 0755), 0);
    km::test::ChildProcess::Options options;
    options.errorFile = dir.file("stderr");
    options.environment = {{"GST_REGISTRY_1_0", dir.file("registry.bin")},
                           {"GST_PLUGIN_SCANNER_1_0", scanner}};
    km::test::ChildProcess child(km::test::binDir() + "/kortc_dtlskeyexit", {"starting"}, options);
    ASSERT_TRUE(child.started());
    std::string line;
    ASSERT_TRUE(child.readLine(line, 60000));
    EXPECT_EQ(line, "started");
    // Ends within moments of main's return; the registry waits on its scanner for minutes.
    const int code = child.wait(20000);
    if (code == -1)
        child.kill(SIGKILL);
    std::ifstream errors(options.errorFile);
    EXPECT_EQ(code, 0) << std::string(std::istreambuf_iterator<char>(errors), {});
    // The scanner the program left is this test's to end.
    std::ifstream pidFile(dir.file("scanner.pid"));
    pid_t scannerPid = 0;
    if (pidFile >> scannerPid && scannerPid > 0)
        ::kill(scannerPid, SIGKILL);
}

} // namespace
