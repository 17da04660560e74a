// INI profile functions. The file is read whole on every call (no cache, so
// other processes' writes are seen at once) and written whole through a
// temporary file and rename.

#include "platform/ini.h"

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/named.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "objectfolder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// load() picks the value from the byte order mark at the start of the file, and save() writes the
// same mark and encoding back. A file without a mark counts as Utf8, which is also what a new file
// gets.
enum class Encoding { Utf8, Utf8Bom, Utf16Le };

// One line of the file, split up by parseLine(). Blank lines, lines starting with ";" and anything
// before the first header are kept too, so that a rewrite loses none of them.
struct Line {
    enum Kind { Section, Entry, Other } kind = Other;
    // The text without its line ending. save() writes this field and ignores name and value, so a
    // changed line has to be built through parseLine() to keep the three in step.
    std::wstring raw;
    std::wstring name;  // section name or key, trimmed
    std::wstring value; // trimmed value (quotes kept)
};

// The whole file in memory. The defaults describe a file that does not exist yet: no lines, UTF-8
// without a mark, "\n" endings and mode 0644, which is what the first write then creates.
struct IniFile {
    bool exists = false;
    Encoding encoding = Encoding::Utf8;
    bool crlf = false;
    mode_t mode = 0644;
    std::vector<Line> lines;
};

// "\n" is not in the set because load() has already split the text there.
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

// For a string of blanks b runs up to e, the second loop does not start, and the result is empty.
std::wstring trim(const std::wstring& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Sorts one line into a header, an entry or other text. A ";" starts a comment just at the
// beginning of a line: "a=b ;c" is an entry whose value is "b ;c".
Line parseLine(const std::wstring& raw)
{
    Line line;
    line.raw = raw;
    const std::wstring t = trim(raw);
    // The kind stays Other, so lookups and lists pass over the line while raw still carries it
    // through a save.
    if (t.empty() || t[0] == L';')
        return line;
    if (t[0] == L'[') {
        const size_t close = t.find(L']');
        line.kind = Line::Section;
        // Text after the "]" is ignored: for "[ Main ] x" close is 7, the six characters from
        // index 1 are " Main ", and the name is "Main". Without a "]" the name is the rest of the
        // line.
        line.name = trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
        return line;
    }
    line.kind = Line::Entry;
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". A line without one
    // is a key with an empty value.
    const size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) {
        line.name = t;
    } else {
        line.name = trim(t.substr(0, eq));
        line.value = trim(t.substr(eq + 1));
    }
    return line;
}

// A name holding a "/" is used as it stands, so "./app.ini" is relative to the current directory,
// while a bare "app.ini" goes to the roaming application data folder. Callers rule out a null name
// first.
std::string resolvePath(LPCWSTR fileName)
{
    const std::string name = platform::WideToUtf8(fileName);
    if (name.find('/') != std::string::npos)
        return name;
    return platform::WideToUtf8(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData)) + "/" + name;
}

// Returns false when the file cannot be opened, leaving bytes and mode as the caller set them. An
// empty file returns true with no bytes, which is how load() tells it from a missing one.
bool readBytes(const std::string& path, std::string& bytes, mode_t& mode)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // Permission bits alone are kept; save() gives them to the file that replaces this one.
    if (fstat(fd, &st) == 0)
        mode = st.st_mode & 0777;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Reads and parses the file. If it cannot be opened the result has exists false and no lines, so
// callers can search it like any other and find nothing.
IniFile load(const std::string& path)
{
    IniFile file;
    std::string bytes;
    if (!readBytes(path, bytes, file.mode))
        return file;
    file.exists = true;
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        file.encoding = Encoding::Utf16Le;
        std::u16string u16;
        // Low byte first: 0x41 0x00 becomes 0x0041, "A". The casts to unsigned char keep bytes
        // from 0x80 up from being sign-extended into the other half of the unit.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            u16 += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        text = platform::Utf16ToWide(u16);
    } else {
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            file.encoding = Encoding::Utf8Bom;
            // The mark has to go before parsing, or it would become part of the first line and a
            // header there would not start with "[".
            bytes.erase(0, 3);
        }
        text = platform::Utf8ToWide(bytes);
    }
    size_t start = 0;
    // A line break at the very end adds no empty line: "a\n" gives one line, just as "a" does.
    // save() ends each line with a break, so a last line without one gains it on the next write.
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == L'\r') {
            raw.pop_back();
            // One "\r\n" is enough to mark the whole file, so a file with mixed endings is written
            // back with "\r\n" throughout.
            file.crlf = true;
        }
        file.lines.push_back(parseLine(raw));
        start = end + 1;
    }
    return file;
}

