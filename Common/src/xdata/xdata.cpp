/*
 * Implements CXData, a reference-counted container of named, typed cells that can hold further
 * containers. Names are interned through CXNameTable, so a cell is found by comparing pointers.
 * Setters go through SetWith, which finds or appends the cell and runs a store step on it; typed
 * getters go through FindForRead and a ReadCell helper. Those helpers take no lock and rely on the
 * public method having opened a CXModeLock on m_lock. Times, clones and streams take in nested
 * containers as well, which is why XWouldCycle keeps a container from ending up inside itself.
 */
#include "xcontainer.h"
#include "xserialize.h"

#include <Common/xdata/xnametable.h>

#include <new>
#include <unordered_set>
#include <vector>

std::atomic<long>& CommonModuleLockCount()
{
    // Created on first use, so a container built while other globals are still being set up finds
    // a working counter.
    static std::atomic<long> count{0};
    return count;
}

IXData* NewXData()
{
    // Out of memory gives null instead of an exception. The AddRef is the caller's reference,
    // which CloneNested takes over with attach.
    CXData* p = new (std::nothrow) CXData;
    if (p)
        p->AddRef();
    return p;
}

CXData::CXData()
{
    ++CommonModuleLockCount();
}

CXData::~CXData()
{
    // The cells go first, so the module still counts this object while its nested containers are
    // let go.
    m_cells.Clear();
    --CommonModuleLockCount();
}

CXThunk* CXData::FindByInterned(const wchar_t* interned)
{
    // Compares addresses, not characters: a name that did not come from CXNameTable would not
    // match even with the same text.
    for (uint32_t i = 0; i < m_cells.count; ++i)
        if (m_cells.cells[i].Name() == interned)
            return &m_cells.cells[i];
    return nullptr;
}

CXThunk* CXData::FindForRead(const wchar_t* name, IXDATA_TYPE type)
{
    if (!name)
        return nullptr;
    // Reads pass 0 and SetWith passes 1. A null result is treated as a missing member here, but as
    // a lack of memory in SetWith.
    const wchar_t* interned = CXNameTable::GetInstance().FindOrAdd(name, 0);
    if (!interned)
        return nullptr;
    CXThunk* cell = FindByInterned(interned);
    // There is no conversion between types. A value stored with Set_Int32 is missing for
    // Get_uInt32, which returns E_INVALIDARG.
    if (!cell || cell->Type() != type)
        return nullptr;
    // A lookup that finds nothing leaves the read time alone.
    m_readTime = XNow();
    return cell;
}

template <class Store>
HRESULT CXData::SetWith(const wchar_t* name, Store store)
{
    // store gets the cell and the interned name and returns false on failure. An existing cell is
    // reused, so setting a name again may also change its type.
    if (!name)
        return E_INVALIDARG;
    const wchar_t* interned = CXNameTable::GetInstance().FindOrAdd(name, 1);
    if (!interned)
        return E_OUTOFMEMORY;
    CXThunk* cell = FindByInterned(interned);
    bool added = false;
    if (!cell) {
        cell = m_cells.Append();
        if (!cell)
            return E_OUTOFMEMORY;
        added = true;
    }
    m_writeTime = XNow();
    if (!store(*cell, interned)) {
        // Takes back just the cell this call appended, which is still the last one. Without this a
        // failed set would leave an extra cell that counts as a member; a cell that existed before
        // stays in the list.
        if (added)
            m_cells.DropLast();
        return E_FAIL;
    }
    return S_OK;
}

template <class T>
HRESULT CXData::SetScalar(const wchar_t* name, IXDATA_TYPE type, T value)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // T has to be the C++ type that belongs to the tag, because its size goes into the cell and
    // the getter reads the cell back as the same T.
    return SetWith(name, [&](CXThunk& c, const wchar_t* n) { return c.StoreScalar(type, n, true, &value, sizeof(T)); });
}

template <class T>
HRESULT CXData::GetScalar(const wchar_t* name, IXDATA_TYPE type, T* out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // A missing name gives E_INVALIDARG and a null out gives E_POINTER. The lock covers both the
    // lookup and the copy.
    return ReadCellScalar(FindForRead(name, type), out);
}

