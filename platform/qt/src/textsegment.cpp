#include "platform/qt/textsegment.h"

#include "platform/errors.h"
#include "platform/mappedview.h"
#include "platform/named.h"
#include "platform/sync.h"
#include "platform/time.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// A lock holder that dies mid-copy must not block the other side for ever.
constexpr DWORD kLockWaitMs = 5000;
constexpr DWORD kCreatePauseMs = 2;

std::wstring wide(const QString& s) { return s.toStdWString(); }

// The words for the few ways a create fails here.
QString errorText(DWORD code)
{
    switch (code) {
    case ERROR_ALREADY_EXISTS:
        return QStringLiteral("segment still in use");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("permission denied");
    case ERROR_INVALID_PARAMETER:
        return QStringLiteral("invalid size");
    default:
        return QStringLiteral("system error");
    }
}

bool takeLock(HANDLE lock)
{
    const DWORD r = WaitForSingleObject(lock, kLockWaitMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

QString takenEventName(const QString& segmentName) { return segmentName + QStringLiteral(".taken"); }

} // namespace

QString CutForLog(const QString& text, int keep)
{
    if (text.size() <= keep)
        return text;
    return text.left(keep) + QStringLiteral("...(cut, %1 chars)").arg(text.size());
}

QByteArray EncodeSegmentText(const QString& text)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << text;
    return bytes;
}

bool DecodeSegmentText(const QByteArray& bytes, QString& text)
{
    QDataStream in(bytes);
    QString decoded;
    in >> decoded;
    if (in.status() != QDataStream::Ok)
        return false;
    text = decoded;
    return true;
}

// ---- sender ----

TextSegmentSender::TextSegmentSender(QString segmentName, QString eventName, SegmentLogSink log)
    : TextSegmentSender(std::move(segmentName), std::move(eventName), std::move(log), Options())
{
}

TextSegmentSender::TextSegmentSender(QString segmentName, QString eventName, SegmentLogSink log, Options options)
    : m_segmentName(std::move(segmentName)), m_eventName(std::move(eventName)), m_log(std::move(log)),
      m_options(std::move(options))
{
}

TextSegmentSender::~TextSegmentSender()
{
    if (m_queueThread.joinable()) {
        {
            std::lock_guard<std::mutex> lk(m_sendLock);
            m_queueStop = true;
            if (!m_queue.empty())
                m_log(QStringLiteral("sharing memory key:%1: %2 texts never written").arg(m_segmentName).arg(m_queue.size()));
        }
        m_queueWake.notify_all();
        m_queueThread.join();
    }
    {
        std::lock_guard<std::mutex> lk(m_retryLock);
        m_stop = true;
    }
    m_retryWake.notify_all();
    if (m_retryThread.joinable())
        m_retryThread.join();
    if (m_takenThread.joinable()) {
        {
            std::lock_guard<std::mutex> lk(m_sendLock);
            m_takenStop = true;
        }
        SetEvent(m_takenWake);
        m_takenThread.join();
    }
    std::lock_guard<std::mutex> lk(m_sendLock);
    releaseSegment();
    if (m_lock)
        CloseHandle(m_lock);
    if (m_taken)
        CloseHandle(m_taken);
    if (m_takenWake)
        CloseHandle(m_takenWake);
}

void TextSegmentSender::takenLoop()
{
    for (;;) {
        bool holding;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lk(m_sendLock);
            if (m_takenStop)
                return;
            holding = m_mapping != nullptr;
            generation = m_generation;
        }
        // The receiver's word that it copied the text: the segment is let go
        // at once, so another sender of the name can make its own.
        const HANDLE both[2] = {m_takenWake, m_taken};
        const DWORD r = WaitForMultipleObjects(holding ? 2 : 1, both, FALSE, INFINITE);
        std::lock_guard<std::mutex> lk(m_sendLock);
        if (m_takenStop)
            return;
        // Only the segment the wait was for: a send meanwhile made a new one.
        if (r == WAIT_OBJECT_0 + 1 && generation == m_generation)
            releaseSegment();
        else if (r == WAIT_FAILED)
            return;
    }
}

uint64_t TextSegmentSender::now() const
{
    return m_options.clock ? m_options.clock() : GetTickCount64();
}

bool TextSegmentSender::releaseSegment()
{
    if (m_view && !UnmapViewOfFile(m_view))
        return false;
    m_view = nullptr;
    if (m_mapping && !CloseHandle(m_mapping))
        return false;
    m_mapping = nullptr;
    m_size = 0;
    return true;
}

