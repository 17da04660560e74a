#include "meetingapibridge.h"

#include <QtGlobal>

#include <mutex>

namespace {
std::mutex g_sourceLock;
std::function<int(QString&)> g_source;

constexpr int kNoWebApi = -1;
} // namespace

int FetchPrivateRoomRange(QString& range)
{
    std::function<int(QString&)> source;
    {
        std::lock_guard<std::mutex> g(g_sourceLock);
        source = g_source;
    }
    if (source)
        return source(range);
    // The web API library is not linked into this build yet.
    qWarning("[MID]web API not available; system configuration not fetched");
    return kNoWebApi;
}

void SetPrivateRoomRangeSourceForTesting(std::function<int(QString&)> source)
{
    std::lock_guard<std::mutex> g(g_sourceLock);
    g_source = std::move(source);
}
