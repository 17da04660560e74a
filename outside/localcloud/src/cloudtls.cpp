/*
 * Ties a TLS client link to one server certificate by its SHA-256 fingerprint, or to a CA file.
 * PinCertificate sets the check on a context the caller already has, while ClientContext builds a
 * Poco context and hands the same one out again for the same target. Both register checkPinned,
 * which OpenSSL then calls in the handshake instead of its own chain verification. OpenSSL keeps
 * just a raw pointer to the expected fingerprint, so those strings live on the heap and are not
 * freed here.
 */
#include "localcloud/cloudtls.h"

#include "localcloud/cloudlocator.h"

#include <Poco/Net/NetSSL.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace localcloud {

namespace {

// A wrong pin fails like a dead link for the user; the log says which it
// was, once per certificate met (a client retries the same one often).
void NoteMismatch(const std::string& expected, const std::string& got)
{
    static std::mutex mutex;
    static auto* told = new std::set<std::string>();
    {
        // The lock covers the set alone, not the print. An insert that finds the pair already
        // there returns false, which ends the call silently.
        std::lock_guard<std::mutex> lock(mutex);
        if (!told->insert(expected + "|" + got).second)
            return;
    }
    std::fprintf(stderr,
                 "localcloud: the cloud's certificate does not match the fingerprint in the settings "
                 "(certificate mismatch): the server's is %s, the settings name %s\n",
                 got.empty() ? "(none)" : got.c_str(), expected.c_str());
}

// The whole chain check of a pinned link: the server's own certificate has
// the expected fingerprint.
int checkPinned(X509_STORE_CTX* store, void* arg)
{
    const auto* expected = static_cast<const std::string*>(arg);
    // The store lends this pointer, so it is not freed here.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const std::string got = leaf ? CertificateFingerprint(leaf) : std::string();
    const bool ok = leaf && SameFingerprint(got, *expected);
    if (!ok) {
        // The callback has to leave a reason itself, or the failed handshake would carry no
        // verification error.
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        NoteMismatch(*expected, got);
    }
    return ok ? 1 : 0;
}

} // namespace

bool PinCertificate(void* sslCtx, const CloudTarget& target)
{
    // False means that nothing was installed and the context keeps the verification it had.
    if (!sslCtx || target.fingerprint.empty())
        return false;
    static std::mutex mutex;
    static auto* pins = new std::map<std::string, std::string*>();
    std::string* pin = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A first use creates a null slot, which is then filled. Later calls with the same text
        // share that string, so repeated pinning does not grow the map.
        auto& slot = (*pins)[target.fingerprint];
        if (!slot)
            slot = new std::string(target.fingerprint);
        pin = slot;
    }
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslCtx), checkPinned, pin);
    return true;
}

Poco::Net::Context::Ptr ClientContext(const CloudTarget& target)
{
    // Null tells the caller that the target names neither a fingerprint nor a CA file.
    if (target.fingerprint.empty() && target.caFile.empty())
        return nullptr;
    static std::once_flag once;
    std::call_once(once, [] { Poco::Net::initializeSSL(); });
    // One context per fingerprint or CA file, kept for the process (the
    // handshake check points at its fingerprint).
    static std::mutex mutex;
    static auto* contexts = new std::map<std::string, std::pair<Poco::Net::Context::Ptr, std::string*>>();
    // A fingerprint wins over a CA file when both are set. The prefixes keep a path and a
    // fingerprint with equal text from sharing an entry.
    const std::string key = target.fingerprint.empty() ? "ca:" + target.caFile : "fp:" + target.fingerprint;
    // Held until the new context is in the map, so two threads asking for one key cannot build
    // two.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = contexts->find(key);
    if (it != contexts->end())
        return it->second.first;
    Poco::Net::Context::Params params;
    params.loadDefaultCAs = false;
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    params.cipherList = "HIGH:!aNULL:!MD5:!RC4";
    if (target.fingerprint.empty())
        params.caLocation = target.caFile;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                              Poco::Net::Context::PROTO_TLSV1 | Poco::Net::Context::PROTO_TLSV1_1);
    std::string* pinned = nullptr;
    if (!target.fingerprint.empty()) {
        pinned = new std::string(target.fingerprint);
        SSL_CTX_set_cert_verify_callback(context->sslContext(), checkPinned, pinned);
        // The pin stands for the name: a cloud reached by address has none.
        context->enableExtendedCertificateVerification(false);
    }
    contexts->emplace(key, std::make_pair(context, pinned));
    return context;
}

std::string CertificateFingerprint(const X509* certificate)
{
    if (!certificate)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        return {};
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        if (i)
            out += ':';
        // High half first: the byte 0xAF becomes "AF". The 32 bytes of SHA-256 give 64 digits and
        // 31 colons, 95 characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool SameFingerprint(const std::string& a, const std::string& b)
{
    // Drops separators and case, so "ab:cd" and "AB CD" both become "ABCD".
    auto plain = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string pa = plain(a);
    // Requiring 64 digits means two empty or cut-off texts do not match, so a failed digest cannot
    // equal a blank setting.
    return pa.size() == 64 && pa == plain(b);
}

} // namespace localcloud
