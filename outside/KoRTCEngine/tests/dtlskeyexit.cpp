// Starts the engine, enters a room and ends at once, before the process's DTLS certificate
// is made: the program must end cleanly all the same. Prints "made" once
// the certificate is, with whether the program was ending then. With the
// argument "starting" it starts nothing of GStreamer itself and ends while
// the engine's start of GStreamer may still be going on.

#include <gst/gst.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "KoRTCWebRtc/dtlskey.h"
#include "engine.h"
#include "testsettings.h"

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
bool g_ending = false;

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
}

// The certificate's maker is held before it makes the certificate until the
// program is ending (bounded), so that it surely makes it while the program
// ends, with all that the program's exit cleans up.
void OnLog(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
           GstDebugMessage* message, gpointer)
{
    const char* text = gst_debug_message_get(message);
    if (!text)
        return;
    const char* name = gst_debug_category_get_name(category);
    char thread[32] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    if (std::strcmp(name, "GST_ELEMENT_FACTORY") == 0 && std::strstr(text, "creating element \"dtlsdec\"") &&
        std::strcmp(thread, kortc::webrtc::kDtlsKeyThreadName) == 0) {
        std::unique_lock<std::mutex> lock(g_mu);
        g_cv.wait_for(lock, std::chrono::seconds(60), [] { return g_ending; });
    } else if (std::strcmp(name, "dtlsdec") == 0 && std::strstr(text, "no agent with generated cert found")) {
        // The crypto library answers an initialisation asking for nothing
        // with 0 only once it was cleaned up.
        const bool alive = OPENSSL_init_crypto(0, nullptr) == 1;
        std::lock_guard<std::mutex> lock(g_mu);
        Say(std::string("made ") + (g_ending ? "while ending" : "before the end") +
            (alive ? "" : ", the crypto library cleaned up"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "starting") == 0) {
        kortc::Engine engine{kortc::test::TestSettings()};
        if (engine.Init("app", "", 3, "") != 0)
            return 2;
        engine.EnterRoom("exit-room", "u1", 0, "exit");
        Say("started");
        return 0;
    }
    gst_init(nullptr, nullptr);
    gst_debug_set_active(TRUE);
    gst_debug_set_threshold_for_name("dtlsdec", GST_LEVEL_DEBUG);
    gst_debug_set_threshold_for_name("GST_ELEMENT_FACTORY", GST_LEVEL_INFO);
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(OnLog, nullptr, nullptr);
    {
        kortc::Engine engine{kortc::test::TestSettings()};
        if (engine.Init("app", "", 3, "") != 0)
            return 2;
        engine.EnterRoom("exit-room", "u1", 0, "exit");
    }
    // Registered after the engine's start, so it runs before what that start
    // left to be done at exit.
    std::atexit([] {
        std::lock_guard<std::mutex> lock(g_mu);
        g_ending = true;
        g_cv.notify_all();
    });
    Say("started");
    return 0;
}