// Index of the first matching section header, or npos.
size_t findSection(const IniFile& file, const std::wstring& section)
{
    for (size_t i = 0; i < file.lines.size(); ++i)
        if (file.lines[i].kind == Line::Section && platform::EqualNoCase(file.lines[i].name, section))
            return i;
    return std::wstring::npos;
}

// One past the section's last line (the next header or the end).
size_t sectionEnd(const IniFile& file, size_t header)
{
    // header must be a real index: npos plus one wraps to 0 and would scan from the top of the
    // file. Callers therefore test findSection()'s result first.
    size_t i = header + 1;
    while (i < file.lines.size() && file.lines[i].kind != Line::Section)
        ++i;
    return i;
}

// Searches the one section starting at header, ignoring case. Where a key occurs twice the first
// one counts, for reads and writes alike.
size_t findKey(const IniFile& file, size_t header, const std::wstring& key)
{
    const size_t end = sectionEnd(file, header);
    for (size_t i = header + 1; i < end; ++i)
        if (file.lines[i].kind == Line::Entry && platform::EqualNoCase(file.lines[i].name, key))
            return i;
    return std::wstring::npos;
}

// Removes one pair of equal quotes, single or double. A lone quote, or a value opening with one
// kind and closing with the other, stays as it is; two quotes with nothing between give an empty
// string.
std::wstring unquote(const std::wstring& v)
{
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// nullopt means that the file, section or key is missing; a key with nothing after its "=" gives
// an empty string instead. Callers depend on the difference when they choose between value and
// default.
std::optional<std::wstring> lookup(const std::string& path, const std::wstring& section, const std::wstring& key)
{
    const IniFile file = load(path);
    const size_t header = findSection(file, section);
    if (header == std::wstring::npos)
        return std::nullopt;
    const size_t k = findKey(file, header, key);
    if (k == std::wstring::npos)
        return std::nullopt;
    return unquote(file.lines[k].value);
}

// size counts characters including the null. "hello" into a size of 4 copies min(5, 3) = 3
// characters, ends them with a null and returns 3.
DWORD copyValue(const std::wstring& text, LPWSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// Names each followed by a null, then one more null.
DWORD copyList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    std::wstring list;
    for (const auto& n : names) {
        list += n;
        list += L'\0';
    }
    // "ab" and "cd" make a list of 6 characters with their nulls, and the closing null needs a
    // seventh. With a size of 7 or more everything fits and 6 is returned.
    if (list.size() + 1 <= size) {
        std::wmemcpy(out, list.data(), list.size());
        out[list.size()] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    // A list that does not fit is cut and still ends in two nulls. The same 6 characters with a
    // size of 5 leave "ab" and its null, then the two closing nulls, and return 3.
    std::wmemcpy(out, list.data(), size - 2);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

// A value read as GetPrivateProfileIntW reads it.
UINT parseProfileInt(const std::wstring& value)
{
    const wchar_t* p = value.c_str();
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    uint32_t v = 0;
    // "0x1F" is read as 1, then 1 * 16 + 15 = 31. Reading p[1] is fine on a short string, because
    // p[0] being "0" means that at least the null follows.
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        // ASCII hex digits only, whatever the locale.
        for (p += 2;; ++p) {
            const wchar_t c = *p;
            const int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                                             : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
            if (d < 0)
                break;
            v = v * 16 + static_cast<uint32_t>(d);
        }
    } else {
        for (; *p >= L'0' && *p <= L'9'; ++p)
            v = v * 10 + static_cast<uint32_t>(*p - L'0');
    }
    // The subtraction is unsigned, so "-12" returns 4294967284, which a caller gets back as -12 by
    // converting to INT.
    return negative ? 0u - v : v;
}

// A null default becomes an empty string. Leading blanks stay.
std::wstring trimDefault(LPCWSTR defaultValue)
{
    // The default loses its trailing blanks, as on Windows.
    std::wstring fallback = defaultValue ? defaultValue : L"";
    while (!fallback.empty() && isBlank(fallback.back()))
        fallback.pop_back();
    return fallback;
}

bool hasLineBreak(LPCWSTR s) { return s && (std::wcschr(s, L'\n') || std::wcschr(s, L'\r')); }

// Names that would be written as another kind of line, or never be found
// again: a section name with "]" (the header ends there), a key that starts
// a header or a comment, or that holds the "=" ending the key.
bool writesOtherLine(LPCWSTR section, LPCWSTR key)
{
    // section must not be null here, since wcschr reads it directly; the caller has checked it.
    // key may be null, which is how a whole section is deleted.
    if (hasLineBreak(section) || hasLineBreak(key) || std::wcschr(section, L']'))
        return true;
    if (!key)
        return false;
    // Trimmed first because parseLine() trims too: a key of "  ;x" would be read back as a
    // comment.
    const std::wstring k = trim(key);
    return (!k.empty() && (k[0] == L'[' || k[0] == L';')) || k.find(L'=') != std::wstring::npos;
}

// Serialises writers of one file across processes. The lock file goes with
// its writer; one removed while this writer waited for it is let go and a
// new one taken, so two writers never hold two files of one name.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
    {
        // Each try that fails met another writer that took and let go of the
        // lock meanwhile: the tries go on (a write without the lock could
        // lose another's), for as long as a writer could reasonably wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // m_fd is set just when the lock is held on the file that currently bears the name;
        // otherwise the loop looks up the folder and opens the file afresh.
        while (m_fd < 0 && std::chrono::steady_clock::now() < until) {
            m_folder = platform::detail::ObjectFolder();
            if (m_folder.empty())
                return;
            m_path = m_folder + "/ini-" + platform::SafeObjectName(platform::Utf8ToWide(path)) + ".lock";
            const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue; // the folder went with its last object
                return;
            }
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat held{}, named{};
            // flock() locks the open file, not its name. While this writer waited, the holder may
            // have removed the name and another writer created a new file under it, so device and
            // inode must match before the lock counts.
            if (fstat(fd, &held) == 0 && stat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino)
                m_fd = fd;
            else
                close(fd);
        }
    }
    ~WriteLock()
    {
        if (m_fd < 0)
            return;
        // The name goes while the lock is still held. Closing first would let a waiting writer
        // take the lock and pass its inode check, and this unlink would then remove the name from
        // under it.
        unlink(m_path.c_str());
        close(m_fd);
        platform::detail::RemoveEmptyObjectFolder(m_folder);
    }

private:
    std::string m_folder;
    std::string m_path;
    int m_fd = -1;
};

