#pragma once

// The log writer thread's file state: the ordinary logs (main, tim, trtc,
// web) with their upload packages ("Log.ini"), and the report log with its
// packages ("Report.ini"). Everything here runs on the log writer thread.

#include "Common/logfilecyclewriter.h"

#include <cstdint>
#include <map>
#include <string>

enum LogPackageState : uint32_t {
    LogPackagePacked = 1,
    LogPackageOffered = 2,
    LogPackageUploaded = 3,
    LogPackageDeleted = 4,
};

struct LogPackageEntry {
    uint32_t state = LogPackagePacked;
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t index = 0;
};

// Book-keeping shared by both configs: the package table in its INI file,
// one package out at a time, 180 s between offers.
class LogPackageBook {
public:
    static constexpr uint32_t kOfferIntervalS = 180;
    static constexpr int kLoadWindow = 200;

    LogPackageBook(const wchar_t* iniName, uint32_t uploadType, bool withTimes);
    void Load();
    int OfferUpload();
    void NotifyUploadFileResult(const std::wstring& path, const int32_t& result);
    // Records a new package (INI section and table); returns its full path.
    std::wstring Record(const std::wstring& fileName, uint32_t begin, uint32_t end);
    bool HasSpan(uint32_t begin, uint32_t end) const;
    void Forget(const std::wstring& fullPath);
    std::wstring IniPath() const;

    std::map<std::wstring, LogPackageEntry> m_table;
    uint32_t m_lastUploadEvent = 0;

private:
    std::wstring m_iniName;
    uint32_t m_uploadType;
    bool m_withTimes;
};

class CLogUploadConfig {
public:
    static constexpr uint64_t kMaxSize = 0x1400000; // 20 MiB
    static constexpr uint32_t kMaxCount = 10;

    CLogUploadConfig();
    virtual ~CLogUploadConfig() = default;
    virtual void Change(const uint32_t& userId);
    virtual void SetLevel(const int32_t& level);
    virtual void WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t& kind);
    virtual void DoTimLog(const std::wstring& text);
    virtual void DoTrtcLog(const std::wstring& text);
    virtual void DoWebLog(const std::wstring& text);
    virtual void Flush(const int& force);
    void UploadPrepare(const uint32_t& beginTime, const uint32_t& endTime);
    int OfferUpload();
    void NotifyUploadFileResult(const std::wstring& path, const int32_t& result);

    // The main log's name: the program's file name without extension,
    // lower-cased; "gfxprobe" and "opsdesk" log as "velmora".
    static std::wstring MainLogName();

    uint32_t m_u32UserID = 0;
    LogPackageBook m_book;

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
    static constexpr uint32_t kMaxLines = 9999;
    static constexpr uint32_t kMaxAgeS = 7200;

    CLogReportConfig();
    virtual ~CLogReportConfig() = default;
    virtual void Change(const uint32_t& userId);
    virtual void WriteLine(const std::wstring& text, const uint32_t& level, const uint32_t& kind);
    virtual void Flush(const int& force);
    int OfferUpload();
    void NotifyUploadFileResult(const std::wstring& path, const int32_t& result);

    uint32_t LineCount() const { return m_lineCount; }
    LogPackageBook m_book;

private:
    void PackingTest();
    void MakePackage();
    void OpenReportFile();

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

    // Wall clock in seconds since 1970 for the package rules.
    using NowSource = uint32_t (*)();
    static uint32_t Now();

private:
    CLogUploadConfig m_upload;
    CLogReportConfig m_report;
};
