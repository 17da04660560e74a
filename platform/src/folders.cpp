/*
 * Implements Windows folder, path and file calls on POSIX. Known folders are resolved from the
 * environment, the XDG settings and HOME, and SHGetSpecialFolderPathW and GetTempPathW build on
 * that lookup. Paths become UTF-8 for the system calls and wide text again for callers. Failures
 * in the file calls are mostly translated from errno into the last error, with some codes set
 * directly. MoveFileExW and CopyFileW share one byte copier.
 */
#include "platform/folders.h"

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string home() { return env("HOME"); }

// A relative value is ignored, as the XDG rules require. The result is empty when HOME is missing
// too, and callers must test for that before appending a name.
std::string xdgBase(const char* var, const char* fallback)
{
    const std::string v = env(var);
    if (!v.empty() && v[0] == '/')
        return v;
    const std::string h = home();
    return h.empty() ? std::string() : h + "/" + fallback;
}

// One XDG user folder: the environment, then user-dirs.dirs, then the default.
std::string userDir(const char* key, const char* fallback)
{
    const std::string direct = env(key);
    if (!direct.empty() && direct[0] == '/')
        return direct;
    const std::string h = home();
    if (h.empty())
        return {};
    const std::string config = xdgBase("XDG_CONFIG_HOME", ".config");
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        // With HOME as /home/u, the quoted value "$HOME/Tunes/" loses its quotes here, then
        // becomes /home/u/Tunes/ and finally, without the trailing slash, /home/u/Tunes.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = h + value.substr(5);
        if (!value.empty() && value[0] == '/') {
            while (value.size() > 1 && value.back() == '/')
                value.pop_back();
            return value;
        }
    }
    return h + "/" + fallback;
}

// "/opt/app" gives "/opt", "/opt" gives "/" and a bare name gives ".".
std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

struct CsidlEntry {
    int csidl;
    KnownFolder folder;
};
// Searched front to back by SHGetSpecialFolderPathW; both desktop codes lead to the same folder,
// and a code not listed here is refused.
constexpr CsidlEntry kCsidl[] = {
    {CSIDL_DESKTOP, KnownFolder::Desktop},
    {CSIDL_DESKTOPDIRECTORY, KnownFolder::Desktop},
    {CSIDL_PERSONAL, KnownFolder::Documents},
    {CSIDL_STARTUP, KnownFolder::Startup},
    {CSIDL_MYMUSIC, KnownFolder::Music},
    {CSIDL_MYVIDEO, KnownFolder::Videos},
    {CSIDL_APPDATA, KnownFolder::RoamingAppData},
    {CSIDL_LOCAL_APPDATA, KnownFolder::LocalAppData},
    {CSIDL_COMMON_APPDATA, KnownFolder::ProgramData},
    {CSIDL_PROGRAM_FILES, KnownFolder::ProgramFiles},
    {CSIDL_MYPICTURES, KnownFolder::Pictures},
    {CSIDL_PROFILE, KnownFolder::Profile},
};

} // namespace

// Only computes the path: the folder is neither created nor checked for existence. Without HOME or
// a usable variable the result can be empty, so callers must test it.
std::wstring GetKnownFolderPath(KnownFolder folder)
{
    std::string path;
    switch (folder) {
    case KnownFolder::RoamingAppData: path = xdgBase("XDG_CONFIG_HOME", ".config"); break;
    case KnownFolder::LocalAppData: path = xdgBase("XDG_DATA_HOME", ".local/share"); break;
    case KnownFolder::ProgramData: {
        const std::string base = xdgBase("XDG_DATA_HOME", ".local/share");
        // An empty base stays empty; otherwise a missing HOME would yield /ProgramData at the
        // root.
        path = base.empty() ? base : base + "/ProgramData";
        break;
    }
    case KnownFolder::Documents: path = userDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case KnownFolder::Desktop: path = userDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case KnownFolder::Downloads: path = userDir("XDG_DOWNLOAD_DIR", "Downloads"); break;
    case KnownFolder::Pictures: path = userDir("XDG_PICTURES_DIR", "Pictures"); break;
    case KnownFolder::Videos: path = userDir("XDG_VIDEOS_DIR", "Videos"); break;
    case KnownFolder::Music: path = userDir("XDG_MUSIC_DIR", "Music"); break;
    case KnownFolder::Temp: {
        path = env("TMPDIR");
        if (path.empty() || path[0] != '/')
            path = "/tmp";
        // Drops trailing slashes because GetTempPathW adds one, but keeps a lone "/".
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        break;
    }
    // One level above the program's folder: for an image /opt/app/bin/tool this is /opt/app.
    case KnownFolder::ProgramFiles: path = parentOf(WideToUtf8(ProgramFolder())); break;
    case KnownFolder::Startup: {
        const std::string base = xdgBase("XDG_CONFIG_HOME", ".config");
        path = base.empty() ? base : base + "/autostart";
        break;
    }
    case KnownFolder::Profile: path = home(); break;
    }
    return Utf8ToWide(path);
}

