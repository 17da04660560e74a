#pragma once
// The report queue between the client (writer) and the log upload program
// (reader): a ring of 10 items in one named file mapping, guarded by one named
// mutex that both sides only try (0 ms). Both programs include this header, so
// the layout has one definition.
//
// Mapping: 12-byte header (count, read index, write index; int32 LE) and ten
// 24576-byte slots from offset 12. Item: int32 code at 0, zeros to 4096, then
// five 4096-byte texts (at most 4095 bytes each, zero-filled).

#include <cstddef>
#include <cstdint>

namespace reportqueue {

constexpr int kCapacity = 10;
constexpr size_t kItemSize = 24576;
constexpr size_t kHeaderSize = 12;
constexpr size_t kTextSize = 4096;
constexpr int kTextCount = 5;
constexpr size_t kTextOffset[kTextCount] = {4096, 8192, 12288, 16384, 20480};
// Whole pages: (capacity x 24576 / 4096 + 13) x 4096 = 299008 bytes.
constexpr size_t kMappingSize = (kCapacity * kItemSize / 4096 + 13) * 4096;
// The part of the mapping either side uses.
constexpr size_t kViewSize = kHeaderSize + kCapacity * kItemSize;
constexpr const char* kMappingName = "{1F410CA7-C50D-4B26-A4E1-25BE2FF5ECB7}";
constexpr const char* kMutexName = "{3916C4A3-3519-4CF5-89A2-32AF88FE961F}";

static_assert(kViewSize <= kMappingSize, "items fit into the mapping");
static_assert(kMappingSize == 299008, "mapping size as the client creates it");

// Event codes of the queue items.
enum ReportEvent : int32_t {
    REPORT_START_APP = 1,
    REPORT_GOOD = 2,
    REPORT_BAD = 3,
    REPORT_MEETING_LOG = 4,
    REPORT_DUMP = 5,
};

struct IPCQueueHeader {
    int32_t count;
    int32_t readIndex;
    int32_t writeIndex;
};
static_assert(sizeof(IPCQueueHeader) == kHeaderSize, "header layout");

// Offset of slot `index` in the mapping.
constexpr size_t SlotOffset(int index)
{
    return kHeaderSize + static_cast<size_t>(index) * kItemSize;
}

// True when the header obeys the ring's rules (indices inside, count 0..10).
inline bool IsValidHeader(const IPCQueueHeader& h)
{
    return h.count >= 0 && h.count <= kCapacity && h.readIndex >= 0 && h.readIndex < kCapacity
        && h.writeIndex >= 0 && h.writeIndex < kCapacity;
}

} // namespace reportqueue
