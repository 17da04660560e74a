#pragma once

// Text plumbing shared by the stack: Base64, UTF-8 / ANSI (UTF-8 here) /
// wide conversions, GUID text, splitting, and Windows time conversions.

#include <platform/com_bstr.h>
#include <platform/cstring.h>
#include <platform/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Util::Base64 {
CStringW Encode(CStringW text);
// The decoded bytes; empty when the input is refused (not a multiple of
// four, a character outside the alphabet, white space, bad padding).
std::string Decode(CStringW text);
// The byte forms underneath.
std::string EncodeBytes(const std::string& bytes);
bool DecodeBytes(const std::string& text, std::string& bytes);
} // namespace Util::Base64

namespace Util::Convert {
// UTF-8 form of the text. The terminating NUL is not part of the result's
// length (a result with a NUL inside its length breaks appends and compares).
int W_2_Utf8(const wchar_t* text, std::string& out);
int W_2_Utf8(const wchar_t* text, CStringA& out);
} // namespace Util::Convert

namespace Util::BstrConv {
// Texts up to the first NUL; null gives an empty text.
std::wstring bstr2wstr(BSTR text);
std::string bstr2str(BSTR text);
// New BSTRs (free with SysFreeString); std::bad_alloc when none can be made.
BSTR wstr2bstr(const std::wstring& text);
BSTR str2bstr(const std::string& text);
// UTF-8 of all SysStringLen units, embedded NULs included; the terminator
// is not part of the result.
std::string bstr2utf8(BSTR text);
} // namespace Util::BstrConv

namespace Util::String {
int A_2_W(const char* text, CStringW& out);
int A_2_W(const char* text, CStringW& out, unsigned codePage);
int W_2_A(const wchar_t* text, CStringA& out);
int W_2_A(const wchar_t* text, CStringA& out, unsigned codePage);
int Utf8_2_W(const char* text, CStringW& out);
int W_2_Utf8(const wchar_t* text, CStringA& out);
int Utf8_2_A(const char* text, CStringA& out);
int wstring2string(const wchar_t* text, char* buffer, unsigned bufferSize, unsigned codePage);
void Guid2WString(const GUID& guid, CStringW& out);
CStringW GenerateGuid();
void StringSplit(CStringW text, CStringW separator, std::vector<CStringW>& out);
int StrCmpW(wchar_t* a, wchar_t* b);
} // namespace Util::String

namespace Util::TimeConvert {
uint64_t SystemTimeToTime(SYSTEMTIME time);
uint64_t FileTimeToTime(FILETIME time);
SYSTEMTIME Time_tToLocalSystemTime(const int64_t& seconds);
double GetNowTimeStamp();
} // namespace Util::TimeConvert
