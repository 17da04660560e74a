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
    std::vector<const wchar_t*> m_index;
    size_t m_indexed = 0;
    const wchar_t* FindIndexed(uint32_t hash, const wchar_t* name, size_t len) const;
    void AddIndexed(uint32_t hash, const wchar_t* stored);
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
