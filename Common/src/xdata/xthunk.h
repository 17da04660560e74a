#pragma once
// Value cells of XData objects and arrays, and the growth rule of cell arrays.

#include <Common/xdata/ixdata.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// One member or element: interned name (null for elements), type and value.
// A cell owns what its value refers to; moving a cell is a field copy of the
// source followed by Detach() on it.
class CXThunk {
public:
    CXThunk() { Clear(); }
    // A scalar owns nothing and is not cleared on the way out.
    ~CXThunk()
    {
        if (m_type >= IXDATA_TYPE_STRING)
            ReleaseOwned();
    }
    CXThunk(const CXThunk&) = delete;
    CXThunk& operator=(const CXThunk&) = delete;

    const wchar_t* Name() const { return m_name; }
    IXDATA_TYPE Type() const { return m_type; }

    // Each store follows one rule: a name is required for object members, the
    // type must be NONE or already the cell's type, and a failed store leaves
    // the cell as it was.
    bool StoreScalar(IXDATA_TYPE type, const wchar_t* name, bool nameRequired, const void* value, size_t width);
    // An unnamed element's scalar into a cell still empty (a stream read's
    // new array): what StoreScalar admits there, without its checks.
    void StoreElementScalar(IXDATA_TYPE type, const void* value, size_t width)
    {
        m_value.raw = 0;
        std::memcpy(&m_value.raw, value, width);
        m_type = type;
    }
    // takeOver: the cell keeps the given string instead of copying it.
    bool StoreString(const wchar_t* name, bool nameRequired, BSTR value, bool takeOver);
    bool StoreBuffer(const wchar_t* name, bool nameRequired, uint32_t length, const uint8_t* bytes);
    bool StoreUniqueBuffer(const wchar_t* name, bool nameRequired, uint32_t length, uint8_t* block);
    // IXDATA_TYPE_INTERFACE, _IXDATA or _IXDATAARRAY; holds one reference.
    bool StoreReference(IXDATA_TYPE type, const wchar_t* name, bool nameRequired, IUnknown* object);

    // Scalars own nothing: only strings, blocks and references need work.
    void Release()
    {
        if (m_type >= IXDATA_TYPE_STRING)
            ReleaseOwned();
        else
            Clear();
    }
    void Detach() { Clear(); }
    // Moves other's contents into this (empty) cell and detaches other.
    void TakeFrom(CXThunk& other);

    // Value access; the caller has checked the type.
    template <class T>
    T Scalar() const
    {
        T v;
        static_assert(sizeof(T) <= sizeof(uint64_t), "scalar width");
        std::memcpy(&v, &m_value.raw, sizeof(T));
        return v;
    }
    BSTR String() const { return m_value.str; }
    uint32_t BufferLength() const;
    const uint8_t* BufferBytes() const;
    uint32_t UniqueLength() const { return m_value.unique.length; }
    uint8_t* UniqueBlock() const { return m_value.unique.block; }
    IUnknown* Object() const { return m_value.object; }

private:
    void ReleaseOwned();
    bool Admit(IXDATA_TYPE type, const wchar_t* name, bool nameRequired) const;
    void Clear()
    {
        m_name = nullptr;
        m_type = IXDATA_TYPE_NONE;
        m_value.unique.length = 0;
        m_value.unique.block = nullptr;
    }

    const wchar_t* m_name;
    IXDATA_TYPE m_type;
    union Value {
        uint64_t raw; // scalars live at its start in their own width
        BSTR str;
        uint8_t* block; // 32-bit count followed by the bytes
        struct {
            uint32_t length;
            uint8_t* block;
        } unique;
        IUnknown* object;
    } m_value;
};

// Growth of a container's cell array. The serial is handed out by
// CXAllocPolicyMgr and decides nothing.
class CXAllocPolicy {
public:
    CXAllocPolicy();
    // 0 -> 8, else + max(ceil(capacity / 4), 8); 0 when the sum wraps.
    static uint32_t Grow(uint32_t capacity);
    uint32_t Serial() const { return m_serial; }

private:
    uint32_t m_serial;
};

// Storage for capacity cells of which only the front ones are made: a large
// array read from a stream touches no memory beyond the cells it fills.
class CXCellStore {
public:
    CXThunk& operator[](size_t i) const { return m_cells[i]; }
    explicit operator bool() const { return m_cells != nullptr; }
    CXThunk* data() const { return m_cells; }

private:
    friend struct CXCells;
    CXThunk* m_cells = nullptr;
};

// The cells of one container: count used cells at the front of capacity
// (cells from count up to the made ones are empty).
struct CXCells {
    CXCellStore cells;
    uint32_t count = 0;
    uint32_t capacity = 0;

    CXCells() = default;
    ~CXCells() { Clear(); }
    CXCells(const CXCells&) = delete;
    CXCells& operator=(const CXCells&) = delete;

    // The next cell of an array made by Allocate, empty; the caller has
    // checked that count is below capacity.
    CXThunk& Next()
    {
        if (count == m_made)
            new (&cells.m_cells[m_made++]) CXThunk();
        return cells.m_cells[count++];
    }

    // Makes room for one more cell; false when out of memory.
    bool Reserve();
    // Appends an empty cell; returns it or null when out of memory.
    CXThunk* Append();
    // Takes the last cell away again (after a failed store).
    void DropLast();
    void Clear();
    // Drops this container's cells and takes over other's; other ends empty.
    void Adopt(CXCells& other);
    // Allocates a new array for n cells of capacity grow(n - 1), or nothing for 0.
    static bool Allocate(uint32_t n, CXCells& out);

private:
    uint32_t m_made = 0; // cells constructed at the front of the storage
};