// The value is an int32_t and is passed on as given, not reduced to 0 or 1.
HRESULT CXData::Set_Bool(const wchar_t* n, int32_t v) { return SetScalar(n, IXDATA_TYPE_BOOL, v); }
HRESULT CXData::Get_Bool(const wchar_t* n, int32_t* v) { return GetScalar(n, IXDATA_TYPE_BOOL, v); }
HRESULT CXData::Set_uInt8(const wchar_t* n, uint8_t v) { return SetScalar(n, IXDATA_TYPE_UI8, v); }
HRESULT CXData::Set_Int8(const wchar_t* n, int8_t v) { return SetScalar(n, IXDATA_TYPE_I8, v); }
HRESULT CXData::Get_uInt8(const wchar_t* n, uint8_t* v) { return GetScalar(n, IXDATA_TYPE_UI8, v); }
HRESULT CXData::Get_Int8(const wchar_t* n, int8_t* v) { return GetScalar(n, IXDATA_TYPE_I8, v); }
HRESULT CXData::Set_uInt16(const wchar_t* n, uint16_t v) { return SetScalar(n, IXDATA_TYPE_UI16, v); }
HRESULT CXData::Set_Int16(const wchar_t* n, int16_t v) { return SetScalar(n, IXDATA_TYPE_I16, v); }
HRESULT CXData::Get_uInt16(const wchar_t* n, uint16_t* v) { return GetScalar(n, IXDATA_TYPE_UI16, v); }
HRESULT CXData::Get_Int16(const wchar_t* n, int16_t* v) { return GetScalar(n, IXDATA_TYPE_I16, v); }
HRESULT CXData::Set_uInt32(const wchar_t* n, uint32_t v) { return SetScalar(n, IXDATA_TYPE_UI32, v); }
HRESULT CXData::Set_Int32(const wchar_t* n, int32_t v) { return SetScalar(n, IXDATA_TYPE_I32, v); }
HRESULT CXData::Get_uInt32(const wchar_t* n, uint32_t* v) { return GetScalar(n, IXDATA_TYPE_UI32, v); }
HRESULT CXData::Get_Int32(const wchar_t* n, int32_t* v) { return GetScalar(n, IXDATA_TYPE_I32, v); }
HRESULT CXData::Set_uInt64(const wchar_t* n, uint64_t v) { return SetScalar(n, IXDATA_TYPE_UI64, v); }
HRESULT CXData::Set_Int64(const wchar_t* n, int64_t v) { return SetScalar(n, IXDATA_TYPE_I64, v); }
HRESULT CXData::Get_uInt64(const wchar_t* n, uint64_t* v) { return GetScalar(n, IXDATA_TYPE_UI64, v); }
HRESULT CXData::Get_Int64(const wchar_t* n, int64_t* v) { return GetScalar(n, IXDATA_TYPE_I64, v); }
HRESULT CXData::Set_Float(const wchar_t* n, float v) { return SetScalar(n, IXDATA_TYPE_FLOAT, v); }
HRESULT CXData::Set_Double(const wchar_t* n, double v) { return SetScalar(n, IXDATA_TYPE_DOUBLE, v); }
HRESULT CXData::Get_Float(const wchar_t* n, float* v) { return GetScalar(n, IXDATA_TYPE_FLOAT, v); }
HRESULT CXData::Get_Double(const wchar_t* n, double* v) { return GetScalar(n, IXDATA_TYPE_DOUBLE, v); }

HRESULT CXData::Set_String(const wchar_t* name, BSTR value)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return SetWith(name, [&](CXThunk& c, const wchar_t* n) { return c.StoreString(n, true, value, false); });
}

HRESULT CXData::Set_Buffer(const wchar_t* name, uint32_t len, const uint8_t* bytes)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return SetWith(name, [&](CXThunk& c, const wchar_t* n) { return c.StoreBuffer(n, true, len, bytes); });
}

HRESULT CXData::Set_UniqueBuffer(const wchar_t* name, uint32_t len, uint8_t* block)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return SetWith(name, [&](CXThunk& c, const wchar_t* n) { return c.StoreUniqueBuffer(n, true, len, block); });
}

HRESULT CXData::Get_String(const wchar_t* name, BSTR* out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // The caller gets its own copy and frees it with SysFreeString.
    return ReadCellString(FindForRead(name, IXDATA_TYPE_STRING), out);
}

