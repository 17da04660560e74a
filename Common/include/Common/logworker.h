#pragma once

// The log writer thread's file state: the ordinary logs (main, tim, trtc,
// web) and the report log, each a rolling writer.

#include "Common/logfilecyclewriter.h"

#include <cstdint>
#include <string>

class CLogUploadConfig {
public:
    static constexpr uint64_t kMaxSize = 0x1400000; // 20 MiB
    static constexpr uint32_t kMaxCount = 10;

    virtual ~CLogUploadConfig() = default;
    virtual void Change(const uint32_t& userId);
    virtual void SetLevel(const int32_t& level);
    virtual void WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t& kind);
    virtual void DoTimLog(const std::wstring& text);
    virtual void DoTrtcLog(const std::wstring& text);
    virtual void DoWebLog(const std::wstring& text);
    virtual void Flush(const int& force);
    void UploadPrepare(const uint32_t& beginTime, const uint32_t& endTime);

    // The main log's name: the program's file name without extension,
    // lower-cased; "gfxprobe" and "opsdesk" log as "velmora".
    static std::wstring MainLogName();

    uint32_t m_u32UserID = 0;

private:
    int32_t m_level = 0;
    CLogFileCycleWriter m_main;
    CLogFileCycleWriter m_tim;
    CLogFileCycleWriter m_trtc;
    CLogFileCycleWriter m_web;
};

class CLogReportConfig {
public:
    static constexpr uint64_t kMaxSize = 0x1400000;

    virtual ~CLogReportConfig() = default;
    virtual void Change(const uint32_t& userId);
    virtual void WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t& kind);
    virtual void Flush(const int& force);

    uint32_t LineCount() const { return m_lineCount; }

private:
    uint32_t m_userId = 0;
    uint32_t m_lineCount = 0;
    uint32_t m_firstLineTime = 0;
    CLogFileCycleWriter m_writer;
};

class CLogWorker {
public:
    virtual ~CLogWorker() = default;
    void UploadFile(const uint32_t& beginTime, const uint32_t& endTime);
    void NotifyUploadFileResult(const std::wstring& path, const int32_t& result, const uint32_t& kind);
    void Change(const uint32_t& userId);
    void SetLevel(const int32_t& level);
    void WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t& kind);
    void DoTimLog(const std::wstring& text);
    void DoTrtcLog(const std::wstring& text);
    void DoWebLog(const std::wstring& text);
    void FlushAll();
    void Idle();

private:
    CLogUploadConfig m_upload;
    CLogReportConfig m_report;
};
