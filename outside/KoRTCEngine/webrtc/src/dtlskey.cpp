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
// be cleaned up under it. OpenSSL cleans up in the exit handler of its first
// initialisation; made here before this object is, that handler runs after
// this one's destructor. (An initialisation asking for nothing returns
// before it gets that far: the digests are what the DTLS handshake asks for
// anyway.) Before that, while GStreamer starts (on a first run it builds its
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

void PrepareDtlsCertificate()
{
    static KeyThread keyThread;
}

} // namespace kortc::webrtc
