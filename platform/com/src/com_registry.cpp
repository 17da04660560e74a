#include <platform/com_registry.h>

#include "platform/text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::com {

namespace {

struct Section {
    std::wstring key;
    std::vector<std::pair<std::wstring, std::wstring>> values;
};
using Hive = std::vector<Section>;

std::mutex g_registryLock; // one writer at a time inside the process

std::string ConfigRoot()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/kmcom";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/kmcom";
}

bool MakeFolders(const std::string& path)
{
    std::string part;
    std::stringstream ss(path);
    std::string item;
    if (!path.empty() && path[0] == '/')
        part = "";
    while (std::getline(ss, item, '/')) {
        if (item.empty())
            continue;
        part += "/" + item;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

Hive Load(const std::string& file)
{
    Hive hive;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[' && line.back() == ']') {
            hive.push_back({platform::Utf8ToWide(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || hive.empty())
            continue;
        hive.back().values.emplace_back(platform::Utf8ToWide(line.substr(0, eq)), platform::Utf8ToWide(line.substr(eq + 1)));
    }
    return hive;
}

bool Save(const std::string& file, const Hive& hive)
{
    const std::string tmp = file + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        for (const Section& s : hive) {
            out << '[' << platform::WideToUtf8(s.key) << "]\n";
            for (const auto& v : s.values)
                out << platform::WideToUtf8(v.first) << '=' << platform::WideToUtf8(v.second) << '\n';
        }
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), file.c_str()) == 0;
}

// Serialises access across processes with a lock file next to the hive.
class FileLock {
public:
    explicit FileLock(const std::string& file)
    {
        m_fd = ::open((file + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

std::wstring Normalise(std::wstring key)
{
    for (wchar_t& c : key)
        if (c == L'/')
            c = L'\\';
    while (!key.empty() && key.back() == L'\\')
        key.pop_back();
    while (!key.empty() && key.front() == L'\\')
        key.erase(key.begin());
    return key;
}

bool IsBelow(const std::wstring& candidate, const std::wstring& key)
{
    return candidate.size() > key.size() + 1 && candidate[key.size()] == L'\\' &&
           platform::EqualNoCase(candidate.substr(0, key.size()), key);
}

Section* Find(Hive& hive, const std::wstring& key)
{
    for (Section& s : hive)
        if (platform::EqualNoCase(s.key, key))
            return &s;
    return nullptr;
}

std::wstring ValueName(const std::wstring& name)
{
    return name.empty() ? std::wstring(L"@") : name;
}

template <class F>
bool Modify(RegistryRoot root, F change)
{
    const std::string file = RegistryFile(root);
    const size_t slash = file.rfind('/');
    if (!MakeFolders(file.substr(0, slash)))
        return false;
    std::lock_guard<std::mutex> guard(g_registryLock);
    FileLock lock(file);
    if (!lock.ok())
        return false;
    Hive hive = Load(file);
    if (!change(hive))
        return false;
    return Save(file, hive);
}

} // namespace

std::string RegistryFile(RegistryRoot root)
{
    return ConfigRoot() + (root == RegistryRoot::ClassesRoot ? "/classes.ini" : "/user-classes.ini");
}

bool RegistryCreateKey(RegistryRoot root, const std::wstring& rawKey)
{
    const std::wstring key = Normalise(rawKey);
    if (key.empty())
        return false;
    return Modify(root, [&](Hive& hive) {
        if (!Find(hive, key))
            hive.push_back({key, {}});
        return true;
    });
}

bool RegistrySetValue(RegistryRoot root, const std::wstring& rawKey, const std::wstring& name,
                      const std::wstring& value)
{
    const std::wstring key = Normalise(rawKey);
    if (key.empty() || value.find(L'\n') != std::wstring::npos || name.find(L'=') != std::wstring::npos)
        return false;
    return Modify(root, [&](Hive& hive) {
        Section* s = Find(hive, key);
        if (!s) {
            hive.push_back({key, {}});
            s = &hive.back();
        }
        const std::wstring vn = ValueName(name);
        for (auto& v : s->values)
            if (platform::EqualNoCase(v.first, vn)) {
                v.second = value;
                return true;
            }
        s->values.emplace_back(vn, value);
        return true;
    });
}

bool RegistryGetValue(RegistryRoot root, const std::wstring& rawKey, const std::wstring& name, std::wstring* value)
{
    const std::wstring key = Normalise(rawKey);
    std::lock_guard<std::mutex> guard(g_registryLock);
    Hive hive = Load(RegistryFile(root));
    Section* s = Find(hive, key);
    if (!s)
        return false;
    const std::wstring vn = ValueName(name);
    for (const auto& v : s->values)
        if (platform::EqualNoCase(v.first, vn)) {
            if (value)
                *value = v.second;
            return true;
        }
    return false;
}

bool RegistryKeyExists(RegistryRoot root, const std::wstring& rawKey)
{
    const std::wstring key = Normalise(rawKey);
    std::lock_guard<std::mutex> guard(g_registryLock);
    Hive hive = Load(RegistryFile(root));
    for (const Section& s : hive)
        if (platform::EqualNoCase(s.key, key) || IsBelow(s.key, key))
            return true;
    return false;
}

bool RegistryDeleteTree(RegistryRoot root, const std::wstring& rawKey)
{
    const std::wstring key = Normalise(rawKey);
    if (key.empty())
        return false;
    return Modify(root, [&](Hive& hive) {
        Hive kept;
        for (Section& s : hive)
            if (!platform::EqualNoCase(s.key, key) && !IsBelow(s.key, key))
                kept.push_back(std::move(s));
        hive.swap(kept);
        return true;
    });
}

std::vector<std::wstring> RegistrySubKeys(RegistryRoot root, const std::wstring& rawKey)
{
    const std::wstring key = Normalise(rawKey);
    std::lock_guard<std::mutex> guard(g_registryLock);
    Hive hive = Load(RegistryFile(root));
    std::vector<std::wstring> names;
    for (const Section& s : hive) {
        if (!IsBelow(s.key, key))
            continue;
        std::wstring rest = s.key.substr(key.size() + 1);
        rest = rest.substr(0, rest.find(L'\\'));
        bool seen = false;
        for (const auto& n : names)
            seen = seen || platform::EqualNoCase(n, rest);
        if (!seen)
            names.push_back(rest);
    }
    return names;
}

} // namespace platform::com

using platform::com::RegistryGetValue;
using platform::com::RegistryRoot;

namespace {
// HKCU classes first, then the machine's.
bool ClassValue(const std::wstring& key, const std::wstring& name, std::wstring* value)
{
    return RegistryGetValue(RegistryRoot::CurrentUserClasses, key, name, value) ||
           RegistryGetValue(RegistryRoot::ClassesRoot, key, name, value);
}
} // namespace

HRESULT CoInitialize(void*)
{
    return S_OK;
}

HRESULT CoInitializeEx(void*, uint32_t)
{
    return S_OK;
}

void CoUninitialize() {}

HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* out)
{
    if (!progId || !out)
        return E_INVALIDARG;
    std::wstring id = progId;
    for (int hop = 0; hop < 2; ++hop) {
        std::wstring text;
        if (ClassValue(id + L"\\CLSID", L"", &text))
            return platform::com::GuidFromString(text, out) ? S_OK : CO_E_CLASSSTRING;
        std::wstring cur;
        if (!ClassValue(id + L"\\CurVer", L"", &cur))
            break;
        id = cur;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG; // only in-process servers exist here
    std::wstring path;
    if (!ClassValue(L"CLSID\\" + platform::com::GuidToString(clsid) + L"\\InprocServer32", L"", &path) ||
        path.empty())
        return REGDB_E_CLASSNOTREG;
    // The library stays loaded for the process's life, as COM keeps servers
    // loaded until CoFreeUnusedLibraries.
    void* lib = ::dlopen(platform::WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return CO_E_DLLNOTFOUND;
    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
    auto fn = reinterpret_cast<GetClassObjectFn>(::dlsym(lib, "DllGetClassObject"));
    if (!fn)
        return CO_E_ERRORINDLL;
    return fn(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}
