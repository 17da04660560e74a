#include "Common/log.h"

#include "Common/lognew.h"
#include "Common/wformat.h"

#include <platform/ini.h>
#include <platform/text.h>

#include <chrono>
#include <thread>

namespace Util::Log {

namespace {

void writeMain(EnumRawLogLevel level, const wchar_t* tag, const wchar_t* format, va_list args)
{
    CLogNew::GetInstance().Write(level, tag, format, args);
}

} // namespace

#define KM_LOG_FRONT(name, level)                                   \
    void name(const wchar_t* tag, const wchar_t* format, ...)       \
    {                                                               \
        va_list args;                                               \
        va_start(args, format);                                     \
        writeMain(level, tag, format, args);                        \
        va_end(args);                                               \
    }

KM_LOG_FRONT(Debug, LOG_LEVEL_DEBUG)
KM_LOG_FRONT(Info, LOG_LEVEL_INFO)
KM_LOG_FRONT(Warn, LOG_LEVEL_WARN)
KM_LOG_FRONT(Error, LOG_LEVEL_ERROR)
KM_LOG_FRONT(Fatal, LOG_LEVEL_FATAL)
#undef KM_LOG_FRONT

void Report(const wchar_t* tag, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogNew::GetInstance().Report(LOG_LEVEL_NONE, tag, format, args);
    va_end(args);
}

void Dual(const EnumRawLogLevel& level, const wchar_t* tag, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogNew::GetInstance().Report(level, tag, format, args);
    va_end(args);
}

void SetLevel(EnumRawLogLevel level) { CLogNew::GetInstance().SetLevel(level); }
int Change(const wchar_t* name, unsigned int uid) { return CLogNew::GetInstance().Change(name, uid); }
int Init() { return CLogNew::GetInstance().Init(); }
void UnInit() { CLogNew::GetInstance().UnInit(); }
int IsInited() { return CLogNew::GetInstance().IsInited(); }
void DoTimLog(const wchar_t* text) { CLogNew::GetInstance().DoTimLog(text); }
void DoTrtcLog(const wchar_t* text) { CLogNew::GetInstance().DoTrtcLog(text); }

void DoWebLog(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = Util::Format::VFormatW(format, args);
    va_end(args);
    CLogNew::GetInstance().DoWebLog(text.c_str());
}

void UploadFile(const unsigned& beginTime, const unsigned& endTime)
{
    CLogNew::GetInstance().UploadFile(beginTime, endTime);
}

int QueryUploadTask(std::wstring& path, LogUploadType& type)
{
    return CLogNew::GetInstance().QueryUploadTask(path, type);
}

void NotifyUploadFileResult(const wchar_t* path, const LogUploadType& type, const long& result)
{
    const int32_t r = static_cast<int32_t>(result);
    CLogNew::GetInstance().NotifyUploadFileResult(path, type, r);
}

void Flush()
{
    CLogNew::GetInstance().Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

const wchar_t* Level2Str(EnumRawLogLevel level)
{
    static const wchar_t* const kTexts[] = {L"NONE  ", L"DEBUG ", L"INFO  ", L"WARN  ",
                                            L"ERROR ", L"FATAL ", L"SYSTEM"};
    const int i = static_cast<int>(level);
    return (i >= 0 && i <= 6) ? kTexts[i] : L"UNKNOW";
}

} // namespace Util::Log

namespace Util::LogConfig {

unsigned GetLogLevel(const wchar_t* iniPath, const wchar_t* section, const wchar_t* key)
{
    if (!iniPath || !section || !key)
        return 2;
    wchar_t buf[64] = {};
    GetPrivateProfileStringW(section, key, L"", buf, 64, iniPath);
    const std::wstring value = buf;
    static const struct {
        const wchar_t* word;
        unsigned level;
    } kWords[] = {{L"DEBUG", 1}, {L"INFO", 2}, {L"WARN", 3}, {L"ERROR", 4}, {L"FATAL", 5}, {L"SYSTEM", 6}};
    for (const auto& w : kWords)
        if (platform::EqualNoCase(value, w.word))
            return w.level;
    return 2;
}

} // namespace Util::LogConfig
