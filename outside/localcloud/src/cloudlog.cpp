#include "cloudlog.h"

#include "wire/jsonread.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>

#include <Poco/Path.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace localcloud {

namespace {
constexpr const char* kLoggerName = "localcloud";

// Poco's rotation into files named by the time they were rotated at, with
// the purge done here: Poco's own compares the files' times in whole
// seconds, so of several rotations in one second it may keep an older file
// and drop a newer one. The names sort by time, so the oldest go first.
class RotatedFile final : public Poco::Channel {
public:
    RotatedFile(const std::string& path, long long maxBytes, int keep)
        : m_path(path), m_keep(keep), m_file(new Poco::FileChannel(path))
    {
        m_file->setProperty(Poco::FileChannel::PROP_ROTATION, std::to_string(maxBytes));
        m_file->setProperty(Poco::FileChannel::PROP_ARCHIVE, "timestamp");
        m_file->setProperty(Poco::FileChannel::PROP_TIMES, "local");
        m_file->setProperty(Poco::FileChannel::PROP_FLUSH, "true");
    }
    void open() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file->open();
        ::chmod(m_path.c_str(), 0600); // the lines may name callers
    }
    void close() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file->close();
    }
    // Never throws: a line that cannot be written (a full disk, a size
    // limit) is lost, not the request or the shutdown that logged it.
    // Poco's file stays failed once a write failed, so it is closed and
    // opened afresh by the next line.
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Poco::UInt64 size = 0;
        try {
            m_file->log(message);
            size = m_file->size();
        } catch (const std::exception&) {
            try {
                m_file->close();
            } catch (const std::exception&) {
            }
            return;
        }
        if (size < m_lastSize)
            purge(); // the file was rotated
        m_lastSize = size;
    }

private:
    void purge()
    {
        const Poco::Path path(m_path);
        const std::string prefix = path.getFileName() + ".";
        std::vector<std::string> rotated;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path.parent().toString(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                rotated.push_back(entry.path().string());
        }
        std::sort(rotated.begin(), rotated.end());
        for (size_t i = 0; i + static_cast<size_t>(m_keep) < rotated.size(); ++i)
            std::filesystem::remove(rotated[i], ec);
    }

    std::string m_path;
    int m_keep;
    Poco::AutoPtr<Poco::FileChannel> m_file;
    std::mutex m_mutex;
    Poco::UInt64 m_lastSize = 0;
};

// The cloud's own rotation, for the other logs of its folder.
std::atomic<long long> g_maxBytes{10LL << 20};
std::atomic<int> g_keep{5};

// systemd names the journal stream (and every service run) in the
// environment; a program started by hand has neither.
bool underServiceManager()
{
    return std::getenv("JOURNAL_STREAM") != nullptr || std::getenv("INVOCATION_ID") != nullptr;
}
} // namespace

Poco::Logger& CloudLog()
{
    return Poco::Logger::get(kLoggerName);
}

namespace {
std::mutex g_refusalMutex;
std::map<std::string, long long>& refusals()
{
    static auto* counts = new std::map<std::string, long long>();
    return *counts;
}
} // namespace

void CountRefusal(int httpStatus, const Json::Value& reply)
{
    namespace jr = localcloud::jsonread;
    std::string kind;
    // The meeting service's "code", the account service's "errorCode".
    const int64_t code = jr::Int(reply, "code");
    const int64_t error = jr::Int(jr::Member(reply, "response"), "errorCode");
    if (code != 0)
        kind = "code " + std::to_string(code);
    else if (error != 0)
        kind = "code " + std::to_string(error);
    else if (httpStatus >= 400)
        kind = "http " + std::to_string(httpStatus);
    else
        return;
    std::lock_guard<std::mutex> lock(g_refusalMutex);
    if (refusals().size() < 256 || refusals().count(kind))
        ++refusals()[kind];
    else
        ++refusals()["other"];
}

void LogRefusalCounts()
{
    std::map<std::string, long long> counts;
    {
        std::lock_guard<std::mutex> lock(g_refusalMutex);
        counts.swap(refusals());
    }
    if (counts.empty())
        return;
    std::string line;
    for (const auto& [kind, n] : counts)
        line += (line.empty() ? "" : ", ") + kind + " x" + std::to_string(n);
    CloudLog().notice("refusals since the last count: %s", line);
}

Poco::AutoPtr<Poco::Channel> RotatedLogFile(const std::string& path)
{
    return new RotatedFile(path, g_maxBytes.load(), g_keep.load());
}

std::string StartCloudLog(const CloudSettings& settings, const std::string& folder)
{
    g_maxBytes = settings.logMaxBytes;
    g_keep = settings.logKeep;
    const bool toStderr = settings.logTarget == LogTarget::Stderr ||
                          (settings.logTarget == LogTarget::Automatic && underServiceManager());
    Poco::AutoPtr<Poco::Channel> sink;
    std::string where;
    Poco::AutoPtr<Poco::PatternFormatter> format;
    if (toStderr) {
        sink = new Poco::ConsoleChannel;
        // The journal stamps each line itself.
        format = new Poco::PatternFormatter("%p %t");
        where = "stderr";
    } else {
        where = folder + "/localcloud.log";
        Poco::AutoPtr<RotatedFile> file = new RotatedFile(where, settings.logMaxBytes, settings.logKeep);
        sink = file;
        format = new Poco::PatternFormatter("%Y-%m-%d %H:%M:%S.%i %p %t");
        format->setProperty(Poco::PatternFormatter::PROP_TIMES, "local");
    }
    Poco::AutoPtr<Poco::FormattingChannel> channel = new Poco::FormattingChannel(format, sink);
    channel->open();
    Poco::Logger& log = CloudLog();
    log.setChannel(channel);
    log.setLevel(Poco::Message::PRIO_INFORMATION);
    return where;
}

void StopCloudLog()
{
    Poco::Logger& log = CloudLog();
    if (Poco::Channel* channel = log.getChannel().get())
        channel->close();
    log.setChannel(nullptr);
}

} // namespace localcloud
