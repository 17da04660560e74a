#include "Common/serverconfig.h"

#include "Common/path.h"

#include <platform/ini.h>

#include <cwctype>
#include <map>
#include <mutex>

namespace ServerConfig {

namespace {

// Built-in hosts of the whiteboard service and of a private deployment.
constexpr wchar_t kApiUrl[] = L"https://wbapi.komeeting.com";
constexpr wchar_t kConnectUrl[] = L"wss://wbconn.komeeting.com";
constexpr wchar_t kPrivateHttp[] = L"wbapi.private.komeeting.com:443";
constexpr wchar_t kPrivateWss[] = L"wbconn.private.komeeting.com:443";
constexpr wchar_t kPrivateCdn[] = L"wbcdn.private.komeeting.com:443";

struct State {
    std::mutex lock;
    bool built = false;
    std::map<ServerConfigType, ServerConfigLine> table;
    int isPrivate = 0;
    CStringW privateHttp{kPrivateHttp};
    CStringW privateWss{kPrivateWss};
    CStringW privateCdn{kPrivateCdn};
};

State& S()
{
    static State* s = new State;
    return *s;
}

void buildLocked()
{
    State& s = S();
    if (s.built)
        return;
    s.built = true;
    ServerConfigLine line;
    if (!Util::Path::GetIsKoIMChannel()) {
        line.http_url = kApiUrl;
        line.wss_url = CStringW(kConnectUrl) + L"/v1/ws";
    } else if (Util::Path::GetKoIsPrivate()) {
        line.http_url = CStringW(L"https://") + s.privateHttp;
        line.wss_url = CStringW(L"wss://") + s.privateWss + L"/v2/ws";
    } else {
        line.http_url = kApiUrl;
        line.wss_url = CStringW(kConnectUrl) + L"/v2/ws";
    }
    s.table[ServerConfigDefault] = line;
    s.table[ServerConfigCurrent] = line;
}

CStringW trimmed(const wchar_t* text)
{
    CStringW s(text ? text : L"");
    std::wstring& w = s.str();
    size_t b = 0, e = w.size();
    while (b < e && std::iswspace(static_cast<wint_t>(w[b])))
        ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(w[e - 1])))
        --e;
    return CStringW(w.substr(b, e - b));
}

CStringW currentField(CStringW ServerConfigLine::*field)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    buildLocked();
    auto it = s.table.find(ServerConfigCurrent);
    return it == s.table.end() ? CStringW() : it->second.*field;
}

} // namespace

const wchar_t* TypeName(ServerConfigType type)
{
    switch (type) {
    case ServerConfigCurrent: return L"current";
    case ServerConfigDefault: return L"default";
    case ServerConfigTim: return L"tim";
    case ServerConfigPublic: return L"public";
    case ServerConfigPrivate: return L"private";
    }
    return L"invalid";
}

int GetServerConfigByType(const ServerConfigType& type, ServerConfigLine& line)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    buildLocked();
    auto it = s.table.find(type);
    if (it == s.table.end())
        return 0;
    line = it->second;
    return 1;
}

int UpdateServerConfig(const ServerConfigType& type, const wchar_t* http, const wchar_t* wss, const wchar_t* www,
                       const wchar_t* admin)
{
    State& s = S();
    ServerConfigLine copy;
    {
        std::lock_guard<std::mutex> g(s.lock);
        buildLocked();
        auto it = s.table.find(type);
        auto def = s.table.find(ServerConfigDefault);
        if (it == s.table.end() || def == s.table.end())
            return 0;
        const wchar_t* given[4] = {http, wss, www, admin};
        CStringW ServerConfigLine::*fields[4] = {&ServerConfigLine::http_url, &ServerConfigLine::wss_url,
                                                 &ServerConfigLine::www_url, &ServerConfigLine::admin_url};
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            CStringW value = trimmed(given[i]);
            if (value.IsEmpty())
                value = def->second.*fields[i];
            if (value.CompareNoCase(it->second.*fields[i]) != 0) {
                it->second.*fields[i] = value;
                changed = true;
            }
        }
        if (!changed)
            return 0;
        copy = it->second;
    }
    const CStringW ini = Util::Path::GetDataFolder(1) + L"/ServerConfig.ini";
    const wchar_t* section = TypeName(type);
    WritePrivateProfileStringW(section, L"http_url", copy.http_url.GetString(), ini.GetString());
    WritePrivateProfileStringW(section, L"wss_url", copy.wss_url.GetString(), ini.GetString());
    WritePrivateProfileStringW(section, L"www_url", copy.www_url.GetString(), ini.GetString());
    WritePrivateProfileStringW(section, L"admin_url", copy.admin_url.GetString(), ini.GetString());
    return 1;
}

int GetIsPrivateIpAndPort()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().isPrivate;
}

void SetIsPrivateIpAndPort(int flag)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().isPrivate = flag;
}

#define KM_PRIVATE_ADDRESS(Name, field)                  \
    CStringW GetPrivate##Name##IpAndPort()               \
    {                                                    \
        std::lock_guard<std::mutex> g(S().lock);         \
        return S().field;                                \
    }                                                    \
    void SetPrivate##Name##IpAndPort(const wchar_t* a)   \
    {                                                    \
        std::lock_guard<std::mutex> g(S().lock);         \
        S().field = CStringW(a ? a : L"");               \
    }

KM_PRIVATE_ADDRESS(Http, privateHttp)
KM_PRIVATE_ADDRESS(Wss, privateWss)
KM_PRIVATE_ADDRESS(Cdn, privateCdn)
#undef KM_PRIVATE_ADDRESS

void ResetForTesting()
{
    std::lock_guard<std::mutex> g(S().lock);
    S().built = false;
    S().table.clear();
}

namespace Helper {
CStringW GetHttpUrl() { return currentField(&ServerConfigLine::http_url); }
CStringW GetWssUrl() { return currentField(&ServerConfigLine::wss_url); }
CStringW GetWwwUrl() { return currentField(&ServerConfigLine::www_url); }
CStringW GetAdminUrl() { return currentField(&ServerConfigLine::admin_url); }
} // namespace Helper

} // namespace ServerConfig
