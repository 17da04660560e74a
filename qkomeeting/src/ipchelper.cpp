#include "ipchelper.h"

#include <QDebug>

#include <cstring>
#include <vector>

using namespace reportqueue;

IPCHelper& IPCHelper::GetInstance()
{
    static IPCHelper instance;
    return instance;
}

IPCHelper::IPCHelper() = default;

IPCHelper::~IPCHelper()
{
    Close();
}

std::string IPCHelper::FitText(const std::string& text)
{
    const size_t limit = kTextSize - 1;
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // Step back over continuation bytes so the cut falls between characters.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool IPCHelper::Open(bool create)
{
    m_lastError.clear();
    if (m_view)
        return true;
    QueueObjects q;
    if (!OpenQueueObjects(create, q, m_lastError))
        return false;
    m_mutex = q.mutex;
    m_mapping = q.mapping;
    m_view = q.view;
    // A queue the reader keeps alive still holds items of an earlier run:
    // keep them. A fresh mapping is zero already; a broken header is reset,
    // but only under the lock so the reader never sees it half written.
    if (create && GetLock(m_waitMs)) {
        if (!q.existed || !IsValidHeader(ReadHeader()))
            WriteHeader(IPCQueueHeader {0, 0, 0});
        ReleaseLock();
    }
    m_lastError.clear();
    return true;
}

void IPCHelper::Close()
{
    m_lastError.clear();
    QueueObjects q {m_mutex, m_mapping, m_view, false};
    CloseQueueObjects(q);
    m_mutex = nullptr;
    m_mapping = nullptr;
    m_view = nullptr;
}

bool IPCHelper::GetLock(int ms)
{
    const DWORD result = WaitForSingleObject(m_mutex, static_cast<DWORD>(ms));
    // A reader that died holding the lock leaves it to us; the header check
    // keeps a half-written header from doing harm.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        return true;
    m_lastError = "IPCHelper: GetLock fail, ret=" + std::to_string(result) + ", code=" + std::to_string(::GetLastError());
    return false;
}

void IPCHelper::ReleaseLock()
{
    ReleaseMutex(m_mutex);
}

IPCQueueHeader IPCHelper::ReadHeader() const
{
    IPCQueueHeader header {};
    std::memcpy(&header, m_view, sizeof header);
    return header;
}

void IPCHelper::WriteHeader(const IPCQueueHeader& header)
{
    std::memcpy(m_view, &header, sizeof header);
}

bool IPCHelper::WriteItem(int code, std::string t1, std::string t2, std::string t3, std::string t4, std::string t5)
{
    m_lastError.clear();
    if (!Open(true))
        return false;
    if (!GetLock(m_waitMs))
        return false;
    IPCQueueHeader header = ReadHeader();
    if (!IsValidHeader(header))
        header = IPCQueueHeader {0, 0, 0};
    if (header.count >= m_capacity) {
        m_lastError = "IPCHelper: data full!";
        ReleaseLock();
        return false;
    }
    std::vector<unsigned char> item(kItemSize, 0);
    const int32_t code32 = code;
    std::memcpy(item.data(), &code32, sizeof code32);
    const std::string* texts[kTextCount] = {&t1, &t2, &t3, &t4, &t5};
    for (int i = 0; i < kTextCount; ++i) {
        const std::string fitted = FitText(*texts[i]);
        std::memcpy(item.data() + kTextOffset[i], fitted.data(), fitted.size());
    }
    std::memcpy(m_view + SlotOffset(header.writeIndex), item.data(), kItemSize);
    header.writeIndex = (header.writeIndex + 1) % m_capacity;
    header.count += 1;
    WriteHeader(header);
    ReleaseLock();
    qDebug().noquote() << QStringLiteral("IPCHelper::WriteItem: ok, code=%1, itemNum=%2").arg(code).arg(header.count);
    return true;
}
