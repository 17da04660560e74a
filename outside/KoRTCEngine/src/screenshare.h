#pragma once

// A share grabbed from the X screen: a display's area or one window, at a
// steady rate on a thread of its own, each picture handed on as I420. What
// it leaves out, whether it halves its pictures and draws the pointer are
// its own state, under its own lock; it calls out with none of it held.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "sources.h"

namespace kortc {

class ScreenShare final {
public:
    struct Source {
        bool window = false;
        platform::x11::ScreenArea area;
        KoWindowHandle handle = 0;
    };
    struct Events {
        std::function<void(const std::string& line)> log;
        std::function<void(const KoCloudRTCVideoFrame& frame)> picture;
        // The capture's course: started (with the first picture), paused
        // and started again (a window hidden and shown), an error (the
        // window gone; the share ended then, after `ended`).
        std::function<void(KoCloudWindowCaptureEvent event, bool first)> event;
        std::function<void()> ended; // it ended by itself
    };
    ScreenShare(int fps, Events events);
    ~ScreenShare(); // stops a running one
    ScreenShare(const ScreenShare&) = delete;
    ScreenShare& operator=(const ScreenShare&) = delete;

    // A new share, at full size; the one before is stopped first.
    void Start(GrabberPtr grabber, const Source& source);
    // True when a share had been started since the last Stop.
    bool Stop();

    void Reduce();
    void DrawCursor(bool on) { m_cursor = on; }
    void Exclude(KoWindowHandle window);
    void Include(KoWindowHandle window);

private:
    void Loop(GrabberPtr grabber, Source source);

    const int m_fps;
    const Events m_events;
    std::mutex m_threadMu; // one start or stop at a time
    std::thread m_thread;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_running = false, m_reduced = false;
    std::vector<KoWindowHandle> m_excluded; // kept from share to share
    std::atomic<bool> m_cursor{true};
};

} // namespace kortc