std::wstring ProgramFolder() { return Utf8ToWide(parentOf(WideToUtf8(CurrentImagePath()))); }

// Calls mkdir on each prefix that ends at a slash, then on the whole path: /a/b makes /a, then
// /a/b. Folders already made stay in place if a later step fails.
bool CreateFolderTree(const std::wstring& path)
{
    const std::string p = WideToUtf8(path);
    if (p.empty())
        return false;
    // Starting at 1 keeps the leading slash of an absolute path from giving an empty prefix.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            const std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                SetLastErrorFromErrno(errno);
                return false;
            }
        }
    }
    struct stat st{};
    // EEXIST was accepted above for a plain file as well, so this confirms that the last part is a
    // folder.
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform

namespace {

std::string narrow(LPCWSTR path) { return path ? platform::WideToUtf8(path) : std::string(); }

// Copies text into a caller buffer with the GetModuleFileName rules.
DWORD copyOut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Too long: a buffer of 10 gets 9 characters and a terminator, and 10 is returned. A full copy
    // returns the length without the terminator, so a result equal to size means truncation.
    if (text.size() + 1 > size) {
        std::wmemcpy(buffer, text.data(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

BOOL fail(int err)
{
    platform::SetLastErrorFromErrno(err);
    return FALSE;
}

// Streams from into to and gives it the source's permission bits. On a failure after the target
// was opened, the target is removed, so callers need no cleanup of their own.
bool copyContents(const std::string& from, const std::string& to, bool failIfExists)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct stat st{};
    // open with O_RDONLY succeeds on a directory, so it has to be caught here.
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                         st.st_mode & 0777);
    if (out < 0) {
        const int err = errno;
        close(in);
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : platform::ErrnoToWin32(err));
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = fail(errno);
            break;
        }
        // write may take only part: 40000 of 65536 bytes leaves 25536 for the next round. After
        // EINTR the same part is tried again.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = fail(errno);
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // The mode given to open is reduced by the umask; this restores the source's bits.
    fchmod(out, st.st_mode & 0777);
    // close can report a delayed write error. It comes first in the test so that it also runs
    // after a failure, and ok keeps the earlier error from being replaced.
    if (close(out) != 0 && ok)
        ok = fail(errno);
    close(in);
    if (!ok)
        unlink(to.c_str());
    return ok;
}

} // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create)
{
    const bool createFlag = (csidl & CSIDL_FLAG_CREATE) != 0;
    // The create flag travels inside csidl and must be cleared before the table lookup.
    csidl &= ~CSIDL_FLAG_CREATE;
    for (const auto& e : platform::kCsidl) {
        if (e.csidl != csidl)
            continue;
        const std::wstring folder = platform::GetKnownFolderPath(e.folder);
        if (folder.empty() || !path) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        if ((create || createFlag) && !platform::CreateFolderTree(folder))
            return FALSE;
        // Checked ahead so that copyOut never truncates; the longest accepted path is MAX_PATH - 1
        // characters.
        if (folder.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        copyOut(folder, path, MAX_PATH);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer)
{
    const std::wstring text = platform::GetKnownFolderPath(platform::KnownFolder::Temp) + L"/";
    // The two results count differently: for "/tmp/" a buffer of 5 returns 6, the size needed with
    // the terminator, while a buffer of 6 returns 5, the length written.
    if (!buffer || text.size() + 1 > bufferLength)
        return static_cast<DWORD>(text.size() + 1);
    return copyOut(text, buffer, bufferLength);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    // Only the null module, meaning the program itself, is known.
    if (module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return copyOut(platform::CurrentImagePath(), fileName, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::string text = platform::WideToUtf8(platform::CurrentImagePath());
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() + 1 > size) {
        std::memcpy(fileName, text.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // ENOENT means a missing parent, as only the last part is created. Passing ENOTDIR makes it
    // ERROR_PATH_NOT_FOUND instead of ERROR_FILE_NOT_FOUND.
    if (mkdir(narrow(path).c_str(), 0755) != 0)
        return fail(errno == ENOENT ? ENOTDIR : errno);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    if (!path || rmdir(narrow(path).c_str()) != 0)
        return fail(path ? errno : EINVAL);
    return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path)
{
    struct stat st{};
    return path && *path && stat(narrow(path).c_str(), &st) == 0 ? TRUE : FALSE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    struct stat st{};
    const std::string p = narrow(path);
    if (p.empty() || stat(p.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // Read-only reflects what this process may write, not a stored flag.
    if (access(p.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    const size_t slash = p.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
    // A leading dot means hidden: /a/.cfg is, while . and .. are not.
    if (!leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileW(LPCWSTR path)
{
    struct stat st{};
    const std::string p = narrow(path);
    // lstat looks at a link itself, so a link to a folder can be deleted but a real folder is
    // refused.
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(p.c_str()) != 0)
        return fail(errno);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const std::string a = narrow(from), b = narrow(to);
    if (a.empty() || b.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st{};
    if (lstat(a.c_str(), &st) != 0)
        return fail(errno);
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    int r;
    if (replace) {
        r = rename(a.c_str(), b.c_str());
    } else {
        // The kernel checks and renames in one step, so a target created by another process in
        // between is not overwritten.
        r = renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE);
        if (r != 0 && errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (r == 0)
        return TRUE;
    // errno is still the rename's. A rename cannot cross file systems, so a copy is made if the
    // caller allowed it; folders are not copied this way.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
        if (!copyContents(a, b, !replace))
            return FALSE;
        unlink(a.c_str());
        return TRUE;
    }
    return fail(errno);
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    const std::string a = narrow(from), b = narrow(to);
    if (a.empty() || b.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copy beside the target and rename, so a failed copy leaves no half file.
    if (failIfExists) {
        // Saves a useless copy; the rename below still catches a target that appears meanwhile.
        struct stat st{};
        if (stat(b.c_str(), &st) == 0) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    // Same folder as the target, so the rename stays on one file system; the process id keeps
    // copies by different processes apart.
    const std::string temp = b + ".km-copy-" + std::to_string(getpid());
    if (!copyContents(a, temp, false))
        return FALSE;
    const int r = failIfExists ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE)
                               : rename(temp.c_str(), b.c_str());
    if (r != 0) {
        const int err = errno;
        unlink(temp.c_str());
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : platform::ErrnoToWin32(err));
        return FALSE;
    }
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes)
{
    const std::string p = path && *path ? narrow(path) : std::string(".");
    struct statvfs sv{};
    if (statvfs(p.c_str(), &sv) != 0)
        return fail(errno);
    // Block counts are in f_frsize units; f_bsize is used only when that is 0. 1000 blocks of 4096
    // give 4096000 bytes.
    const uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users, so it can be smaller than f_bfree
    // below. Each output may be null.
    if (freeToCaller)
        freeToCaller->QuadPart = sv.f_bavail * unit;
    if (totalBytes)
        totalBytes->QuadPart = sv.f_blocks * unit;
    if (totalFreeBytes)
        totalFreeBytes->QuadPart = sv.f_bfree * unit;
    return TRUE;
}
