#pragma once
// TLS pieces shared by the cloud and its clients.

#include <Poco/Net/Context.h>

#include <string>

typedef struct x509_st X509;

namespace localcloud {

struct CloudTarget;

// The client side of a TLS link to `target`: its certificate must have the
// target's pin, its key's SHA-256 or the whole certificate's (checked in the
// handshake, before anything is sent), or be signed by its CA file. Null when the target gives neither.
Poco::Net::Context::Ptr ClientContext(const CloudTarget& target);
// The same check on an OpenSSL context of another HTTP library (`sslCtx` is
// an SSL_CTX*): pins the target's fingerprint, or trusts its CA file for
// its host. false with neither.
bool PinCertificate(void* sslCtx, const CloudTarget& target);

// SHA-256 of the certificate's DER form as upper-case hex pairs joined by
// ':' (as `openssl x509 -fingerprint -sha256` prints it).
std::string CertificateFingerprint(const X509* certificate);
// SHA-256 of the certificate's public key (its DER SubjectPublicKeyInfo), in
// the same form: the pin that a renewed certificate with the same key keeps.
std::string PublicKeyPin(const X509* certificate);
// Whether two fingerprints name the same certificate (case, ':' and spaces
// do not count).
bool SameFingerprint(const std::string& a, const std::string& b);

} // namespace localcloud
