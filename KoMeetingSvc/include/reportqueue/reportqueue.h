#pragma once
// The report queue between the client (writer) and the log upload program
// (reader): a ring of 10 items in one named file mapping, guarded by one named
// mutex that both sides only try (0 ms). Both programs include this header, so
// the layout has one definition.
//
// Mapping: 12-byte header (count, read index, write index; int32 LE) and ten
// 24576-byte slots from offset 12. Item: int32 code at 0, zeros to 4096, then
// five 4096-byte texts (at most 4095 bytes each, zero-filled).

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// The named objects of the queue as one side holds them.
struct QueueObjects {
    HANDLE mutex = nullptr;
    HANDLE mapping = nullptr;
    unsigned char* view = nullptr; // header and the ten slots
    bool existed = false;          // the mapping was there before (create mode)
};

// Creates or opens the mutex, creates (create) or opens the mapping and maps
// the used part. On failure `error` tells which step failed and nothing is
// left open.
inline bool OpenQueueObjects(bool create, QueueObjects& q, std::string& error)
{
    q.mutex = CreateMutexA(nullptr, FALSE, kMutexName);
    if (!q.mutex) {
        error = "IPCHelper: CreateMutex fail, code=" + std::to_string(::GetLastError());
        return false;
    }
    const std::wstring name = platform::Utf8ToWide(kMappingName);
    SetLastError(0);
    q.mapping = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(kMappingSize), name.c_str())
                       : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    q.existed = q.mapping && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (!q.mapping) {
        error = "IPCHelper: OpenFileMapping fail, code=" + std::to_string(::GetLastError());
        CloseHandle(q.mutex);
        q = QueueObjects {};
        return false;
    }
    // The names are open to every process of the user: a view is only taken
    // when the header and all ten slots fit, so no index can reach past it.
    q.view = static_cast<unsigned char*>(MapViewOfFile(q.mapping, FILE_MAP_ALL_ACCESS, 0, 0, kViewSize));
    if (!q.view) {
        error = "IPCHelper: MapViewOfFile fail, code=" + std::to_string(::GetLastError());
        CloseHandle(q.mutex);
        CloseHandle(q.mapping);
        q = QueueObjects {};
        return false;
    }
    return true;
}

inline void CloseQueueObjects(QueueObjects& q)
{
    if (!q.view)
        return;
    CloseHandle(q.mutex);
    UnmapViewOfFile(q.view);
    CloseHandle(q.mapping);
    q = QueueObjects {};
}

} // namespace reportqueue
