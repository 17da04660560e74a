#pragma once
// TLS pieces shared by the cloud and its clients.

#include <string>

typedef struct x509_st X509;

namespace localcloud {

// SHA-256 of the certificate's DER form as upper-case hex pairs joined by
// ':' (as `openssl x509 -fingerprint -sha256` prints it).
std::string CertificateFingerprint(const X509* certificate);
// Whether two fingerprints name the same certificate (case, ':' and spaces
// do not count).
bool SameFingerprint(const std::string& a, const std::string& b);

} // namespace localcloud
