#pragma once
// The in-process server exports of the common library for the two XData
// classes. Linux meaning: registration writes the class keys to the class
// registry stand-in of the platform's COM base (an INI file per root under the
// user's config folder), and CoCreateInstance over it loads this library and
// asks DllGetClassObject. There is no type library and no IDispatch here:
// nothing in the system drives these objects through automation.

#include <platform/com.h>

extern "C" {
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when no object of this library is alive and the server is not locked.
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
// pszCmdLine "user" (any case) registers for the current user only.
HRESULT DllInstall(int bInstall, const wchar_t* pszCmdLine);
}