HRESULT CXData::Get_BufferLen(const wchar_t* name, uint32_t* len)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // Gives the room Get_Buffer needs. The two calls lock separately, so with several threads the
    // buffer can grow in between, and Get_Buffer then returns E_OUTOFMEMORY.
    return ReadCellBufferLen(FindForRead(name, IXDATA_TYPE_BUFFER), len);
}

HRESULT CXData::Get_Buffer(const wchar_t* name, uint32_t* len, uint8_t* bytes)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // *len is the room on entry and the number of bytes copied on return. If the room is too
    // small, nothing is copied and *len keeps its value.
    return ReadCellBuffer(FindForRead(name, IXDATA_TYPE_BUFFER), len, bytes);
}

HRESULT CXData::Get_UniqueBuffer(const wchar_t* name, uint32_t* len, uint8_t** block)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // Hands out the cell's own block, not a copy as Get_Buffer does. Both out parameters are
    // optional, so the length can be asked for alone.
    CXThunk* cell = FindForRead(name, IXDATA_TYPE_UNIQUEBUFFER);
    if (!cell)
        return E_INVALIDARG;
    if (len)
        *len = cell->UniqueLength();
    if (block)
        *block = cell->UniqueBlock();
    return S_OK;
}

HRESULT CXData::Set_Interface(const wchar_t* name, REFIID, IUnknown* value)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // The interface id is not used for storing. Get_Interface later asks the object for the
    // interface it wants through QueryInterface.
    return SetWith(name,
                   [&](CXThunk& c, const wchar_t* n) { return c.StoreReference(IXDATA_TYPE_INTERFACE, n, true, value); });
}

HRESULT CXData::Set_IXData(const wchar_t* name, IXData* value)
{
    // Containers own their children by reference, so a loop would keep itself alive for good.
    // Setting a container as its own member is the shortest case refused here. The walk locks
    // other containers one after another and runs before this one's lock is taken.
    if (XWouldCycle(this, value))
        return E_INVALIDARG;
    CXModeLock lock(m_lock, m_threadSafe);
    return SetWith(name, [&](CXThunk& c, const wchar_t* n) { return c.StoreReference(IXDATA_TYPE_IXDATA, n, true, value); });
}

HRESULT CXData::Set_IXDataArray(const wchar_t* name, IXDataArray* value)
{
    if (XWouldCycle(this, value))
        return E_INVALIDARG;
    CXModeLock lock(m_lock, m_threadSafe);
    return SetWith(name,
                   [&](CXThunk& c, const wchar_t* n) { return c.StoreReference(IXDATA_TYPE_IXDATAARRAY, n, true, value); });
}

HRESULT CXData::Get_Interface(const wchar_t* name, REFIID riid, void** ppv)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return QueryCellObject(FindForRead(name, IXDATA_TYPE_INTERFACE), riid, ppv);
}

HRESULT CXData::Get_IXData(const wchar_t* name, IXData** out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // The tag has to fit the type of out, because ReadCellChild casts without a check. The caller
    // gets a reference to the nested container itself, so changes made through it show up in this
    // tree.
    return ReadCellChild(FindForRead(name, IXDATA_TYPE_IXDATA), out);
}

HRESULT CXData::Get_IXDataArray(const wchar_t* name, IXDataArray** out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    return ReadCellChild(FindForRead(name, IXDATA_TYPE_IXDATAARRAY), out);
}

HRESULT CXData::Get_ElementCount(uint32_t* count)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!count)
        return E_POINTER;
    *count = m_cells.count;
    return S_OK;
}

HRESULT CXData::Get_FieldMeta(uint32_t index, IXDATA_TYPE* type, BSTR* name)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // Valid indexes run from 0 to Get_ElementCount - 1. Members set between two calls can change
    // the count when threads share the container.
    if (index >= m_cells.count)
        return E_INVALIDARG;
    const CXThunk& cell = m_cells.cells[index];
    if (type)
        *type = cell.Type();
    if (name) {
        // The caller frees the name. If the copy fails, *type has already been filled in.
        BSTR copy = SysAllocString(cell.Name());
        if (!copy)
            return E_OUTOFMEMORY;
        *name = copy;
    }
    return S_OK;
}

