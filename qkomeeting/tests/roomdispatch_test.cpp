// The room's message switch as one table: every id it answers for, posted
// through the real listener to a shown room, with and without the record
// it carries; ids outside the table are neither handled nor held.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"
#include "roommessagetable.h"

#include "meetingroomgroupdiscussionin.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The ids of the room's switch, as the middle layer numbers them.
const int kRoomIds[] = {
    2049, 2050, 2061, 2063, 2064, 2065, 2066, 2067, 2068, 2069, 2070, 2071, 2072, 2073, 2078, 2082, 2083,
    2084, 2089, 2090, 2091, 2092, 2093, 2094, 2095, 2096, 2097, 2098, 2099, 2100, 2101, 2102, 2106, 2107,
    2108, 2109, 2111, 2112, 2113, 2114, 2115, 2116, 2117, 2118, 2119, 2120, 2121, 2122, 2123, 2124, 2125,
    2126, 2131, 2134, 2135, 2136, 2137, 2138, 2139, 2140, 2141, 2142, 2143, 2144, 2145, 2146, 2152, 2155,
    2161, 2162, 2163, 2165, 2166, 2167, 2168, 2172, 2173, 2180, 2181, 2183, 2184, 2185, 2189, 2190, 2191,
    2198, 2199, 2200, 2201, 2213, 2218, 2219, 2220, 2221, 2222, 2223, 2224};

// Ids the middle layer sends that the controller or nobody takes.
const int kOtherIds[] = {2024, 2060, 2062, 2074, 2079, 2103, 2110, 2147, 2148, 2214, 2225, 2232, 2233};

QString Json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

class RoomDispatchTest : public RoomFocusTest {
protected:
    // A broadcast with its parameter text, as the discussion ids carry it.
    void PostText(int msg, const QString& text)
    {
        auto* record = new stMsgContent;
        record->event_param = text.toStdString();
        Post(msg, reinterpret_cast<uintptr_t>(record), 0);
    }
};

TEST_F(RoomDispatchTest, EveryIdOfTheSwitchIsAnsweredAndNoOther)
{
    for (int id : kRoomIds)
        EXPECT_TRUE(RoomMessageTable::IsRoomMessage(id)) << id;
    for (int id : kOtherIds)
        EXPECT_FALSE(RoomMessageTable::IsRoomMessage(id)) << id;
    EXPECT_EQ(RoomMessageTable::Handlers().size(), sizeof kRoomIds / sizeof kRoomIds[0])
        << "the table holds the switch's ids and nothing else";

    // A hidden room keeps only its own messages for later.
    room->hide();
    for (int id : {2062, 2074, 2103, 2110})
        Post(id, 0, 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::HeldMessageCount(*room), 0);
    Post(WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, 0, 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::HeldMessageCount(*room), 1);
}

// Every id without the record or value it usually carries: no handler reads
// what is not there, and only the exits take the room away.
TEST_F(RoomDispatchTest, EveryIdWithoutItsRecordLeavesTheRoomStanding)
{
    QSignalSpy exits(hub, &QGlobalData::sigShowMainWidget);
    for (int id : kRoomIds) {
        if (id == WM_EXIT_MEETING || id == WM_SINGAL_OWNER_FORCE_CLOSE)
            continue;
        SCOPED_TRACE(id);
        Post(id, 0, 0);
        ASSERT_TRUE(room->isVisible());
    }
    EXPECT_EQ(exits.size(), 0);
    EXPECT_NE(hub->GetVideoCtrlByUserID(IdOf(Other(2))), nullptr) << "nobody was removed";
    // The two exits, last.
    Post(WM_SINGAL_OWNER_FORCE_CLOSE, 0, 0);
    EXPECT_FALSE(room->isVisible());
    ASSERT_EQ(exits.size(), 1);
    EXPECT_EQ(exits.at(0).at(0).toInt(), int(EXIT_CODE_OWNER_CLOSE));
}

// The discussion broadcasts reach the discussion window with their text.
TEST_F(RoomDispatchTest, DiscussionBroadcastsReachTheDiscussionWindow)
{
    MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room);
    ASSERT_NE(window, nullptr);
    GroupCardsModel& cards = window->Cards();
    const auto hasGroup = [&](const char* id) {
        for (const DiscussGroupItem& g : cards.Groups())
            if (g.gr_id == QLatin1String(id))
                return true;
        return false;
    };

    PostText(WM_SIGNAL_ADD_DISCUSSION_GROUP, Json({{"gr_id", "g9"}, {"gr_n", "九组"}}));
    ASSERT_TRUE(hasGroup("g9"));
    PostText(WM_SIGNAL_MODIFY_DISCUSSION_NAME, Json({{"gr_id", "g9"}, {"gr_n", "新九组"}}));
    EXPECT_EQ(cards.GetGroupName(QStringLiteral("g9")), QString::fromUtf8("新九组"));
    PostText(WM_SIGNAL_MEMBER_GROUP_STATUS, Json({{"gr_id", "g9"}, {"uuid", "u-7"}, {"u_n", "seven"}, {"u_s", 1}}));
    ASSERT_EQ(cards.Members(QStringLiteral("g9")).size(), 1);
    PostText(WM_SIGNAL_DISCUSS_013510, Json({{"gr_id", "g9"}, {"uuid", "u-7"}, {"u_n", "seven"}, {"u_s", 1}}));
    EXPECT_TRUE(cards.Members(QStringLiteral("g9")).isEmpty()) << "the member left the group";
    PostText(WM_SIGNAL_DELETE_DISCUSSION_GROUP, Json({{"gr_id", "g9"}, {"gr_n", "新九组"}}));
    EXPECT_FALSE(hasGroup("g9"));

    CGlobal::Instance().m_bDiscussCountdownReceived = false;
    Post(WM_SIGNAL_DISCUSS_013521, 0, 0);
    EXPECT_FALSE(CGlobal::Instance().m_bDiscussCountdownReceived) << "no record, nothing told";
    PostText(WM_SIGNAL_DISCUSS_013521, Json({{"countdown", 30}, {"cur_time", 2200000000.0}, {"count_start_time", 2199999990.0}}));
    EXPECT_TRUE(CGlobal::Instance().m_bDiscussCountdownReceived);
    // Read against the server's clock (a second may tick in between).
    EXPECT_GE(CGlobal::Instance().m_iDiscussEndCountdown, 19);
    EXPECT_LE(CGlobal::Instance().m_iDiscussEndCountdown, 20);
    CGlobal::Instance().m_bDiscussCountdownReceived = false;
}

} // namespace
