/*
 * Keeps a mutex-guarded table of whiteboard endpoints, one line per server type, and hands out
 * copies of its lines. The table is built on first use, from an ini file or from the built-in
 * hosts as the build's flag says, and lookups, updates and the Helper getters all pass through
 * that step. An update changes the line in memory under the lock and then writes it to the ini
 * file. The private addresses share the same state but are read only while the table is built, so
 * a later change shows once DropTable has forced a new build.
 */
#include "Common/serverconfig.h"

#include "Common/path.h"
#include "basisbuild.h"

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

// The mutex guards all the other members. It is not recursive, so the functions ending in Locked
// expect the caller to hold it and must not take it again.
struct State {
    std::mutex lock;
    bool built = false;
    std::map<ServerConfigType, ServerConfigLine> table;
    // Kept for its getter and setter only; buildLocked asks Util::Path which endpoints to use.
    int isPrivate = 0;
    // Set only through the newer build's exports.
    CStringW privateHttp{kPrivateHttp};
    CStringW privateWss{kPrivateWss};
    CStringW privateCdn{kPrivateCdn};
};

State& S()
{
    // Allocated once and never deleted, so calls made while other static objects are being
    // destroyed still find a live mutex and table.
    static State* s = new State;
    return *s;
}

CStringW trimmed(const wchar_t* text)
{
    CStringW s(text ? text : L"");
    std::wstring& w = s.str();
    size_t b = 0, e = w.size();
    // Narrows the half-open range [b, e) from both ends: for "  a b " it ends as [2, 5), which
    // gives "a b". Blank text makes b meet e and yields an empty string.
    while (b < e && std::iswspace(static_cast<wint_t>(w[b])))
        ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(w[e - 1])))
        --e;
    return CStringW(w.substr(b, e - b));
}

// Slot i here, in kKeys and in the "given" arrays must mean the same field; reordering one of them
// alone would store addresses under the wrong key.
CStringW ServerConfigLine::*const kFields[4] = {&ServerConfigLine::http_url, &ServerConfigLine::wss_url,
                                              &ServerConfigLine::www_url, &ServerConfigLine::admin_url};
const wchar_t* const kKeys[4] = {L"http_url", L"wss_url", L"www_url", L"admin_url"};

CStringW iniPath() { return Util::Path::GetDataFolder(1) + L"/ServerConfig.ini"; }

void writeSection(const wchar_t* section, const ServerConfigLine& line)
{
    const CStringW ini = iniPath();
    for (int i = 0; i < 4; ++i)
        WritePrivateProfileStringW(section, kKeys[i], (line.*kFields[i]).GetString(), ini.GetString());
}

// Takes the given values into the kept line of the type, empty ones from
// "default"; false when the type is not kept or nothing changed.
bool updateLocked(ServerConfigType type, const wchar_t* const given[4], ServerConfigLine& result)
{
    State& s = S();
    // Looked up with find, since operator[] would add an empty line for a type that has none.
    auto it = s.table.find(type);
    auto def = s.table.find(ServerConfigDefault);
    if (it == s.table.end() || def == s.table.end())
        return false;
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        // Null or blank means "use the default", so a field becomes empty only if the default's
        // field is empty too.
        CStringW value = trimmed(given[i]);
        if (value.IsEmpty())
            value = def->second.*kFields[i];
        // Case is ignored, so a value that differs only in case keeps the old spelling and does
        // not count as a change.
        if (value.CompareNoCase(it->second.*kFields[i]) != 0) {
            it->second.*kFields[i] = value;
            changed = true;
        }
    }
    result = it->second;
    return changed;
}

ServerConfigLine readSection(const wchar_t* section)
{
    const CStringW ini = iniPath();
    ServerConfigLine line;
    for (int i = 0; i < 4; ++i) {
        // Room for 127 characters and the terminator, which limits the length of a value read
        // here.
        wchar_t buffer[128] = {0};
        GetPrivateProfileStringW(section, kKeys[i], L"", buffer, 128, ini.GetString());
        line.*kFields[i] = trimmed(buffer);
    }
    return line;
}

