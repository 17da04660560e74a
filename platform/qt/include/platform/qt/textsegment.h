#pragma once

// A one-way text link between two processes of this user: the sender puts
// one text into a named file mapping and sets a named event; the receiver
// waits on that event and reads the text. Each direction of a two-way link is
// one sender and one receiver under their own names.
//
// A segment holds exactly one text in QDataStream's default form: a 32-bit
// big-endian byte count, then the text as UTF-16 big-endian units; a null
// text is the count 0xFFFFFFFF alone. The mapping is exactly that size. Its
// lock is the named mutex of the segment's name plus ".lock". The names are
// per user and scoped by the runtime folder (see platform/named.h).
//
// A sender's own unread text is replaced by its next one. A text that finds
// the segment held by someone else (another sender's unread text, a reader
// still copying) is kept in order and written once the segment is free.

#include "platform/types.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A text as a log line shows it: at most `keep` characters, then its length.
constexpr int kLoggedChars = 1024;
QString CutForLog(const QString& text, int keep = kLoggedChars);

// One text as a segment holds it.
QByteArray EncodeSegmentText(const QString& text);
// The text at the start of bytes; false when they hold no complete text.
bool DecodeSegmentText(const QByteArray& bytes, QString& text);

// Every diagnostic of the link goes through one sink (one line each).
using SegmentLogSink = std::function<void(const QString&)>;

class TextSegmentSender final {
public:
    struct Options {
        // While the receiver has not made its event yet, the signal is tried
        // again every retryIntervalMs until retryLimitMs have passed.
        uint32_t retryIntervalMs = 100;
        uint32_t retryLimitMs = 10000;
        // A receiver keeps the previous segment open only while it copies it
        // out; a new segment of the name is waited for this long.
        uint32_t segmentWaitMs = 100;
        // Milliseconds of a steady clock; empty: GetTickCount64.
        std::function<uint64_t()> clock;
    };

    TextSegmentSender(QString segmentName, QString eventName, SegmentLogSink log);
    TextSegmentSender(QString segmentName, QString eventName, SegmentLogSink log, Options options);
    // Stops a pending retry and releases the segment.
    ~TextSegmentSender();
    TextSegmentSender(const TextSegmentSender&) = delete;
    TextSegmentSender& operator=(const TextSegmentSender&) = delete;

    enum class Result {
        Signalled,     // the text is in the segment and the event was set
        EventPending,  // the text is in the segment; the event does not exist yet (retrying)
        Queued,        // the segment is held by another: the text is kept and written once it is free
        ReleaseFailed, // the previous segment could not be released: nothing sent
        WriteFailed,   // no segment could be made, nor the text kept: nothing sent
    };
    // Texts kept while the segment is held by another, at most.
    static constexpr size_t kMaxQueued = 64;
    // Replaces the previous text (and any pending retry) with this one. The
    // segment stays in existence until a receiver of this kind has copied it
    // (it says so through the event of the segment's name plus ".taken"), the
    // next send or destruction; so another sender of the name (a second
    // bridge of the user) can make its own once the text was read.
    Result send(const QString& text);
    // True while a text waits for the receiver's event.
    bool signalPending() const;
    // Texts kept until the segment of the name is free.
    size_t queued() const;

    const QString& segmentName() const { return m_segmentName; }

private:
    bool releaseSegment();
    bool createSegment(DWORD size);
    bool trySignal();
    Result signalOrRetry();
    Result writeText(const QString& text, const QByteArray& bytes);
    void queueLoop();
    void retryLoop();
    void takenLoop();
    uint64_t now() const;

    const QString m_segmentName;
    const QString m_eventName;
    const SegmentLogSink m_log;
    const Options m_options;

    mutable std::mutex m_sendLock; // one send at a time
    HANDLE m_mapping = nullptr;
    void* m_view = nullptr;
    DWORD m_size = 0;
    HANDLE m_lock = nullptr;
    HANDLE m_taken = nullptr;     // named: a receiver copied the segment
    HANDLE m_takenWake = nullptr; // local: the watch looks again (or stops)
    bool m_takenStop = false;     // under m_sendLock
    uint64_t m_generation = 0;    // segments made, under m_sendLock
    std::thread m_takenThread;

    // Texts that found the segment held by another, oldest first; the queue
    // watch writes the first once the segment is gone. Under m_sendLock.
    std::deque<QString> m_queue;
    std::condition_variable m_queueWake;
    bool m_queueStop = false;
    std::thread m_queueThread;

    mutable std::mutex m_retryLock;
    std::condition_variable m_retryWake;
    bool m_pending = false;
    bool m_stop = false;
    uint64_t m_pendingSince = 0;
    std::thread m_retryThread;
};

class TextSegmentReceiver final {
public:
    TextSegmentReceiver(QString segmentName, QString eventName, SegmentLogSink log);
    ~TextSegmentReceiver();
    TextSegmentReceiver(const TextSegmentReceiver&) = delete;
    TextSegmentReceiver& operator=(const TextSegmentReceiver&) = delete;

    // Creates (or joins) the incoming event: auto-reset, not set. False with
    // the last error set on failure.
    bool createEvent();
    // Waits for the event (ms, INFINITE for ever); false on time-out or failure.
    bool wait(DWORD timeoutMs);
    enum class Read { Text, NoSegment, Malformed };
    // Reads the segment's text under its lock. NoSegment is logged as
    // "error 123" with the error number; text is then empty.
    Read read(QString& text);

private:
    const QString m_segmentName;
    const QString m_eventName;
    const SegmentLogSink m_log;
    HANDLE m_event = nullptr;
};

} // namespace platform
