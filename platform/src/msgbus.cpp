#include "platform/msgbus.h"
#include "platform/errors.h"
// Filled in next.
BOOL PostMessageW(HWND, UINT, WPARAM, LPARAM) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return FALSE; }
LRESULT SendMessageW(HWND, UINT, WPARAM, LPARAM) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
LRESULT SendMessageTimeoutW(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
HWND FindWindowW(LPCWSTR, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return nullptr; }
BOOL IsWindow(HWND) { return FALSE; }
BOOL DestroyWindow(HWND) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return FALSE; }
BOOL SetWindowTextW(HWND, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return FALSE; }
int GetWindowTextW(HWND, LPWSTR, int) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
DWORD GetWindowThreadProcessId(HWND, LPDWORD) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
UINT RegisterWindowMessageW(LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
UINT_PTR SetTimer(HWND, UINT_PTR, UINT, TIMERPROC) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
BOOL KillTimer(HWND, UINT_PTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return FALSE; }
namespace platform {
HWND RegisterMessageWindow(const std::wstring&, const std::wstring&, MessageHandler) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return nullptr; }
int PumpMessages(DWORD) { return 0; }
int MessageQueueNotifyFd() { return -1; }
void SetMessagePumpThread() {}
}