bool TextSegmentSender::createSegment(DWORD size)
{
    // A mapping of this name that still exists belongs to a reader copying
    // the previous text; writing into memory of unknown size is never done,
    // so the create counts as failed and the caller waits for it to go.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                        wide(m_segmentName).c_str());
    const DWORD error = GetLastError();
    if (!mapping)
        return false;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping);
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        const DWORD mapError = GetLastError();
        CloseHandle(mapping);
        SetLastError(mapError);
        return false;
    }
    m_mapping = mapping;
    m_view = view;
    m_size = size;
    ++m_generation;
    return true;
}

TextSegmentSender::Result TextSegmentSender::send(const QString& text)
{
    std::lock_guard<std::mutex> sendLk(m_sendLock);
    // Earlier texts still wait for the segment: this one goes after them.
    if (!m_queue.empty()) {
        if (m_queue.size() >= kMaxQueued) {
            m_log(QStringLiteral("sharing memory key:%1 busy, %2 texts waiting, text dropped")
                      .arg(m_segmentName)
                      .arg(m_queue.size()));
            return Result::WriteFailed;
        }
        m_queue.push_back(text);
        m_queueWake.notify_all();
        m_log(QStringLiteral("sharing memory key:%1 busy, text kept:%2").arg(m_segmentName, CutForLog(text)));
        return Result::Queued;
    }
    {
        // The text this retry was for is about to be replaced.
        std::lock_guard<std::mutex> lk(m_retryLock);
        m_pending = false;
    }
    if (!releaseSegment()) {
        m_log(QStringLiteral("Could not detach sharing memory"));
        return Result::ReleaseFailed;
    }
    const QByteArray bytes = EncodeSegmentText(text);
    const auto size = static_cast<DWORD>(bytes.size());
    if (!m_taken) {
        m_taken = CreateEventW(nullptr, FALSE, FALSE, wide(takenEventName(m_segmentName)).c_str());
        m_takenWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_taken && m_takenWake)
            m_takenThread = std::thread([this] { takenLoop(); });
    }
    if (!createSegment(size)) {
        const DWORD error = GetLastError();
        m_log(QStringLiteral("Could not create sharing memory, err:%1,%2,size:%3")
                  .arg(errorText(error))
                  .arg(error)
                  .arg(size));
        bool created = false;
        const uint64_t start = now();
        while (!created && now() - start < m_options.segmentWaitMs) {
            Sleep(kCreatePauseMs);
            created = createSegment(size);
        }
        if (!created) {
            const DWORD lastError = GetLastError();
            m_log(QStringLiteral("222 Could not create sharing memory, err:%1,size:%2")
                      .arg(errorText(lastError))
                      .arg(size));
            if (lastError != ERROR_ALREADY_EXISTS)
                return Result::WriteFailed;
            // Another's text (or a reader copying it) holds the name: this
            // one is kept, never written over it and never lost.
            m_queue.push_back(text);
            if (!m_queueThread.joinable())
                m_queueThread = std::thread([this] { queueLoop(); });
            m_queueWake.notify_all();
            m_log(QStringLiteral("sharing memory key:%1 busy, text kept:%2").arg(m_segmentName, CutForLog(text)));
            return Result::Queued;
        }
    }
    return writeText(text, bytes);
}

// Under m_sendLock, with a fresh segment of the text's size.
TextSegmentSender::Result TextSegmentSender::writeText(const QString& text, const QByteArray& bytes)
{
    // A word of an earlier reading is not about this text.
    if (m_taken)
        ResetEvent(m_taken);
    if (!m_lock)
        m_lock = CreateMutexW(nullptr, FALSE, wide(m_segmentName + QStringLiteral(".lock")).c_str());
    if (!m_lock || !takeLock(m_lock)) {
        m_log(QStringLiteral("Could not lock sharing memory, key:%1").arg(m_segmentName));
        releaseSegment();
        return Result::WriteFailed;
    }
    std::memcpy(m_view, bytes.constData(), std::min<size_t>(m_size, static_cast<size_t>(bytes.size())));
    ReleaseMutex(m_lock);
    m_log(QStringLiteral("sharing memory key:%1; sharing memory string:%2").arg(m_segmentName, CutForLog(text)));
    if (m_takenWake)
        SetEvent(m_takenWake); // the watch now waits for this segment's reading
    return signalOrRetry();
}

