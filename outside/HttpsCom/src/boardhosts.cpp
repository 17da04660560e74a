/*
 * Decides where a URL may lead. A host found among the configured board addresses is redirected to
 * the cloud the settings choose; other URLs pass unchanged if they use https, or http to loopback,
 * and the rest are refused with an empty string. ResolveUrl also reports whether the target is the
 * cloud, and a caller then applies ApplyCloudTls to its curl handle so that the certificate check
 * fits that target. Addresses and target are looked up again on each call, as nothing is cached
 * here.
 */
#include "boardhosts.h"
#include "boardhostsbuild.h"

#include <Common/serverconfig.h>
#include <platform/text.h>

#include <wire/cloudlocator.h>
#include <wire/cloudtls.h>

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace httpscom {

namespace {

std::string Lower(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string HostOf(const std::wstring& address)
{
    if (address.empty())
        return {};
    std::string url = platform::WideToUtf8(address);
    if (url.find("://") == std::string::npos)
        url = "https://" + url; // private addresses are "host:port"
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    // The flag lets addresses with a scheme this curl build does not support, such as wss, be
    // parsed for their host.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return {};
    std::string out = Lower(host);
    curl_free(host);
    return out;
}

} // namespace

bool IsBoardServiceHost(const std::string& host)
{
    const std::string wanted = Lower(host);
    // HostOf also returns an empty string for an address it cannot parse, so an empty host would
    // match such an entry.
    if (wanted.empty())
        return false;
    std::vector<std::wstring> addresses;
    // The older basis keeps only the two lines of "ServerConfig.ini": it has
    // no line of the other types to give.
    const auto types = {ServerConfig::ServerConfigCurrent, ServerConfig::ServerConfigDefault,
                        ServerConfig::ServerConfigPublic, ServerConfig::ServerConfigPrivate};
    for (auto type : types) {
        ServerConfig::ServerConfigLine line;
        if (ServerConfig::GetServerConfigByType(type, line)) {
            addresses.push_back(line.http_url.GetString());
            addresses.push_back(line.wss_url.GetString());
        }
    }
    for (std::wstring& a : PrivateDeploymentAddresses())
        addresses.push_back(std::move(a));
    // The whole host must be equal: a subdomain of a configured host does not match, and ports
    // play no part.
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::wstring& a) { return HostOf(a) == wanted; });
}

// Judges the text alone, without a DNS lookup, so a name other than localhost is not loopback even
// if it resolves to it.
bool IsLoopbackHost(const std::string& host)
{
    std::string h = Lower(host);
    // curl returns IPv6 hosts in brackets, which inet_pton does not accept: "[::1]" becomes "::1".
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    if (h == "localhost")
        return true;
    in_addr v4{};
    // In host byte order the top byte is the first number of the address, so the whole 127 block
    // counts as loopback.
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, h.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

namespace {
std::string UrlPart(CURLU* u, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string out(text);
    curl_free(text);
    return out;
}
} // namespace

std::string ResolveUrl(const std::string& url, bool& toCloud)
{
    toCloud = false;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    const std::string scheme = Lower(UrlPart(u.get(), CURLUPART_SCHEME));
    const std::string host = UrlPart(u.get(), CURLUPART_HOST);
    if (scheme != "https" && scheme != "http")
        return {};
    // Comes before the plain http rule, so a board URL may use either scheme; it takes on that of
    // the target.
    if (IsBoardServiceHost(host)) {
        // The board service is the cloud the settings choose (the local one
        // on this machine unless a remote one is set up).
        localcloud::CloudTarget target;
        if (!localcloud::CurrentCloud(target))
            return {};
        // Only scheme, host and port are replaced; path and query stay as the caller gave them.
        curl_url_set(u.get(), CURLUPART_SCHEME, target.tls ? "https" : "http", 0);
        curl_url_set(u.get(), CURLUPART_HOST, target.host.c_str(), 0);
        curl_url_set(u.get(), CURLUPART_PORT, std::to_string(target.port).c_str(), 0);
        toCloud = true;
        return UrlPart(u.get(), CURLUPART_URL);
    }
    if (scheme == "http" && !IsLoopbackHost(host))
        return {};
    return url;
}

// Stricter than ResolveUrl: https to an unrelated host is not enough here, and the URL is not
// rewritten.
bool IsConfiguredOrLocal(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    const std::string scheme = Lower(UrlPart(u.get(), CURLUPART_SCHEME));
    const std::string host = UrlPart(u.get(), CURLUPART_HOST);
    return (scheme == "https" || scheme == "http") && (IsBoardServiceHost(host) || IsLoopbackHost(host));
}


namespace {
// curl calls this with the TLS context before the handshake. An error returned here ends the
// connection, so it cannot go on without the pin.
CURLcode pinCloud(CURL*, void* sslCtx, void*)
{
    localcloud::CloudTarget target;
    if (!localcloud::CurrentCloud(target) || !localcloud::PinCertificate(sslCtx, target))
        return CURLE_SSL_CERTPROBLEM;
    return CURLE_OK;
}
} // namespace

void ApplyCloudTls(void* curl)
{
    localcloud::CloudTarget target;
    // The handle keeps its settings when the target is local or cannot be determined.
    if (!curl || !localcloud::CurrentCloud(target) || !target.remote)
        return;
    CURL* c = static_cast<CURL*>(curl);
    if (!target.fingerprint.empty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, pinCloud);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L); // the pin stands for the name
    } else {
        // Without a fingerprint, the caller's chain and name checks stay in force, against this CA
        // file. curl copies the path, so the local target may go out of scope.
        curl_easy_setopt(c, CURLOPT_CAINFO, target.caFile.c_str());
    }
}

} // namespace httpscom
