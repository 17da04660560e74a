/*
 * Stores one typed, optionally named value per cell and keeps such cells in a growable block. Each
 * store method first passes the admission check, then prepares the new value, and only after that
 * gives up the old one, so a refused or failed store leaves the cell as it was. Cells live in raw
 * memory: the container tracks how many have been constructed separately from how many are in use,
 * and growing moves ownership between cells instead of copying values.
 */
#include "xthunk.h"

#include <Common/xdata/xnametable.h>

#include <cstdlib>
#include <new>

// An empty cell takes any real type; a filled one takes only its own type again. The store methods
// therefore need to release just their own kind of old value.
bool CXThunk::Admit(IXDATA_TYPE type, const wchar_t* name, bool nameRequired) const
{
    if (nameRequired && !name)
        return false;
    if (type == IXDATA_TYPE_NONE)
        return false;
    return m_type == IXDATA_TYPE_NONE || m_type == type;
}

bool CXThunk::StoreScalar(IXDATA_TYPE type, const wchar_t* name, bool nameRequired, const void* value, size_t width)
{
    if (!Admit(type, name, nameRequired) || width > sizeof(uint64_t))
        return false;
    // Clears all eight bytes first, so a 2-byte value leaves the other six zero.
    m_value.raw = 0;
    std::memcpy(&m_value.raw, value, width);
    // Only the pointer is kept, so the name must outlive the cell; the stream reader passes
    // interned names.
    m_name = name;
    m_type = type;
    return true;
}

// With takeOver the cell owns value only when this returns true; after false the caller must still
// free it, as the stream reader does.
bool CXThunk::StoreString(const wchar_t* name, bool nameRequired, BSTR value, bool takeOver)
{
    if (!Admit(IXDATA_TYPE_STRING, name, nameRequired))
        return false;
    BSTR kept = takeOver ? value : SysAllocString(value);
    if (!kept)
        return false;
    if (m_type == IXDATA_TYPE_STRING)
        SysFreeString(m_value.str);
    m_value.str = kept;
    m_name = name;
    m_type = IXDATA_TYPE_STRING;
    return true;
}

bool CXThunk::StoreBuffer(const wchar_t* name, bool nameRequired, uint32_t length, const uint8_t* bytes)
{
    if (!Admit(IXDATA_TYPE_BUFFER, name, nameRequired) || (length && !bytes))
        return false;
    // The block is a 4-byte length followed by the data: 3 bytes take 7, and an empty buffer still
    // gets a block holding length 0.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(length) + 4));
    if (!block)
        return false;
    std::memcpy(block, &length, 4);
    if (length)
        std::memcpy(block + 4, bytes, length);
    if (m_type == IXDATA_TYPE_BUFFER)
        std::free(m_value.block);
    m_value.block = block;
    m_name = name;
    m_type = IXDATA_TYPE_BUFFER;
    return true;
}

// Takes over the block without copying it. Storing the block already held just updates its length.
bool CXThunk::StoreUniqueBuffer(const wchar_t* name, bool nameRequired, uint32_t length, uint8_t* block)
{
    if (!Admit(IXDATA_TYPE_UNIQUEBUFFER, name, nameRequired))
        return false;
    // The cell owns the block it held before: give it back rather than leak it.
    if (m_type == IXDATA_TYPE_UNIQUEBUFFER && m_value.unique.block && m_value.unique.block != block)
        CoTaskMemFree(m_value.unique.block);
    m_value.unique.length = length;
    m_value.unique.block = block;
    m_name = name;
    m_type = IXDATA_TYPE_UNIQUEBUFFER;
    return true;
}

bool CXThunk::StoreReference(IXDATA_TYPE type, const wchar_t* name, bool nameRequired, IUnknown* object)
{
    if (type != IXDATA_TYPE_INTERFACE && type != IXDATA_TYPE_IXDATA && type != IXDATA_TYPE_IXDATAARRAY)
        return false;
    if (!Admit(type, name, nameRequired))
        return false;
    IUnknown* old = m_type == type ? m_value.object : nullptr;
    m_value.object = object;
    // AddRef comes before the old Release, so storing the object already held cannot destroy it in
    // between.
    if (object)
        object->AddRef();
    if (old)
        old->Release();
    m_name = name;
    m_type = type;
    return true;
}

