/*
 * Collects pictures on whatever thread calls the function from Sink() while a test thread counts,
 * copies or waits for them. One mutex guards the count and the last picture, and each new picture
 * wakes the waiters.
 */
#pragma once
// The pictures a share hands its encoder's place: how many came and the
// last one, read and waited for under the sink's own lock.
#include "KoRTCEngine/IKoCloudRTCEngine.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <algorithm>
#include <vector>

class ShareFrames {
public:
    struct Frame {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<char> data;
        // The first n bytes, or all of them when there are fewer: n = 10 on 4 bytes gives 4.
        std::vector<char> Start(size_t n) const { return {data.begin(), data.begin() + std::min(n, data.size())}; }
    };

    // The function holds a bare pointer to this object, which must outlive it.
    std::function<void(const KoCloudRTCVideoFrame&)> Sink()
    {
        return [this](const KoCloudRTCVideoFrame& f) {
            std::lock_guard<std::mutex> lock(m_mu);
            ++m_count;
            m_last.width = f.width;
            m_last.height = f.height;
            m_last.data.assign(f.data, f.data + f.length);
            m_cv.notify_all();
        };
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_count;
    }
    Frame Last()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_last;
    }
    bool WaitForCount(int n, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mu);
        // The count never goes back, so n is a total since construction, and a total already
        // reached returns at once.
        return m_cv.wait_for(lock, limit, [&] { return m_count >= n; });
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    int m_count = 0;
    Frame m_last;
};
