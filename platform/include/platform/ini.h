#pragma once

// INI profile functions with the Windows rules: sections and keys compare
// case-insensitively, the first matching section and key win, blanks around
// keys and values are trimmed and one pair of matching quotes around a value
// is removed, lines starting with ';' are comments. Files are UTF-8 (a UTF-8
// or UTF-16LE byte-order mark is honoured when reading and kept when
// writing). A file name without a folder is looked up in the user's config
// folder ($XDG_CONFIG_HOME), where Windows uses its own folder. Writes
// replace the file atomically and are serialised between processes.

#include "platform/types.h"

#include <memory>
#include <optional>
#include <string>

// Value of key in section, else defaultValue (trailing blanks removed).
// section null: all section names, key null: all key names of the section,
// each null-terminated, the list ended by an extra null. Returns the number
// of characters copied without the final null; when the buffer is too short
// the text is cut and size-1 (size-2 for lists) is returned. A missing file
// gives the default with ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size,
                               LPCSTR fileName);
// The value read as a decimal integer (optional sign; "0x" for hex); the
// default when the key is missing, 0 when the value does not start with a
// number.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Writes key=value in section, creating the file and the section as needed
// (a new key goes after the section's last entry). value null deletes the
// key, key null deletes the whole section. FALSE with the error when the file
// cannot be written (ERROR_PATH_NOT_FOUND when its folder is missing).
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// All section names, as GetPrivateProfileStringW with a null section.
DWORD GetPrivateProfileSectionNamesW(LPWSTR returned, DWORD size, LPCWSTR fileName);
// All "key=value" lines of a section (as written, trimmed), each
// null-terminated, list ended by an extra null.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR returned, DWORD size, LPCWSTR fileName);

namespace platform {

// One read of a whole INI file for a caller that looks up many keys at once;
// each look-up follows the rules of GetPrivateProfileStringW and
// GetPrivateProfileIntW (a value is not cut to a buffer). Writes made after
// the read are not seen.
class IniSnapshot final {
public:
    explicit IniSnapshot(const std::wstring& fileName);
    ~IniSnapshot();
    IniSnapshot(const IniSnapshot&) = delete;
    IniSnapshot& operator=(const IniSnapshot&) = delete;

    bool Exists() const;
    std::optional<std::wstring> Find(const std::wstring& section, const std::wstring& key) const;
    std::wstring GetString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue) const;
    UINT GetInt(const std::wstring& section, const std::wstring& key, INT defaultValue) const;

private:
    struct File;
    std::unique_ptr<File> m_file;
};

} // namespace platform