// Writes a full temporary file and renames it over the target, so a reader, which takes no lock,
// opens either the old contents or the new. On failure it sets the last error and the target is
// unchanged.
bool save(const std::string& path, const IniFile& file)
{
    std::wstring text;
    const wchar_t* eol = file.crlf ? L"\r\n" : L"\n";
    for (const auto& line : file.lines) {
        text += line.raw;
        text += eol;
    }
    std::string bytes;
    if (file.encoding == Encoding::Utf16Le) {
        bytes = "\xFF\xFE";
        for (char16_t c : platform::WideToUtf16(text)) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    } else {
        if (file.encoding == Encoding::Utf8Bom)
            bytes = "\xEF\xBB\xBF";
        bytes += platform::WideToUtf8(text);
    }
    // The file sits beside the target because rename() cannot cross file systems. Process and
    // thread ids keep writers running at the same time from sharing one.
    const std::string temp = path + ".km-" + std::to_string(getpid()) + "-" + std::to_string(GetCurrentThreadId());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file.mode);
    if (fd < 0) {
        // With O_CREAT, ENOENT means that a directory on the path is missing, hence the path error
        // rather than the file error.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrnoToWin32(errno));
        return false;
    }
    size_t done = 0;
    // write() may take fewer bytes than asked, so the loop goes on from done until all are
    // written.
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // The error is recorded before close() and unlink(), which may change errno.
            platform::SetLastErrorFromErrno(errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // The mode given to open() is reduced by the process's umask; this sets the old file's
    // permissions exactly.
    fchmod(fd, file.mode);
    // The order matters: the data is flushed before the rename, so that after a crash the name
    // does not point to contents that never reached the disk.
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

// A null section lists the section names, and a null key lists the keys of the first matching
// section; otherwise one value is copied. The return value is a count of characters without the
// final null.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return copyValue(L"", returned, size);
    }
    const std::string path = resolvePath(fileName);
    if (!section) {
        const IniFile file = load(path);
        std::vector<std::wstring> names;
        for (const auto& line : file.lines)
            if (line.kind == Line::Section)
                names.push_back(line.name);
        SetLastError(file.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return copyList(names, returned, size);
    }
    if (!key) {
        const IniFile file = load(path);
        std::vector<std::wstring> names;
        const size_t header = findSection(file, section);
        if (header != std::wstring::npos) {
            const size_t end = sectionEnd(file, header);
            for (size_t i = header + 1; i < end; ++i)
                if (file.lines[i].kind == Line::Entry)
                    names.push_back(file.lines[i].name);
        }
        SetLastError(file.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return copyList(names, returned, size);
    }
    if (const auto value = lookup(path, section, key)) {
        SetLastError(ERROR_SUCCESS);
        return copyValue(*value, returned, size);
    }
    // The default is used when the key is missing, not when its value is empty. The last error is
    // then "file not found" even if the file itself exists.
    const DWORD n = copyValue(trimDefault(defaultValue), returned, size);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
}

// Runs the wide version into a buffer of its own and converts the result to UTF-8. size and the
// return value count bytes here, so truncation has to be worked out again on the converted text.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size,
                               LPCSTR fileName)
{
    if (!returned || size == 0)
        return 0;
    auto widen = [](LPCSTR s) { return s ? platform::Utf8ToWide(s) : std::wstring(); };
    const std::wstring s = widen(section), k = widen(key), d = widen(defaultValue), f = widen(fileName);
    // No more characters than bytes can come back, plus the list's nulls.
    std::vector<wchar_t> buf(static_cast<size_t>(size) + 2);
    // Null pointers are passed on as null, not as the empty strings widen() makes of them, because
    // null is what selects the two lists.
    const DWORD n = GetPrivateProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                             defaultValue ? d.c_str() : nullptr, buf.data(),
                                             static_cast<DWORD>(buf.size()), fileName ? f.c_str() : nullptr);
    // Kept aside and set again at the end, so that the conversion cannot disturb what the wide
    // call reported.
    const DWORD error = GetLastError();
    const bool list = !section || !key;
    // Lists keep their inner nulls: convert with them.
    const std::string text = platform::WideToUtf8(std::wstring(buf.data(), n));
    DWORD result;
    // A value needs one byte more than its text, a list two. "né" is two wide characters but three
    // bytes, so it needs a size of 4.
    if (text.size() + (list ? 2 : 1) <= size) {
        std::memcpy(returned, text.data(), text.size());
        returned[text.size()] = 0;
        if (list)
            returned[text.size() + 1] = 0;
        result = static_cast<DWORD>(text.size());
    } else if (list) {
        if (size < 2) {
            returned[0] = 0;
            result = 0;
        } else {
            std::memcpy(returned, text.data(), size - 2);
            returned[size - 2] = 0;
            returned[size - 1] = 0;
            result = size - 2;
        }
    } else {
        std::memcpy(returned, text.data(), size - 1);
        returned[size - 1] = 0;
        result = size - 1;
    }
    SetLastError(error);
    return result;
}

