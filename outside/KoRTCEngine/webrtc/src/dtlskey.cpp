#include "KoRTCWebRtc/dtlskey.h"

#include <gst/gst.h>
#include <openssl/crypto.h>
#include <pthread.h>

#include <system_error>
#include <thread>

namespace kortc::webrtc {
namespace {

void MakeCertificate()
{
    pthread_setname_np(pthread_self(), kDtlsKeyThreadName);
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return;
    }
    // A decoder takes the process's certificate as it is made, the first one
    // making it; the certificate stays with GStreamer when the element goes.
    GstElement* decoder = gst_element_factory_make("dtlsdec", nullptr);
    if (decoder) {
        gst_object_ref_sink(decoder);
        gst_object_unref(decoder);
    }
}

// The thread is joined when the program ends or the library is unloaded: it
// may still be inside OpenSSL then, which must not be cleaned up under it.
// OpenSSL cleans up in the exit handler of its first initialisation; made
// here before this object is, that handler runs after this one's destructor.
// (An initialisation asking for nothing returns before it gets that far: the
// digests are what the DTLS handshake asks for anyway.)
class KeyThread {
public:
    KeyThread()
    {
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        try {
            m_thread = std::thread(MakeCertificate);
        } catch (const std::system_error&) {
            // No thread: the first link makes the certificate, as it would anyway.
        }
    }
    ~KeyThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    KeyThread(const KeyThread&) = delete;
    KeyThread& operator=(const KeyThread&) = delete;

private:
    std::thread m_thread;
};

} // namespace

void PrepareDtlsCertificate()
{
    static KeyThread keyThread;
}

} // namespace kortc::webrtc