HRESULT CXData::Get_Type(const wchar_t* name, IXDATA_TYPE* type)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!name)
        return E_INVALIDARG;
    // FindForRead does not fit, as it needs the type beforehand. Asking for the type does not
    // count as a read, so the read time stays.
    const wchar_t* interned = CXNameTable::GetInstance().FindOrAdd(name, 0);
    CXThunk* cell = interned ? FindByInterned(interned) : nullptr;
    if (!cell)
        return E_INVALIDARG;
    if (!type)
        return E_POINTER;
    *type = cell->Type();
    return S_OK;
}

HRESULT CXData::TimeOf(bool read, uint32_t* out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // The result is the latest time in the tree: with an own time of 100 and a nested container at
    // 250 it is 250.
    return TreeTime(read ? m_readTime : m_writeTime, m_cells, read, out);
}

HRESULT CXData::SetTime(bool read, uint32_t value)
{
    // Nested times go to 0 so that the new value is the latest in the tree. After
    // Set_WriteTime(500) with a nested time of 900, the tree reports 500; without the reset it
    // would still report 900.
    CXModeLock lock(m_lock, m_threadSafe);
    // Own time only once every child took its reset.
    const HRESULT hr = ResetNestedTimes(m_cells, read);
    if (FAILED(hr))
        return hr;
    (read ? m_readTime : m_writeTime) = value;
    return S_OK;
}

HRESULT CXData::Get_ReadTime(uint32_t* t) { return TimeOf(true, t); }
HRESULT CXData::Get_WriteTime(uint32_t* t) { return TimeOf(false, t); }
HRESULT CXData::Set_ReadTime(uint32_t t) { return SetTime(true, t); }
HRESULT CXData::Set_WriteTime(uint32_t t) { return SetTime(false, t); }

void CXData::CollectChildren(std::vector<IUnknown*>& out)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // Each child is added with a reference, so it stays alive after the lock is gone. The caller
    // has to release every entry.
    XCollectChildren(m_cells, out);
}

void CXData::AdoptCells(CXCells& cells)
{
    // Takes no lock itself; From_Stream calls it with the lock held.
    m_cells.Adopt(cells);
}

HRESULT CXData::From_Stream(uint32_t* len, const uint8_t* stream)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // A null stream is accepted when *len is 0.
    if (!len || (!stream && *len))
        return E_POINTER;
    // Parsed into a separate set first, so a stream that fails halfway leaves the present members
    // untouched. On success *len becomes the number of bytes taken, which may be less than was
    // offered.
    CXCells read;
    uint32_t taken = 0;
    if (!CXDataSerialize::Read(stream, *len, &taken, read, 0))
        return E_FAIL;
    AdoptCells(read);
    *len = taken;
    return S_OK;
}

HRESULT CXData::To_Clone(IXData* target)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!target)
        return E_POINTER;
    // Copies through the target's public setters, so it also works for another implementation of
    // IXData. Members the target already has under other names remain.
    for (uint32_t i = 0; i < m_cells.count; ++i) {
        const CXThunk& c = m_cells.cells[i];
        const wchar_t* n = c.Name();
        switch (c.Type()) {
        case IXDATA_TYPE_BOOL: target->Set_Bool(n, c.Scalar<int32_t>()); break;
        case IXDATA_TYPE_UI8: target->Set_uInt8(n, c.Scalar<uint8_t>()); break;
        case IXDATA_TYPE_I8: target->Set_Int8(n, c.Scalar<int8_t>()); break;
        case IXDATA_TYPE_UI16: target->Set_uInt16(n, c.Scalar<uint16_t>()); break;
        case IXDATA_TYPE_I16: target->Set_Int16(n, c.Scalar<int16_t>()); break;
        case IXDATA_TYPE_UI32: target->Set_uInt32(n, c.Scalar<uint32_t>()); break;
        case IXDATA_TYPE_I32: target->Set_Int32(n, c.Scalar<int32_t>()); break;
        case IXDATA_TYPE_UI64: target->Set_uInt64(n, c.Scalar<uint64_t>()); break;
        case IXDATA_TYPE_I64: target->Set_Int64(n, c.Scalar<int64_t>()); break;
        case IXDATA_TYPE_FLOAT: target->Set_Float(n, c.Scalar<float>()); break;
        case IXDATA_TYPE_DOUBLE: target->Set_Double(n, c.Scalar<double>()); break;
        case IXDATA_TYPE_STRING: target->Set_String(n, c.String()); break;
        case IXDATA_TYPE_BUFFER: target->Set_Buffer(n, c.BufferLength(), c.BufferBytes()); break;
        // The object behind an interface is not cloned; source and target refer to the same one.
        case IXDATA_TYPE_INTERFACE: target->Set_Interface(n, IID_IUnknown, c.Object()); break;
        case IXDATA_TYPE_IXDATA: {
            // Nested containers are copied in depth, as CloneNested calls To_Clone on them in
            // turn. An empty cell leaves copy null, and that null is passed on to the setter. The
            // ComPtr drops the local reference at the end of the block.
            platform::com::ComPtr<IXData> copy;
            if (FAILED(CloneNested(c.Object(), copy)))
                return E_OUTOFMEMORY;
            target->Set_IXData(n, copy);
            break;
        }
        case IXDATA_TYPE_IXDATAARRAY: {
            platform::com::ComPtr<IXDataArray> copy;
            if (FAILED(CloneNested(c.Object(), copy)))
                return E_OUTOFMEMORY;
            target->Set_IXDataArray(n, copy);
            break;
        }
        default: // unique buffers stay with their owner
            break;
        }
    }
    m_readTime = XNow();
    return S_OK;
}

