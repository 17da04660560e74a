#include "threadpool_internal.h"

#include "Common/blockrelievewnd.h"

#include <platform/msgbus.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<BlockRelieveHost*> g_host{nullptr};

ThreadPoolV4::loop_callback_fn& onceLoopStore()
{
    static ThreadPoolV4::loop_callback_fn* cb = new ThreadPoolV4::loop_callback_fn;
    return *cb;
}

// Built-in once-loop step. There is no thread message queue to peek at here:
// hosts with an event loop install their own step (process pending events,
// report a quit with 0). Without one the step only yields for 1 ms.
int builtInOnceLoop()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

ThreadPoolV4::loop_callback_fn onceLoop()
{
    ThreadPoolV4::loop_callback_fn cb = onceLoopStore();
    if (cb)
        return cb;
    return builtInOnceLoop;
}

} // namespace

void SetBlockRelieveHost(BlockRelieveHost* host)
{
    g_host.store(host);
}

BlockRelieveHost* GetBlockRelieveHost()
{
    return g_host.load();
}

CBlockRelieveWnd::CBlockRelieveWnd(uint32_t tickIntervalMs) : m_tickInterval(tickIntervalMs)
{
    m_host = g_host.load();
    if (m_host) {
        m_window = m_host->CreateTimerWindow(L"BlockRelieveWndCls", L"BlockRelieveWnd", m_tickInterval, [this] {
            intptr_t result = 0;
            ProcessWindowMessage(m_window, kWmTimer, 1, 0, result, 0);
        });
        return;
    }
    // No host of its own: a message window of the platform's message bus,
    // whose timer messages arrive on the thread that pumps the bus (the GUI
    // thread of a Qt host).
    HWND hwnd = platform::RegisterMessageWindow(L"BlockRelieveWndCls", L"BlockRelieveWnd",
                                                [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                                                    intptr_t result = 0;
                                                    ProcessWindowMessage(w, msg, wp, lp, result, 0);
                                                    return result;
                                                });
    if (!hwnd)
        return;
    if (!SetTimer(hwnd, 1, m_tickInterval, nullptr)) {
        DestroyWindow(hwnd);
        return;
    }
    m_window = hwnd;
}

CBlockRelieveWnd::~CBlockRelieveWnd()
{
    if (m_window && m_host)
        m_host->DestroyTimerWindow(m_window);
    else if (m_window)
        DestroyWindow(static_cast<HWND>(m_window)); // also ends its timer
    m_window = nullptr;
}

int CBlockRelieveWnd::ProcessWindowMessage(void*, uint32_t msg, uintptr_t, intptr_t, intptr_t& result,
                                           uint32_t msgMapId)
{
    if (msgMapId != 0 || msg != kWmTimer)
        return 0;
    ThreadPoolV4::DispatchInternal(nullptr);
    result = 0;
    return 1;
}

namespace ThreadPoolV4 {

void SetMainThreadOnceLoopCallBack(const loop_callback_fn& cb)
{
    onceLoopStore() = cb;
}

loop_callback_fn GetMainThreadOnceLoopCallBack()
{
    return onceLoopStore();
}

TaskErrorCode DelManagedTaskCalledByMainThread(const uint64_t& id, const DelTaskMode& mode)
{
    return DelManagedTask(id, onceLoop(), mode);
}

TaskErrorCode ClearManagedTaskCalledByMainThread()
{
    return ClearManagedTask(onceLoop());
}

CBlockRelievePumpWrapper::CBlockRelievePumpWrapper()
    : m_wnd(new (std::nothrow) CBlockRelieveWnd(100))
{
}

CBlockRelievePumpWrapper::~CBlockRelievePumpWrapper() = default;

} // namespace ThreadPoolV4
