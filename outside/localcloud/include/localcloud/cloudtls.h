#pragma once
// TLS pieces shared by the cloud and its clients.

#include <Poco/Net/Context.h>

#include <string>

typedef struct x509_st X509;

namespace localcloud {

struct CloudTarget;

// The client side of a TLS link to `target`: its certificate must have the
// target's fingerprint (checked in the handshake, before anything is sent)
// or be signed by its CA file. Null when the target gives neither.
Poco::Net::Context::Ptr ClientContext(const CloudTarget& target);
// The same check on an OpenSSL context of another HTTP library (`sslCtx` is
// an SSL_CTX*): pins the target's fingerprint. false without one.
bool PinCertificate(void* sslCtx, const CloudTarget& target);

// SHA-256 of the certificate's DER form as upper-case hex pairs joined by
// ':' (as `openssl x509 -fingerprint -sha256` prints it).
std::string CertificateFingerprint(const X509* certificate);
// Whether two fingerprints name the same certificate (case, ':' and spaces
// do not count).
bool SameFingerprint(const std::string& a, const std::string& b);

} // namespace localcloud
