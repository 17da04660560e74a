#pragma once

// Keeps the computer awake while a caller needs it, from a managed task of
// the task pool. Here the request is an inhibitor lock taken through
// systemd-inhibit (sleep and idle) for as long as the task holds; where that
// is not available the failure is logged and nothing is held.

#include <cstdint>

class CStandbyMgr {
public:
    static constexpr uint16_t kHoldCmd = 14;

    CStandbyMgr();
    virtual ~CStandbyMgr();
    CStandbyMgr(const CStandbyMgr&) = delete;
    CStandbyMgr& operator=(const CStandbyMgr&) = delete;

    void StartHoldBack();
    void StopHoldBack();
    uint64_t TaskId() const { return m_taskId; }

private:
    uint64_t m_taskId = 0;
};

namespace Util::Standby {
void StartHoldBack();
void StopHoldBack();
void DoExit();
// The manager's task while holding back, else 0 (for diagnosis and tests).
uint64_t HoldingTask();
} // namespace Util::Standby

namespace Util::Core {
// At process exit, on the main thread: clears the task pool's managed tasks,
// ends the standby manager, then the clocks.
void DoExit();
} // namespace Util::Core

namespace Util::Except {
using VoidCallback = void (*)();
int Init(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d, unsigned e, unsigned f, unsigned g,
         VoidCallback before, VoidCallback after);
int UpdateAccountInfo(unsigned uid, const wchar_t* account);
int UpdateUID(unsigned uid);
int InitThread();
void UnInit();
} // namespace Util::Except
