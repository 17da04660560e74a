/*
 * Interns names: each distinct name is stored once, and callers get a pointer to that copy, so
 * equal names can be compared by address. The buckets, sorted by hash, own the strings, and a hash
 * index with open addressing points into them for quick lookup. A search tries the index first and
 * falls back to the buckets, which stay complete when the index cannot grow. One mutex guards
 * both, and InternStream holds it for a whole batch.
 */
#include <Common/xdata/xnametable.h>

#include "platform/text.h"

#include <cwchar>
#include <new>
#include <string>
#include <unordered_set>

namespace {
constexpr size_t kBucketStep = 400; // the bucket array grows by this many at a time
}

CXNameTable& CXNameTable::GetInstance()
{
    static CXNameTable* table = new CXNameTable; // never destroyed: names outlive every object
    return *table;
}

CXNameTable::CXNameTable() : m_serial(CXAllocPolicyMgr::GetInstance().NextSerial()) {}

// Rotates right by 13 bits and adds each UTF-16 unit, so the result does not depend on the width
// of wchar_t. For "ab", 0x61 rotates to 0x03080000 and adding 0x62 gives 0x03080062. A character
// above 0xFFFF counts as two units, so utf16Units can exceed wcslen.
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
// The mask must be a power of two minus one, which holds because the index starts at 1024 slots
// and doubles. The multiplication scatters neighbouring hashes: with 1024 slots, 1 lands in slot
// 933 and 2 in slot 842.
size_t slotOf(uint32_t hash, size_t mask)
{
    return (static_cast<size_t>(hash) * 0x9E3779B97F4A7C15ull >> 17) & mask;
}
} // namespace

CXNameTable::Slot* CXNameTable::FindIndexed(uint32_t hash, const wchar_t* name, size_t len)
{
    if (m_index.empty())
        return nullptr;
    const size_t mask = m_index.size() - 1;
    for (size_t at = slotOf(hash, mask); m_index[at].name; at = (at + 1) & mask) {
        Slot& slot = m_index[at];
        // The terminator test rejects a longer stored name that only begins with the wanted one,
        // such as "abc" for "ab".
        if (slot.hash == hash && std::wcsncmp(slot.name, name, len) == 0 && slot.name[len] == L'\0')
            return &slot;
    }
    return nullptr;
}

CXNameTable::Slot* CXNameTable::AddIndexed(uint32_t hash, const wchar_t* stored)
{
    try {
        // Keeps the index at most half full, so a probe always meets an empty slot and ends. With
        // 1024 slots the 513th name triggers growth. The new array is filled aside and swapped in,
        // so a failed allocation leaves the old one intact.
        if ((m_indexed + 1) * 2 > m_index.size()) {
            std::vector<Slot> grown(m_index.empty() ? 1024 : m_index.size() * 2, Slot{nullptr, 0, 0});
            const size_t mask = grown.size() - 1;
            for (const Slot& s : m_index) {
                if (!s.name)
                    continue;
                size_t at = slotOf(s.hash, mask);
                while (grown[at].name)
                    at = (at + 1) & mask;
                // The stamp moves along with the slot, so growth in the middle of a batch does not
                // lose the marks of InternStream.
                grown[at] = s;
            }
            m_index.swap(grown);
        }
    } catch (const std::bad_alloc&) {
        return nullptr; // left out of the index, the name is still found in the buckets
    }
    const size_t mask = m_index.size() - 1;
    size_t at = slotOf(hash, mask);
    while (m_index[at].name)
        at = (at + 1) & mask;
    m_index[at] = Slot{stored, hash, 0};
    ++m_indexed;
    return &m_index[at];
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
    std::lock_guard<std::mutex> guard(m_lock);
    Slot* slot = nullptr;
    return FindOrAddLocked(name, len, h, add, &slot);
}

