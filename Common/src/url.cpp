#include "Common/url.h"

#include "Common/wformat.h"

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Util {

using Part = std::optional<std::wstring>;

struct Url::Impl {
    Part original, scheme, user, password, host, port, path, fragment, defaultPort;
    std::optional<std::vector<std::pair<std::wstring, std::wstring>>> query;
    std::wstring lastDump;
};

namespace {

Part partOf(const wchar_t* text)
{
    if (!text || !*text)
        return std::nullopt;
    return std::wstring(text);
}

const wchar_t* ptr(const Part& p)
{
    return p ? p->c_str() : nullptr;
}


const wchar_t* defaultPortOf(const std::wstring& scheme)
{
    static const struct {
        const wchar_t* scheme;
        const wchar_t* port;
    } kPorts[] = {{L"ftp", L"21"},  {L"ssh", L"22"}, {L"pop", L"110"},  {L"smtp", L"25"},
                  {L"http", L"80"}, {L"ws", L"80"},  {L"https", L"443"}, {L"wss", L"443"}};
    for (const auto& p : kPorts)
        if (platform::EqualNoCase(scheme, p.scheme))
            return p.port;
    return nullptr;
}

} // namespace

Url::Url() : d(new Impl) {}
Url::Url(const wchar_t* text) : d(new Impl) { Parse(text); }
Url::Url(const Url& other) : d(new Impl(*other.d)) {}
Url& Url::operator=(const Url& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}
Url::~Url() = default;

void Url::Reset()
{
    *d = Impl();
}

int Url::Parse(const wchar_t* text)
{
    Reset();
    if (!text)
        return 0;
    const std::wstring s = text;
    d->original = partOf(text);
    const size_t n = s.size();
    size_t i = 0;

    const size_t run = s.find_first_of(L":/?#@");
    const size_t runLen = run == std::wstring::npos ? n : run;
    if (runLen > 0 && s.compare(runLen, 3, L"://") == 0) {
        SetScheme(s.substr(0, runLen).c_str());
        i = runLen + 3;
    }

    const size_t at = s.find(L'@', i);
    if (at != std::wstring::npos) {
        const size_t stop = s.find_first_of(L"/?#", i);
        if (stop == std::wstring::npos || at < stop) {
            const size_t colon = s.find(L':', i);
            if (colon != std::wstring::npos && colon < at) {
                SetUserName(s.substr(i, colon - i).c_str());
                SetPassword(s.substr(colon + 1, at - colon - 1).c_str());
            } else {
                SetUserName(s.substr(i, at - i).c_str());
            }
            i = at + 1;
        }
    }

    size_t hostEnd = s.find_first_of(L":/?#", i);
    if (hostEnd == std::wstring::npos)
        hostEnd = n;
    SetHostName(s.substr(i, hostEnd - i).c_str());
    i = hostEnd;

    if (i < n && s[i] == L':') {
        size_t j = i + 1;
        while (j < n && s[j] >= L'0' && s[j] <= L'9')
            ++j;
        if (j == i + 1 || (j < n && s[j] != L'/' && s[j] != L'?' && s[j] != L'#'))
            return 1;
        SetPortW(s.substr(i + 1, j - i - 1).c_str());
        i = j;
    }

    if (i < n && s[i] == L'/') {
        size_t end = s.find_first_of(L"?#", i);
        if (end == std::wstring::npos)
            end = n;
        SetPath(s.substr(i, end - i).c_str());
        i = end;
    }

    if (i < n && s[i] == L'?') {
        size_t end = s.find(L'#', i);
        if (end == std::wstring::npos)
            end = n;
        const std::wstring q = s.substr(i + 1, end - i - 1);
        size_t k = 0;
        while (k < q.size()) {
            size_t eq = q.find(L'=', k);
            if (eq == std::wstring::npos)
                eq = q.size();
            const std::wstring key = q.substr(k, eq - k);
            k = eq < q.size() ? eq + 1 : eq;
            size_t amp = q.find(L'&', k);
            if (amp == std::wstring::npos)
                amp = q.size();
            const std::wstring value = q.substr(k, amp - k);
            k = amp < q.size() ? amp + 1 : amp;
            SetQueryValue(key.c_str(), value.c_str());
        }
        i = end;
    }

    if (i < n && s[i] == L'#')
        SetFragment(s.substr(i + 1).c_str());
    return 0;
}

const wchar_t* Url::Dump()
{
    std::wstring out;
    if (d->scheme)
        out += *d->scheme + L"://";
    if (d->user) {
        out += *d->user;
        if (d->password)
            out += L":" + *d->password;
        out += L"@";
    }
    if (d->host)
        out += *d->host;
    if (d->port)
        out += L":" + *d->port;
    if (d->path)
        out += *d->path;
    if (d->query && !d->query->empty()) {
        out += L"?";
        bool first = true;
        for (const auto& [k, v] : *d->query) {
            if (!first)
                out += L"&";
            first = false;
            out += k + L"=" + v;
        }
    }
    if (d->fragment)
        out += L"#" + *d->fragment;
    d->lastDump = std::move(out);
    return d->lastDump.c_str();
}

const wchar_t* Url::GetOriginalUrl() const { return ptr(d->original); }

bool Url::HasScheme() const { return d->scheme.has_value(); }
bool Url::HasUserName() const { return d->user.has_value(); }
bool Url::HasPassword() const { return d->password.has_value(); }
bool Url::HasHostName() const { return d->host.has_value(); }
bool Url::HasPort() const { return d->port.has_value(); }
bool Url::HasPath() const { return d->path.has_value(); }
bool Url::HasQuery() const { return d->query.has_value(); }
bool Url::HasFragment() const { return d->fragment.has_value(); }

const wchar_t* Url::GetScheme() const { return ptr(d->scheme); }
const wchar_t* Url::GetUserNameW() const { return ptr(d->user); }
const wchar_t* Url::GetPassword() const { return ptr(d->password); }
const wchar_t* Url::GetHostName() const { return ptr(d->host); }
const wchar_t* Url::GetPort() const { return ptr(d->port); }
const wchar_t* Url::GetPath() const { return ptr(d->path); }
const wchar_t* Url::GetFragment() const { return ptr(d->fragment); }

void Url::SetScheme(const wchar_t* text)
{
    d->scheme = partOf(text);
    const wchar_t* port = d->scheme ? defaultPortOf(*d->scheme) : nullptr;
    d->defaultPort = partOf(port);
}
void Url::SetUserName(const wchar_t* text) { d->user = partOf(text); }
void Url::SetPassword(const wchar_t* text) { d->password = partOf(text); }
void Url::SetHostName(const wchar_t* text) { d->host = partOf(text); }
void Url::SetPortW(const wchar_t* text) { d->port = partOf(text); }
void Url::SetPath(const wchar_t* text) { d->path = partOf(text); }
void Url::SetFragment(const wchar_t* text) { d->fragment = partOf(text); }

bool Url::IsScheme(const wchar_t* text) const
{
    if (!text || !d->scheme)
        return !text && !d->scheme;
    return platform::EqualNoCase(*d->scheme, text);
}

const wchar_t* Url::GetDefaultPort() const
{
    if (d->port)
        return d->port->c_str();
    return ptr(d->defaultPort);
}

uint16_t Url::GetDefaultPortAsInteger() const
{
    const wchar_t* p = GetDefaultPort();
    return p ? static_cast<uint16_t>(std::wcstoul(p, nullptr, 10)) : 0;
}

void Url::ClearQuery() { d->query.reset(); }

void Url::SetQueryValue(const wchar_t* key, const wchar_t* value)
{
    if (!key || !*key)
        return;
    if (!value || !*value) {
        RemoveQueryValue(key);
        return;
    }
    if (!d->query)
        d->query.emplace();
    for (auto& [k, v] : *d->query) {
        if (k == key) {
            v = value;
            return;
        }
    }
    d->query->emplace_back(key, value);
}

void Url::SetQueryValueAsBool(const wchar_t* key, bool flag) { SetQueryValue(key, flag ? L"true" : L"false"); }
void Url::SetQueryValueAsInt(const wchar_t* key, int number)
{
    SetQueryValue(key, Util::Format::FormatW(L"%d", number).c_str());
}
void Url::SetQueryValueAsUInt(const wchar_t* key, unsigned number)
{
    SetQueryValue(key, Util::Format::FormatW(L"%u", number).c_str());
}

void Url::RemoveQueryValue(const wchar_t* key)
{
    if (!key || !d->query)
        return;
    for (auto it = d->query->begin(); it != d->query->end(); ++it) {
        if (it->first == key) {
            d->query->erase(it);
            return;
        }
    }
}

bool Url::HasQueryValue(const wchar_t* key) const { return GetQueryValue(key) != nullptr; }

const wchar_t* Url::GetQueryValue(const wchar_t* key) const
{
    if (!key || !d->query)
        return nullptr;
    for (const auto& [k, v] : *d->query)
        if (k == key)
            return v.c_str();
    return nullptr;
}

bool Url::GetQueryValueAsBool(const wchar_t* key, bool def) const
{
    const wchar_t* v = GetQueryValue(key);
    return v ? platform::EqualNoCase(v, L"true") : def;
}

int Url::GetQueryValueAsInt(const wchar_t* key, int def) const
{
    const wchar_t* v = GetQueryValue(key);
    if (!v)
        return def;
    // As a 32-bit long's wcstol: out-of-range values saturate.
    const long long n = std::wcstoll(v, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

unsigned Url::GetQueryValueAsUInt(const wchar_t* key, unsigned def) const
{
    const wchar_t* v = GetQueryValue(key);
    if (!v)
        return def;
    // As a 32-bit wcstoul: a magnitude above 0xFFFFFFFF gives 0xFFFFFFFF
    // whatever the sign; a smaller negative one wraps.
    const long long n = std::wcstoll(v, nullptr, 10);
    constexpr long long kMax = UINT32_MAX;
    return n > kMax || n < -kMax ? UINT32_MAX : static_cast<unsigned>(static_cast<uint32_t>(n));
}

} // namespace Util