HRESULT CXData::To_StreamLen(uint32_t* len)
{
    CXModeLock lock(m_lock, m_threadSafe);
    if (!len)
        return E_POINTER;
    uint32_t n = 0;
    // Gives the room To_Stream will ask for, as long as the tree does not change in between.
    if (!CXDataSerialize::Measure(m_cells, &n))
        return E_FAIL;
    *len = n;
    m_readTime = XNow();
    return S_OK;
}

HRESULT CXData::To_Stream(uint32_t* len, uint8_t* stream)
{
    CXModeLock lock(m_lock, m_threadSafe);
    // Measures again under the same lock as the write. If the room is too small the result is
    // E_OUTOFMEMORY, nothing is written and *len does not show the size needed; To_StreamLen does.
    const HRESULT hr = WriteStream(
        len, stream, [&](uint32_t* need) { return CXDataSerialize::Measure(m_cells, need); },
        [&](uint32_t need, uint8_t* at, uint32_t* written) { return CXDataSerialize::Write(m_cells, need, at, written); });
    if (FAILED(hr))
        return hr;
    m_readTime = XNow();
    return S_OK;
}

HRESULT CXData::Set_ThreadSafeMode(int32_t safe)
{
    // Locks the mutex directly instead of through CXModeLock, so the switch is guarded whatever
    // the current mode. The mutex is recursive, so a thread already holding it can get in.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_threadSafe = safe ? 1 : 0;
    return S_OK;
}

void XCollectChildren(const CXCells& cells, std::vector<IUnknown*>& out)
{
    for (uint32_t i = 0; i < cells.count; ++i) {
        const CXThunk& c = cells.cells[i];
        // The type is tested before the object, since interface cells hold an object too but are
        // not containers.
        if ((c.Type() == IXDATA_TYPE_IXDATA || c.Type() == IXDATA_TYPE_IXDATAARRAY) && c.Object()) {
            c.Object()->AddRef();
            out.push_back(c.Object());
        }
    }
}

bool XWouldCycle(const IUnknown* container, IUnknown* child)
{
    if (!child)
        return false;
    // Depth-first over the child's tree; a container reached twice (shared
    // below two parents) is looked into once.
    std::vector<IUnknown*> open{child};
    // Each entry in open owns one reference: this one is taken by hand, the others by
    // XCollectChildren. The loop gives back one per entry it removes.
    child->AddRef();
    std::unordered_set<const IUnknown*> seen;
    bool found = false;
    while (!open.empty()) {
        IUnknown* node = open.back();
        open.pop_back();
        // The loop goes on after a hit, because the entries still waiting have to be released. It
        // just stops looking into them.
        if (!found && node == container)
            found = true;
        if (!found && seen.insert(node).second) {
            // Containers of another implementation cannot be looked into.
            if (auto* o = dynamic_cast<CXData*>(node))
                o->CollectChildren(open);
            else if (auto* a = dynamic_cast<CXDataArray*>(node))
                a->CollectChildren(open);
        }
        node->Release();
    }
    return found;
}
