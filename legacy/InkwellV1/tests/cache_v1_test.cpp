// The older page meta and websocket channel: a meta record is taken as it
// comes (a creation time of its own when it has none) and keeps the page's
// removed objects; the websocket channel cannot be disabled.
#include "channels/websocketchannel.h"
#include "model/datacache.h"
#include "model/pagedata.h"
#include "model/urlcache.h"

#include <Common/clockmeter.h>

#include <gtest/gtest.h>

TEST(CacheV1, AMetaRecordIsTakenAsItComesAndKeepsRemovedObjects)
{
    UtilClockMeter::ServerTimeMeter::Reset(1700000000000);
    CCacheDataAccess cache(std::make_shared<CCacheUrlAccess>());
    const wid_t sid{42, 1};
    auto page = cache.CreateSketchpadData(sid, 1);
    ASSERT_NE(page, nullptr);
    const IntermediateObjectID gone(7, 3);
    page->del_objs[gone] = std::make_shared<IntermediateObjectStroke>(gone);

    sketchpad_meta meta;
    meta.total_idx = 3;
    meta.mft = 2;
    ASSERT_EQ(cache.SetMeta(sid, meta), 1);
    const int64_t first = page->meta.create_ts;
    EXPECT_GE(first, 1700000000000) << "a creation time from the server clock";
    EXPECT_EQ(page->del_objs.count(gone), 1u) << "removed objects survive a meta change";

    meta.total_idx = 5;
    meta.mft = 0;
    ASSERT_EQ(cache.SetMeta(sid, meta), 1);
    EXPECT_EQ(page->meta.total_idx, 5u);
    EXPECT_GT(page->meta.create_ts, first) << "the new record's own time, not the old one";
    EXPECT_EQ(page->meta.mft, 2u) << "a file kind missing from the new record is kept";

    meta.create_ts = 1234;
    ASSERT_EQ(cache.SetMeta(sid, meta), 1);
    EXPECT_EQ(page->meta.create_ts, 1234);
}

TEST(CacheV1, TheWebsocketChannelStaysEnabled)
{
    CWebSocketChannel channel(nullptr);
    EXPECT_EQ(channel.IsEnabled(), 1);
    channel.Enable(0);
    EXPECT_EQ(channel.IsEnabled(), 1);
}
