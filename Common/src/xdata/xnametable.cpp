#include <Common/xdata/xnametable.h>

#include "platform/text.h"

#include <cwchar>
#include <new>

namespace {
constexpr size_t kBucketStep = 400; // the bucket array grows by this many at a time
}

CXNameTable& CXNameTable::GetInstance()
{
    static CXNameTable* table = new CXNameTable; // never destroyed: names outlive every object
    return *table;
}

CXNameTable::CXNameTable() : m_serial(CXAllocPolicyMgr::GetInstance().NextSerial()) {}

uint32_t CXNameTable::Hash(const wchar_t* name, size_t* utf16Units)
{
    uint32_t h = 0;
    const size_t len = std::wcslen(name);
    size_t units = 0;
    platform::ForEachUtf16Unit(name, len, [&](char16_t c) {
        h = ((h >> 13) | (h << 19)) + c;
        ++units;
    });
    if (utf16Units)
        *utf16Units = units;
    return h;
}

namespace {
size_t slotOf(uint32_t hash, size_t mask)
{
    return (static_cast<size_t>(hash) * 0x9E3779B97F4A7C15ull >> 17) & mask;
}
} // namespace

const wchar_t* CXNameTable::FindIndexed(uint32_t hash, const wchar_t* name, size_t len) const
{
    if (m_index.empty())
        return nullptr;
    const size_t mask = m_index.size() - 1;
    for (size_t at = slotOf(hash, mask); m_index[at]; at = (at + 1) & mask) {
        const wchar_t* stored = m_index[at];
        if (std::wcsncmp(stored, name, len) == 0 && stored[len] == L'\0')
            return stored;
    }
    return nullptr;
}

void CXNameTable::AddIndexed(uint32_t hash, const wchar_t* stored)
{
    if ((m_indexed + 1) * 2 > m_index.size()) {
        std::vector<const wchar_t*> grown(m_index.empty() ? 1024 : m_index.size() * 2, nullptr);
        const size_t mask = grown.size() - 1;
        for (const wchar_t* p : m_index) {
            if (!p)
                continue;
            size_t at = slotOf(Hash(p), mask);
            while (grown[at])
                at = (at + 1) & mask;
            grown[at] = p;
        }
        m_index.swap(grown);
    }
    const size_t mask = m_index.size() - 1;
    size_t at = slotOf(hash, mask);
    while (m_index[at])
        at = (at + 1) & mask;
    m_index[at] = stored;
    ++m_indexed;
}

const wchar_t* CXNameTable::FindOrAdd(const wchar_t* name, int add)
{
    if (!name)
        return nullptr;
    return FindOrAdd(name, std::wcslen(name), Hash(name), add);
}

const wchar_t* CXNameTable::FindOrAdd(const wchar_t* name, size_t len, uint32_t h, int add)
{
    if (!name)
        return nullptr;
    auto same = [&](const wchar_t* stored) { return std::wcslen(stored) == len && std::wmemcmp(stored, name, len) == 0; };

    std::lock_guard<std::mutex> guard(m_lock);
    if (const wchar_t* known = FindIndexed(h, name, len))
        return known;
    const size_t count = m_buckets.size();
    Bucket* candidate = nullptr;
    size_t insertAt = 0;
    if (count && h == m_buckets[count - 1].hash) {
        candidate = &m_buckets[count - 1];
    } else if (count && h > m_buckets[count - 1].hash) {
        insertAt = count;
    } else if (!count || h < m_buckets[0].hash) {
        insertAt = 0;
    } else {
        size_t low = 0, high = count - 1;
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (h < m_buckets[mid].hash) {
                high = mid;
            } else if (low == mid) {
                if (m_buckets[low].hash == h)
                    candidate = &m_buckets[low];
                else
                    insertAt = high;
                break;
            } else {
                low = mid;
            }
        }
        // hash[low] <= h < hash[high] holds throughout, so the loop always
        // ends through the low == mid branch.
    }
    if (candidate) {
        if (same(candidate->first.get()))
            return candidate->first.get();
        for (const auto& c : candidate->collisions)
            if (same(c.get()))
                return c.get();
    }
    if (!add)
        return nullptr;

    try {
        std::unique_ptr<wchar_t[]> copy(new wchar_t[len + 1]);
        std::wmemcpy(copy.get(), name, len + 1);
        const wchar_t* result = copy.get();
        if (candidate) {
            candidate->collisions.reserve(candidate->collisions.size() + 1);
            candidate->collisions.push_back(std::move(copy));
        } else {
            if (m_buckets.size() == m_buckets.capacity())
                m_buckets.reserve(m_buckets.capacity() + kBucketStep);
            m_buckets.insert(m_buckets.begin() + static_cast<std::ptrdiff_t>(insertAt),
                             Bucket{h, std::move(copy), {}});
        }
        try {
            AddIndexed(h, result);
        } catch (const std::bad_alloc&) {
            // Left out of the index, the name is still found in the buckets.
        }
        return result;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CXAllocPolicyMgr& CXAllocPolicyMgr::GetInstance()
{
    static CXAllocPolicyMgr* mgr = new CXAllocPolicyMgr;
    return *mgr;
}

uint32_t CXAllocPolicyMgr::NextSerial()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ++m_counter;
}
