#pragma once

// Known folders, the program folder and file-system calls by wide path.
// Paths use '/'; wide paths are UTF-8 on disk.

#include "platform/types.h"

#include <string>

namespace platform {

// The Windows known folders the system uses, mapped to XDG folders through
// one table (see GetKnownFolderPath).
enum class KnownFolder {
    RoamingAppData, // $XDG_CONFIG_HOME (~/.config)
    LocalAppData,   // $XDG_DATA_HOME (~/.local/share)
    ProgramData,    // $XDG_DATA_HOME/ProgramData: machine-wide data is per user here
    Documents,      // XDG_DOCUMENTS_DIR (~/Documents)
    Desktop,        // XDG_DESKTOP_DIR (~/Desktop)
    Temp,           // $TMPDIR, else /tmp
    Downloads,      // XDG_DOWNLOAD_DIR (~/Downloads)
    Pictures,       // XDG_PICTURES_DIR (~/Pictures)
    Videos,         // XDG_VIDEOS_DIR (~/Videos)
    Music,          // XDG_MUSIC_DIR (~/Music)
    ProgramFiles,   // the parent of the program folder (where programs are installed)
    Startup,        // $XDG_CONFIG_HOME/autostart
    Profile,        // $HOME
};

// The folder's absolute path without a trailing '/'. The XDG user folders
// come from the XDG_*_DIR variables, else $XDG_CONFIG_HOME/user-dirs.dirs,
// else $HOME/<default>. Empty when HOME is unset. Never created here.
std::wstring GetKnownFolderPath(KnownFolder folder);
// Folder of the running executable (no trailing '/').
std::wstring ProgramFolder();
// mkdir -p with mode 0755; true when the folder exists afterwards.
bool CreateFolderTree(const std::wstring& path);

} // namespace platform

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = 0x0005;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_MYMUSIC = 0x000d;
constexpr int CSIDL_MYVIDEO = 0x000e;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// The known folder for a CSIDL value into path (MAX_PATH characters);
// create makes the folder when missing. FALSE with ERROR_INVALID_PARAMETER
// for a CSIDL not in the table.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
// The temp folder with a trailing '/'; returns its length, or the size
// needed (with the null) when the buffer is too short.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// module null: the running executable's path. Returns the length; a short
// buffer gets the cut path, size returned, ERROR_INSUFFICIENT_BUFFER. Other
// modules: 0 with ERROR_MOD_NOT_FOUND (no module handles exist here).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// mkdir (0755). ERROR_ALREADY_EXISTS / ERROR_PATH_NOT_FOUND as on Windows.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa);
// rmdir: the folder must be empty (ERROR_DIR_NOT_EMPTY).
BOOL RemoveDirectoryW(LPCWSTR path);
// stat succeeds (file or folder).
BOOL PathFileExistsW(LPCWSTR path);
// DIRECTORY or NORMAL, plus READONLY when we cannot write it and HIDDEN for
// a name starting with '.'; INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributesW(LPCWSTR path);
// unlink; folders are refused with ERROR_ACCESS_DENIED as on Windows.
BOOL DeleteFileW(LPCWSTR path);
// rename. Without MOVEFILE_REPLACE_EXISTING an existing target fails with
// ERROR_ALREADY_EXISTS; across file systems only with MOVEFILE_COPY_ALLOWED.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// MoveFileExW with MOVEFILE_COPY_ALLOWED.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
// Copies contents and permission bits; failIfExists gives ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
// statvfs of the folder holding path (null: the current folder).
BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes);
