#include "xcontainer.h"
#include "xserialize.h"

#include <new>

IXDataArray* NewXDataArray()
{
    CXDataArray* p = new (std::nothrow) CXDataArray;
    if (p)
        p->AddRef();
    return p;
}

CXDataArray::CXDataArray()
{
    ++CommonModuleLockCount();
}

CXDataArray::~CXDataArray()
{
    m_cells.Clear();
    --CommonModuleLockCount();
}

template <class Store>
HRESULT CXDataArray::InsertWith(uint32_t* index, IXDATA_TYPE type, Store store)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (m_type != IXDATA_TYPE_NONE && m_type != type)
        return E_INVALIDARG;
    const uint32_t p = index ? *index : UINT32_MAX;
    if (p < m_cells.count) {
        // Replaces in place: count, index and write time stay.
        if (!store(m_cells.cells[p]))
            return E_FAIL;
    } else {
        const uint32_t at = m_cells.count;
        CXThunk* cell = m_cells.Append();
        if (!cell)
            return E_OUTOFMEMORY;
        m_writeTime = XNow();
        if (!store(*cell)) {
            m_cells.DropLast();
            return E_FAIL;
        }
        if (index)
            *index = at;
    }
    if (m_type == IXDATA_TYPE_NONE)
        m_type = type;
    return S_OK;
}

template <class T>
HRESULT CXDataArray::InsertScalar(uint32_t* index, IXDATA_TYPE type, T value)
{
    return InsertWith(index, type, [&](CXThunk& c) { return c.StoreScalar(type, nullptr, false, &value, sizeof(T)); });
}

CXThunk* CXDataArray::FindForRead(uint32_t index, IXDATA_TYPE type)
{
    if (m_type != type || index >= m_cells.count)
        return nullptr;
    m_readTime = XNow();
    return &m_cells.cells[index];
}

template <class T>
HRESULT CXDataArray::GetScalar(uint32_t index, IXDATA_TYPE type, T* out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellScalar(FindForRead(index, type), out);
}

// An add is an insert without an index: it always appends.
HRESULT CXDataArray::Add_Bool(int32_t v) { return Insert_Bool(nullptr, v); }
HRESULT CXDataArray::Add_uInt8(uint8_t v) { return Insert_uInt8(nullptr, v); }
HRESULT CXDataArray::Add_Int8(int8_t v) { return Insert_Int8(nullptr, v); }
HRESULT CXDataArray::Add_uInt16(uint16_t v) { return Insert_uInt16(nullptr, v); }
HRESULT CXDataArray::Add_Int16(int16_t v) { return Insert_Int16(nullptr, v); }
HRESULT CXDataArray::Add_uInt32(uint32_t v) { return Insert_uInt32(nullptr, v); }
HRESULT CXDataArray::Add_Int32(int32_t v) { return Insert_Int32(nullptr, v); }
HRESULT CXDataArray::Add_uInt64(uint64_t v) { return Insert_uInt64(nullptr, v); }
HRESULT CXDataArray::Add_Int64(int64_t v) { return Insert_Int64(nullptr, v); }
HRESULT CXDataArray::Add_Float(float v) { return Insert_Float(nullptr, v); }
HRESULT CXDataArray::Add_Double(double v) { return Insert_Double(nullptr, v); }
HRESULT CXDataArray::Add_String(BSTR v) { return Insert_String(nullptr, v); }
HRESULT CXDataArray::Add_Buffer(uint32_t len, const uint8_t* bytes) { return Insert_Buffer(nullptr, len, bytes); }
HRESULT CXDataArray::Add_Interface(REFIID riid, IUnknown* v) { return Insert_Interface(nullptr, riid, v); }
HRESULT CXDataArray::Add_IXData(IXData* v) { return Insert_IXData(nullptr, v); }
HRESULT CXDataArray::Add_IXDataArray(IXDataArray* v) { return Insert_IXDataArray(nullptr, v); }

