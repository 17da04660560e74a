#include "Common/logworker.h"

#include "Common/log.h"
#include "Common/lognew.h"
#include "Common/path.h"
#include "Common/wformat.h"
#include "Common/zipverify.h"

#include <platform/ini.h>
#include <platform/text.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

std::atomic<CLogWorker::NowSource> g_now{nullptr};

std::wstring logFolder()
{
    return Util::Path::GetLogFolder(0).str();
}

// A package file name read back from an INI file must be a plain name in the
// log folder: no separators, no parent steps.
bool plainFileName(const std::wstring& name)
{
    return !name.empty() && name.find_first_of(L"/\\") == std::wstring::npos && name != L"." && name != L"..";
}

std::wstring dec(long long v)
{
    return std::to_wstring(v);
}

tm localOf(uint32_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    tm out{};
    localtime_r(&t, &out);
    return out;
}

} // namespace

// ---- package book ---------------------------------------------------------------

LogPackageBook::LogPackageBook(const wchar_t* iniName, uint32_t uploadType, bool withTimes)
    : m_iniName(iniName), m_uploadType(uploadType), m_withTimes(withTimes)
{
}

std::wstring LogPackageBook::IniPath() const
{
    return logFolder() + Util::Path::kSep + m_iniName;
}

void LogPackageBook::Load()
{
    m_table.clear();
    const std::wstring ini = IniPath();
    // One read for the whole window of sections (up to 800 look-ups).
    const platform::IniSnapshot book(ini);
    const int num = static_cast<int>(book.GetInt(L"Main", L"Num", 0));
    const int first = num > kLoadWindow ? num - kLoadWindow : 0;
    for (int n = first; n < num; ++n) {
        const std::wstring section = dec(n);
        const std::wstring name = book.GetString(section, L"File", L"");
        if (!plainFileName(name))
            continue;
        const uint32_t state = book.GetInt(section, L"State", 0);
        LogPackageEntry e;
        e.index = static_cast<uint32_t>(n);
        if (m_withTimes) {
            e.begin = book.GetInt(section, L"BeginTime", 0);
            e.end = book.GetInt(section, L"EndTime", 0);
        }
        const std::wstring full = logFolder() + Util::Path::kSep + name;
        if (state == LogPackagePacked || state == LogPackageOffered) {
            if (Util::Path::IsFileExist(full)) {
                e.state = LogPackagePacked;
                m_table[full] = e;
            }
        } else if (state == LogPackageUploaded) {
            if (Util::Path::IsFileExist(full))
                std::remove(Util::Format::WideToUtf8(full).c_str());
            WritePrivateProfileStringW(section.c_str(), L"State", L"4", ini.c_str());
            e.state = LogPackageDeleted;
            m_table[full] = e;
        } else if (state == LogPackageDeleted) {
            e.state = LogPackageDeleted;
            m_table[full] = e;
        }
    }
}

int LogPackageBook::OfferUpload()
{
    const std::wstring* best = nullptr;
    int64_t bestIndex = -1;
    for (const auto& [path, e] : m_table) {
        if (e.state == LogPackageOffered)
            return 0; // one package of each kind out at a time
        if (e.state == LogPackagePacked && static_cast<int64_t>(e.index) > bestIndex) {
            bestIndex = e.index;
            best = &path;
        }
    }
    if (!best)
        return 0;
    const uint32_t now = CLogWorker::Now();
    if (now - m_lastUploadEvent < kOfferIntervalS)
        return 0;
    m_lastUploadEvent = now;
    m_table[*best].state = LogPackageOffered;
    const auto type = static_cast<Util::Log::LogUploadType>(m_uploadType);
    CLogNew::GetInstance().AddUploadTask(*best, type);
    return 1;
}

void LogPackageBook::NotifyUploadFileResult(const std::wstring& path, const int32_t& result)
{
    m_lastUploadEvent = CLogWorker::Now();
    auto it = m_table.find(path);
    if (it == m_table.end())
        return;
    if (result >= 0) {
        const std::wstring section = dec(it->second.index);
        const std::wstring ini = IniPath();
        WritePrivateProfileStringW(section.c_str(), L"State", L"3", ini.c_str());
        it->second.state = LogPackageUploaded;
        std::remove(Util::Format::WideToUtf8(path).c_str());
        WritePrivateProfileStringW(section.c_str(), L"State", L"4", ini.c_str());
        it->second.state = LogPackageDeleted;
    } else {
        it->second.state = LogPackagePacked;
    }
}

