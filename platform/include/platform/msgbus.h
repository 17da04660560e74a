#pragma once

// The window-message bus: message windows, posted and sent messages,
// WM_COPYDATA and FindWindow, within and between processes of this user.
//
// A message window is a handle plus a handler; there is nothing on screen.
// Every process that uses the bus listens on a Unix-domain socket in
// <runtime folder>/km-bus/ (folder 0700); a window registers a small file
// there (class, title, socket) so that FindWindowW in another process finds
// it. Connections from another user are refused (SO_PEERCRED). A window
// handle encodes its owner's pid, so a message to a window of another
// process goes straight to that process's socket, and a random number the
// owner drew at start, so a handle of a dead process never reaches a later
// process that got its pid (ERROR_INVALID_WINDOW_HANDLE).
//
// Bounds, as on Windows: a window's queue holds at most 10,000 posted
// messages, and the queued copy data of a process at most 256 MiB; beyond
// them a post or send fails with ERROR_NOT_ENOUGH_QUOTA. One WM_COPYDATA to
// another process carries at most 64 MiB less 50 bytes; more fails with
// ERROR_INVALID_PARAMETER before anything is sent.
//
// Messages are queued in the owning process and handlers run on its pumping
// thread: the thread calling platform::PumpMessages, or the Qt GUI thread
// when the glue of KmPlatformQt is installed. Posted messages (in-process
// ones too) are delivered in the order they were posted; a sent message
// waits for its reply, and while the pumping thread itself waits for a reply
// it still handles messages sent to it (as on Windows, so two processes
// sending to each other do not deadlock).

#include "platform/types.h"

#include <functional>
#include <string>

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
constexpr UINT SMTO_ERRORONEXIT = 0x0020;

// WM_COPYDATA payload: lParam points to it. The bytes are copied to the
// receiver, which sees a pointer valid during its handler only.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Posts to the window's queue; FALSE with ERROR_INVALID_WINDOW_HANDLE when
// the window does not exist (destroyed, or its process gone), with
// ERROR_MESSAGE_SYNC_ONLY for WM_COPYDATA, which must be sent, with
// ERROR_NOT_ENOUGH_QUOTA when its queue is full. A post to another process
// returns once that process has queued it (its I/O thread answers, not the
// handler), so it returns the same results.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends and waits for the handler's result, for ever. 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window is gone or its process dies
// before answering. On the window's own pumping thread the handler is
// called directly, and so it is while no thread of the process pumps yet.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessageW with a time-out in ms: nonzero on success with the
// handler's result in *result; 0 with ERROR_TIMEOUT when no reply came in
// time (a late reply is dropped), ERROR_INVALID_WINDOW_HANDLE when the window
// is gone. Flags:
// - SMTO_BLOCK: while waiting, the calling thread does not handle messages
//   sent to it (without it, the pumping thread does, as on Windows).
// - SMTO_ABORTIFHUNG: fails at once with ERROR_TIMEOUT, without running the
//   message, when the receiver's pumping thread has left messages waiting
//   for 5 s or more.
// - SMTO_NOTIMEOUTIFNOTHUNG: not honoured; the time-out always applies.
// - SMTO_ERRORONEXIT: always the behaviour here (a receiver that ends fails
//   the send with ERROR_INVALID_WINDOW_HANDLE).
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result);
// Class compares case-insensitively, title exactly; null matches any. This
// process's windows first, then other processes'. Null with
// ERROR_FILE_NOT_FOUND when none matches.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// True while the window exists (another process's: its entry exists and the
// process lives).
BOOL IsWindow(HWND hwnd);
// Only the owning process may destroy a window; the handler receives
// WM_DESTROY (on the calling thread), queued messages are dropped and
// pending senders get a failure.
BOOL DestroyWindow(HWND hwnd);
// Changes the title FindWindowW matches (own windows only).
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// Copies the title (own or another process's window); returns its length.
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
// Pid of the window's owner, and 0 as thread id (not known across processes).
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
// A message number in 0xC000..0xFFFF that every process derives from the
// same name (case-insensitive).
UINT RegisterWindowMessageW(LPCWSTR name);

// Periodic WM_TIMER (wParam = id) to the window, every elapseMs (at least
// 10 ms); at most one WM_TIMER per timer waits in the queue. With a timer
// procedure it is called instead of the handler. hwnd null: a new id is
// returned. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc);
// Stops the timer and drops its waiting WM_TIMER; FALSE when there is none.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Bus windows have nothing on screen; their owner decides what showing means.
// Posts WM_SHOWWINDOW (wParam TRUE to show, FALSE for SW_HIDE; lParam the
// command) to the window, in this process or another; its owner hides or
// shows what the window stands for. Returns whether the request was posted
// (not the earlier visibility, which another process cannot report at once);
// FALSE with ERROR_INVALID_WINDOW_HANDLE when the window is gone.
BOOL ShowWindow(HWND hwnd, int cmdShow);

namespace platform {

using MessageHandler = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a message window of this process; null on failure (no runtime
// folder, socket refused), with the last error set.
HWND RegisterMessageWindow(const std::wstring& className, const std::wstring& title, MessageHandler handler);

// Dispatches the messages queued on the calling thread, which becomes the
// pumping thread. Waits up to timeoutMs for the first one (0: no wait);
// messages posted by the handlers meanwhile wait for the next call. Returns
// the number dispatched.
int PumpMessages(DWORD timeoutMs);
// A file descriptor that is readable while messages are queued; the Qt glue
// watches it. -1 when the bus could not start.
int MessageQueueNotifyFd();
// Makes the calling thread the pumping thread without pumping (the Qt glue
// calls it on the GUI thread).
void SetMessagePumpThread();
// During a window handler: the process id of the process that posted or sent
// the message being handled (from the connection's peer credentials; this
// process's own id for its own messages and timers). 0 outside handlers.
// Lets a window take commands from one owner only.
DWORD MessageSenderProcessId();

} // namespace platform
