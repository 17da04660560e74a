/*
 * Fetches the private room range from the web API, or from a replacement source if one is set. On
 * an API failure the range keeps its old value.
 */
#include "meetingapibridge.h"
#include "testhooks.h"

#include <KoMeetingApi/KoMeetingApi.h>

#include <memory>
#include <mutex>

namespace {
std::mutex g_sourceLock;
std::function<int(QString&)> g_source;
} // namespace

int FetchPrivateRoomRange(QString& range)
{
    std::function<int(QString&)> source;
    {
        std::lock_guard<std::mutex> g(g_sourceLock);
        // Copied under the lock but called outside it, so a slow source does not block the setter.
        source = g_source;
    }
    if (source)
        return source(range);
    // A blocking request: no completion, the record is filled on return.
    auto config = std::make_unique<MeetingSysConfiguration>();
    *config = MeetingSysConfiguration{};
    const int result = MeetingApi_GetSysConfiguration(0, config.get(), nullptr);
    if (result == 0) {
        // fromUtf8 reads up to a NUL, so one is forced into the last byte.
        config->private_room_range[sizeof(config->private_room_range) - 1] = '\0';
        range = QString::fromUtf8(config->private_room_range);
    }
    return result;
}

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::SetPrivateRoomRangeSource(std::function<int(QString&)> source)
{
    std::lock_guard<std::mutex> g(g_sourceLock);
    g_source = std::move(source);
}
#endif // KOMEETINGDLL_TEST_HOOKS
