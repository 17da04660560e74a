#include "Common/lognew.h"

#include "Common/logworker.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"

#include <chrono>
#include <ctime>
#include <system_error>

namespace {

struct LocalNow {
    int year, month, day, hour, minute, second, ms;
};

LocalNow localNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return LocalNow{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                    static_cast<int>(ts.tv_nsec / 1000000)};
}

} // namespace

CLogNew& CLogNew::GetInstance()
{
    // Pool threads and other detached threads may still log while the
    // process ends, so the instance itself is never destroyed; at exit the
    // writer thread is stopped, which writes out what was queued before.
    static CLogNew* instance = new CLogNew;
    static struct StopAtExit {
        ~StopAtExit() { instance->UnInit(); }
    } stopper;
    return *instance;
}

CLogNew::~CLogNew()
{
    UnInit();
}

int CLogNew::Init()
{
    if (m_hThread.joinable())
        return 1;
    {
        std::lock_guard<std::mutex> g(m_csLock);
        m_bRunning = 1;
    }
    try {
        m_hThread = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> g(m_csLock);
        m_bRunning = 0;
        return 0;
    }
    return 1;
}

void CLogNew::UnInit()
{
    {
        std::lock_guard<std::mutex> g(m_csLock);
        m_bRunning = 0;
    }
    if (m_hThread.joinable())
        m_hThread.join();
}

int CLogNew::IsInited()
{
    std::lock_guard<std::mutex> g(m_csLock);
    return m_bRunning;
}

void CLogNew::Queue(LogCommand&& cmd)
{
    std::lock_guard<std::mutex> g(m_csLock);
    if (!m_bRunning && m_vecCommand.size() >= kMaxQueuedWhileStopped)
        return;
    m_vecCommand.push_back(std::move(cmd));
}

size_t CLogNew::PendingCommands()
{
    std::lock_guard<std::mutex> g(m_csLock);
    return m_vecCommand.size();
}

void CLogNew::SetLevel(Util::Log::EnumRawLogLevel level)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::SetLevel);
    c.u32Level = static_cast<uint32_t>(level);
    Queue(std::move(c));
}

int CLogNew::Change(const wchar_t*, uint32_t userId)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::Change);
    c.u32UserID = userId;
    Queue(std::move(c));
    return 1;
}

std::wstring CLogNew::FormatLine(Util::Log::EnumRawLogLevel level, const wchar_t* module,
                                 const std::wstring& message)
{
    const LocalNow t = localNow();
    return Util::Format::FormatW(L"\n%04d-%02d-%02d %02d:%02d:%02d.%03d %s [%s|%u] %s", t.year, t.month, t.day,
                                 t.hour, t.minute, t.second, t.ms, Util::Log::Level2Str(level),
                                 module ? module : L"", Util::Tick::GetCurrentThreadId(), message.c_str());
}

std::wstring CLogNew::StampText(const wchar_t* text)
{
    const LocalNow t = localNow();
    return Util::Format::FormatW(L"\n%04d-%02d-%02d %02d:%02d:%02d.%03d %s", t.year, t.month, t.day, t.hour,
                                 t.minute, t.second, t.ms, text ? text : L"");
}

void CLogNew::Write(Util::Log::EnumRawLogLevel level, const wchar_t* module, const wchar_t* format, va_list args)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::Line);
    c.u32Level = static_cast<uint32_t>(level);
    c.u32Type = Util::Log::LogUploadTypeLog;
    c.strText = FormatLine(level, module, Util::Format::VFormatW(format, args));
    Queue(std::move(c));
}

void CLogNew::Report(Util::Log::EnumRawLogLevel level, const wchar_t* module, const wchar_t* format, va_list args)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::Line);
    c.u32Level = static_cast<uint32_t>(level);
    c.u32Type = Util::Log::LogUploadTypeReport;
    c.strText = FormatLine(level, module, Util::Format::VFormatW(format, args));
    Queue(std::move(c));
}

void CLogNew::DoTimLog(const wchar_t* text)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::TimLog);
    c.strText = text ? text : L"";
    Queue(std::move(c));
}

void CLogNew::DoTrtcLog(const wchar_t* text)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::TrtcLog);
    c.strText = StampText(text);
    Queue(std::move(c));
}

void CLogNew::DoWebLog(const wchar_t* text)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::WebLog);
    c.strText = StampText(text);
    Queue(std::move(c));
}

void CLogNew::UploadFile(const uint32_t& beginTime, const uint32_t& endTime)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::UploadFile);
    c.u32BeginTime = beginTime;
    c.u32EndTime = endTime;
    Queue(std::move(c));
}

void CLogNew::NotifyUploadFileResult(const wchar_t* path, const Util::Log::LogUploadType& type,
                                     const int32_t& result)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::UploadResult);
    c.strPath = path ? path : L"";
    c.nResult = result;
    c.u32Type = static_cast<uint32_t>(type);
    Queue(std::move(c));
}

void CLogNew::Flush()
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::Flush);
    c.strText = L"Flush";
    Queue(std::move(c));
}

void CLogNew::AddUploadTask(const std::wstring& path, const Util::Log::LogUploadType& type)
{
    LogCommand c;
    c.u32Cmd = uint32_t(LogCommandType::UploadTask);
    c.strPath = path;
    c.u32Type = static_cast<uint32_t>(type);
    std::lock_guard<std::mutex> g(m_csLock);
    m_vecUploadTask.push_back(std::move(c));
}

int CLogNew::QueryUploadTask(std::wstring& path, Util::Log::LogUploadType& type)
{
    std::lock_guard<std::mutex> g(m_csLock);
    for (auto it = m_vecUploadTask.begin(); it != m_vecUploadTask.end(); ++it) {
        if (it->u32Cmd == uint32_t(LogCommandType::UploadTask)) {
            path = it->strPath;
            type = static_cast<Util::Log::LogUploadType>(it->u32Type);
            m_vecUploadTask.erase(it);
            return 1;
        }
    }
    return 0;
}

void CLogNew::ThreadProc()
{
    CLogWorker worker;
    for (;;) {
        std::deque<LogCommand> batch;
        uint8_t running;
        {
            std::lock_guard<std::mutex> g(m_csLock);
            batch.swap(m_vecCommand);
            running = m_bRunning;
        }
        bool flush = false;
        for (const LogCommand& c : batch) {
            switch (static_cast<LogCommandType>(c.u32Cmd)) {
            case LogCommandType::UploadFile: worker.UploadFile(c.u32BeginTime, c.u32EndTime); break;
            case LogCommandType::UploadResult: worker.NotifyUploadFileResult(c.strPath, c.nResult, c.u32Type); break;
            case LogCommandType::Change: worker.Change(c.u32UserID); break;
            case LogCommandType::SetLevel: worker.SetLevel(static_cast<int32_t>(c.u32Level)); break;
            case LogCommandType::Line: worker.WriteLine(c.strText, c.u32Level, c.u32Type); break;
            case LogCommandType::TimLog: worker.DoTimLog(c.strText); break;
            case LogCommandType::TrtcLog: worker.DoTrtcLog(c.strText); break;
            case LogCommandType::Flush: flush = true; break;
            case LogCommandType::WebLog: worker.DoWebLog(c.strText); break;
            default: break;
            }
        }
        if (flush)
            worker.FlushAll();
        worker.Idle();
        if (!running)
            break;
        if (!flush)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
