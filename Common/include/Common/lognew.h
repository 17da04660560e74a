#pragma once

// The process-wide logger behind Util::Log: callers format and queue; one
// writer thread per run takes the whole queue at a time and hands it to the
// log worker state, which owns the rolling files.

#include "Common/log.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <deque>

enum class LogCommandType : uint32_t {
    UploadFile = 1,
    UploadTask = 2,
    UploadResult = 3,
    Change = 4,
    SetLevel = 5,
    Line = 6,
    TimLog = 7,
    TrtcLog = 8,
    Flush = 9,
    WebLog = 10,
};

struct LogCommand {
    uint32_t u32Cmd = 0;
    uint32_t u32BeginTime = 0;
    uint32_t u32EndTime = 0;
    std::wstring strPath;
    int32_t nResult = 0;
    uint32_t u32UserID = 0;
    uint32_t u32Level = 0;
    std::wstring strText;
    uint32_t u32Type = 0;
};

class CLogNew {
public:
    // Commands kept while no writer thread runs (before Init, after UnInit);
    // beyond this the oldest are dropped so an unstarted logger cannot grow
    // without bound.
    static constexpr size_t kMaxQueuedWhileStopped = 100000;

    static CLogNew& GetInstance();
    virtual ~CLogNew();

    int Init();
    void UnInit();
    int IsInited();
    void SetLevel(Util::Log::EnumRawLogLevel level);
    int Change(const wchar_t* name, uint32_t userId);
    void Write(Util::Log::EnumRawLogLevel level, const wchar_t* module, const wchar_t* format, va_list args);
    void Report(Util::Log::EnumRawLogLevel level, const wchar_t* module, const wchar_t* format, va_list args);
    void DoTimLog(const wchar_t* text);
    void DoTrtcLog(const wchar_t* text);
    void DoWebLog(const wchar_t* text);
    void UploadFile(const uint32_t& beginTime, const uint32_t& endTime);
    void NotifyUploadFileResult(const wchar_t* path, const Util::Log::LogUploadType& type, const int32_t& result);
    void Flush();
    void AddUploadTask(const std::wstring& path, const Util::Log::LogUploadType& type);
    int QueryUploadTask(std::wstring& path, Util::Log::LogUploadType& type);

    // "\n%04d-%02d-%02d %02d:%02d:%02d.%03d %s [%s|%u] %s" with local time.
    static std::wstring FormatLine(Util::Log::EnumRawLogLevel level, const wchar_t* module,
                                   const std::wstring& message);
    // "\n%04d-%02d-%02d %02d:%02d:%02d.%03d %s" with local time.
    static std::wstring StampText(const wchar_t* text);

    // Commands waiting for the writer thread (for diagnosis and tests).
    size_t PendingCommands();

private:
    CLogNew() = default;
    void Queue(LogCommand&& cmd);
    void ThreadProc();

    uint8_t m_bRunning = 0;
    std::thread m_hThread;
    std::deque<LogCommand> m_vecCommand;
    std::deque<LogCommand> m_vecUploadTask;
    std::mutex m_csLock;
};
