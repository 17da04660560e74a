#include <Common/xdata/comserver.h>
#include <Common/xdata/ixdata.h>

#include "xdataimpl.h"

#include "platform/text.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <string>

namespace {

using platform::com::RegistryRoot;

// Registration goes to the user's classes only inside DllInstall("user").
thread_local bool t_perUser = false;

RegistryRoot Root()
{
    return t_perUser ? RegistryRoot::CurrentUserClasses : RegistryRoot::ClassesRoot;
}

struct ClassInfo {
    const CLSID* clsid;
    const wchar_t* progId;        // versioned
    const wchar_t* indepProgId;   // version independent
    const wchar_t* description;
};

const ClassInfo kClasses[] = {
    {&CLSID_XData, L"XData.ProgID.1.1", L"XData.ProgID.1", L"XData Class"},
    {&CLSID_XDataArray, L"XDataArray.ProgID.1.1", L"XDataArray.ProgID.1", L"XDataArray Class"},
};

// The path of this library, as the server's InprocServer32.
std::wstring ModulePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) || !info.dli_fname)
        return std::wstring();
    char resolved[PATH_MAX];
    const char* path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    return platform::Utf8ToWide(path); // paths are UTF-8 here, whatever the locale
}

class ClassFactory final : public platform::com::ObjectImpl<IClassFactory> {
public:
    explicit ClassFactory(bool array) : m_array(array) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION; // aggregation has no caller here
        IUnknown* object = m_array ? static_cast<IUnknown*>(NewXDataArray()) : static_cast<IUnknown*>(NewXData());
        if (!object)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    HRESULT LockServer(int lock) override
    {
        if (lock)
            ++CommonModuleLockCount();
        else
            --CommonModuleLockCount();
        return S_OK;
    }

private:
    bool m_array;
};

bool RegisterClass(const ClassInfo& c, const std::wstring& module)
{
    using namespace platform::com;
    const RegistryRoot root = Root();
    const std::wstring clsid = GuidToString(*c.clsid);
    const std::wstring key = L"CLSID\\" + clsid;
    return RegistrySetValue(root, c.progId, L"", c.description) &&
           RegistrySetValue(root, std::wstring(c.progId) + L"\\CLSID", L"", clsid) &&
           RegistrySetValue(root, c.indepProgId, L"", c.description) &&
           RegistrySetValue(root, std::wstring(c.indepProgId) + L"\\CurVer", L"", c.progId) &&
           RegistrySetValue(root, key, L"", c.description) &&
           RegistrySetValue(root, key + L"\\ProgID", L"", c.progId) &&
           RegistrySetValue(root, key + L"\\VersionIndependentProgID", L"", c.indepProgId) &&
           RegistryCreateKey(root, key + L"\\Programmable") &&
           RegistrySetValue(root, key + L"\\InprocServer32", L"", module) &&
           RegistrySetValue(root, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
           RegistrySetValue(root, key + L"\\TypeLib", L"", GuidToString(LIBID_CommonLib)) &&
           RegistrySetValue(root, key + L"\\Version", L"", L"1.0");
}

bool UnregisterClass(const ClassInfo& c)
{
    using namespace platform::com;
    const RegistryRoot root = Root();
    // The CLSID root itself is never removed, only this class's key below it.
    return RegistryDeleteTree(root, L"CLSID\\" + GuidToString(*c.clsid)) && RegistryDeleteTree(root, c.progId) &&
           RegistryDeleteTree(root, c.indepProgId);
}

} // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    bool array;
    if (IsEqualCLSID(rclsid, CLSID_XData))
        array = false;
    else if (IsEqualCLSID(rclsid, CLSID_XDataArray))
        array = true;
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory(array);
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

extern "C" HRESULT DllCanUnloadNow()
{
    return CommonModuleLockCount().load() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT DllRegisterServer()
{
    const std::wstring module = ModulePath();
    if (module.empty())
        return E_FAIL;
    for (const ClassInfo& c : kClasses)
        if (!RegisterClass(c, module))
            return E_FAIL;
    return S_OK;
}

extern "C" HRESULT DllUnregisterServer()
{
    HRESULT hr = S_OK;
    for (const ClassInfo& c : kClasses)
        if (!UnregisterClass(c))
            hr = E_FAIL;
    return hr;
}

extern "C" HRESULT DllInstall(int bInstall, const wchar_t* pszCmdLine)
{
    HRESULT hr = E_FAIL;
    const bool perUser = pszCmdLine && platform::EqualNoCase(pszCmdLine, L"user");
    const bool saved = t_perUser;
    t_perUser = perUser;
    if (bInstall) {
        hr = DllRegisterServer();
        if (FAILED(hr))
            DllUnregisterServer();
    } else {
        hr = DllUnregisterServer();
    }
    t_perUser = saved;
    return hr;
}
