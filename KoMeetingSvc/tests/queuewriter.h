#pragma once
// The client's writing side of the report queue, as the client builds it:
// create-or-open the mutex, create the mapping and zero its header, append
// items while holding the lock (tried, never waited for).

#include <platform/win32.h>

#include <cstdint>
#include <string>

namespace komeetingsvc::test {

class QueueWriter final {
public:
    QueueWriter() = default;
    ~QueueWriter();
    QueueWriter(const QueueWriter&) = delete;
    QueueWriter& operator=(const QueueWriter&) = delete;

    bool WriteItem(int code, const std::string& t1 = {}, const std::string& t2 = {}, const std::string& t3 = {},
                   const std::string& t4 = {}, const std::string& t5 = {});
    const std::string& lastError() const { return m_lastError; }

    // Raw access for tests of the header rules.
    bool open();
    unsigned char* view() { return m_view; }
    HANDLE mutex() const { return m_mutex; }

private:
    HANDLE m_mutex = nullptr;
    HANDLE m_mapping = nullptr;
    unsigned char* m_view = nullptr;
    std::string m_lastError;
};

} // namespace komeetingsvc::test
