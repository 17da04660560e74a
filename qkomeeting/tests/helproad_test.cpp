// A group member's call for help through the local cloud: the member (a raw
// signalling socket) asks, this client hosts the meeting in its real room,
// which takes the middle layer's messages itself; the host's help box opens
// and its "接受" reaches the member.
#include "cloudmeetingjoin.h"
#include "grouproomrelay.h"
#include "signalattendee.h"

#include "dlgtormsgbox.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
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

// The visible boxes over `parent` that show `text`.
std::vector<DlgTORMsgBox*> BoxesSaying(QWidget* parent, const QString& text)
{
    std::vector<DlgTORMsgBox*> found;
    for (DlgTORMsgBox* box : parent->findChildren<DlgTORMsgBox*>()) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"));
        if (box->isVisible() && label && label->text() == text)
            found.push_back(box);
    }
    return found;
}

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
    // The raw member signs in for real and hosts the meeting.
    SignalAttendee member(script.port(), 9011, "dev-member", "乙");
    auto record = script.get("meeting", kNumber);
    ASSERT_TRUE(record);
    (*record)["host_customer_id"] = static_cast<Json::Int64>(member.customer);
    ASSERT_TRUE(script.put("meeting", kNumber, *record));
    const std::string mainGid = std::string("g-") + kNumber;
    member.meetingKey = (*record)["meeting_key"].asString(); // as its lookup hands it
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
    MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(room);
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

    // The member calls for help; the server accepts the call and the host's
    // cards list it.
    from = member.mark();
    Json::Value ask;
    ask["gr_id"] = groupId;
    ask["apply_id"] = "help-1";
    EXPECT_EQ(member.help("050101", ask), "000000");
    const QString gid = QString::fromStdString(groupId);
    ASSERT_TRUE(relayUntil([&] { return window->HasHelpApply(gid); }));

    // The host's box names the group; the call reached the room as the
    // group's call (2064), not as the host's own answer (no failure toast).
    const QString question = QStringLiteral("\"%1\"请求帮助，接受请求吗？").arg(QString::fromStdString(groupName));
    ASSERT_TRUE(relayUntil([&] { return BoxesSaying(&room, question).size() == 1; }))
        << "no help box over the host's room";
    EXPECT_FALSE(TipHook::Texts().contains(QStringLiteral("请求帮助失败")));
    DlgTORMsgBox* box = BoxesSaying(&room, question).front();
    auto* accept = box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text(), QStringLiteral("接受"));
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->text(), QStringLiteral("稍后"));

    // A second call of the same group brings the same box back, no second one.
    Json::Value again = ask;
    again["apply_id"] = "help-2";
    EXPECT_EQ(member.help("050101", again), "000000");
    ASSERT_TRUE(relayUntil([&] {
        int n = 0;
        for (const DiscussHelpApply& a : window->Cards().HelpRequests())
            n += a.gr_id == gid ? 1 : 0;
        return n == 2;
    }));
    EXPECT_EQ(BoxesSaying(&room, question).size(), 1u);

    // "接受": the member's group learns the host accepted, and the host, who
    // sits in the main meeting, goes into the group's room.
    const long long asked = script.lastSeq();
    from = member.mark();
    accept->click();
    const Json::Value told = member.waitType("discuss_apply_bc", from);
    EXPECT_EQ(told["discuss_event"].asString(), "050001") << told.toStyledString();
    EXPECT_EQ(told["req_uuid"].asString(), member.uuid());
    EXPECT_TRUE(SpinUntil([&] {
        for (const Json::Value& r : script.requests("signal:info_update", asked))
            if (r.toStyledString().find("032800") != std::string::npos)
                return true;
        return false;
    }, 10000)) << "no request for the group's room";
    EXPECT_TRUE(BoxesSaying(&room, question).empty());
    EXPECT_TRUE(relayUntil([&] { return signal.IsInGroupDiscussion() && window->IsCurrentMeeting(gid); }))
        << "the host is not in the group's room";

    // The end brings the host back to the main meeting.
    ASSERT_EQ(signal.EndDiscussion(), 0);
    EXPECT_TRUE(relayUntil([&] { return !signal.IsInGroupDiscussion() && InMembers(script.members(mainGid), customer); }))
        << "the host did not return";
    DlgTORMsgBox::CloseAll();
    DlgTORMsgBox::EdnDlgCheckInTip();
    TipHook::Clear();
}