// The caller must hold m_lock, which is not recursive. name[len] must be the terminator, as it is
// copied too. A null result means not found, or out of memory when adding; a name with a null slot
// exists in the buckets only.
const wchar_t* CXNameTable::FindOrAddLocked(const wchar_t* name, size_t len, uint32_t h, int add, Slot** slot)
{
    auto same = [&](const wchar_t* stored) { return std::wcslen(stored) == len && std::wmemcmp(stored, name, len) == 0; };

    *slot = FindIndexed(h, name, len);
    if (*slot)
        return (*slot)->name;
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
        // With hashes 10, 20, 40 and h = 30, low moves to 1 while high stays 2; then low == mid,
        // 20 differs from 30, and the new bucket goes in at 2.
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
            // Inserting moves the buckets but not the character arrays they own, so pointers
            // handed out earlier stay valid.
            m_buckets.insert(m_buckets.begin() + static_cast<std::ptrdiff_t>(insertAt),
                             Bucket{h, std::move(copy), {}});
        }
        *slot = AddIndexed(h, result);
        return result;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// The unit at i of a little-endian UTF-16 name.
char16_t UnitAt(const unsigned char* bytes, size_t i)
{
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

// The stored name equals the stream's units decoded as Utf16ToWide does (a
// pair to one character, a lone surrogate kept as it is).
bool SameAsStream(const wchar_t* stored, const unsigned char* bytes, size_t units)
{
    size_t j = 0;
    for (size_t i = 0; i < units; ++i, ++j) {
        const char16_t c = UnitAt(bytes, i);
        wchar_t w = static_cast<wchar_t>(c);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char16_t d = UnitAt(bytes, i + 1);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
                // skips the second half, while j moves on by one character.
                w = static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (d - 0xDC00));
                ++i;
            }
        }
        if (stored[j] != w)
            return false;
    }
    return stored[j] == L'\0';
}

// Has to decode exactly as SameAsStream compares, since later batches are matched against the name
// stored from this text.
void DecodeStreamName(const unsigned char* bytes, size_t units, std::wstring& out)
{
    out.clear();
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = UnitAt(bytes, i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char16_t d = UnitAt(bytes, i + 1);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (d - 0xDC00));
                ++i;
                continue;
            }
        }
        out += static_cast<wchar_t>(c);
    }
}

} // namespace

// Fills in the interned pointers and returns false on a duplicate within the batch or on lack of
// memory. Names already added stay in the table. Each hash must be what Hash gives for the same
// units, or equal names would be stored twice.
bool CXNameTable::InternStream(StreamName* names, size_t count)
{
    std::wstring decoded;
    bool unstamped = false;
    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t stamp = ++m_stamp;
    // Slots are far apart in a large table: the ones a few names ahead are
    // asked for while this one is compared.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i) {
        StreamName& n = names[i];
        if (i + kAhead < count && !m_index.empty())
            __builtin_prefetch(&m_index[slotOf(names[i + kAhead].hash, m_index.size() - 1)]);
        Slot* slot = nullptr;
        if (!m_index.empty()) {
            const size_t mask = m_index.size() - 1;
            for (size_t at = slotOf(n.hash, mask); m_index[at].name; at = (at + 1) & mask) {
                if (m_index[at].hash == n.hash && SameAsStream(m_index[at].name, n.bytes, n.units)) {
                    slot = &m_index[at];
                    break;
                }
            }
        }
        if (slot) {
            n.interned = slot->name;
        } else {
            try {
                DecodeStreamName(n.bytes, n.units, decoded);
            } catch (const std::bad_alloc&) {
                return false;
            }
            n.interned = FindOrAddLocked(decoded.c_str(), decoded.size(), n.hash, 1, &slot);
            if (!n.interned)
                return false;
        }
        if (!slot) {
            unstamped = true; // in the buckets only: checked below
            continue;
        }
        // Each batch has its own stamp, so nothing needs clearing: in "a", "b", "a" the third name
        // finds the current stamp and fails. The slot is used before the next name, whose
        // insertion may move the index.
        if (slot->stamp == stamp)
            return false;
        slot->stamp = stamp;
    }
    if (!unstamped)
        return true;
    try {
        // Comparing addresses is enough, because equal names share one stored copy.
        std::unordered_set<const wchar_t*> seen;
        for (size_t i = 0; i < count; ++i)
            if (!seen.insert(names[i].interned).second)
                return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

CXAllocPolicyMgr& CXAllocPolicyMgr::GetInstance()
{
    static CXAllocPolicyMgr* mgr = new CXAllocPolicyMgr;
    return *mgr;
}

// Increment and read happen under one lock, so threads calling together get different numbers.
uint32_t CXAllocPolicyMgr::NextSerial()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ++m_counter;
}
