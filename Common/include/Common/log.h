#pragma once

// The logging front end of the whiteboard stack. Lines are formatted on the
// caller's thread (Windows printf rules: "%s" is a wide string) and handed to
// the process-wide logger, whose writer thread writes the rolling ".log" files.

#include <string>

namespace Util::Log {

enum EnumRawLogLevel : int {
    LOG_LEVEL_NONE = 0,
    LOG_LEVEL_DEBUG = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_WARN = 3,
    LOG_LEVEL_ERROR = 4,
    LOG_LEVEL_FATAL = 5,
    LOG_LEVEL_SYSTEM = 6,
};

enum LogUploadType : int {
    LogUploadTypeLog = 1,
    LogUploadTypeReport = 2,
};

void Debug(const wchar_t* tag, const wchar_t* format, ...);
void Info(const wchar_t* tag, const wchar_t* format, ...);
void Warn(const wchar_t* tag, const wchar_t* format, ...);
void Error(const wchar_t* tag, const wchar_t* format, ...);
void Fatal(const wchar_t* tag, const wchar_t* format, ...);
// Report log only, level 0 / the given level; never filtered.
void Report(const wchar_t* tag, const wchar_t* format, ...);
void Dual(const EnumRawLogLevel& level, const wchar_t* tag, const wchar_t* format, ...);

void SetLevel(EnumRawLogLevel level);
int Change(const wchar_t* name, unsigned int uid);
int Init();
void UnInit();
int IsInited();

void DoTimLog(const wchar_t* text);
void DoTrtcLog(const wchar_t* text);
void DoWebLog(const wchar_t* format, ...);

void UploadFile(const unsigned& beginTime, const unsigned& endTime);
int QueryUploadTask(std::wstring& path, LogUploadType& type);
void NotifyUploadFileResult(const wchar_t* path, const LogUploadType& type, const long& result);
void Flush();

// Six characters for every level; "UNKNOW" outside 0..6.
const wchar_t* Level2Str(EnumRawLogLevel level);

} // namespace Util::Log

namespace Util::LogConfig {
// Level word from an INI file (DEBUG..SYSTEM, any case); 2 (INFO) otherwise.
unsigned GetLogLevel(const wchar_t* iniPath, const wchar_t* section, const wchar_t* key);
} // namespace Util::LogConfig