void TextSegmentSender::queueLoop()
{
    std::unique_lock<std::mutex> lk(m_sendLock);
    const auto pause = std::chrono::milliseconds(std::max<uint32_t>(1, m_options.retryIntervalMs));
    while (!m_queueStop) {
        // Our own text in the segment waits for its reader first; the name
        // held by another is looked at again after a pause (nothing tells
        // this process when another's segment goes).
        if (m_queue.empty() || m_mapping) {
            m_queueWake.wait_for(lk, pause);
            continue;
        }
        const QString text = m_queue.front();
        const QByteArray bytes = EncodeSegmentText(text);
        if (!createSegment(static_cast<DWORD>(bytes.size()))) {
            m_queueWake.wait_for(lk, pause);
            continue;
        }
        m_queue.pop_front();
        writeText(text, bytes);
    }
}

size_t TextSegmentSender::queued() const
{
    std::lock_guard<std::mutex> lk(m_sendLock);
    return m_queue.size();
}

TextSegmentSender::Result TextSegmentSender::signalOrRetry()
{
    if (trySignal())
        return Result::Signalled;
    {
        std::lock_guard<std::mutex> lk(m_retryLock);
        m_pending = true;
        m_pendingSince = now();
        if (!m_retryThread.joinable())
            m_retryThread = std::thread([this] { retryLoop(); });
    }
    m_retryWake.notify_all();
    return Result::EventPending;
}

bool TextSegmentSender::trySignal()
{
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, wide(m_eventName).c_str());
    if (!event)
        return false;
    SetEvent(event);
    CloseHandle(event);
    return true;
}

bool TextSegmentSender::signalPending() const
{
    std::lock_guard<std::mutex> lk(m_retryLock);
    return m_pending;
}

void TextSegmentSender::retryLoop()
{
    std::unique_lock<std::mutex> lk(m_retryLock);
    while (!m_stop) {
        if (!m_pending) {
            m_retryWake.wait(lk, [this] { return m_stop || m_pending; });
            continue;
        }
        m_retryWake.wait_for(lk, std::chrono::milliseconds(m_options.retryIntervalMs),
                             [this] { return m_stop || !m_pending; });
        if (m_stop || !m_pending)
            continue;
        lk.unlock();
        const bool signalled = trySignal();
        lk.lock();
        if (!m_pending)
            continue; // a newer send took over
        if (signalled) {
            m_pending = false;
        } else if (now() - m_pendingSince >= m_options.retryLimitMs) {
            m_pending = false;
            lk.unlock();
            m_log(QStringLiteral("event %1 missing, text left unsignalled").arg(m_eventName));
            lk.lock();
        }
    }
}

// ---- receiver ----

TextSegmentReceiver::TextSegmentReceiver(QString segmentName, QString eventName, SegmentLogSink log)
    : m_segmentName(std::move(segmentName)), m_eventName(std::move(eventName)), m_log(std::move(log))
{
}

TextSegmentReceiver::~TextSegmentReceiver()
{
    if (m_event)
        CloseHandle(m_event);
}

bool TextSegmentReceiver::createEvent()
{
    if (!m_event)
        m_event = CreateEventW(nullptr, FALSE, FALSE, wide(m_eventName).c_str());
    return m_event != nullptr;
}

bool TextSegmentReceiver::wait(DWORD timeoutMs)
{
    if (!m_event)
        return false;
    if (WaitForSingleObject(m_event, timeoutMs) != WAIT_OBJECT_0)
        return false;
    // The wait took the signal; one set while the text is copied below stays
    // set for the next wait instead of being reset away.
    return true;
}

TextSegmentReceiver::Read TextSegmentReceiver::read(QString& text)
{
    text.clear();
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wide(m_segmentName).c_str());
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
    if (!view) {
        m_log(QStringLiteral("error 123 %1").arg(GetLastError()));
        if (mapping)
            CloseHandle(mapping);
        return Read::NoSegment;
    }
    QByteArray bytes;
    HANDLE lock = CreateMutexW(nullptr, FALSE, wide(m_segmentName + QStringLiteral(".lock")).c_str());
    if (lock && takeLock(lock)) {
        bytes = QByteArray(static_cast<const char*>(view), static_cast<int>(MappedViewSize(view)));
        ReleaseMutex(lock);
        // The sender may let the segment go now.
        if (HANDLE taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(takenEventName(m_segmentName)).c_str())) {
            SetEvent(taken);
            CloseHandle(taken);
        }
    } else {
        m_log(QStringLiteral("Could not lock sharing memory, key:%1").arg(m_segmentName));
    }
    if (lock)
        CloseHandle(lock);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    if (!DecodeSegmentText(bytes, text)) {
        m_log(QStringLiteral("malformed text in sharing memory, key:%1").arg(m_segmentName));
        text.clear();
        return Read::Malformed;
    }
    m_log(QStringLiteral("string:%1").arg(CutForLog(text)));
    return Read::Text;
}

} // namespace platform
