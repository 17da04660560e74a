// After a long cut: the RTC connection-lost notice that runs out while the
// meeting's signalling still reconnects keeps the meeting (its re-join or its
// give-up decides), and a re-join in the same room that finds the RTC
// connection still lost enters the RTC room again.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "recordingrtc.h"
#include "toast.h"

#include <komeetingdll/kosignalhelper.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RoomLongCutTest : public RoomPeopleTest {
protected:
    RoomLongCutTest() { surroundings.rtcExitTimeoutMs = 50; }
    void SetUp() override
    {
        RoomPeopleTest::SetUp();
        rtc = std::make_unique<RecordingRtc>();
        Join({Self(), Other(1)});
        TipHook::Clear();
    }
    void TearDown() override
    {
        CKoSignalHelper::GetInstance().OnStatus(103, 151, 0); // no reconnection left running
        RoomPeopleTest::TearDown();
        rtc.reset();
    }
    // The RTC connection lost, its notice shown.
    void LoseRtc()
    {
        Post(WM_RTC_CONNECTION_LOST, 0, 0);
        ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room) != nullptr; }, 1000));
    }
    // What the notice does when its time is up.
    void NoticeRunsOut()
    {
        auto* notice = static_cast<Toast*>(MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room));
        ASSERT_NE(notice, nullptr);
        emit hub->sigToastRemove(notice);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    int Notices() const
    {
        int n = 0;
        for (const TipRecord& r : TipHook::Records())
            n += r.text == QStringLiteral("网络异常，重连中...");
        return n;
    }
    size_t RtcEntries() { return rtc->engine->CallsStartingWith("EnterRoom(").size(); }
    void RejoinSameRoom()
    {
        stMsgContent again;
        again.participants = {Self(), Other(1)};
        again.event_param = "g-912345678";
        room->ReJoinMeeting(again);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<RecordingRtc> rtc;
};

TEST_F(RoomLongCutTest, TheLostNoticeRunningOutEndsTheMeetingOnlyWhenTheMeetingIsNotReconnecting)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> statuses; // what the signalling reported before the notice ran out
        bool kept;
    } cases[] = {
        {"the meeting's signalling reconnects", {{103, 150}}, true},
        {"its reconnection ended (re-joined) and the RTC still lost", {{103, 150}, {103, 151}}, false},
        {"the signalling never lost its connection", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemakeRoom();
        Join({Self(), Other(1)});
        TipHook::Clear();
        ASSERT_NO_FATAL_FAILURE(LoseRtc());
        for (const auto& [status, value] : c.statuses)
            CKoSignalHelper::GetInstance().OnStatus(status, value, 0);
        ASSERT_NO_FATAL_FAILURE(NoticeRunsOut());
        if (c.kept) {
            EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0) << "the meeting was left";
            EXPECT_TRUE(SpinUntil([&] { return Notices() == 2; }, 1000)) << "no notice while it reconnects";
            EXPECT_TRUE(room->IsRtcConnectionLost());
            // The reconnection's give-up, or its re-join, is what ends it.
            CKoSignalHelper::GetInstance().OnStatus(103, 151, 0);
            ASSERT_NO_FATAL_FAILURE(NoticeRunsOut());
        }
        EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65564);
        EXPECT_EQ(room->GetEndMessage(), QStringLiteral("RTC信令断开！"));
        CKoSignalHelper::GetInstance().OnStatus(103, 151, 0);
    }
}

TEST_F(RoomLongCutTest, ARejoinInTheSameRoomEntersTheRtcRoomAgainOnlyWhileItsConnectionIsLost)
{
    ASSERT_TRUE(SpinUntil([&] { return RtcEntries() == 1; }, 2000)) << "the join entered no RTC room";
    RejoinSameRoom(); // the RTC connection is up: the engine keeps its room
    ASSERT_NO_FATAL_FAILURE(LoseRtc());
    RejoinSameRoom();
    EXPECT_TRUE(SpinUntil([&] { return RtcEntries() >= 2; }, 2000)) << "the RTC room was not entered again";
    EXPECT_EQ(RtcEntries(), 2u) << "entered again for the re-join with the RTC up too";
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);
    // The engine's answer to the new entry ends the loss and its notice.
    TipHook::Clear();
    Post(WM_RTC_ENTER_ROOM, 0, 0);
    EXPECT_TRUE(SpinUntil([&] { return !room->IsRtcConnectionLost(); }, 1000)) << "still lost after the entry";
    EXPECT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::RtcConnectionLostToast(*room) == nullptr; }, 1000));
    EXPECT_TRUE(SpinUntil(
        [&] {
            for (const TipRecord& r : TipHook::Records())
                if (r.text == QStringLiteral("网络连接成功"))
                    return true;
            return false;
        },
        1000));
}

} // namespace
