#include "localcloud/cloudtls.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cctype>

namespace localcloud {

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
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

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
    return pa.size() == 64 && pa == plain(b);
}

} // namespace localcloud
