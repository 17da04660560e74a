/*
 * Reads and writes the zip archive of program files, which may stand alone or follow an executable
 * in the same file. Payload::open comes first: it stores the path, checks the names and fills the
 * entry list that totalBytes sums up. Payload::extract opens that path again and walks the archive
 * itself, without using the list. WritePayload is the counterpart and stores the Unix modes that
 * the other two read back.
 */
#include "payload.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace setup {

namespace {

constexpr unsigned kUnixMadeBy = 3u << 8; // host system: Unix, so the mode bits count
constexpr size_t kBlock = 64 * 1024;

// A trailing slash is the only mark of a folder entry; WritePayload adds it to folder names.
bool isFolder(const std::string& name) { return !name.empty() && name.back() == '/'; }

} // namespace

// Accepts relative names whose parts are neither empty nor "." or "..": a/b/ and a..b pass, ../x
// and a//b do not. An absolute name has to be refused because joining it to a folder path would
// replace that folder.
bool SafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    const std::string body = isFolder(name) ? name.substr(0, name.size() - 1) : name;
    size_t start = 0;
    // The <= lets the loop see an empty last part: a// becomes the body a/, and the part starting
    // at 2 is empty, so the name is refused.
    while (start <= body.size()) {
        const size_t slash = body.find('/', start);
        const std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

bool Payload::open(const std::string& path)
{
    m_path = path;
    // Opening another archive with the same object starts with an empty list, so sizes do not add
    // up across archives.
    m_entries.clear();
    // minizip looks for the zip directory from the end of the file, so a program in front of the
    // archive does not matter.
    unzFile zf = unzOpen64(path.c_str());
    if (!zf) {
        m_error = "no payload in " + path;
        return false;
    }
    bool ok = true;
    for (int r = unzGoToFirstFile(zf); r == UNZ_OK; r = unzGoToNextFile(zf)) {
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        PayloadEntry e;
        e.name = name;
        e.size = info.uncompressed_size;
        // WritePayload stores 768 | 20 = 788 as the version, and 788 >> 8 gives 3. The mode sits
        // in the upper 16 bits of external_fa: 0100755 masked with 07777 leaves 0755. Entries from
        // other hosts keep the default mode.
        if ((info.version >> 8) == 3)
            e.mode = static_cast<unsigned>(info.external_fa >> 16) & 07777;
        // One refused name fails the whole archive, before anything is written to disk.
        if (!SafeEntryName(e.name)) {
            m_error = "unsafe name in payload: " + e.name;
            ok = false;
            break;
        }
        m_entries.push_back(e);
    }
    unzClose(zf);
    if (ok && m_entries.empty())
        m_error = "empty payload";
    return ok && !m_entries.empty();
}

// Adds up unpacked sizes, the same unit that extract reports to its progress callback, so a full
// extraction can be measured against it.
uint64_t Payload::totalBytes() const
{
    uint64_t total = 0;
    for (const auto& e : m_entries)
        total += e.size;
    return total;
}

bool Payload::extract(const std::string& folder, const std::function<void(uint64_t)>& progress,
                      const std::atomic<bool>* cancel, const std::vector<std::string>& only)
{
    // Stops at the first failure and leaves the files written so far; the caller clears them away,
    // as RunInstall does. An empty `only` means every entry, otherwise names must match exactly.
    unzFile zf = unzOpen64(m_path.c_str());
    if (!zf) {
        m_error = "cannot open payload " + m_path;
        return false;
    }
    uint64_t done = 0;
    std::vector<char> buffer(kBlock);
    bool ok = true;
    for (int r = unzGoToFirstFile(zf); ok && r == UNZ_OK; r = unzGoToNextFile(zf)) {
        unz_file_info64 info{};
        char name[4096];
        unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        const std::string entry = name;
        if (!only.empty() && std::find(only.begin(), only.end(), entry) == only.end())
            continue;
        if (!SafeEntryName(entry)) {
            m_error = "unsafe name in payload: " + entry;
            ok = false;
            break;
        }
        const fs::path target = fs::path(folder) / entry;
        std::error_code ec;
        if (isFolder(entry)) {
            fs::create_directories(target, ec);
            continue;
        }
        // WritePayload lists just files and empty folders, so the parents of a file usually have
        // no entry of their own and are made here.
        fs::create_directories(target.parent_path(), ec);
        // The narrower mask drops the setuid, setgid and sticky bits. Archives from other hosts
        // and entries with no permission bits get 0644, since mode 0 would leave an unreadable
        // file.
        unsigned mode = ((info.version >> 8) == 3) ? static_cast<unsigned>(info.external_fa >> 16) & 0777 : 0644;
        if (mode == 0)
            mode = 0644;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0 || unzOpenCurrentFile(zf) != UNZ_OK) {
            m_error = "cannot write " + target.string() + ": " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            ok = false;
            break;
        }
        while (ok) {
            // Checked before each block of at most 64 KB, so a cancel acts in the middle of a
            // large file. It returns false like an error does, and the caller tells them apart by
            // its own flag.
            if (cancel && cancel->load()) {
                m_error = "cancelled";
                ok = false;
                break;
            }
            // Zero means the end of the entry and a negative number a read or unpacking error.
            const int n = unzReadCurrentFile(zf, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n == 0)
                break;
            if (n < 0) {
                m_error = "damaged payload entry " + entry;
                ok = false;
                break;
            }
            if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
                m_error = "cannot write " + target.string() + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            done += static_cast<uint64_t>(n);
            if (progress)
                progress(done);
        }
        // minizip reports a wrong checksum only on closing, after the entry was read to its end.
        // Testing `ok` keeps the text of an earlier error.
        if (unzCloseCurrentFile(zf) == UNZ_CRCERROR && ok) {
            m_error = "damaged payload entry " + entry;
            ok = false;
        }
        fchmod(fd, mode); // the umask must not narrow the archive's modes
        // A delayed write error can show up only at close, so its result counts as well.
        if (::close(fd) != 0 && ok) {
            m_error = "cannot write " + target.string();
            ok = false;
        }
    }
    unzClose(zf);
    return ok;
}

