#pragma once

// E-mail shape check, update-service control and zip packing.

#include <platform/cstring.h>

#include <cstdint>
#include <string>

namespace Util::Verify {
// 0 when the text has the shape of an address (a name, "@", a domain with a
// dot that is not its last character), 1 otherwise.
int InvalidEmail(const std::wstring& text);
} // namespace Util::Verify

namespace Util::WinUpdateService {
// There is no update service here: both report the failure of the first
// step in the log; Start returns 0 and leaves state unchanged.
int StartWinUpdateService(uint32_t& state);
void StopWinUpdateService();
} // namespace Util::WinUpdateService

namespace Util::Tools {
// No update installer exists here: returns at once.
void IntallWindowsPack(const CStringW& path);
} // namespace Util::Tools

namespace Util::Zip {
using ZipHandle = void*;
constexpr uint32_t kZipErrOpen = 512; // a file that cannot be created or opened

ZipHandle CreateZipFile(const std::wstring& path);
uint32_t AddSourceFile(ZipHandle zip, const std::wstring& entryName, const std::wstring& source);
// Adds the matching files (not hidden) and folders of folder under root,
// recursively; the pattern matches without regard to case on every level.
uint32_t AddSourceFolder(ZipHandle zip, const std::wstring& root, const std::wstring& folder,
                         const std::wstring& pattern);
uint32_t CloseZipFile(ZipHandle zip);
} // namespace Util::Zip