// The default is returned for a missing key and for an empty value. Quotes are already gone by
// then, so a value of "42" in quotes reads as 42.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    const auto value = lookup(resolvePath(fileName), section, key);
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);
    return parseProfileInt(*value);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    return GetPrivateProfileIntW(platform::Utf8ToWide(section).c_str(), platform::Utf8ToWide(key).c_str(),
                                 defaultValue, platform::Utf8ToWide(fileName).c_str());
}

// A null key deletes the section and a null value deletes the key, while an empty value writes
// "key=". Each change reads the file, edits its lines and saves it whole; deleting what is not
// there returns TRUE without writing.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    if (!section && !key && !value)
        return TRUE; // the "flush the cache" call; nothing is cached here
    if (!section || !fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Such names and values would read back as other keys or sections.
    if (writesOtherLine(section, key) || hasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = resolvePath(fileName);
    // Write through a link to its target, so the link stays a link.
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    // A read-only file stays unchanged, as on Windows.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Taken before the file is read and held until the function returns, so another writer's
    // change cannot fall between load() and save(). The path has its link resolved by now, so
    // writers coming through the link and through the target use the same lock.
    WriteLock lock(path);
    IniFile file = load(path);
    const size_t header = findSection(file, section);
    if (!key) {
        if (header == std::wstring::npos)
            return TRUE;
        // Removes the header and everything up to the next one, including comments and blank
        // lines.
        file.lines.erase(file.lines.begin() + static_cast<long>(header),
                         file.lines.begin() + static_cast<long>(sectionEnd(file, header)));
        return save(path, file) ? TRUE : FALSE;
    }
    if (!value) {
        if (header == std::wstring::npos)
            return TRUE;
        const size_t k = findKey(file, header, key);
        if (k == std::wstring::npos)
            return TRUE;
        file.lines.erase(file.lines.begin() + static_cast<long>(k));
        return save(path, file) ? TRUE : FALSE;
    }
    if (header == std::wstring::npos) {
        file.lines.push_back(parseLine(L"[" + std::wstring(section) + L"]"));
        file.lines.push_back(parseLine(std::wstring(key) + L"=" + value));
        return save(path, file) ? TRUE : FALSE;
    }
    const size_t k = findKey(file, header, key);
    if (k != std::wstring::npos) {
        // Keeps the key as the file spells it and drops blanks around the "=": writing WIDTH with
        // 20 over "Width = 10" gives "Width=20".
        file.lines[k] = parseLine(file.lines[k].name + L"=" + value);
    } else {
        // After the section's last entry, before trailing blank lines.
        size_t at = header + 1;
        const size_t end = sectionEnd(file, header);
        for (size_t i = header + 1; i < end; ++i)
            if (file.lines[i].kind == Line::Entry)
                at = i + 1;
        file.lines.insert(file.lines.begin() + static_cast<long>(at), parseLine(std::wstring(key) + L"=" + value));
    }
    return save(path, file) ? TRUE : FALSE;
}

// Null arguments stay null on the way to the wide version, where they ask for a deletion; as empty
// strings they would write something instead.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    auto widen = [](LPCSTR s) { return s ? platform::Utf8ToWide(s) : std::wstring(); };
    const std::wstring s = widen(section), k = widen(key), v = widen(value), f = widen(fileName);
    return WritePrivateProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                      value ? v.c_str() : nullptr, fileName ? f.c_str() : nullptr);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR returned, DWORD size, LPCWSTR fileName)
{
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, returned, size, fileName);
}

