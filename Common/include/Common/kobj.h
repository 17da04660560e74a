#pragma once

// Small system wrappers: scoped locks, the mutex holder, named kernel objects
// with formatted names, clipboard text and plain heap blocks.

#include <platform/cstring.h>
#include <platform/sync.h>
#include <platform/types.h>

#include <cstdint>

namespace ATL {

// A recursive critical section object.
class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_sec); }
    ~CCriticalSection() { DeleteCriticalSection(&m_sec); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_sec); }
    void Leave() { LeaveCriticalSection(&m_sec); }
    BOOL TryEnter() { return TryEnterCriticalSection(&m_sec); }

private:
    CRITICAL_SECTION m_sec;
};

} // namespace ATL

namespace Util::kObj {

class CAutoCriticalSection {
public:
    // Enters the section only when lock is non-zero.
    CAutoCriticalSection(ATL::CCriticalSection* section, int lock);
    virtual ~CAutoCriticalSection();
    CAutoCriticalSection(const CAutoCriticalSection&) = delete;
    CAutoCriticalSection& operator=(const CAutoCriticalSection&) = delete;

private:
    ATL::CCriticalSection* m_section;
    int m_entered = 0;
};

class CAutoMutex {
public:
    // Waits for the mutex; an abandoned mutex is released again at once and
    // counts as not obtained.
    CAutoMutex(HANDLE mutex, unsigned long timeoutMs);
    virtual ~CAutoMutex();
    CAutoMutex(const CAutoMutex&) = delete;
    CAutoMutex& operator=(const CAutoMutex&) = delete;

    int CanAccess() const { return m_owned; }

private:
    HANDLE m_mutex;
    int m_owned = 0;
};

// Owns one mutex handle; INVALID_HANDLE_VALUE is empty, anything else (null
// included) counts as held.
class CMutexLifeWrapper {
public:
    explicit CMutexLifeWrapper(const HANDLE& handle = INVALID_HANDLE_VALUE);
    virtual ~CMutexLifeWrapper();
    CMutexLifeWrapper(const CMutexLifeWrapper&) = delete;
    CMutexLifeWrapper& operator=(const CMutexLifeWrapper&) = delete;

    void FreeRef();
    void Assign(const HANDLE& handle);
    int IsValid() const;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Named kernel objects; the name is formatted with the Windows printf rules.
HANDLE CreateMutexFormat(const wchar_t* format, ...);
HANDLE OpenMutexFormat(const wchar_t* format, ...);
HANDLE CreateEventFormat(const int& manualReset, const int& initialState, const wchar_t* format, ...);
uint64_t GetEscapeCpuRDTSC();

} // namespace Util::kObj

// The system clipboard is reached through the host (Common has no toolkit).
// Without a host the clipboard cannot be opened: the calls report failure.
class ClipboardHost {
public:
    virtual ~ClipboardHost() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Empty() = 0;
    virtual bool HasText() = 0;
    virtual std::wstring GetText() = 0;
    virtual bool SetText(const std::wstring& text) = 0;
};

namespace Util {

class Clipboard {
public:
    static void SetHost(ClipboardHost* host);
    // The host set last, or null.
    static ClipboardHost* GetHost();
    static int Empty();
    static int IsText();
    static CStringW GetText();
    static int SetText(const wchar_t* text, int length);
};

class MemPool {
public:
    static void* Alloc(unsigned size);
    static void Free(void* block);
};

} // namespace Util
