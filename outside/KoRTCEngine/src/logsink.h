#pragma once

// The engine's log: lines from any thread, stamped when they are given and
// written in that order by the sink's own thread into a file opened once.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kortc {

class LogSink {
public:
    LogSink() = default;
    // Writes what is still queued.
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // The file lines go to from now on (appended to); empty: none, lines are dropped.
    void Open(const std::string& path);
    void Write(const std::string& line);
    // Returns once every line given before it is in the file.
    void Flush();
    // Lines past this many waiting are dropped (a disk that stalls), and
    // the file says how many.
    static constexpr size_t kMaxWaiting = 20000;

private:
    struct Item {
        std::string text;
        bool reopen = false; // `text` is the next file's path
    };
    void Run();
    std::mutex m_mu;
    std::condition_variable m_cv, m_written;
    std::deque<Item> m_queue;
    uint64_t m_given = 0, m_done = 0; // items queued and handled
    uint64_t m_dropped = 0;
    bool m_open = false; // a file is named (lines are kept)
    bool m_stop = false;
    std::thread m_thread;
    std::FILE* m_file = nullptr; // the writer's own
};

} // namespace kortc
