#include "cloudlog.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>

#include <cstdlib>

namespace localcloud {

namespace {
constexpr const char* kLoggerName = "localcloud";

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

std::string StartCloudLog(const CloudSettings& settings, const std::string& folder)
{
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
        Poco::AutoPtr<Poco::FileChannel> file = new Poco::FileChannel(where);
        file->setProperty(Poco::FileChannel::PROP_ROTATION, std::to_string(settings.logMaxBytes));
        file->setProperty(Poco::FileChannel::PROP_ARCHIVE, "number");
        file->setProperty(Poco::FileChannel::PROP_PURGECOUNT, std::to_string(settings.logKeep));
        file->setProperty(Poco::FileChannel::PROP_FLUSH, "true");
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