std::wstring LogPackageBook::Record(const std::wstring& fileNameIn, uint32_t begin, uint32_t end)
{
    const std::wstring ini = IniPath();
    int num = static_cast<int>(GetPrivateProfileIntW(L"Main", L"Num", 0, ini.c_str()));
    if (num < 0)
        num = 0;
    const int n = num + 1;
    WritePrivateProfileStringW(L"Main", L"Num", dec(n).c_str(), ini.c_str());
    std::wstring fileName = fileNameIn;
    std::wstring full = logFolder() + Util::Path::kSep + fileName;
    if (m_table.count(full) || Util::Path::IsFileExist(full)) {
        // Two packages in the same minute: the later one carries its
        // section number, so each has its own file and table entry.
        const size_t dot = fileName.rfind(L'.');
        fileName = fileName.substr(0, dot) + L"_" + dec(n - 1) + fileName.substr(dot);
        full = logFolder() + Util::Path::kSep + fileName;
    }
    const std::wstring section = dec(n - 1);
    WritePrivateProfileStringW(section.c_str(), L"File", fileName.c_str(), ini.c_str());
    WritePrivateProfileStringW(section.c_str(), L"State", L"1", ini.c_str());
    if (m_withTimes) {
        WritePrivateProfileStringW(section.c_str(), L"BeginTime", dec(static_cast<int32_t>(begin)).c_str(), ini.c_str());
        WritePrivateProfileStringW(section.c_str(), L"EndTime", dec(static_cast<int32_t>(end)).c_str(), ini.c_str());
    }
    LogPackageEntry e;
    e.state = LogPackagePacked;
    e.begin = begin;
    e.end = end;
    e.index = static_cast<uint32_t>(n - 1);
    m_table[full] = e;
    return full;
}

bool LogPackageBook::HasSpan(uint32_t begin, uint32_t end) const
{
    for (const auto& entry : m_table)
        if (entry.second.begin == begin && entry.second.end == end)
            return true;
    return false;
}

void LogPackageBook::Forget(const std::wstring& fullPath)
{
    auto it = m_table.find(fullPath);
    if (it == m_table.end())
        return;
    WritePrivateProfileStringW(dec(it->second.index).c_str(), L"State", L"4", IniPath().c_str());
    m_table.erase(it);
}

// ---- ordinary logs ----------------------------------------------------------------

CLogUploadConfig::CLogUploadConfig() : m_book(L"Log.ini", Util::Log::LogUploadTypeLog, true)
{
    m_book.Load();
    OfferUpload();
}

std::wstring CLogUploadConfig::MainLogName()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::wstring path = n > 0 ? Util::Format::Utf8ToWide(std::string(buf, static_cast<size_t>(n))) : L"";
    const size_t sep = path.find_last_of(L"/\\");
    std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name = name.substr(0, dot);
    name = platform::ToLowerText(name);
    if (name == L"gfxprobe" || name == L"opsdesk")
        name = L"velmora";
    return name;
}

void CLogUploadConfig::Change(const uint32_t& userId)
{
    m_u32UserID = userId;
    m_main.Init(MainLogName().c_str(), kMaxSize, kMaxCount);
    m_tim.Init(L"tim", kMaxSize, kMaxCount);
    m_trtc.Init(L"trtc", kMaxSize, kMaxCount);
    m_web.Init(L"web", kMaxSize, kMaxCount);
}

void CLogUploadConfig::SetLevel(const int32_t& level)
{
    m_level = level;
}

void CLogUploadConfig::WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t&)
{
    if (m_level > static_cast<int32_t>(level))
        return;
    m_main.AddLine(text);
}

void CLogUploadConfig::DoTimLog(const std::wstring& text) { m_tim.AddLine(text); }
void CLogUploadConfig::DoTrtcLog(const std::wstring& text) { m_trtc.AddLine(text); }
void CLogUploadConfig::DoWebLog(const std::wstring& text) { m_web.AddLine(text); }

void CLogUploadConfig::Flush(const int& force)
{
    m_main.Flush(force);
    m_tim.Flush(force);
    m_trtc.Flush(force);
    m_web.Flush(force);
}

int CLogUploadConfig::OfferUpload() { return m_book.OfferUpload(); }

void CLogUploadConfig::NotifyUploadFileResult(const std::wstring& path, const int32_t& result)
{
    m_book.NotifyUploadFileResult(path, result);
}