HRESULT CXDataArray::Insert_Bool(uint32_t* i, int32_t v) { return InsertScalar(i, IXDATA_TYPE_BOOL, v); }
HRESULT CXDataArray::Insert_uInt8(uint32_t* i, uint8_t v) { return InsertScalar(i, IXDATA_TYPE_UI8, v); }
HRESULT CXDataArray::Insert_Int8(uint32_t* i, int8_t v) { return InsertScalar(i, IXDATA_TYPE_I8, v); }
HRESULT CXDataArray::Insert_uInt16(uint32_t* i, uint16_t v) { return InsertScalar(i, IXDATA_TYPE_UI16, v); }
HRESULT CXDataArray::Insert_Int16(uint32_t* i, int16_t v) { return InsertScalar(i, IXDATA_TYPE_I16, v); }
HRESULT CXDataArray::Insert_uInt32(uint32_t* i, uint32_t v) { return InsertScalar(i, IXDATA_TYPE_UI32, v); }
HRESULT CXDataArray::Insert_Int32(uint32_t* i, int32_t v) { return InsertScalar(i, IXDATA_TYPE_I32, v); }
HRESULT CXDataArray::Insert_uInt64(uint32_t* i, uint64_t v) { return InsertScalar(i, IXDATA_TYPE_UI64, v); }
HRESULT CXDataArray::Insert_Int64(uint32_t* i, int64_t v) { return InsertScalar(i, IXDATA_TYPE_I64, v); }
HRESULT CXDataArray::Insert_Float(uint32_t* i, float v) { return InsertScalar(i, IXDATA_TYPE_FLOAT, v); }
HRESULT CXDataArray::Insert_Double(uint32_t* i, double v) { return InsertScalar(i, IXDATA_TYPE_DOUBLE, v); }
HRESULT CXDataArray::Insert_String(uint32_t* i, BSTR v)
{
    return InsertWith(i, IXDATA_TYPE_STRING, [&](CXThunk& c) { return c.StoreString(nullptr, false, v, false); });
}
HRESULT CXDataArray::Insert_Buffer(uint32_t* i, uint32_t len, const uint8_t* bytes)
{
    return InsertWith(i, IXDATA_TYPE_BUFFER, [&](CXThunk& c) { return c.StoreBuffer(nullptr, false, len, bytes); });
}
HRESULT CXDataArray::Insert_Interface(uint32_t* i, REFIID, IUnknown* v)
{
    return InsertWith(i, IXDATA_TYPE_INTERFACE,
                      [&](CXThunk& c) { return c.StoreReference(IXDATA_TYPE_INTERFACE, nullptr, false, v); });
}
HRESULT CXDataArray::Insert_IXData(uint32_t* i, IXData* v)
{
    if (XWouldCycle(this, v))
        return E_INVALIDARG;
    return InsertWith(i, IXDATA_TYPE_IXDATA,
                      [&](CXThunk& c) { return c.StoreReference(IXDATA_TYPE_IXDATA, nullptr, false, v); });
}
HRESULT CXDataArray::Insert_IXDataArray(uint32_t* i, IXDataArray* v)
{
    if (XWouldCycle(this, v))
        return E_INVALIDARG;
    return InsertWith(i, IXDATA_TYPE_IXDATAARRAY,
                      [&](CXThunk& c) { return c.StoreReference(IXDATA_TYPE_IXDATAARRAY, nullptr, false, v); });
}

HRESULT CXDataArray::Swap_Element(uint32_t, uint32_t)
{
    return E_NOTIMPL;
}

HRESULT CXDataArray::Get_ElementCount(uint32_t* count)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!count)
        return E_POINTER;
    *count = m_cells.count;
    return S_OK;
}

HRESULT CXDataArray::Remove_Element(uint32_t index)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (index >= m_cells.count)
        return E_INVALIDARG;
    m_cells.cells[index].Release();
    for (uint32_t i = index + 1; i < m_cells.count; ++i)
        m_cells.cells[i - 1].TakeFrom(m_cells.cells[i]);
    --m_cells.count;
    m_writeTime = XNow();
    return S_OK;
}

