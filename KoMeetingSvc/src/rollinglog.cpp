#include "rollinglog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace komeetingsvc {

namespace {

uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0; // a file that cannot be looked at counts as empty
    return static_cast<uint64_t>(st.st_size);
}

std::string timeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d\t\t", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}

} // namespace

RollingLog::RollingLog(std::string folder, uint64_t limitBytes)
    : m_folder(std::move(folder)), m_limit(limitBytes)
{
}

std::string RollingLog::filePath(int index) const
{
    return m_folder + "/KoLogReport" + std::to_string(index) + ".log";
}

int RollingLog::currentFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

void RollingLog::Write(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fileSize(filePath(m_current)) >= m_limit) {
        m_current = m_current == 1 ? 2 : 1;
        if (std::FILE* f = std::fopen(filePath(m_current).c_str(), "wb"))
            std::fclose(f);
    }
    std::FILE* f = std::fopen(filePath(m_current).c_str(), "ab");
    if (!f)
        return; // the line is dropped
    const std::string line = timeStamp() + text + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

} // namespace komeetingsvc
