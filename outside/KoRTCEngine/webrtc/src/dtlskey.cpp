#include "KoRTCWebRtc/dtlskey.h"

#include <gst/gst.h>
#include <openssl/crypto.h>
#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace kortc::webrtc {
namespace {

// The thread is joined when the program ends or the library is unloaded
// while it makes the certificate: it is inside OpenSSL then, which must not
// be cleaned up under it (OpenSSL is not cleaned up at exit at all: see
// KeepOpenSslUntilTheEnd). Before that, while GStreamer starts (on a first run it builds its
// plugin registry through a helper process: seconds, and seen to hang for
// good once in hundreds of starts), an ending program does not wait: the
// thread is left behind and makes nothing.
class KeyThread {
public:
    KeyThread()
    {
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        try {
            m_thread = std::thread(Run, m_state);
        } catch (const std::system_error&) {
            // No thread: the first link makes the certificate, as it would anyway.
        }
    }
    ~KeyThread()
    {
        if (!m_thread.joinable())
            return;
        bool making;
        {
            std::lock_guard<std::mutex> lock(m_state->mu);
            m_state->ending = true;
            making = m_state->making;
        }
        if (making)
            m_thread.join();
        else
            m_thread.detach();
    }
    KeyThread(const KeyThread&) = delete;
    KeyThread& operator=(const KeyThread&) = delete;

private:
    // Never freed: a thread left behind at the end still reads it.
    struct State {
        std::mutex mu;
        bool ending = false;
        bool making = false;
    };
    static void Run(State* state)
    {
        pthread_setname_np(pthread_self(), kDtlsKeyThreadName);
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            g_clear_error(&error);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(state->mu);
            if (state->ending)
                return;
            state->making = true;
        }
        // A decoder takes the process's certificate as it is made, the first
        // one making it; the certificate stays with GStreamer when the element goes.
        GstElement* decoder = gst_element_factory_make("dtlsdec", nullptr);
        if (decoder) {
            gst_object_ref_sink(decoder);
            gst_object_unref(decoder);
        }
    }

    State* const m_state = new State;
    std::thread m_thread;
};

} // namespace

// GStreamer's streaming threads (DTLS, SRTP) may still be inside OpenSSL, or
// still hold its per-thread state, as the program ends. OpenSSL's clean-up in
// its exit handler would free what they use and orphan what they hold, so the
// first initialisation, at load, asks for none: the process's end frees it.
__attribute__((constructor)) void KeepOpenSslUntilTheEnd()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

void PrepareDtlsCertificate()
{
    static KeyThread keyThread;
}

} // namespace kortc::webrtc