void CLogUploadConfig::UploadPrepare(const uint32_t& beginTime, const uint32_t& endTime)
{
    Util::Log::Info(L"CLogUploadConfig", L"UploadPrepare, m_u32UserID: %u, begin_ts: %u, end_ts: %u", m_u32UserID,
                    beginTime, endTime);
    if (!m_u32UserID || !beginTime || !endTime || beginTime > endTime)
        return;
    if (m_book.HasSpan(beginTime, endTime)) {
        Util::Log::Info(L"CLogUploadConfig", L"UploadPrepare, Repeat");
        return;
    }
    Flush(1);
    const tm t = localOf(beginTime);
    const std::wstring name = Util::Format::FormatW(L"wml_%u_%02d%02d%02d%02d%02d.zip", m_u32UserID, t.tm_year % 100,
                                                    t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    const std::wstring full = m_book.Record(name, beginTime, endTime);
    if (Util::Zip::ZipHandle zip = Util::Zip::CreateZipFile(full)) {
        const std::wstring folder = logFolder();
        Util::Zip::AddSourceFolder(zip, L"Velmora", folder, L"Velmora*.log");
        Util::Zip::AddSourceFolder(zip, L"Tim", folder, L"Tim*.log");
        Util::Zip::AddSourceFolder(zip, L"Trtc", folder, L"Trtc*.log");
        Util::Zip::AddSourceFolder(zip, L"Liteav", Util::Path::GetLocalAppDataPath().str() + L"/Tencent/liteav/log/Velmora",
                                   L"*.*");
        Util::Zip::CloseZipFile(zip);
    }
    OfferUpload();
}

// ---- report log ----------------------------------------------------------------------

CLogReportConfig::CLogReportConfig() : m_book(L"Report.ini", Util::Log::LogUploadTypeReport, false)
{
    m_book.Load();
    OfferUpload();
}

void CLogReportConfig::OpenReportFile()
{
    m_writer.Init(L"report", kMaxSize, 1);
}

void CLogReportConfig::Change(const uint32_t& userId)
{
    m_userId = userId;
    OpenReportFile();
    uint64_t size = 0;
    uint32_t created = 0;
    if (m_writer.GetFileInfo(&size, &created, nullptr)) {
        m_lineCount = static_cast<uint32_t>(size / 100); // about 100 bytes a line
        m_firstLineTime = created;
    } else {
        m_lineCount = 0;
    }
    PackingTest();
}

void CLogReportConfig::PackingTest()
{
    if (!m_userId || !m_lineCount || !m_firstLineTime)
        return;
    if (m_lineCount > kMaxLines || m_firstLineTime + kMaxAgeS <= CLogWorker::Now())
        MakePackage();
}

void CLogReportConfig::MakePackage()
{
    m_writer.Flush(1);
    const std::wstring report = m_writer.GetFilePath();
    if (report.empty())
        return;
    const tm t = localOf(m_firstLineTime);
    const std::wstring name = Util::Format::FormatW(L"wmr_%u_%02d%02d%02d%02d%02d%02d.zip", m_userId, t.tm_year % 100,
                                                    t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::wstring full = m_book.Record(name, 0, 0);
    bool packed = false;
    if (Util::Zip::ZipHandle zip = Util::Zip::CreateZipFile(full)) {
        const size_t sep = report.find_last_of(Util::Path::kSep);
        packed = Util::Zip::AddSourceFile(zip, report.substr(sep + 1), report) == 0;
        packed = Util::Zip::CloseZipFile(zip) == 0 && packed;
    }
    if (!packed) {
        // The report lines stay in report.log; the failed package is dropped
        // and the next try waits for the usual line count or age.
        std::remove(Util::Format::WideToUtf8(full).c_str());
        m_book.Forget(full);
        m_lineCount = 0;
        m_firstLineTime = CLogWorker::Now();
        return;
    }
    std::remove(Util::Format::WideToUtf8(report).c_str());
    m_lineCount = 0;
    m_firstLineTime = 0;
    OpenReportFile();
    m_book.OfferUpload();
}

void CLogReportConfig::WriteLine(const std::wstring& text, const uint32_t&, const uint32_t&)
{
    ++m_lineCount;
    if (!m_firstLineTime)
        m_firstLineTime = CLogWorker::Now();
    PackingTest();
    m_writer.AddLine(text);
}

void CLogReportConfig::Flush(const int& force)
{
    m_writer.Flush(force);
}

int CLogReportConfig::OfferUpload()
{
    PackingTest();
    return m_book.OfferUpload();
}

void CLogReportConfig::NotifyUploadFileResult(const std::wstring& path, const int32_t& result)
{
    m_book.NotifyUploadFileResult(path, result);
}

// ---- worker ------------------------------------------------------------------------

void OverrideLogWorkerNow(CLogWorker::NowSource source)
{
    g_now = source;
}

uint32_t CLogWorker::Now()
{
    if (NowSource s = g_now.load())
        return s();
    return static_cast<uint32_t>(time(nullptr));
}

void CLogWorker::UploadFile(const uint32_t& beginTime, const uint32_t& endTime)
{
    m_upload.UploadPrepare(beginTime, endTime);
}

void CLogWorker::NotifyUploadFileResult(const std::wstring& path, const int32_t& result, const uint32_t& kind)
{
    if (kind == Util::Log::LogUploadTypeReport)
        m_report.NotifyUploadFileResult(path, result);
    else
        m_upload.NotifyUploadFileResult(path, result);
}

void CLogWorker::Change(const uint32_t& userId)
{
    m_report.Change(userId);
    m_upload.Change(userId);
}

void CLogWorker::SetLevel(const int32_t& level) { m_upload.SetLevel(level); }

void CLogWorker::WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t& kind)
{
    if (kind == Util::Log::LogUploadTypeReport)
        m_report.WriteLine(text, level, kind);
    else
        m_upload.WriteLine(text, level, kind);
}

void CLogWorker::DoTimLog(const std::wstring& text) { m_upload.DoTimLog(text); }
void CLogWorker::DoTrtcLog(const std::wstring& text) { m_upload.DoTrtcLog(text); }
void CLogWorker::DoWebLog(const std::wstring& text) { m_upload.DoWebLog(text); }

void CLogWorker::FlushAll()
{
    m_upload.Flush(1);
    m_report.Flush(1);
}

void CLogWorker::Idle()
{
    m_upload.Flush(0);
    m_report.Flush(0);
    if (!m_upload.OfferUpload())
        m_report.OfferUpload();
}