HRESULT CXDataArray::Get_Type(IXDATA_TYPE* type)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

HRESULT CXDataArray::TimeOf(bool read, uint32_t* out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return TreeTime(read ? m_readTime : m_writeTime, m_cells, read, out);
}

HRESULT CXDataArray::SetTime(bool read, uint32_t value)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // Own time first: it stays set even when a child refuses its reset.
    (read ? m_readTime : m_writeTime) = value;
    return ResetNestedTimes(m_cells, read);
}

HRESULT CXDataArray::Get_ReadTime(uint32_t* t) { return TimeOf(true, t); }
HRESULT CXDataArray::Get_WriteTime(uint32_t* t) { return TimeOf(false, t); }
HRESULT CXDataArray::Set_ReadTime(uint32_t t) { return SetTime(true, t); }
HRESULT CXDataArray::Set_WriteTime(uint32_t t) { return SetTime(false, t); }

HRESULT CXDataArray::Get_Bool(uint32_t i, int32_t* v) { return GetScalar(i, IXDATA_TYPE_BOOL, v); }
HRESULT CXDataArray::Get_uInt8(uint32_t i, uint8_t* v) { return GetScalar(i, IXDATA_TYPE_UI8, v); }
HRESULT CXDataArray::Get_Int8(uint32_t i, int8_t* v) { return GetScalar(i, IXDATA_TYPE_I8, v); }
HRESULT CXDataArray::Get_uInt16(uint32_t i, uint16_t* v) { return GetScalar(i, IXDATA_TYPE_UI16, v); }
HRESULT CXDataArray::Get_Int16(uint32_t i, int16_t* v) { return GetScalar(i, IXDATA_TYPE_I16, v); }
HRESULT CXDataArray::Get_uInt32(uint32_t i, uint32_t* v) { return GetScalar(i, IXDATA_TYPE_UI32, v); }
HRESULT CXDataArray::Get_Int32(uint32_t i, int32_t* v) { return GetScalar(i, IXDATA_TYPE_I32, v); }
HRESULT CXDataArray::Get_uInt64(uint32_t i, uint64_t* v) { return GetScalar(i, IXDATA_TYPE_UI64, v); }
HRESULT CXDataArray::Get_Int64(uint32_t i, int64_t* v) { return GetScalar(i, IXDATA_TYPE_I64, v); }
HRESULT CXDataArray::Get_Float(uint32_t i, float* v) { return GetScalar(i, IXDATA_TYPE_FLOAT, v); }
HRESULT CXDataArray::Get_Double(uint32_t i, double* v) { return GetScalar(i, IXDATA_TYPE_DOUBLE, v); }

HRESULT CXDataArray::Get_String(uint32_t i, BSTR* out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellString(FindForRead(i, IXDATA_TYPE_STRING), out);
}

HRESULT CXDataArray::Get_BufferLen(uint32_t i, uint32_t* len)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellBufferLen(FindForRead(i, IXDATA_TYPE_BUFFER), len);
}

HRESULT CXDataArray::Get_Buffer(uint32_t i, uint32_t* len, uint8_t* bytes)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellBuffer(FindForRead(i, IXDATA_TYPE_BUFFER), len, bytes);
}

HRESULT CXDataArray::Get_Interface(uint32_t i, REFIID riid, void** ppv)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return QueryCellObject(FindForRead(i, IXDATA_TYPE_INTERFACE), riid, ppv);
}

HRESULT CXDataArray::Get_IXData(uint32_t i, IXData** out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellChild(FindForRead(i, IXDATA_TYPE_IXDATA), out);
}

HRESULT CXDataArray::Get_IXDataArray(uint32_t i, IXDataArray** out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellChild(FindForRead(i, IXDATA_TYPE_IXDATAARRAY), out);
}

void CXDataArray::CollectChildren(std::vector<IUnknown*>& out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    XCollectChildren(m_cells, out);
}

void CXDataArray::AdoptCells(CXCells& cells)
{
    m_cells.Adopt(cells);
    m_type = m_cells.count ? m_cells.cells[0].Type() : IXDATA_TYPE_NONE;
}

