#pragma once

// Machine and process description, number/size/time formatting and version
// comparison. Windows-only facts (product names, GDI objects, WOW64, NetBIOS)
// have no meaning here and report the neutral or failure value.

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

namespace Util::Tools {

struct VersionStruct {
    int32_t part[4] = {0, 0, 0, 0};
};

int GetMAC(char* buffer);
int GetMAC(uint64_t& out);
uint64_t GetDiskSpaceTotalSize(const CStringW& path);
uint64_t GetDiskSpaceFreeSize(const CStringW& path);
CStringW GetScreenResolution();
CStringW GetSystemVer();
int IsWindows10OrGreaterVersion();
int IsWindows8Point1OrGreaterVersion();
int IsVistaOrLater();
CStringW GetSystemMemory();
uint32_t GetProcessUsedMemory();
uint32_t GetProcessCpuUsagePercent();
uint32_t GetUsedGDICount();
CStringW GetGraphicsName();
CStringW GetCurrentIme();
int GetSystemBits();
int IsWow64();
int GetImageWidthHeight(const CStringW& path, uint32_t& width, uint32_t& height);
int ActivateWindow(HWND window, uint32_t flags);

void SystemTimeToStringTime(const SYSTEMTIME& time, CStringW& out);
int64_t SystemTimeToI64Time(const SYSTEMTIME& time);
int64_t StringToDatetime(const wchar_t* text);
CStringW ThroundsDigit(int64_t& n);
CStringW DataUnitToStr(uint64_t bytes);
CStringW GetHidePhoneNumber(const CStringW& text);
void ParseVersionString(const wchar_t* text, VersionStruct& version);
int CompareVersion(const VersionStruct& a, const VersionStruct& b);
void OutputConsoleString(const wchar_t* format, ...);

} // namespace Util::Tools

namespace Util::System {
// Restarting the machine is never done from here: logged, 0.
int Reboot(int force);
} // namespace Util::System

namespace Util::Hash {
// h = h * 131 + c over UTF-16 units, top bit cleared.
uint32_t Hash(const std::wstring& text);
} // namespace Util::Hash
