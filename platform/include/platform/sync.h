#pragma once

// Critical sections, kernel handles (events, mutexes, semaphores, threads,
// processes) and waits, with the Windows semantics. Handles are entries of
// a process-wide table: a closed or unknown handle fails with
// ERROR_INVALID_HANDLE instead of touching freed memory.

#include "platform/errors.h"
#include "platform/types.h"

#include <pthread.h>

// A recursive mutex. Must be initialised before use and deleted after.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
    DWORD ownerThread; // diagnostic only
    LONG recursion;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
// The spin count has no meaning here; always succeeds.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
// pthread_mutex_lock; the owning thread may enter again (recursive).
void EnterCriticalSection(LPCRITICAL_SECTION cs);
// pthread_mutex_trylock: FALSE at once when another thread holds it.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
// Leaves one level of entering.
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
// pthread_mutex_destroy; the section must not be held.
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x1F0003;

// Events. Unnamed events live in this process. A named event is shared
// with every process of this user that opens the same name (POSIX shared
// memory with a process-shared mutex and condition); ERROR_ALREADY_EXISTS
// is set when another live handle holder created it first.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
// Opens a named event that a live holder created; else null, ERROR_FILE_NOT_FOUND.
HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// Signals: a manual-reset event releases every waiter and stays set, an
// auto-reset event releases one waiter and resets.
BOOL SetEvent(HANDLE event);
// Back to non-signalled.
BOOL ResetEvent(HANDLE event);
// Releases every current waiter of a manual-reset event (one of an
// auto-reset event) and leaves the event non-signalled.
BOOL PulseEvent(HANDLE event);

// Mutexes: recursive for the owning thread. A named mutex is a lock file in
// the runtime folder held with flock (see named.h): it disappears with its
// holder, and ERROR_ALREADY_EXISTS means a live holder has it open. Only the
// creator gets initial ownership. A named mutex whose owner died is reported
// WAIT_ABANDONED to the next owner.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
// Opens a named mutex a live holder has open; else null, ERROR_FILE_NOT_FOUND.
HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// Semaphores (named ones shared like named events).
// A count between 0 and maximumCount; each wait takes one. ERROR_INVALID_PARAMETER
// for a maximum below 1 or an initial count outside 0..maximum.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name);
// Opens a named semaphore a live holder has open.
HANDLE OpenSemaphoreW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

// Waits for an event, mutex, semaphore, thread or process handle; the time-out
// is in ms (INFINITE waits for ever). Acquiring an auto-reset event, mutex or
// semaphore consumes it. WAIT_ABANDONED: a named mutex whose owner died.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
// waitAll FALSE: the lowest signalled index (WAIT_OBJECT_0 + i); TRUE: all
// at once, acquired together. At most MAXIMUM_WAIT_OBJECTS handles.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);
// Closes any handle from this layer (kernel objects, threads, processes,
// file mappings). FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE handle);

// Threads. A thread is a detached std::thread-like worker; its handle is
// waitable and keeps the exit code. CREATE_SUSPENDED holds the start until
// ResumeThread.
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
// The CRT form: returns the waitable handle as an integer (0 on failure).
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned initFlag, unsigned* threadId);
// Lets a CREATE_SUSPENDED thread start; returns the previous suspend count.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The kernel thread id (gettid) and process id.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Blocks the calling thread for ms milliseconds (INFINITE: for ever).
void Sleep(DWORD ms);
// sched_yield.
BOOL SwitchToThread();

// Interlocked operations: sequentially consistent atomics; each returns the
// value Windows returns (the new value for Increment/Decrement, the old one
// for Exchange/CompareExchange/ExchangeAdd).
LONG InterlockedIncrement(volatile LONG* target);
LONG InterlockedDecrement(volatile LONG* target);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
LONGLONG InterlockedIncrement64(volatile LONGLONG* target);
LONGLONG InterlockedDecrement64(volatile LONGLONG* target);
LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value);
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);
