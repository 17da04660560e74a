#pragma once
// Reading side of the client's report queue (layout in reportqueue.h).

#include <platform/win32.h>
#include <reportqueue/reportqueue.h>

#include <cstdint>
#include <string>

namespace komeetingsvc {

namespace queue = ::reportqueue;
using reportqueue::IPCQueueHeader;
using reportqueue::ReportEvent;
using reportqueue::REPORT_START_APP;
using reportqueue::REPORT_GOOD;
using reportqueue::REPORT_BAD;
using reportqueue::REPORT_MEETING_LOG;
using reportqueue::REPORT_DUMP;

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
