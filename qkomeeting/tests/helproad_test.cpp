// A group member's call for help through the local cloud: the member (a raw
// signalling socket) asks, this client hosts the meeting in its real room
// and accepts through the help box's answer, and the member is told so.
#include "cloudmeetingjoin.h"
#include "grouproomrelay.h"
#include "signalattendee.h"

#include "dlgtormsgbox.h"
#include "meetingroomdialog.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <localcloud/localcloudscript.h>

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const char* const kNumber = "912000295";

using grouproad::InMembers;
using grouproad::Relay;

} // namespace

TEST(GroupHelpRoadTest, TheHostsBoxAcceptsAMembersCallAndTheMemberIsTold)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, kNumber, "周会");
    ASSERT_TRUE(meeting.ok());
    auto record = script.get("meeting", kNumber);
    ASSERT_TRUE(record);
    (*record)["host_customer_id"] = 9011;
    ASSERT_TRUE(script.put("meeting", kNumber, *record));
    const std::string mainGid = std::string("g-") + kNumber;
    SignalAttendee member(script.port(), 9011, "dev-member", "乙");
    ASSERT_EQ(member.join(mainGid), "0");

    QString number = QString::fromLatin1(kNumber), name = QString::fromUtf8("甲");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Room() && meeting.Room()->inits > 0; }, 15000));
    const std::string customer = CKoAccountHelper::GetInstance().GetCustomerId();
    ASSERT_TRUE(SpinUntil([&] { return InMembers(script.members(mainGid), customer); }, 10000));

    // The member hands this client the host role.
    Json::Value hand;
    hand["customer_event"] = "020100";
    hand["target_customer_id"] = static_cast<Json::Int64>(std::stoll(customer));
    hand["target_device_id"] = CKoAccountHelper::GetInstance().DeviceId();
    ASSERT_TRUE(member.send("customer_event", hand));
    ASSERT_TRUE(SpinUntil([&] { return InMembers(script.members(mainGid), customer, "HOST"); }, 10000));

    QGlobalData::Instance()->CreateMyVideoCtrl();
    MeetingRoomDialog room;
    room.show();
    MeetingRoomGroupDiscussionIn* window = room.GroupDiscussionWindow();
    size_t relayed = 0;
    auto relayUntil = [&](const std::function<bool()>& done) {
        return SpinUntil([&] {
            Relay(meeting.Room(), relayed, room);
            return done();
        }, 10000);
    };

    // Two groups, then the discussion runs.
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    size_t from = member.mark();
    ASSERT_EQ(signal.CreateDiscussionGroup(2, 1), 0);
    const Json::Value groups = member.waitEvent("013610", from)["grs_list"];
    ASSERT_EQ(groups.size(), 2u);
    const std::string groupId = groups[1]["gr_id"].asString();
    const std::string groupName = groups[1]["gr_n"].asString();
    ASSERT_TRUE(relayUntil([&] { return window->Cards().GetGroupName(QString::fromStdString(groupId)).size() > 0; }));
    from = member.mark();
    ASSERT_EQ(signal.StartDiscussion(1, 0, 1, 0, 0, 0), 0);
    member.waitEvent("013522", from);

    // The member calls for help; the host's cards list the call.
    from = member.mark();
    Json::Value ask;
    ask["gr_id"] = groupId;
    ask["apply_id"] = "help-1";
    member.help("050101", ask, false);
    const QString gid = QString::fromStdString(groupId);
    ASSERT_TRUE(relayUntil([&] { return window->HasHelpApply(gid); }));

    // The box's acceptance: the member's request is answered as accepted.
    room.OnHelpBoxAnswer(gid, 1);
    const Json::Value answer = member.waitType("discuss_apply_resp", from);
    EXPECT_EQ(answer["result_code"].asString(), "000000") << answer.toStyledString();
    EXPECT_FALSE(window->HasHelpApply(gid));

    ASSERT_EQ(signal.EndDiscussion(), 0);
    DlgTORMsgBox::CloseAll();
    DlgTORMsgBox::EdnDlgCheckInTip();
    TipHook::Clear();
}
