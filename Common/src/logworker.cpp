#include "Common/logworker.h"

#include "Common/log.h"
#include "Common/path.h"
#include "Common/wformat.h"

#include <climits>
#include <ctime>
#include <cwctype>
#include <unistd.h>

// ---- ordinary logs ------------------------------------------------------------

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
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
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

void CLogUploadConfig::UploadPrepare(const uint32_t& beginTime, const uint32_t& endTime)
{
    Util::Log::Info(L"CLogUploadConfig", L"UploadPrepare, m_u32UserID: %u, begin_ts: %u, end_ts: %u", m_u32UserID,
                    beginTime, endTime);
    // Packaging logs for upload is not available in this build: nothing is
    // packed and no upload task is ever offered.
}

// ---- report log ------------------------------------------------------------------

void CLogReportConfig::Change(const uint32_t& userId)
{
    m_userId = userId;
    m_writer.Init(L"report", kMaxSize, 1);
    uint64_t size = 0;
    uint32_t created = 0;
    if (m_writer.GetFileInfo(&size, &created, nullptr)) {
        m_lineCount = static_cast<uint32_t>(size / 100); // about 100 bytes a line
        m_firstLineTime = created;
    } else {
        m_lineCount = 0;
    }
}

void CLogReportConfig::WriteLine(const std::wstring& text, const uint32_t&, const uint32_t&)
{
    ++m_lineCount;
    if (!m_firstLineTime)
        m_firstLineTime = static_cast<uint32_t>(std::time(nullptr));
    m_writer.AddLine(text);
}

void CLogReportConfig::Flush(const int& force)
{
    m_writer.Flush(force);
}

// ---- worker ------------------------------------------------------------------------

void CLogWorker::UploadFile(const uint32_t& beginTime, const uint32_t& endTime)
{
    m_upload.UploadPrepare(beginTime, endTime);
}

void CLogWorker::NotifyUploadFileResult(const std::wstring&, const int32_t&, const uint32_t&)
{
    // No package is ever offered in this build, so no result can match one.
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
}
