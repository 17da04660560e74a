#pragma once
// The reference-counted interface root and a small implementation helper.

#include <platform/com_types.h>

#include <atomic>
#include <cstdint>
#include <memory>

typedef uint32_t ULONG_REF; // reference counts as AddRef/Release report them

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG_REF AddRef() = 0;
    virtual ULONG_REF Release() = 0;

protected:
    ~IUnknown() = default; // objects are destroyed through Release only
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

namespace platform::com {

// Interface id lookup for the templates below: specialise for each interface.
template <class I>
struct InterfaceId;
template <>
struct InterfaceId<IUnknown> {
    static const IID& get() { return IID_IUnknown; }
};
template <>
struct InterfaceId<IClassFactory> {
    static const IID& get() { return IID_IClassFactory; }
};

// Implements IUnknown for a class that exposes one interface I (and IUnknown).
// The count starts at 0: the creator takes the first reference with AddRef or
// QueryInterface. Counting is interlocked whatever the object's own locking.
template <class I>
class ObjectImpl : public I {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, InterfaceId<I>::get())) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG_REF AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG_REF Release() override
    {
        const ULONG_REF left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG_REF RefCount() const { return m_refs.load(); }

protected:
    ObjectImpl() = default;
    virtual ~ObjectImpl() = default;

private:
    std::atomic<ULONG_REF> m_refs{0};
};

// Holds one reference; the small smart pointer the common library uses.
template <class I>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(I* p) : m_p(p) { if (m_p) m_p->AddRef(); } // NOLINT: implicit like CComPtr
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~ComPtr() { if (m_p) m_p->Release(); }
    ComPtr& operator=(I* p)
    {
        if (p)
            p->AddRef();
        I* old = m_p;
        m_p = p;
        if (old)
            old->Release();
        return *this;
    }
    ComPtr& operator=(const ComPtr& o) { return *this = o.m_p; }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        if (this != std::addressof(o)) { // operator& is the out slot
            I* old = m_p;
            m_p = o.m_p;
            o.m_p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }
    I* get() const { return m_p; }
    I* operator->() const { return m_p; }
    operator I*() const { return m_p; }
    // The slot for an out argument that already carries a reference.
    I** operator&() { return &m_p; }
    // Takes over a pointer that already carries a reference.
    void attach(I* p)
    {
        if (m_p)
            m_p->Release();
        m_p = p;
    }
    I* detach()
    {
        I* p = m_p;
        m_p = nullptr;
        return p;
    }
    void reset() { attach(nullptr); }

private:
    I* m_p = nullptr;
};

} // namespace platform::com
