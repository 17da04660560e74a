#pragma once

// Process helpers: the process-unique token, restart, lookup and
// termination, starting programs (argument vectors, never a shell), opening
// web pages, and the process's own memory figure. Also the integrity-level
// queries, which have no meaning here (no elevation exists).

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Util::Process {

constexpr int32_t kErrAlreadyExists = 183;
constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kEAccessDenied = static_cast<int32_t>(0x80070005);

int32_t AllocCurrentProcessUniqueToken();
int32_t FreeCurrentProcessUniqueToken();

class CCurrentProcessUniqueTokenLifeWrap {
public:
    CCurrentProcessUniqueTokenLifeWrap();
    CCurrentProcessUniqueTokenLifeWrap(const CCurrentProcessUniqueTokenLifeWrap& other);
    CCurrentProcessUniqueTokenLifeWrap& operator=(const CCurrentProcessUniqueTokenLifeWrap&) = delete;
    virtual ~CCurrentProcessUniqueTokenLifeWrap();
    int32_t GetLastError() const { return m_result; }

private:
    int32_t m_result;
    // Only the holder whose own take succeeded gives the token back: a
    // failed holder (or a copy) must not free another holder's token.
    bool m_owns;
};

// Gives the token back and starts the program again with the command line.
int Logout(const wchar_t* commandLine);
std::list<uint32_t> IsProcessExist(const CStringW& imageName);
int CreateProcessEx(const CStringW& commandLine);
int KillProcess(uint32_t processId);
int PipeCmdLine(wchar_t* commandLine, CStringW& output);
// Opens only http and https addresses, with the desktop's opener.
void OpenPage(const CStringW& url);
HWND GetWindowsHandleByPid(uint32_t processId, const wchar_t* className, const wchar_t* windowName);
uint32_t GetCurProcMemUser();

// Splits a command line by the Windows rules (blanks separate, double
// quotes group, backslashes escape a quote).
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
// The command line or address with values and free arguments masked, for
// logs (they may carry tokens or passwords).
std::wstring MaskForLog(const std::wstring& text);

// Integrity levels do not exist here: the queries report 0 ("cannot be
// told"), and a program is started directly as the user.
long CreateProcessWithExplorerIL(wchar_t* application, wchar_t* commandLine);
int IsRunasAdmin(void* token);
int GetProcessLevel();
int IsExplorerAdmin();

} // namespace Util::Process
