/*
 * Plays the client in the tests by putting report items into a ring of slots in named shared
 * memory, guarded by a named mutex. The first write opens the queue; each write then tries the
 * lock, builds the whole item privately, copies it into the slot at the write index and advances
 * the header last. A call that fails returns false and leaves its reason in the error text.
 */
#include "queuewriter.h"

#include "ipchelper.h"

#include <cstring>
#include <vector>

namespace komeetingsvc::test {

QueueWriter::~QueueWriter()
{
    if (m_view) {
        UnmapViewOfFile(m_view);
        CloseHandle(m_mapping);
        CloseHandle(m_mutex);
    }
}

bool QueueWriter::open()
{
    if (m_view)
        return true;
    // The mutex is made before the mapping, so a reader that finds the mapping can also find its
    // lock.
    m_mutex = CreateMutexA(nullptr, FALSE, queue::kMutexName);
    if (!m_mutex) {
        m_lastError = "IPCHelper: CreateMutex fail";
        return false;
    }
    m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   static_cast<DWORD>(queue::kMappingSize), queue::kMappingName);
    if (!m_mapping) {
        m_lastError = "IPCHelper: OpenFileMapping fail";
        return false;
    }
    m_view = static_cast<unsigned char*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!m_view) {
        m_lastError = "IPCHelper: MapViewOfFile fail";
        return false;
    }
    // An existing mapping of this name is opened, not replaced, so opening a second writer empties
    // a queue that still has items.
    std::memset(m_view, 0, queue::kHeaderSize);
    return true;
}

bool QueueWriter::WriteItem(int code, const std::string& t1, const std::string& t2, const std::string& t3,
                            const std::string& t4, const std::string& t5)
{
    m_lastError.clear();
    if (!open())
        return false;
    const DWORD wait = WaitForSingleObject(m_mutex, 0);
    // An abandoned mutex is owned by the waiter as well, so it counts as success.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        m_lastError = "IPCHelper: GetLock fail, ret=" + std::to_string(wait);
        return false;
    }
    IPCQueueHeader header {};
    std::memcpy(&header, m_view, sizeof header);
    if (header.count == queue::kCapacity) {
        m_lastError = "IPCHelper: data full!";
        ReleaseMutex(m_mutex);
        return false;
    }
    std::vector<unsigned char> item(queue::kItemSize, 0);
    std::memcpy(item.data(), &code, sizeof code);
    const std::string* texts[5] = {&t1, &t2, &t3, &t4, &t5};
    for (int i = 0; i < 5; ++i) {
        // The client keeps a terminating zero; a test may fill a field whole.
        const size_t n = std::min(texts[i]->size(), queue::kTextSize);
        std::memcpy(item.data() + queue::kTextOffset[i], texts[i]->data(), n);
    }
    std::memcpy(m_view + queue::kHeaderSize + static_cast<size_t>(header.writeIndex) * queue::kItemSize,
                item.data(), item.size());
    // After slot 9 comes slot 0: (9 + 1) % 10.
    header.writeIndex = (header.writeIndex + 1) % queue::kCapacity;
    header.count += 1;
    std::memcpy(m_view, &header, sizeof header);
    ReleaseMutex(m_mutex);
    return true;
}

} // namespace komeetingsvc::test
