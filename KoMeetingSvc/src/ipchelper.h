#pragma once
// Reading side of the client's report queue: a ring of 10 items in named
// shared memory, guarded by a named mutex that both sides only try (0 ms).

#include <platform/win32.h>

#include <cstdint>
#include <string>

namespace komeetingsvc {

namespace queue {
constexpr int kCapacity = 10;
constexpr size_t kItemSize = 24576;
constexpr size_t kHeaderSize = 12;
constexpr size_t kTextSize = 4096;
constexpr size_t kTextOffset[5] = {4096, 8192, 12288, 16384, 20480};
// Whole pages: (capacity x 24576 / 4096 + 13) x 4096 = 299008 bytes.
constexpr size_t kMappingSize = (kCapacity * kItemSize / 4096 + 13) * 4096;
constexpr const char* kMappingName = "{1F410CA7-C50D-4B26-A4E1-25BE2FF5ECB7}";
constexpr const char* kMutexName = "{3916C4A3-3519-4CF5-89A2-32AF88FE961F}";
} // namespace queue

namespace queue {
// The part of the mapping the reader uses; a smaller mapping is refused.
constexpr size_t kViewSize = kHeaderSize + kCapacity * kItemSize;
} // namespace queue
static_assert(queue::kViewSize <= queue::kMappingSize, "items fit into the mapping");
static_assert(queue::kMappingSize == 299008, "mapping size as the client creates it");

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
static_assert(sizeof(IPCQueueHeader) == queue::kHeaderSize, "header layout");

// One item as read: the code and its first three texts.
struct IPCReportItem {
    int32_t code = 0;
    std::string text[3];
};

// Takes the code and texts 1 to 3 out of a 24576-byte item; each text ends at
// its first zero byte and never runs past its 4096-byte field.
IPCReportItem ParseReportItem(const unsigned char* item);

enum class TakeResult {
    Taken,
    Empty,
    BadHeader, // the ring's rules were broken; the header is reset to empty
};
// The ring step on a mapped queue (at least header and ten slots): copies the
// oldest item into `buffer` and advances the header. The caller holds the lock.
TakeResult TakeOldestItem(unsigned char* view, unsigned char* buffer);

class IPCHelper final {
public:
    IPCHelper() = default;
    ~IPCHelper();
    IPCHelper(const IPCHelper&) = delete;
    IPCHelper& operator=(const IPCHelper&) = delete;

    // Removes the oldest item into `buffer` (kItemSize bytes). False when the
    // queue cannot be opened, the lock is busy or the queue is empty.
    bool ReadItem(unsigned char* buffer);
    bool Open(bool create);
    void Close();
    bool GetLock(DWORD waitMs);
    void ReleaseLock();
    const std::string& GetLastError() const { return m_lastError; }

private:
    HANDLE m_mutex = nullptr;
    HANDLE m_mapping = nullptr;
    unsigned char* m_view = nullptr;
    std::string m_lastError;
    DWORD m_waitMs = 0;
};

} // namespace komeetingsvc
