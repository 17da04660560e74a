#pragma once
// What the object and the array container share once a cell is found: typed
// reads of the cell, the times of nested containers, copies of them and the
// stream output. A null cell is a missing member or element (E_INVALIDARG).

#include "xdataimpl.h"

#include <cstring>
#include <ctime>
#include <type_traits>

// Read and write times are seconds since the epoch.
inline int64_t XNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Appends the nested containers among cells, each with a reference.
void XCollectChildren(const CXCells& cells, std::vector<IUnknown*>& out);

template <class T>
HRESULT ReadCellScalar(const CXThunk* cell, T* out)
{
    if (!cell)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    *out = cell->Scalar<T>();
    return S_OK;
}

// The caller owns the copy.
inline HRESULT ReadCellString(const CXThunk* cell, BSTR* out)
{
    if (!cell)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    BSTR copy = SysAllocStringLen(cell->String(), SysStringLen(cell->String()));
    if (!copy)
        return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

inline HRESULT ReadCellBufferLen(const CXThunk* cell, uint32_t* len)
{
    if (!cell)
        return E_INVALIDARG;
    if (!len)
        return E_POINTER;
    *len = cell->BufferLength();
    return S_OK;
}

// *len holds the room of bytes on entry and the bytes copied on success.
inline HRESULT ReadCellBuffer(const CXThunk* cell, uint32_t* len, uint8_t* bytes)
{
    if (!cell)
        return E_INVALIDARG;
    if (!len)
        return E_POINTER;
    const uint32_t n = cell->BufferLength();
    if (n > *len)
        return E_OUTOFMEMORY;
    if (n && !bytes)
        return E_POINTER;
    if (n)
        std::memcpy(bytes, cell->BufferBytes(), n);
    *len = n;
    return S_OK;
}

inline HRESULT QueryCellObject(const CXThunk* cell, REFIID riid, void** ppv)
{
    if (!cell)
        return E_INVALIDARG;
    if (!cell->Object())
        return E_FAIL;
    return cell->Object()->QueryInterface(riid, ppv);
}

// I is IXData or IXDataArray, matching the cell's type; the caller gets a reference.
template <class I>
HRESULT ReadCellChild(const CXThunk* cell, I** out)
{
    if (!cell)
        return E_INVALIDARG;
    if (!cell->Object())
        return E_FAIL;
    if (!out)
        return E_POINTER;
    auto* child = static_cast<I*>(cell->Object());
    child->AddRef();
    *out = child;
    return S_OK;
}

// Runs f on the nested object or array a cell holds, as its own interface;
// S_OK for any other cell and for an empty one.
template <class F>
HRESULT WithNested(const CXThunk& c, F&& f)
{
    if (c.Type() != IXDATA_TYPE_IXDATA && c.Type() != IXDATA_TYPE_IXDATAARRAY)
        return S_OK;
    IUnknown* o = c.Object();
    if (!o)
        return S_OK;
    if (c.Type() == IXDATA_TYPE_IXDATA)
        return f(static_cast<IXData*>(o));
    return f(static_cast<IXDataArray*>(o));
}

// A tree's read (or write) time: the latest of the container's own time and
// those of its nested containers. The first failing child ends the walk with
// its result and *out stays as it was.
inline HRESULT TreeTime(int64_t own, const CXCells& cells, bool read, uint32_t* out)
{
    if (!out)
        return E_POINTER;
    uint32_t best = static_cast<uint32_t>(own);
    for (uint32_t i = 0; i < cells.count; ++i) {
        uint32_t t = 0;
        const HRESULT hr = WithNested(cells.cells[i], [&](auto* child) {
            return read ? child->Get_ReadTime(&t) : child->Get_WriteTime(&t);
        });
        if (FAILED(hr))
            return hr;
        if (t > best)
            best = t;
    }
    *out = best;
    return S_OK;
}

// Sets the read (or write) time of every nested container to 0.
inline HRESULT ResetNestedTimes(const CXCells& cells, bool read)
{
    for (uint32_t i = 0; i < cells.count; ++i) {
        const HRESULT hr = WithNested(cells.cells[i], [&](auto* child) {
            return read ? child->Set_ReadTime(0) : child->Set_WriteTime(0);
        });
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A deep copy of the nested container o (IXData or IXDataArray as I); an
// empty cell leaves copy null. Fails only when no container could be made.
template <class I>
HRESULT CloneNested(IUnknown* o, platform::com::ComPtr<I>& copy)
{
    if (!o)
        return S_OK;
    if constexpr (std::is_same_v<I, IXData>)
        copy.attach(NewXData());
    else
        copy.attach(NewXDataArray());
    if (!copy)
        return E_OUTOFMEMORY;
    static_cast<I*>(o)->To_Clone(copy);
    return S_OK;
}

// Measures, checks the room and writes: measure(&need) and
// write(need, stream, &written) are the serializer's own steps.
template <class Measure, class Write>
HRESULT WriteStream(uint32_t* len, uint8_t* stream, Measure&& measure, Write&& write)
{
    if (!len)
        return E_POINTER;
    uint32_t need = 0;
    if (!measure(&need))
        return E_FAIL;
    if (need > *len)
        return E_OUTOFMEMORY;
    if (!stream)
        return E_POINTER;
    uint32_t written = 0;
    if (!write(need, stream, &written))
        return E_FAIL;
    *len = written;
    return S_OK;
}
