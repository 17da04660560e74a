#pragma once

#include <cstdint>

struct ST_ScreenHdl;

// A receiver of the module's notifications.
class CAbsUIMsgCallback {
public:
    virtual ~CAbsUIMsgCallback() = default;
    virtual bool UIMsgNotify(unsigned int dwMsg, uint64_t wParam, uint64_t lParam) = 0;
};

// Forwards notifications to the host's notify function of one module.
class CWin32UICallback final : public CAbsUIMsgCallback {
public:
    explicit CWin32UICallback(ST_ScreenHdl* pScreenHdl) : m_pScreenHdl(pScreenHdl) {}
    bool UIMsgNotify(unsigned int dwMsg, uint64_t wParam, uint64_t lParam) override;

private:
    ST_ScreenHdl* m_pScreenHdl;
};