// Lists the section's entries as whole "key=value" lines. Unlike a value lookup, this keeps quotes
// and any blanks around the "=", trimming just the ends of the line.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR returned, DWORD size, LPCWSTR fileName)
{
    if (!section || !fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return copyList({}, returned, size);
    }
    const IniFile file = load(resolvePath(fileName));
    std::vector<std::wstring> entries;
    const size_t header = findSection(file, section);
    if (header != std::wstring::npos) {
        const size_t end = sectionEnd(file, header);
        for (size_t i = header + 1; i < end; ++i)
            if (file.lines[i].kind == Line::Entry)
                entries.push_back(trim(file.lines[i].raw));
    }
    SetLastError(file.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return copyList(entries, returned, size);
}

namespace platform {

struct IniSnapshot::File {
    IniFile ini;
};

// Reads the file once, and later lookups use that copy, so changes made to the file afterwards are
// not seen. An empty name loads nothing and behaves like a missing file.
IniSnapshot::IniSnapshot(const std::wstring& fileName) : m_file(std::make_unique<File>())
{
    if (!fileName.empty())
        m_file->ini = load(resolvePath(fileName.c_str()));
}

// Defined after File, because destroying the unique_ptr needs the complete type.
IniSnapshot::~IniSnapshot() = default;

bool IniSnapshot::Exists() const { return m_file->ini.exists; }

// Follows the same rules as lookup(), on the lines already in memory.
std::optional<std::wstring> IniSnapshot::Find(const std::wstring& section, const std::wstring& key) const
{
    const size_t header = findSection(m_file->ini, section);
    if (header == std::wstring::npos)
        return std::nullopt;
    const size_t k = findKey(m_file->ini, header, key);
    if (k == std::wstring::npos)
        return std::nullopt;
    return unquote(m_file->ini.lines[k].value);
}

// A key with an empty value returns the empty string; the default, less its trailing blanks, is
// for a missing key.
std::wstring IniSnapshot::GetString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& defaultValue) const
{
    auto value = Find(section, key);
    return value ? std::move(*value) : trimDefault(defaultValue.c_str());
}

UINT IniSnapshot::GetInt(const std::wstring& section, const std::wstring& key, INT defaultValue) const
{
    const auto value = Find(section, key);
    // Here an empty value does fall back to the default, in line with GetPrivateProfileIntW.
    return value && !value->empty() ? parseProfileInt(*value) : static_cast<UINT>(defaultValue);
}

} // namespace platform
