#include "boardhosts.h"

#include <Common/serverconfig.h>
#include <platform/text.h>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace httpscom {

namespace {

std::string Lower(std::string text)
{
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
    if (wanted.empty())
        return false;
    std::vector<std::wstring> addresses;
    for (auto type : {ServerConfig::ServerConfigCurrent, ServerConfig::ServerConfigDefault,
                      ServerConfig::ServerConfigPublic, ServerConfig::ServerConfigPrivate}) {
        ServerConfig::ServerConfigLine line;
        if (ServerConfig::GetServerConfigByType(type, line)) {
            addresses.push_back(line.http_url.GetString());
            addresses.push_back(line.wss_url.GetString());
        }
    }
    addresses.push_back(ServerConfig::GetPrivateHttpIpAndPort().GetString());
    addresses.push_back(ServerConfig::GetPrivateWssIpAndPort().GetString());
    addresses.push_back(ServerConfig::GetPrivateCdnIpAndPort().GetString());
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::wstring& a) { return HostOf(a) == wanted; });
}

} // namespace httpscom
