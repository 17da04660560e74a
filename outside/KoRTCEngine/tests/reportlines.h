/*
 * Collects lines under one mutex and wakes the waiting test at each new one. A derived class calls
 * Add from its callbacks, and the test waits for a count of lines or for a given line, then reads
 * a copy. Lines are kept for good, so counts and indexes run from the start of the test.
 */
#pragma once

// The engine's reports as lines of text, collected from its threads.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kortc::test {

class ReportLines {
public:
    bool WaitFor(size_t n, int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_lines.size() >= n; });
    }
    bool WaitForLine(const std::string& line, int seconds = 10) { return WaitForCount(line, 1, seconds); }
    // Until `line` came `n` times.
    bool WaitForCount(const std::string& line, size_t n, int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] {
            // Counted anew at each wake, so lines that came before the wait count too.
            return size_t(std::count(m_lines.begin(), m_lines.end(), line)) >= n;
        });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_lines;
    }

protected:
    void Add(std::string s)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_lines.push_back(std::move(s));
        m_cv.notify_all();
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
};

} // namespace kortc::test
