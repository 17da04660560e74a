/*
 * Ties TLS links to a cloud to what its settings name: a fingerprint, or failing that a CA file.
 * ClientContext builds and caches Poco contexts, while PinCertificate sets up an SSL_CTX that the
 * caller already has. For a fingerprint, both install checkPinned, which hashes the server's
 * certificate during the handshake and compares the result with the pin. A mismatch is reported on
 * stderr and in the daily log. OpenSSL keeps only a pointer to the pin, so the pin strings live on
 * the heap and are never freed.
 */
#include "wire/cloudtls.h"

#include "wire/cloudlocator.h"

#include <Poco/Net/NetSSL.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

namespace localcloud {

namespace {

// The client's daily log (its own file name and line form), which the user
// uploads: the user sees only a dead link, so the reason must be there.
void AppendToDailyLog(const std::string& line)
{
    const std::string settings = CloudSettingsFile();
    const auto cut = settings.rfind("/user_data/");
    // The log folder sits beside user_data: "/home/u/.config/KoMeeting/user_data/sys_cfg.ini"
    // gives "/home/u/.config/KoMeeting/log". An empty settings path ends here, and the line is
    // then on stderr only.
    if (cut == std::string::npos)
        return;
    const std::string folder = settings.substr(0, cut) + "/log";
    ::mkdir(folder.c_str(), 0700);
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&t, &local);
    char day[16], stamp[32];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d]", local.tm_hour, local.tm_min, local.tm_sec, ms);
    const std::string path = folder + "/KoMeeting_" + day + ".txt";
    // O_APPEND puts each write at the current end even if another process writes the same file;
    // O_NOFOLLOW makes the open fail when the file name is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const std::string text = std::string(stamp) + "[cloudtls]  " + line + "\r\n";
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

// A wrong pin fails like a dead link for the user; the logs say which it
// was, once per certificate met (a client retries the same one often).
void NoteMismatch(const std::string& expected, const std::string& key, const std::string& cert)
{
    static std::mutex mutex;
    static auto* told = new std::set<std::string>();
    {
        // The lock covers only the set, so slow log writing does not hold up other handshakes.
        std::lock_guard<std::mutex> lock(mutex);
        if (!told->insert(expected + "|" + key + "|" + cert).second)
            return;
    }
    const std::string line = "the cloud's certificate does not match the pin in the settings (certificate mismatch): "
                             "the server's key is " +
                             (key.empty() ? std::string("(none)") : key) + " (certificate " +
                             (cert.empty() ? std::string("(none)") : cert) + "), the settings expect " + expected;
    std::fprintf(stderr, "localcloud: %s\n", line.c_str());
    AppendToDailyLog(line);
}

// The whole chain check of a pinned link: the server's own certificate has
// the expected key (or, as rows written before key pins hold, is the
// expected certificate).
int checkPinned(X509_STORE_CTX* store, void* arg)
{
    const auto* expected = static_cast<const std::string*>(arg);
    // Borrowed from the store context, so it is not freed here.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const std::string key = leaf ? PublicKeyPin(leaf) : std::string();
    const std::string cert = leaf ? CertificateFingerprint(leaf) : std::string();
    const bool ok = leaf && (SameFingerprint(key, *expected) || SameFingerprint(cert, *expected));
    if (!ok) {
        // OpenSSL takes the reason for the failed verification from this error.
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        NoteMismatch(*expected, key, cert);
    }
    return ok ? 1 : 0;
}

// Bytes AB 0F become "AB:0F"; a 32-byte SHA-256 digest gives 95 characters.
std::string hexPairs(const unsigned char* digest, unsigned int size)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        if (i)
            out += ':';
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace

// Returns false for a null context, or when there is neither a pin nor a CA file that loads. A
// fingerprint takes precedence over a CA file.
bool PinCertificate(void* sslCtx, const CloudTarget& target)
{
    if (!sslCtx)
        return false;
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    if (target.fingerprint.empty()) {
        // A CA instead of a pin: its signature and the name or address reached.
        if (target.caFile.empty() || SSL_CTX_load_verify_locations(ctx, target.caFile.c_str(), nullptr) != 1)
            return false;
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) != 1 &&
            X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), 0) != 1)
            return false;
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        return true;
    }
    static std::mutex mutex;
    static auto* pins = new std::map<std::string, std::string*>();
    std::string* pin = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A new slot starts as null, so each distinct fingerprint text is allocated once and
        // shared by later contexts. The copy is needed because the context may outlive the target.
        auto& slot = (*pins)[target.fingerprint];
        if (!slot)
            slot = new std::string(target.fingerprint);
        pin = slot;
    }
    SSL_CTX_set_cert_verify_callback(ctx, checkPinned, pin);
    return true;
}

Poco::Net::Context::Ptr ClientContext(const CloudTarget& target)
{
    // Null tells the caller that the target gives nothing to check a server by.
    if (target.fingerprint.empty() && target.caFile.empty())
        return nullptr;
    static std::once_flag once;
    std::call_once(once, [] { Poco::Net::initializeSSL(); });
    // One context per fingerprint or CA file, kept for the process (the
    // handshake check points at its fingerprint).
    static std::mutex mutex;
    static auto* contexts = new std::map<std::string, std::pair<Poco::Net::Context::Ptr, std::string*>>();
    // The prefixes keep a CA path and a fingerprint with the same text apart.
    const std::string key = target.fingerprint.empty() ? "ca:" + target.caFile : "fp:" + target.fingerprint;
    // Held until the context is stored, so two threads cannot build one for the same key. If
    // building throws, nothing is stored and the next call tries again.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = contexts->find(key);
    if (it != contexts->end())
        return it->second.first;
    Poco::Net::Context::Params params;
    // Leaves out the default CAs, so a CA target accepts only chains that lead to its own file.
    params.loadDefaultCAs = false;
    // The server's certificate must pass verification; with VERIFY_NONE the handshake would go on
    // even after checkPinned returned 0.
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    // !aNULL matters for the pin: those suites send no certificate, so there would be nothing to
    // compare.
    params.cipherList = "HIGH:!aNULL:!MD5:!RC4";
    if (target.fingerprint.empty())
        params.caLocation = target.caFile;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    // Leaves TLS 1.2 as the lowest version.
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

// SHA-256 over the whole encoded certificate, so a renewed certificate gets a new value even with
// the same key. Empty on null or a failed digest.
std::string CertificateFingerprint(const X509* certificate)
{
    if (!certificate)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        return {};
    return hexPairs(digest, size);
}

// SHA-256 over the encoded public key with its algorithm, so the value survives a renewal that
// keeps the key. Empty on null or failure.
std::string PublicKeyPin(const X509* certificate)
{
    if (!certificate)
        return {};
    X509_PUBKEY* spki = X509_get_X509_PUBKEY(certificate);
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer, which must be released with OPENSSL_free
    // whether or not the digest succeeds.
    const int length = spki ? i2d_X509_PUBKEY(spki, &der) : -1;
    if (length <= 0)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool ok = EVP_Digest(der, static_cast<size_t>(length), digest, &size, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    return ok ? hexPairs(digest, size) : std::string();
}

// Compares hex digits only, so "ab:0f" and "AB0F" are alike; hex letters in a label would count as
// digits too.
bool SameFingerprint(const std::string& a, const std::string& b)
{
    auto plain = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string pa = plain(a);
    // 64 digits are one SHA-256 digest. The length check also keeps two empty values from
    // matching, which matters because a failed hash arrives here as an empty string.
    return pa.size() == 64 && pa == plain(b);
}

} // namespace localcloud