// The older build keeps its endpoints in the data folder's file.
void readFromFileLocked()
{
    State& s = S();
    ServerConfigLine def = readSection(L"default");
    // The default section counts only when all four fields are filled. One empty field replaces
    // the whole section with the built-in http and wss addresses and leaves the other two empty.
    if (def.http_url.IsEmpty() || def.wss_url.IsEmpty() || def.www_url.IsEmpty() || def.admin_url.IsEmpty()) {
        def = ServerConfigLine();
        def.http_url = kApiUrl;
        def.wss_url = CStringW(kConnectUrl) + L"/v1/ws";
        writeSection(L"default", def);
    }
    s.table[ServerConfigDefault] = def;
    const ServerConfigLine read = readSection(L"current");
    // The line must be in the table before updateLocked runs, which would otherwise not find the
    // type. If the file sets only http_url, the other fields are filled from the default line and
    // the section is written back.
    s.table[ServerConfigCurrent] = read;
    // These pointers lead into "read", not into the table's copy, so they stay valid while
    // updateLocked overwrites the table's line.
    const wchar_t* const given[4] = {read.http_url.GetString(), read.wss_url.GetString(), read.www_url.GetString(),
                                     read.admin_url.GetString()};
    ServerConfigLine current;
    if (updateLocked(ServerConfigCurrent, given, current))
        writeSection(L"current", current);
}

void buildLocked()
{
    State& s = S();
    if (s.built)
        return;
    s.built = true;
    if (basis::ThisBasisBuild().endpointsFromFile) {
        readFromFileLocked();
        return;
    }
    ServerConfigLine line;
    if (!Util::Path::GetIsKoIMChannel()) {
        line.http_url = kApiUrl;
        line.wss_url = CStringW(kConnectUrl) + L"/v1/ws";
    } else if (Util::Path::GetKoIsPrivate()) {
        // The private addresses are kept as host and port without a scheme, so it is put in front
        // here.
        line.http_url = CStringW(L"https://") + s.privateHttp;
        line.wss_url = CStringW(L"wss://") + s.privateWss + L"/v2/ws";
    } else {
        line.http_url = kApiUrl;
        line.wss_url = CStringW(kConnectUrl) + L"/v2/ws";
    }
    s.table[ServerConfigDefault] = line;
    // Both types start out equal, and UpdateServerConfig can then change either one. No other type
    // gets a line, so lookups and updates for the rest return 0.
    s.table[ServerConfigCurrent] = line;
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

// The result is also the ini section name that UpdateServerConfig writes to, so renaming one loses
// touch with values already stored.
const wchar_t* TypeName(ServerConfigType type)
{
    switch (type) {
    case ServerConfigCurrent: return L"current";
    case ServerConfigDefault: return L"default";
    default: break;
    }
    if (basis::ThisBasisBuild().deploymentServerTypes) {
        switch (type) {
        case ServerConfigTim: return L"tim";
        case ServerConfigPublic: return L"public";
        case ServerConfigPrivate: return L"private";
        default: break;
        }
    }
    return L"invalid";
}

int GetServerConfigByType(const ServerConfigType& type, ServerConfigLine& line)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    buildLocked();
    auto it = s.table.find(type);
    // On 0 the caller's line is left as it was.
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
        // The lock covers only the table. The file is written from the copy after this block, so
        // readers do not wait for the disk.
        std::lock_guard<std::mutex> g(s.lock);
        buildLocked();
        const wchar_t* const given[4] = {http, wss, www, admin};
        // 0 stands for an unknown type as well as for values that change nothing; in both cases
        // the file is not touched.
        if (!updateLocked(type, given, copy))
            return 0;
    }
    writeSection(TypeName(type), copy);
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

// Defines a locked getter, which returns a copy, and a setter that stores null as empty text. The
// setter neither trims nor rebuilds the table.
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

void DropTable()
{
    std::lock_guard<std::mutex> g(S().lock);
    // The flag and the table go together: clearing only the table would make later lookups find
    // nothing. The private addresses are kept.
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
