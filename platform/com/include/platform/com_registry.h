#pragma once
// The class registry stand-in and creation by class id.
//
// Linux meaning: the registry is an INI file per root under the user's config
// folder ($XDG_CONFIG_HOME/kmcom/, else ~/.config/kmcom/): "classes.ini" for
// HKEY_CLASSES_ROOT (the machine-wide classes) and "user-classes.ini" for the
// current user's classes. Each key path is a section ("[CLSID\{...}\InprocServer32]");
// its default value is written under the name "@". Look-ups of classes check
// the user's file first, as Windows merges HKCU over HKLM.
// CoCreateInstance reads InprocServer32 of the class id, loads that shared
// library with dlopen and asks its DllGetClassObject for the class factory.

#include <platform/com_unknown.h>

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_ALL = 0x17,
};

namespace platform::com {

enum class RegistryRoot { ClassesRoot, CurrentUserClasses };

// Path of the INI file behind a root.
std::string RegistryFile(RegistryRoot root);

// Writes a value (name empty = the key's default value); creates the key.
bool RegistrySetValue(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                      const std::wstring& value);
// Creates the key with no values.
bool RegistryCreateKey(RegistryRoot root, const std::wstring& key);
// Reads a value; false when the key or the value is missing.
bool RegistryGetValue(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                      std::wstring* value);
bool RegistryKeyExists(RegistryRoot root, const std::wstring& key);
// Removes the key and every key below it; true also when it did not exist.
bool RegistryDeleteTree(RegistryRoot root, const std::wstring& key);
// Names of the keys directly below key.
std::vector<std::wstring> RegistrySubKeys(RegistryRoot root, const std::wstring& key);

} // namespace platform::com

// Nothing to set up here; kept so callers' start-up code stays as written.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, uint32_t model);
void CoUninitialize();

// Class id of a ProgID ("XData.ProgID.1") through its CLSID subkey, following
// CurVer when the ProgID itself has no CLSID.
HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* out);
// The registered in-process server's class factory (or another interface).
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID riid, void** ppv);
