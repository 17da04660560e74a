#include "Common/logfilecyclewriter.h"

#include "Common/path.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"

#include "platform/text.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string narrow(const std::wstring& p)
{
    return Util::Format::WideToUtf8(p);
}

bool fileTimes(const std::wstring& path, uint32_t& created, uint32_t& modified)
{
    struct statx sx{};
    if (statx(AT_FDCWD, narrow(path).c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return false;
    modified = static_cast<uint32_t>(sx.stx_mtime.tv_sec);
    // File systems without a birth time report the last change instead.
    created = (sx.stx_mask & STATX_BTIME) ? static_cast<uint32_t>(sx.stx_btime.tv_sec) : modified;
    return true;
}

std::wstring numbered(const std::wstring& folder, const std::wstring& base, uint32_t n, const std::wstring& ext)
{
    return Util::Format::FormatW(L"%s/%s(%d)%s", folder.c_str(), base.c_str(), static_cast<int>(n), ext.c_str());
}

} // namespace

bool NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    return platform::CompareNoCase(a, b) < 0;
}

CLogFileCycleWriter::~CLogFileCycleWriter()
{
    Flush(1);
    CloseFile();
}

void CLogFileCycleWriter::Init(const wchar_t* name, const uint64_t& maxSize, const uint32_t& maxCount)
{
    Flush(1);
    if (!name || !*name || maxSize == 0 || maxCount == 0)
        return;
    m_u64MaxSize = maxSize;
    m_u32MaxCount = maxCount;
    m_mapFileTime.clear();
    m_strFilePath = (Util::Path::GetLogFolder(1) + Util::Path::kSep + name + L".log").str();
    const std::wstring folder = Util::Path::GetLogFolder(0).str();
    for (uint32_t i = 0; i < maxCount; ++i) {
        const std::wstring candidate = i == 0 ? m_strFilePath : numbered(folder, name, i, L".log");
        uint32_t created = 0;
        uint32_t modified = 0;
        if (Util::Path::IsFilePath(CStringW(candidate)) && fileTimes(candidate, created, modified))
            m_mapFileTime[candidate] = FileTime{created, modified};
    }
}

void CLogFileCycleWriter::AddLine(const std::wstring& text)
{
    m_listLines.push_back(text);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    auto it = m_mapFileTime.find(m_strFilePath);
    if (it == m_mapFileTime.end())
        it = m_mapFileTime.emplace(m_strFilePath, FileTime{now, 0}).first;
    it->second.modifyTime = now;
}

int CLogFileCycleWriter::GetFileList(const uint32_t& beginTime, const uint32_t& endTime,
                                     std::list<std::wstring>& files)
{
    if (beginTime > endTime)
        return 0;
    files.clear();
    for (const auto& entry : m_mapFileTime)
        files.push_back(entry.first);
    return 1;
}

void CLogFileCycleWriter::Flush(const int& force)
{
    const uint64_t now = Util::Tick::GetTickCount64();
    if (!force && m_u64LastFlushTick + kFlushIntervalMs >= now)
        return;
    m_u64LastFlushTick = now;
    WriteBatch();
}

int CLogFileCycleWriter::GetFileInfo(uint64_t* size, uint32_t* createTime, uint32_t* modifyTime)
{
    auto it = m_mapFileTime.find(m_strFilePath);
    if (it == m_mapFileTime.end())
        return 0;
    if (size) {
        if (m_hFile >= 0) {
            *size = OpenFileSize();
        } else if (OpenFile()) {
            *size = OpenFileSize();
            CloseFile();
        } else {
            *size = 0;
        }
    }
    if (createTime)
        *createTime = it->second.createTime;
    if (modifyTime)
        *modifyTime = it->second.modifyTime;
    return 1;
}

std::wstring CLogFileCycleWriter::GetFilePath()
{
    return m_strFilePath;
}

bool CLogFileCycleWriter::OpenFile()
{
    if (m_hFile >= 0)
        return true;
    if (m_strFilePath.empty())
        return false;
    // The log folder is shared with other programs: the file is the user's
    // alone, also one an older build made readable.
    m_hFile = ::open(narrow(m_strFilePath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_hFile >= 0)
        ::fchmod(m_hFile, 0600);
    return m_hFile >= 0;
}

void CLogFileCycleWriter::CloseFile()
{
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = -1;
}

uint64_t CLogFileCycleWriter::OpenFileSize()
{
    struct stat st{};
    if (m_hFile < 0 || fstat(m_hFile, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void CLogFileCycleWriter::RollChain()
{
    CloseFile();
    const size_t sep = m_strFilePath.find_last_of(Util::Path::kSep);
    const std::wstring folder = sep == std::wstring::npos ? std::wstring() : m_strFilePath.substr(0, sep);
    const std::wstring file = sep == std::wstring::npos ? m_strFilePath : m_strFilePath.substr(sep + 1);
    const size_t dot = file.find_last_of(L'.');
    const std::wstring base = dot == std::wstring::npos ? file : file.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos ? std::wstring() : file.substr(dot);
    auto name = [&](uint32_t k) { return k == 0 ? m_strFilePath : numbered(folder, base, k, ext); };

    uint32_t n = 1;
    while (Util::Path::IsFileExist(name(n)))
        ++n;
    if (n >= m_u32MaxCount)
        std::remove(narrow(numbered(folder, base, n - 1, ext)).c_str());
    for (uint32_t k = n; k >= 1; --k) {
        if (std::rename(narrow(name(k - 1)).c_str(), narrow(name(k)).c_str()) != 0)
            break;
    }
}

void CLogFileCycleWriter::WriteBatch()
{
    if (!OpenFile())
        return; // the lines wait for a later flush
    auto line = m_listLines.begin();
    for (; line != m_listLines.end(); ++line) {
        if (OpenFileSize() > m_u64MaxSize) {
            RollChain();
            // The current file cannot be opened again: the lines not yet
            // written stay queued for the next flush instead of being lost.
            if (!OpenFile())
                break;
        }
        std::string bytes;
        bytes.reserve(line->size() * 2);
        for (char16_t u : Util::Format::WideToUtf16(*line)) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
        const ssize_t written = ::write(m_hFile, bytes.data(), bytes.size());
        (void)written; // write errors are not detected, as the stream has no channel for them
    }
    m_listLines.erase(m_listLines.begin(), line);
    CloseFile();
}
