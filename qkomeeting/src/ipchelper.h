#pragma once
// Writing side of the report queue to the log upload program (layout in
// reportqueue/reportqueue.h, shared with the reader).

#include <platform/win32.h>
#include <reportqueue/reportqueue.h>

#include <string>

class IPCHelper {
public:
    static IPCHelper& GetInstance();

    IPCHelper();
    virtual ~IPCHelper();
    IPCHelper(const IPCHelper&) = delete;
    IPCHelper& operator=(const IPCHelper&) = delete;

    // Appends one item; false when the queue cannot be opened, the lock is
    // busy or the queue is full (see GetLastError).
    bool WriteItem(int code, std::string t1 = {}, std::string t2 = {}, std::string t3 = {}, std::string t4 = {},
                   std::string t5 = {});
    // The text of the last failure; empty after a success.
    std::string GetLastError() const { return m_lastError; }

    bool Open(bool create);
    void Close();
    bool GetLock(int ms);
    void ReleaseLock();
    reportqueue::IPCQueueHeader ReadHeader() const;
    void WriteHeader(const reportqueue::IPCQueueHeader& header);

    // Longest prefix of `text` that fits a text field (4095 bytes) and does
    // not end inside a UTF-8 character.
    static std::string FitText(const std::string& text);

private:
    HANDLE m_mutex = nullptr;
    HANDLE m_mapping = nullptr;
    unsigned char* m_view = nullptr;
    int m_capacity = reportqueue::kCapacity;
    std::string m_lastError;
    int m_waitMs = 0;
};
