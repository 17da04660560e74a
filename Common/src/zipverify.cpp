#include "Common/zipverify.h"

#include "Common/log.h"
#include "Common/path.h"
#include "Common/wformat.h"

#include <minizip/zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {
constexpr int kErrorCallNotImplemented = 120; // the system has no such service
std::string narrow(const std::wstring& s) { return Util::Format::WideToUtf8(s); }
} // namespace

namespace Util::Verify {

int InvalidEmail(const std::wstring& text)
{
    const size_t at = text.find(L'@');
    if (at == std::wstring::npos || at == 0)
        return 1;
    // The dot that counts is the domain's: dots in the name before the "@"
    // (first.last@example.com) are ordinary.
    const size_t dot = text.find(L'.', at + 1);
    if (dot == std::wstring::npos || dot + 1 == text.size())
        return 1;
    return 0;
}

} // namespace Util::Verify

namespace Util::WinUpdateService {

int StartWinUpdateService(uint32_t&)
{
    Util::Log::Error(L"StartWinUpdateService", L"OpenSCManager Failed!GetLastError=%d", kErrorCallNotImplemented);
    return 0;
}

void StopWinUpdateService()
{
    Util::Log::Error(L"StopWinUpdateService", L"OpenSCManager Failed!GetLastError=%d", kErrorCallNotImplemented);
}

} // namespace Util::WinUpdateService

namespace Util::Tools {

void IntallWindowsPack(const CStringW&) {}

} // namespace Util::Tools

namespace Util::Zip {

ZipHandle CreateZipFile(const std::wstring& path)
{
    return zipOpen64(narrow(path).c_str(), APPEND_STATUS_CREATE);
}

namespace {

zip_fileinfo infoFor(const std::string& source)
{
    zip_fileinfo info{};
    struct stat st{};
    time_t when = time(nullptr);
    if (!source.empty() && stat(source.c_str(), &st) == 0)
        when = st.st_mtime;
    tm t{};
    localtime_r(&when, &t);
    info.tmz_date.tm_sec = static_cast<uInt>(t.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(t.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(t.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(t.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(t.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(t.tm_year + 1900);
    return info;
}

// Entry names inside the archive use "/".
std::string entryName(const std::wstring& name)
{
    std::string n = narrow(name);
    for (char& c : n)
        if (c == '\\')
            c = '/';
    return n;
}

} // namespace

uint32_t AddSourceFile(ZipHandle zip, const std::wstring& name, const std::wstring& source)
{
    if (!zip)
        return kZipErrOpen;
    const std::string src = narrow(source);
    FILE* f = std::fopen(src.c_str(), "rb");
    if (!f)
        return kZipErrOpen;
    const zip_fileinfo info = infoFor(src);
    int rc = zipOpenNewFileInZip64(zip, entryName(name).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 1);
    if (rc != ZIP_OK) {
        std::fclose(f);
        return static_cast<uint32_t>(rc);
    }
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        rc = zipWriteInFileInZip(zip, buf, static_cast<unsigned>(n));
        if (rc != ZIP_OK)
            break;
    }
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    const int closeRc = zipCloseFileInZip(zip);
    if (rc != ZIP_OK)
        return static_cast<uint32_t>(rc);
    if (readError)
        return kZipErrOpen;
    return static_cast<uint32_t>(closeRc);
}

static uint32_t addFolderEntry(ZipHandle zip, const std::wstring& name, const std::string& source)
{
    const zip_fileinfo info = infoFor(source);
    const int rc = zipOpenNewFileInZip(zip, (entryName(name) + "/").c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       0, 0);
    if (rc != ZIP_OK)
        return static_cast<uint32_t>(rc);
    return static_cast<uint32_t>(zipCloseFileInZip(zip));
}

uint32_t AddSourceFolder(ZipHandle zip, const std::wstring& root, const std::wstring& folderIn,
                         const std::wstring& pattern)
{
    if (folderIn.find(Util::Path::kSep) == std::wstring::npos)
        return kZipErrOpen;
    std::wstring folder = folderIn;
    if (folder.back() != Util::Path::kSep)
        folder += Util::Path::kSep;
    DIR* dir = opendir(narrow(folder).c_str());
    if (!dir)
        return 0;
    const std::string mask = narrow(pattern);
    uint32_t result = 0;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        const std::wstring wname = Util::Format::Utf8ToWide(name);
        const std::string full = narrow(folder) + name;
        struct stat st{};
        if (stat(full.c_str(), &st) != 0)
            continue;
        const std::wstring child = root + Util::Path::kSep + wname;
        if (S_ISDIR(st.st_mode)) {
            result = addFolderEntry(zip, child, full);
            if (result != 0)
                break;
            result = AddSourceFolder(zip, child, folder + wname, pattern);
            if (result != 0)
                break;
        } else if (name[0] != '.') { // hidden files are skipped
            AddSourceFile(zip, child, folder + wname);
        }
    }
    closedir(dir);
    return result;
}

uint32_t CloseZipFile(ZipHandle zip)
{
    if (!zip)
        return kZipErrOpen;
    return static_cast<uint32_t>(zipClose(zip, nullptr));
}

} // namespace Util::Zip
