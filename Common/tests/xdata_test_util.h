#pragma once
// Small helpers shared by the XData tests.
#include <Common/xdata/ixdata.h>
#include <Common/xdata/xdatautil.h>

#include <string>

namespace xt {

using XPtr = platform::com::ComPtr<IXData>;
using APtr = platform::com::ComPtr<IXDataArray>;

inline XPtr NewObject(int safe = 0)
{
    IXData* p = nullptr;
    Util::XData::CreateIXData(&p, safe);
    XPtr r;
    r.attach(p);
    return r;
}

inline APtr NewArray(int safe = 0)
{
    IXDataArray* p = nullptr;
    Util::XData::CreateIXDataArray(&p, safe);
    APtr r;
    r.attach(p);
    return r;
}

// A BSTR for the length of one statement.
class Bstr {
public:
    explicit Bstr(const wchar_t* text) : m_s(SysAllocString(text)) {}
    explicit Bstr(const std::wstring& text) : m_s(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()))) {}
    ~Bstr() { SysFreeString(m_s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_s; }

private:
    BSTR m_s;
};

inline std::wstring TakeString(BSTR s)
{
    std::wstring r = s ? std::wstring(s, SysStringLen(s)) : std::wstring();
    SysFreeString(s);
    return r;
}

// Reference count as seen from outside: AddRef then Release.
inline uint32_t Refs(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

} // namespace xt
