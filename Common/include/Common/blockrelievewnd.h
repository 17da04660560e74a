#pragma once

// The main thread's share in the task pool: a hidden window whose timer runs
// one DispatchInternal pass on its own thread every tick.
//
// The window is a message window of the platform's message bus with timer 1;
// its timer messages are dispatched on the thread that pumps the bus (the GUI
// thread of a Qt host). A host may install a BlockRelieveHost instead, which
// then provides the window and its timer. When neither can make a window, no
// timer runs and the owner's messages are delivered only by explicit
// DispatchInternal calls.

#include <cstdint>
#include <functional>
#include <memory>

class BlockRelieveHost {
public:
    virtual ~BlockRelieveHost() = default;
    // Creates a hidden window on the calling thread whose timer calls onTick
    // on that same thread every periodMs. Returns a handle, null on failure.
    virtual void* CreateTimerWindow(const wchar_t* className, const wchar_t* windowName,
                                    uint32_t periodMs, std::function<void()> onTick) = 0;
    // Destroys the window; no tick is delivered after this returns.
    virtual void DestroyTimerWindow(void* window) = 0;
};

// Installs the host (not owned; null removes it). Set up once before the
// wrappers are made.
void SetBlockRelieveHost(BlockRelieveHost* host);
BlockRelieveHost* GetBlockRelieveHost();

class CBlockRelieveWnd {
public:
    static constexpr uint32_t kWmTimer = 0x0113;

    explicit CBlockRelieveWnd(uint32_t tickIntervalMs);
    virtual ~CBlockRelieveWnd();
    CBlockRelieveWnd(const CBlockRelieveWnd&) = delete;
    CBlockRelieveWnd& operator=(const CBlockRelieveWnd&) = delete;

    // Default map (id 0): WM_TIMER dispatches once; everything else is left to
    // default processing (returns 0).
    virtual int ProcessWindowMessage(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                     intptr_t& result, uint32_t msgMapId = 0);

    void* WindowHandle() const { return m_window; }
    uint32_t TickInterval() const { return m_tickInterval; }

private:
    uint32_t m_tickInterval;
    void* m_window = nullptr;
    BlockRelieveHost* m_host = nullptr;
};

namespace ThreadPoolV4 {

// Owns the main thread's pump window (100 ms ticks).
class CBlockRelievePumpWrapper {
public:
    CBlockRelievePumpWrapper();
    virtual ~CBlockRelievePumpWrapper();
    CBlockRelievePumpWrapper(const CBlockRelievePumpWrapper&) = delete;
    CBlockRelievePumpWrapper& operator=(const CBlockRelievePumpWrapper&) = delete;

    CBlockRelieveWnd* Window() const { return m_wnd.get(); }

private:
    std::unique_ptr<CBlockRelieveWnd> m_wnd;
};

} // namespace ThreadPoolV4
