// The meeting request record at the adapter's two inner boundaries.
#include "requestrecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A text that fills its whole array must come back cut by one character, so that the last byte of
// the stored copy holds the terminator. Shorter texts and the other fields pass through unchanged.
TEST(RequestRecords, KeptRequestEndsEveryTextInsideItsArray)
{
    MTGRequestParam q;
    std::memset(q.meeting_id, '7', sizeof(q.meeting_id)); // no terminator at all
    std::memset(q.token, 't', sizeof(q.token));
    std::strcpy(q.nick_name, "小明");
    q.heartbeat_time = 9;
    q.product = "kochat";
    const MTGRequestParam r = mtgsignal::StoredRequest(q);
    // strlen may be used on the copy only; on q.meeting_id it would run past the end of the array.
    EXPECT_EQ(std::strlen(r.meeting_id), sizeof(r.meeting_id) - 1);
    EXPECT_EQ(std::strlen(r.token), sizeof(r.token) - 1);
    EXPECT_STREQ(r.nick_name, "小明");
    EXPECT_EQ(r.heartbeat_time, 9);
    EXPECT_EQ(r.product, "kochat");
}

TEST(RequestRecords, LookupCarriesTheRequestAndChatFieldsOnlyForChatDevices)
{
    struct Case {
        int32_t deviceType;
        bool chat;
    };
    // Types 30 and 50 count as chat devices here, type 3 does not.
    for (const Case c : {Case{3, false}, Case{30, true}, Case{50, true}}) {
        SCOPED_TRACE(c.deviceType);
        MTGRequestParam r;
        r.customer_id = 42;
        r.device_id = "dev-42";
        r.device_type = c.deviceType;
        std::strcpy(r.meeting_id, "910000001");
        std::strcpy(r.meeting_password, "pw");
        // The title is set for every device type, so the empty title expected for type 3 shows
        // that the lookup drops it.
        std::strcpy(r.title, "标题");
        std::strcpy(r.token, "tok");
        r.join_type = 1;
        r.meeting_scope = 1;
        r.custom_id = 77;
        const MeetingInfoReqParams p = mtgsignal::MeetingLookupRequest(r);
        EXPECT_EQ(p.customer_id, 42);
        EXPECT_STREQ(p.device_id, "dev-42");
        EXPECT_STREQ(p.meeting_id, "910000001");
        EXPECT_STREQ(p.meeting_password, "pw");
        EXPECT_STREQ(p.token, "tok");
        EXPECT_EQ(p.join_type, 1);
        EXPECT_EQ(p.meeting_scope, 1);
        EXPECT_EQ(p.custom_id, 77);
        // Nothing above sets reserved6; the lookup must carry 1 for all three device types.
        EXPECT_EQ(p.reserved6, 1);
        EXPECT_STREQ(p.title, c.chat ? "标题" : "");
        EXPECT_STREQ(p.product_code, c.chat ? "kochat" : "");
    }
}

} // namespace
