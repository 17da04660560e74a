#pragma once
// The process-wide table of XData member names: one stable copy per distinct
// text, so members are compared by pointer.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CXNameTable {
public:
    static CXNameTable& GetInstance();

    // The table's copy of name, or null: with add 0 only looks up; otherwise
    // adds a missing name (null when memory runs out).
    const wchar_t* FindOrAdd(const wchar_t* name, int add);
    // The same for a name whose length (no NUL inside) and Hash are known.
    const wchar_t* FindOrAdd(const wchar_t* name, size_t len, uint32_t hash, int add);

    // Rotate-right-13 hash over the UTF-16 code units of the name.
    static uint32_t Hash(const wchar_t* name, size_t* utf16Units = nullptr);

    uint32_t Serial() const { return m_serial; }

    // One member name as a stream holds it: units little-endian UTF-16 code
    // units at bytes (up to a NUL, which ends a name) and their Hash.
    struct StreamName {
        const unsigned char* bytes;
        uint32_t units;
        uint32_t hash;
        const wchar_t* interned; // set by InternStream
    };
    // Finds or adds every name of one object's stream under one hold of the
    // lock. False when memory runs out or a name comes twice (an object holds
    // one member per name).
    bool InternStream(StreamName* names, size_t count);

private:
    CXNameTable();
    struct Bucket {
        uint32_t hash;
        std::unique_ptr<wchar_t[]> first;
        std::vector<std::unique_ptr<wchar_t[]>> collisions;
    };
    std::vector<Bucket> m_buckets; // ascending by hash, one per distinct hash
    // Every stored name again, in an open table by hash: a lookup touches a
    // slot or two instead of a binary search's walk over the buckets.
    // The stamp is the last stream read that named the slot's name: a second
    // use within one read is a repeated member, found in the same slot the
    // lookup touches anyway.
    struct Slot {
        const wchar_t* name;
        uint32_t hash;
        uint64_t stamp;
    };
    std::vector<Slot> m_index;
    size_t m_indexed = 0;
    uint64_t m_stamp = 0;
    Slot* FindIndexed(uint32_t hash, const wchar_t* name, size_t len);
    // Null when the index could not grow (the name is still in the buckets).
    Slot* AddIndexed(uint32_t hash, const wchar_t* stored);
    // The lookup and insertion of FindOrAdd, lock held; *slot its index slot or null.
    const wchar_t* FindOrAddLocked(const wchar_t* name, size_t len, uint32_t h, int add, Slot** slot);
    std::mutex m_lock;
    uint32_t m_serial;
};

// Hands out the serial numbers of allocation policies; decides nothing.
class CXAllocPolicyMgr {
public:
    static CXAllocPolicyMgr& GetInstance();
    uint32_t NextSerial();

private:
    CXAllocPolicyMgr() = default;
    std::mutex m_lock;
    uint32_t m_counter = 0;
};
