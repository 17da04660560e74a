/*
 * Supplies the host name and path pieces for HTTPS requests; the host is read from the public
 * server line on each call and not cached here.
 */
#include "requestparts.h"
#include "servicebuild.h"

#include <Common/serverconfig.h>
#include <platform/text.h>

#include <cctype>
#include <cstdio>

namespace ServiceNet {

void AddDeploymentHost(Util::HttpsRequest::ST_HttpsReqInfo& info)
{
    if (servicebuild::PrivateDeploymentOn())
        info.headers["Host"] = PublicApiHost();
}

std::string PublicApiHost()
{
    ServerConfig::ServerConfigLine line;
    if (!servicebuild::PublicServerLine(line))
        return {};
    std::string url = platform::WideToUtf8(line.http_url.GetString());
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos)
        url = url.substr(scheme + 3);
    return url.substr(0, url.find_first_of("/:"));
}

std::wstring EncodePathSegment(const std::wstring& text)
{
    const std::string bytes = platform::WideToUtf8(text);
    const bool dots = bytes == "." || bytes == "..";
    std::wstring out;
    for (unsigned char c : bytes) {
        const bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '~' || (c == '.' && !dots);
        if (plain) {
            out += static_cast<wchar_t>(c);
        } else {
            // Room for three characters and the terminator: a space, byte 0x20, becomes %20.
            wchar_t hex[4];
            std::swprintf(hex, 4, L"%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace ServiceNet
