#include "Common/kobj.h"

#include "Common/wformat.h"

#include <atomic>
#include <cstdlib>
#include <cwchar>

namespace Util::kObj {

CAutoCriticalSection::CAutoCriticalSection(ATL::CCriticalSection* section, int lock) : m_section(section)
{
    if (lock && m_section) {
        m_section->Enter();
        m_entered = 1;
    }
}

CAutoCriticalSection::~CAutoCriticalSection()
{
    if (m_entered)
        m_section->Leave();
}

CAutoMutex::CAutoMutex(HANDLE mutex, unsigned long timeoutMs) : m_mutex(mutex)
{
    const DWORD rc = WaitForSingleObject(mutex, static_cast<DWORD>(timeoutMs));
    if (rc == WAIT_OBJECT_0)
        m_owned = 1;
    else if (rc == WAIT_ABANDONED)
        ReleaseMutex(mutex);
}

CAutoMutex::~CAutoMutex()
{
    if (m_owned)
        ReleaseMutex(m_mutex);
}

CMutexLifeWrapper::CMutexLifeWrapper(const HANDLE& handle) : m_handle(handle) {}

CMutexLifeWrapper::~CMutexLifeWrapper()
{
    FreeRef();
}

void CMutexLifeWrapper::FreeRef()
{
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
}

void CMutexLifeWrapper::Assign(const HANDLE& handle)
{
    FreeRef();
    m_handle = handle;
}

int CMutexLifeWrapper::IsValid() const
{
    return m_handle != INVALID_HANDLE_VALUE ? 1 : 0;
}

HANDLE CreateMutexFormat(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring name = Util::Format::VFormatW(format, args);
    va_end(args);
    return CreateMutexW(nullptr, FALSE, name.c_str());
}

HANDLE OpenMutexFormat(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring name = Util::Format::VFormatW(format, args);
    va_end(args);
    return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str());
}

HANDLE CreateEventFormat(const int& manualReset, const int& initialState, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring name = Util::Format::VFormatW(format, args);
    va_end(args);
    return CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, name.c_str());
}

uint64_t GetEscapeCpuRDTSC()
{
    return 0;
}

} // namespace Util::kObj

namespace Util {

namespace {
std::atomic<ClipboardHost*> g_clipboard{nullptr};
}

void Clipboard::SetHost(ClipboardHost* host)
{
    g_clipboard = host;
}

ClipboardHost* Clipboard::GetHost()
{
    return g_clipboard.load();
}

int Clipboard::Empty()
{
    ClipboardHost* h = g_clipboard.load();
    if (!h || !h->Open())
        return 0;
    h->Empty();
    h->Close();
    return 1;
}

int Clipboard::IsText()
{
    ClipboardHost* h = g_clipboard.load();
    return h && h->HasText() ? 1 : 0;
}

CStringW Clipboard::GetText()
{
    ClipboardHost* h = g_clipboard.load();
    if (!h || !h->HasText() || !h->Open())
        return CStringW();
    std::wstring text = h->GetText();
    h->Close();
    // The clipboard's text ends at its first NUL.
    text.resize(std::wcslen(text.c_str()));
    return CStringW(text.c_str());
}

int Clipboard::SetText(const wchar_t* text, int length)
{
    if (!text)
        return 0;
    if (length < 1)
        length = static_cast<int>(std::wcslen(text));
    if (length < 1)
        return Empty();
    std::wstring copy(text, static_cast<size_t>(length));
    copy.resize(std::wcslen(copy.c_str()));
    ClipboardHost* h = g_clipboard.load();
    if (!h || !h->Open())
        return 0;
    h->Empty();
    const bool ok = h->SetText(copy);
    h->Close();
    return ok ? 1 : 0;
}

void* MemPool::Alloc(unsigned size)
{
    return std::malloc(size);
}

void MemPool::Free(void* block)
{
    std::free(block);
}

} // namespace Util
