#pragma once
// Included by the one leak-checker source of each test program that runs
// GStreamer's DTLS (the engine's, the WebRTC road's, the SFU's, the client's).
#if defined(__SANITIZE_ADDRESS__)
#include <cstdint>
#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>

namespace {
#define KM_OPENSSL_TEXT_(x) #x
#define KM_OPENSSL_TEXT(x) KM_OPENSSL_TEXT_(x)
// GStreamer's streaming threads come from GLib's shared thread pool and
// linger half a second after their pipeline stops. OpenSSL's exit handler
// takes away its thread-exit clean-up, so a program that ends within that
// half second loses the per-thread random generator and error state of the
// DTLS elements' threads, then pointed at by nothing. Without the exit
// handler (the first initialisation decides) each thread frees its own
// state as it ends and the library's state stays reachable to the end, while
// a block of ours that nothing points at is still reported.
const bool g_opensslKeptToTheEnd = [] {
    void* crypto = dlopen("libcrypto.so." KM_OPENSSL_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_GLOBAL);
    using Init = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS*);
    auto init = crypto ? reinterpret_cast<Init>(dlsym(crypto, "OPENSSL_init_crypto")) : nullptr;
    return init && init(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}();
} // namespace
#endif
