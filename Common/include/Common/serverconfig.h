#pragma once

// Addresses of the whiteboard service: the HTTPS API base and the websocket
// URL (plus www and admin slots), and the private-deployment addresses.

#include <platform/cstring.h>

namespace ServerConfig {

enum ServerConfigType : int {
    ServerConfigCurrent = 1,
    ServerConfigDefault = 2,
    // Unknown to the older build.
    ServerConfigTim = 3,
    ServerConfigPublic = 4,
    ServerConfigPrivate = 5,
};

struct ServerConfigLine {
    CStringW http_url;
    CStringW wss_url;
    CStringW www_url;
    CStringW admin_url;
};

// The INI section name of a type ("invalid" for unknown types).
const wchar_t* TypeName(ServerConfigType type);

int GetServerConfigByType(const ServerConfigType& type, ServerConfigLine& line);
int UpdateServerConfig(const ServerConfigType& type, const wchar_t* http, const wchar_t* wss, const wchar_t* www,
                       const wchar_t* admin);

// The private deployment (the older library does not export these).
int GetIsPrivateIpAndPort();
void SetIsPrivateIpAndPort(int flag);
CStringW GetPrivateHttpIpAndPort();
void SetPrivateHttpIpAndPort(const wchar_t* address);
CStringW GetPrivateWssIpAndPort();
void SetPrivateWssIpAndPort(const wchar_t* address);
CStringW GetPrivateCdnIpAndPort();
void SetPrivateCdnIpAndPort(const wchar_t* address);

namespace Helper {
CStringW GetHttpUrl();
CStringW GetWssUrl();
CStringW GetWwwUrl();
CStringW GetAdminUrl();
} // namespace Helper

} // namespace ServerConfig
