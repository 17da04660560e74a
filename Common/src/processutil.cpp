#include "Common/processutil.h"

#include "Common/kobj.h"
#include "Common/log.h"
#include "Common/path.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"

#include <platform/msgbus.h>
#include <platform/process.h>
#include <platform/sync.h>
#include <platform/text.h>

#include <fstream>
#include <sstream>

namespace Util::Process {

namespace {

const wchar_t kTag[] = L"Process";

Util::kObj::CMutexLifeWrapper& tokenSlot()
{
    static auto* slot = new Util::kObj::CMutexLifeWrapper();
    return *slot;
}

std::wstring programName()
{
    const std::wstring path = platform::CurrentImagePath();
    return platform::ToLowerText(Util::Path::GetFileName(CStringW(path)).str());
}

int32_t hresultFromWin32(uint32_t e)
{
    return e ? static_cast<int32_t>((e & 0xFFFF) | 0x80070000u) : 0;
}

// Steps shared by taking and giving back the token: the program's name and
// the owned operator lock. Returns 0 with the lock owned.
int32_t ownLock(const wchar_t* fn, std::wstring& name, Util::kObj::CMutexLifeWrapper& lock)
{
    Util::Log::Info(kTag, L"%s", fn);
    name = programName();
    if (name.empty()) {
        Util::Log::Info(kTag, L"%s GetFileName Empty", fn);
        return kEFail;
    }
    HANDLE h = Util::kObj::CreateMutexFormat(L"Proc_%s_Unique_Operator_Lock", name.c_str());
    if (!h) {
        const uint32_t e = ::GetLastError();
        Util::Log::Info(kTag, L"%s CreateMutexFormat hr: 0x%x", fn, e);
        return static_cast<int32_t>(e);
    }
    lock.Assign(h);
    return 0;
}

} // namespace

int32_t AllocCurrentProcessUniqueToken()
{
    std::wstring name;
    Util::kObj::CMutexLifeWrapper lock;
    const int32_t rc = ownLock(L"AllocCurrentProcessUniqueToken", name, lock);
    if (rc != 0)
        return rc;
    Util::kObj::CAutoMutex owner(lock.Get(), INFINITE);
    if (!owner.CanAccess()) {
        Util::Log::Info(kTag, L"AllocCurrentProcessUniqueToken CanAccess Failed");
        return kEAccessDenied;
    }
    if (tokenSlot().IsValid()) {
        Util::Log::Info(kTag, L"AllocCurrentProcessUniqueToken IsValid Failed");
        return kErrAlreadyExists;
    }
    HANDLE token = Util::kObj::CreateMutexFormat(L"Proc_%s_IPC_Unique", name.c_str());
    if (!token) {
        const uint32_t e = ::GetLastError();
        Util::Log::Info(kTag, L"AllocCurrentProcessUniqueToken CreateMutexFormat2 hr: 0x%x", e);
        return static_cast<int32_t>(e);
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(token);
        Util::Log::Info(kTag, L"AllocCurrentProcessUniqueToken ERROR_ALREADY_EXISTS Failed");
        return kErrAlreadyExists;
    }
    tokenSlot().Assign(token);
    return 0;
}

int32_t FreeCurrentProcessUniqueToken()
{
    std::wstring name;
    Util::kObj::CMutexLifeWrapper lock;
    const int32_t rc = ownLock(L"FreeCurrentProcessUniqueToken", name, lock);
    if (rc != 0)
        return rc;
    Util::kObj::CAutoMutex owner(lock.Get(), INFINITE);
    if (!owner.CanAccess()) {
        Util::Log::Info(kTag, L"FreeCurrentProcessUniqueToken CanAccess Failed");
        return kEAccessDenied;
    }
    tokenSlot().FreeRef();
    return 0;
}

CCurrentProcessUniqueTokenLifeWrap::CCurrentProcessUniqueTokenLifeWrap()
    : m_result(AllocCurrentProcessUniqueToken()), m_owns(m_result == 0)
{
}

CCurrentProcessUniqueTokenLifeWrap::CCurrentProcessUniqueTokenLifeWrap(const CCurrentProcessUniqueTokenLifeWrap& o)
    : m_result(o.m_result), m_owns(false)
{
}

CCurrentProcessUniqueTokenLifeWrap::~CCurrentProcessUniqueTokenLifeWrap()
{
    if (m_owns)
        FreeCurrentProcessUniqueToken();
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& s)
{
    std::vector<std::wstring> out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        while (i < n && (s[i] == L' ' || s[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || (s[i] != L' ' && s[i] != L'\t'))) {
            if (s[i] == L'\\') {
                size_t slashes = 0;
                while (i < n && s[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && s[i] == L'"') {
                    arg.append(slashes / 2, L'\\');
                    if (slashes % 2) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, L'\\');
                }
            } else if (s[i] == L'"') {
                quoted = !quoted;
                ++i;
            } else {
                arg += s[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}

std::wstring MaskForLog(const std::wstring& text)
{
    std::wstring out;
    // URLs: keep scheme, host and path; mask every query value.
    const size_t q = text.find(L'?');
    if (text.find(L"://") != std::wstring::npos && q != std::wstring::npos) {
        out = text.substr(0, q + 1);
        size_t i = q + 1;
        while (i < text.size() && text[i] != L'#') {
            size_t amp = text.find_first_of(L"&#", i);
            if (amp == std::wstring::npos)
                amp = text.size();
            const std::wstring pair = text.substr(i, amp - i);
            const size_t eq = pair.find(L'=');
            out += eq == std::wstring::npos ? pair : pair.substr(0, eq + 1) + L"***";
            if (amp < text.size() && text[amp] == L'&')
                out += L'&';
            i = amp < text.size() && text[amp] == L'&' ? amp + 1 : amp;
        }
        if (i < text.size())
            out += text.substr(i); // the fragment
        return out;
    }
    // Command lines: switches stay, values and free arguments are masked.
    bool first = true;
    for (const std::wstring& arg : SplitCommandLine(text)) {
        if (!first)
            out += L' ';
        first = false;
        const size_t eq = arg.find(L'=');
        if (eq != std::wstring::npos)
            out += arg.substr(0, eq + 1) + L"***";
        else if (!arg.empty() && (arg[0] == L'-' || arg[0] == L'/'))
            out += arg;
        else
            out += L"***";
    }
    return out;
}

int Logout(const wchar_t* commandLine)
{
    const std::wstring cmd = commandLine ? commandLine : L"";
    Util::Log::Info(kTag, L"Logout pszCmdLine: %s", MaskForLog(cmd).c_str());
    if (FreeCurrentProcessUniqueToken() < 0)
        return 0;
    platform::ProcessOptions options;
    options.detached = true;
    platform::StartProcess(platform::CurrentImagePath(), SplitCommandLine(cmd), options);
    return 1;
}

std::list<uint32_t> IsProcessExist(const CStringW& imageName)
{
    std::list<uint32_t> ids;
    const std::wstring want = platform::ToLowerText(imageName.str());
    for (const auto& p : platform::ListProcessesByImageName(imageName.str())) {
        // The platform also matches with or without ".exe"; keep exact names.
        const size_t sep = p.imagePath.find_last_of(L'/');
        const std::wstring file = platform::ToLowerText(sep == std::wstring::npos ? p.imagePath : p.imagePath.substr(sep + 1));
        if (file == want)
            ids.push_back(p.pid);
    }
    return ids;
}

int CreateProcessEx(const CStringW& commandLine)
{
    const std::vector<std::wstring> argv = SplitCommandLine(commandLine.str());
    if (argv.empty())
        return 0;
    platform::Process p = platform::StartProcess(argv[0], std::vector<std::wstring>(argv.begin() + 1, argv.end()));
    return p.valid() ? 1 : 0;
}

int KillProcess(uint32_t processId)
{
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!h)
        return 0;
    if (processId == GetCurrentProcessId())
        Util::Log::Flush();
    const BOOL ok = TerminateProcess(h, 0);
    CloseHandle(h);
    return ok ? 1 : 0;
}

int PipeCmdLine(wchar_t* commandLine, CStringW& output)
{
    output.Empty();
    if (!commandLine)
        return 0;
    const std::vector<std::wstring> argv = SplitCommandLine(commandLine);
    if (argv.empty())
        return 0;
    platform::ProcessOptions options;
    options.captureOutput = true;
    platform::Process p = platform::StartProcess(argv[0], std::vector<std::wstring>(argv.begin() + 1, argv.end()), options);
    if (!p.valid())
        return 0;
    std::string bytes;
    p.readOutput(bytes);
    WaitForSingleObject(p.handle(), INFINITE);
    output = CStringW(Util::Format::Utf8ToWide(bytes));
    return output.IsEmpty() ? 0 : 1;
}

void OpenPage(const CStringW& url)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    const std::wstring text = url.str();
    const std::wstring scheme = platform::ToLowerText(text.substr(0, text.find(L"://")));
    const bool web = text.find(L"://") != std::wstring::npos && (scheme == L"http" || scheme == L"https");
    uint64_t rc = 1;
    if (web) {
        platform::ProcessOptions options;
        options.detached = true;
        platform::Process p = platform::StartProcess(L"xdg-open", {text}, options);
        rc = p.valid() ? 0 : (p.error() ? p.error() : 1);
    }
    if (rc != 0) {
        // Only web addresses are opened; there is no second browser to try.
        Util::Log::Info(L"Util::Process::OpenPage[Fail][ShellExecute]", L":strURL =%s", MaskForLog(text).c_str());
    }
    const uint64_t end = Util::Tick::GetTickCount64();
    Util::Log::Info(L"Util::Process::OpenPage ", L"Run Timer = %u start = %u end = %u",
                    static_cast<unsigned>(end - start), static_cast<unsigned>(start), static_cast<unsigned>(end));
}

HWND GetWindowsHandleByPid(uint32_t processId, const wchar_t* className, const wchar_t* windowName)
{
    HWND w = FindWindowW(className, windowName);
    if (!w)
        return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid == processId ? w : nullptr;
}

uint32_t GetCurProcMemUser()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            std::istringstream v(line.substr(6));
            uint32_t kib = 0;
            v >> kib;
            return kib;
        }
    }
    return 0;
}

long CreateProcessWithExplorerIL(wchar_t* application, wchar_t* commandLine)
{
    std::vector<std::wstring> argv = SplitCommandLine(commandLine ? commandLine : L"");
    std::wstring program = application ? application : L"";
    if (program.empty()) {
        if (argv.empty())
            return hresultFromWin32(ERROR_FILE_NOT_FOUND);
        program = argv.front();
        argv.erase(argv.begin());
    } else if (!argv.empty()) {
        argv.erase(argv.begin()); // the command line repeats the program first
    }
    platform::Process p = platform::StartProcess(program, argv);
    return p.valid() ? 0 : hresultFromWin32(p.error() ? p.error() : ERROR_FILE_NOT_FOUND);
}

int IsRunasAdmin(void*) { return 0; }
int GetProcessLevel() { return 0; }
int IsExplorerAdmin() { return 0; }

} // namespace Util::Process
