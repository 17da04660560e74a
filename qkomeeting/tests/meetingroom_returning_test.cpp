// Members back after the cloud's restart: the room's re-join comes before
// theirs and its answer names only those back already; when the others
// join again the host's room tells of nobody "joining" who never left,
// while a member new to the meeting is still told of.
#include "roompeoplefixture.h"

#include "tiphook.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST_F(RoomPeopleTest, MembersBackAfterACloudRestartAreNotToldOfAsJoining)
{
    Join({Self(), Other(1), Other(2)});
    TipHook::Clear();
    stMsgContent again;
    again.participants = {Self()};
    again.event_param = "g-912345678";
    room->ReJoinMeeting(again);
    QCoreApplication::processEvents();
    ASSERT_EQ(hub->GetVideoCtrlByUserID(IdOf(Other(1))), nullptr) << "the answer's absent stay in the room";
    for (int id : {1, 2, 3})
        room->OnJoinedMeetingBroadcast(Other(id));
    const QStringList tips = TipHook::Texts();
    for (const char* name : {"P1", "P2"})
        EXPECT_FALSE(tips.contains(QStringLiteral("%1 加入会议").arg(QLatin1String(name))))
            << name << " never left: " << tips.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tips.contains(QStringLiteral("P3 加入会议"))) << tips.join(QLatin1Char('|')).toStdString();
    for (int id : {1, 2, 3})
        EXPECT_NE(hub->GetVideoCtrlByUserID(IdOf(Other(id))), nullptr) << id;
}

} // namespace