HRESULT CXDataArray::From_Stream(uint32_t* len, const uint8_t* stream)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!len || (!stream && *len))
        return E_POINTER;
    CXCells read;
    uint32_t taken = 0;
    if (!CXDataArraySerialize::Read(stream, *len, &taken, read, 0))
        return E_FAIL;
    AdoptCells(read);
    if (m_cells.count)
        m_writeTime = XNow();
    *len = taken;
    return S_OK;
}

HRESULT CXDataArray::To_Clone(IXDataArray* target)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!target)
        return E_POINTER;
    for (uint32_t i = 0; i < m_cells.count; ++i) {
        const CXThunk& c = m_cells.cells[i];
        switch (c.Type()) {
        case IXDATA_TYPE_BOOL: target->Add_Bool(c.Scalar<int32_t>()); break;
        case IXDATA_TYPE_UI8: target->Add_uInt8(c.Scalar<uint8_t>()); break;
        case IXDATA_TYPE_I8: target->Add_Int8(c.Scalar<int8_t>()); break;
        case IXDATA_TYPE_UI16: target->Add_uInt16(c.Scalar<uint16_t>()); break;
        case IXDATA_TYPE_I16: target->Add_Int16(c.Scalar<int16_t>()); break;
        case IXDATA_TYPE_UI32: target->Add_uInt32(c.Scalar<uint32_t>()); break;
        case IXDATA_TYPE_I32: target->Add_Int32(c.Scalar<int32_t>()); break;
        case IXDATA_TYPE_UI64: target->Add_uInt64(c.Scalar<uint64_t>()); break;
        case IXDATA_TYPE_I64: target->Add_Int64(c.Scalar<int64_t>()); break;
        case IXDATA_TYPE_FLOAT: target->Add_Float(c.Scalar<float>()); break;
        case IXDATA_TYPE_DOUBLE: target->Add_Double(c.Scalar<double>()); break;
        case IXDATA_TYPE_STRING: target->Add_String(c.String()); break;
        case IXDATA_TYPE_BUFFER: target->Add_Buffer(c.BufferLength(), c.BufferBytes()); break;
        case IXDATA_TYPE_INTERFACE: target->Add_Interface(IID_IUnknown, c.Object()); break;
        case IXDATA_TYPE_IXDATA: {
            platform::com::ComPtr<IXData> copy;
            if (FAILED(CloneNested(c.Object(), copy)))
                return E_OUTOFMEMORY;
            target->Add_IXData(copy);
            break;
        }
        case IXDATA_TYPE_IXDATAARRAY: {
            platform::com::ComPtr<IXDataArray> copy;
            if (FAILED(CloneNested(c.Object(), copy)))
                return E_OUTOFMEMORY;
            target->Add_IXDataArray(copy);
            break;
        }
        default:
            break;
        }
    }
    m_readTime = XNow();
    return S_OK;
}

HRESULT CXDataArray::To_StreamLen(uint32_t* len)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!len)
        return E_POINTER;
    uint32_t n = 0;
    if (!CXDataArraySerialize::Measure(m_cells, m_type, &n))
        return E_FAIL;
    *len = n;
    m_readTime = XNow();
    return S_OK;
}

HRESULT CXDataArray::To_Stream(uint32_t* len, uint8_t* stream)
{
    CXModeLock lock(m_lock, m_threadSafe);
    const HRESULT hr = WriteStream(
        len, stream, [&](uint32_t* need) { return CXDataArraySerialize::Measure(m_cells, m_type, need); },
        [&](uint32_t need, uint8_t* at, uint32_t* written) {
            return CXDataArraySerialize::Write(m_cells, m_type, need, at, written);
        });
    if (FAILED(hr))
        return hr;
    m_readTime = XNow();
    return S_OK;
}

HRESULT CXDataArray::Set_ThreadSafeMode(int32_t safe)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_threadSafe = safe ? 1 : 0;
    return S_OK;
}