void CXThunk::ReleaseOwned()
{
    switch (m_type) {
    case IXDATA_TYPE_STRING:
        SysFreeString(m_value.str);
        break;
    case IXDATA_TYPE_BUFFER:
        std::free(m_value.block);
        break;
    case IXDATA_TYPE_UNIQUEBUFFER:
        CoTaskMemFree(m_value.unique.block);
        break;
    case IXDATA_TYPE_INTERFACE:
    case IXDATA_TYPE_IXDATA:
    case IXDATA_TYPE_IXDATAARRAY:
        if (m_value.object)
            m_value.object->Release();
        break;
    default:
        break;
    }
    Clear();
}

void CXThunk::TakeFrom(CXThunk& other)
{
    m_name = other.m_name;
    m_type = other.m_type;
    m_value = other.m_value;
    other.Detach();
}

// Valid only for a cell holding a buffer, since the block is read without a null check.
uint32_t CXThunk::BufferLength() const
{
    uint32_t n = 0;
    std::memcpy(&n, m_value.block, 4);
    return n;
}

const uint8_t* CXThunk::BufferBytes() const
{
    return m_value.block + 4;
}

CXAllocPolicy::CXAllocPolicy() : m_serial(CXAllocPolicyMgr::GetInstance().NextSerial()) {}

// Grows by a quarter, rounded up, but at least 8: 0 gives 8, 8 gives 16, 40 gives 50. Returns 0
// when the sum wraps around 32 bits.
uint32_t CXAllocPolicy::Grow(uint32_t capacity)
{
    if (capacity == 0)
        return 8;
    uint32_t step = capacity / 4 + (capacity % 4 ? 1 : 0);
    if (step < 8)
        step = 8;
    const uint32_t grown = capacity + step;
    return grown > capacity ? grown : 0;
}

namespace {

CXThunk* RawCells(uint32_t n)
{
    return static_cast<CXThunk*>(::operator new(sizeof(CXThunk) * size_t(n), std::nothrow));
}

} // namespace

bool CXCells::Reserve()
{
    if (count < capacity)
        return true;
    const uint32_t grown = CXAllocPolicy::Grow(capacity);
    if (grown <= capacity)
        return false;
    CXThunk* fresh = RawCells(grown);
    if (!fresh)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        new (&fresh[i]) CXThunk();
        fresh[i].TakeFrom(cells.m_cells[i]);
    }
    const uint32_t kept = count;
    // Clear also zeroes the count, hence the saved copy. The old cells have handed over their
    // values by now.
    Clear();
    cells.m_cells = fresh;
    count = kept;
    m_made = kept;
    capacity = grown;
    return true;
}

CXThunk* CXCells::Append()
{
    if (!Reserve())
        return nullptr;
    return &Next();
}

void CXCells::DropLast()
{
    if (count) {
        // The cell is emptied but stays constructed, so m_made is not lowered.
        cells[count - 1].Release();
        --count;
    }
}

void CXCells::Clear()
{
    // Runs over m_made, not count, to reach cells dropped from the end as well.
    for (uint32_t i = 0; i < m_made; ++i)
        cells.m_cells[i].~CXThunk();
    ::operator delete(cells.m_cells);
    cells.m_cells = nullptr;
    count = 0;
    capacity = 0;
    m_made = 0;
}

void CXCells::Adopt(CXCells& other)
{
    // Without this check, Clear would destroy the very cells being adopted.
    if (&other == this)
        return;
    Clear();
    cells.m_cells = other.cells.m_cells;
    count = other.count;
    capacity = other.capacity;
    m_made = other.m_made;
    other.cells.m_cells = nullptr;
    other.count = 0;
    other.capacity = 0;
    other.m_made = 0;
}

bool CXCells::Allocate(uint32_t n, CXCells& out)
{
    out.Clear();
    if (n == 0)
        return true;
    // Growing from n - 1 gives room for at least n: 9 gives 16. An overflow yields 0 and is
    // refused below.
    const uint32_t capacity = CXAllocPolicy::Grow(n - 1);
    if (capacity < n)
        return false;
    out.cells.m_cells = RawCells(capacity);
    if (!out.cells)
        return false;
    out.capacity = capacity;
    out.count = 0;
    return true;
}