bool WritePayload(const std::string& folder, const std::string& target, bool appendToExisting, std::string& error)
{
    // CREATEAFTER puts the archive behind the target's present content, which keeps the copied
    // setup program intact; CREATE starts a new file.
    zipFile zf = zipOpen64(target.c_str(), appendToExisting ? APPEND_STATUS_CREATEAFTER : APPEND_STATUS_CREATE);
    if (!zf) {
        error = "cannot create " + target;
        return false;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    // Folders with content are left out because their files' names imply them. increment(ec)
    // reports an error instead of throwing; it ends the walk and makes `ok` false below.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() || (it->is_directory() && fs::is_empty(it->path())))
            files.push_back(it->path());
    // Directory order is unspecified, so sorting gives the same tree the same entry order each
    // time.
    std::sort(files.begin(), files.end());
    bool ok = !ec;
    for (const auto& file : files) {
        std::string name = fs::relative(file, folder).generic_string();
        const bool dir = fs::is_directory(file);
        if (dir)
            name += '/';
        struct stat st{};
        stat(file.c_str(), &st);
        zip_fileinfo zi{};
        // The file type and permission bits fill 16 bits and go into the upper half, where open
        // and extract look for them.
        zi.external_fa = static_cast<uLong>(st.st_mode & 0177777) << 16;
        struct tm t{};
        localtime_r(&st.st_mtime, &t);
        // tm_year counts from 1900 while minizip takes the full year; the month stays zero-based
        // in both.
        zi.tmz_date = {static_cast<uInt>(t.tm_sec), static_cast<uInt>(t.tm_min), static_cast<uInt>(t.tm_hour),
                       static_cast<uInt>(t.tm_mday), static_cast<uInt>(t.tm_mon), static_cast<uInt>(t.tm_year + 1900)};
        // Negative window bits ask for raw deflate without a zlib header, as zip needs it. The
        // last argument turns on zip64, so an entry may exceed 4 GB.
        if (zipOpenNewFileInZip4_64(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kUnixMadeBy | 20, 0,
                                    1) != ZIP_OK) {
            ok = false;
            break;
        }
        if (!dir) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> buffer(kBlock);
            while (in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                // The last read usually comes up short and ends the stream, yet its bytes still
                // count: 100 KB arrive as 65,536 and then 36,864 bytes.
                if (in.gcount() > 0 && zipWriteInFileInZip(zf, buffer.data(), static_cast<unsigned>(in.gcount())) != ZIP_OK)
                    ok = false;
            }
        }
        zipCloseFileInZip(zf);
        if (!ok)
            break;
    }
    // Closing writes the zip directory, without which the archive cannot be opened, so a failure
    // here fails the whole payload.
    if (zipClose(zf, nullptr) != ZIP_OK)
        ok = false;
    if (!ok)
        error = "cannot write the payload into " + target;
    return ok;
}

} // namespace setup
