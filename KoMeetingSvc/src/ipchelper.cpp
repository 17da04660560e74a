#include "ipchelper.h"

#include "debugoutput.h"

#include <cstring>

namespace komeetingsvc {

IPCReportItem ParseReportItem(const unsigned char* item)
{
    IPCReportItem parsed;
    std::memcpy(&parsed.code, item, sizeof parsed.code);
    for (int i = 0; i < 3; ++i) {
        const char* field = reinterpret_cast<const char*>(item + queue::kTextOffset[i]);
        parsed.text[i].assign(field, strnlen(field, queue::kTextSize));
    }
    return parsed;
}

TakeResult TakeOldestItem(unsigned char* view, unsigned char* buffer)
{
    IPCQueueHeader header {};
    std::memcpy(&header, view, sizeof header);
    if (!queue::IsValidHeader(header)) {
        // Nothing in a broken ring can be trusted: start it empty again.
        std::memset(view, 0, sizeof header);
        return TakeResult::BadHeader;
    }
    if (header.count == 0)
        return TakeResult::Empty;
    std::memcpy(buffer, view + queue::kHeaderSize + static_cast<size_t>(header.readIndex) * queue::kItemSize,
                queue::kItemSize);
    header.readIndex = (header.readIndex + 1) % queue::kCapacity;
    header.count -= 1;
    std::memcpy(view, &header, sizeof header);
    return TakeResult::Taken;
}

IPCHelper::~IPCHelper()
{
    Close();
}

bool IPCHelper::Open(bool create)
{
    m_lastError.clear();
    if (m_view)
        return true;
    m_mutex = CreateMutexA(nullptr, FALSE, queue::kMutexName);
    if (!m_mutex) {
        m_lastError = "IPCHelper: CreateMutex fail, code=" + std::to_string(::GetLastError());
        return false;
    }
    const std::wstring name = platform::Utf8ToWide(queue::kMappingName);
    m_mapping = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(queue::kMappingSize), name.c_str())
                       : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!m_mapping) {
        m_lastError = "IPCHelper: OpenFileMapping fail, code=" + std::to_string(::GetLastError());
        CloseHandle(m_mutex);
        m_mutex = nullptr;
        return false;
    }
    // The mapping's name is open to any process of the session: a view is only
    // taken when the header and all ten slots fit, so no index can reach past it.
    m_view = static_cast<unsigned char*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, queue::kViewSize));
    if (!m_view) {
        m_lastError = "IPCHelper: MapViewOfFile fail, code=" + std::to_string(::GetLastError());
        CloseHandle(m_mutex);
        CloseHandle(m_mapping);
        m_mutex = nullptr;
        m_mapping = nullptr;
        return false;
    }
    if (create)
        std::memset(m_view, 0, queue::kHeaderSize);
    return true;
}

void IPCHelper::Close()
{
    m_lastError.clear();
    if (!m_view)
        return;
    CloseHandle(m_mutex);
    UnmapViewOfFile(m_view);
    CloseHandle(m_mapping);
    m_mutex = nullptr;
    m_mapping = nullptr;
    m_view = nullptr;
}

bool IPCHelper::GetLock(DWORD waitMs)
{
    m_lastError.clear();
    const DWORD result = WaitForSingleObject(m_mutex, waitMs);
    // A client that died holding the lock leaves it to us: we own it now, and
    // the header check below keeps a half-written header from doing harm.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        return true;
    m_lastError = "IPCHelper: GetLock fail, ret=" + std::to_string(result) + ", code="
        + std::to_string(::GetLastError());
    return false;
}

void IPCHelper::ReleaseLock()
{
    ReleaseMutex(m_mutex);
}

bool IPCHelper::ReadItem(unsigned char* buffer)
{
    m_lastError.clear();
    if (!Open(false))
        return false;
    if (!GetLock(m_waitMs))
        return false;
    const TakeResult result = TakeOldestItem(m_view, buffer);
    IPCQueueHeader header {};
    std::memcpy(&header, m_view, sizeof header);
    ReleaseLock();
    if (result == TakeResult::BadHeader) {
        m_lastError = "IPCHelper: bad header, queue reset";
        return false;
    }
    if (result == TakeResult::Empty) {
        m_lastError = "IPCHelper: data empty!";
        return false;
    }
    int32_t code = 0;
    std::memcpy(&code, buffer, sizeof code);
    DebugOutput("IPCHelper::ReadItem: ok, code=" + std::to_string(code) + ", itemNum=" + std::to_string(header.count)
                + "\n");
    return true;
}

} // namespace komeetingsvc
