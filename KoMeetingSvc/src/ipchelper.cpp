/*
 * Takes reports out of the shared ring one at a time. ReadItem maps the queue on first use, tries
 * the lock, lets TakeOldestItem copy a slot and advance the header, then releases the lock before
 * it judges the result. ParseReportItem afterwards works on the caller's copy and needs no lock. A
 * failed step leaves its reason in m_lastError.
 */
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
    // Checks and index arithmetic use this local copy, so the index that passed the check is the
    // one that picks the slot, even if the shared bytes change meanwhile.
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
    // The index wraps at ten: with readIndex 9 the copy starts at 12 + 9 x 24576 = 221196, and the
    // next read index is 0.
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
    queue::QueueObjects q;
    if (!queue::OpenQueueObjects(create, q, m_lastError))
        return false;
    m_mutex = q.mutex;
    m_mapping = q.mapping;
    m_view = q.view;
    if (create)
        std::memset(m_view, 0, queue::kHeaderSize);
    return true;
}

void IPCHelper::Close()
{
    m_lastError.clear();
    // CloseQueueObjects resets only this local copy, so the members are cleared by hand below.
    // Without a view it does nothing, which lets the destructor run after an explicit Close.
    queue::QueueObjects q {m_mutex, m_mapping, m_view, false};
    queue::CloseQueueObjects(q);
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
    // Read again while the lock is still held, so the logged itemNum is the number of items left
    // after this one.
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
