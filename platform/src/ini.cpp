#include "platform/ini.h"
#include "platform/errors.h"
// Filled in next.
DWORD GetPrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR, DWORD, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
DWORD GetPrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
UINT GetPrivateProfileIntW(LPCWSTR, LPCWSTR, INT d, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return static_cast<UINT>(d); }
UINT GetPrivateProfileIntA(LPCSTR, LPCSTR, INT d, LPCSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return static_cast<UINT>(d); }
BOOL WritePrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return FALSE; }
BOOL WritePrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPCSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return FALSE; }
DWORD GetPrivateProfileSectionNamesW(LPWSTR, DWORD, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
DWORD GetPrivateProfileSectionW(LPCWSTR, LPWSTR, DWORD, LPCWSTR) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
