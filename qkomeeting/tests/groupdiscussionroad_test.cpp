// A discussion in groups between a host (a raw signalling socket) and this
// client, through the local cloud: the real controller, signalling helper
// and meeting room, and the cloud's groups and group rooms.
#include "cloudmeetingjoin.h"
#include "meetingroomdialogaccess.h"
#include "grouproomrelay.h"
#include "signalattendee.h"

#include "ckosignallistener.h"
#include "confirmwidget3.h"
#include "dlgtormsgbox.h"
#include "meetingroomdialog.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "toolbarbutton.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <localcloud/localcloudscript.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using grouproad::InMembers;

// Two of the tests join this number; the one about the leave box joins 912000294. Join derives the
// main room's id from it, here g-912000293.
const char* const kNumber = "912000293";

// A meeting hosted by a raw signalling socket (customer 9001) that this
// client joins, with the real room shown and fed the discussion records.
class GroupRoomRoadTest : public ::testing::Test {
protected:
    // Builds the scene in a fixed order: cloud record, host socket, client join, then the room
    // dialog. The ASSERTs return only from this method, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with empty optionals and a null
    // window.
    void Join(const char* number, const char* topic, const char* name)
    {
        ASSERT_TRUE(script.ok());
        meeting_.emplace(script, number, topic);
        ASSERT_TRUE(meeting_->ok());
        // The raw host signs in for real and hosts the meeting.
        host_.emplace(script.port(), 9001, "dev-host", "主持人");
        // The stored record is read, changed and written back whole, so its other fields, such as
        // the meeting key used below, survive.
        auto record = script.get("meeting", number);
        ASSERT_TRUE(record);
        (*record)["host_customer_id"] = static_cast<Json::Int64>(host_->customer);
        ASSERT_TRUE(script.put("meeting", number, *record));
        mainGid = std::string("g-") + number;
        host_->meetingKey = (*record)["meeting_key"].asString(); // as its lookup hands it
        ASSERT_EQ(host_->join(mainGid), "0");

        QString qnumber = QString::fromLatin1(number), qname = QString::fromUtf8(name);
        meeting_->Controller()->JoinMeeting(qname, qnumber, false, true, nullptr);
        // JoinMeeting returns before the room is there, so Room() is tested for null first and its
        // init count second, for up to 15 s.
        ASSERT_TRUE(SpinUntil([&] { return meeting_->Room() && meeting_->Room()->inits > 0; }, 15000));
        // Two ids name this client: the customer id, used in the cloud's member lists, and the
        // meeting user id, used as uuid in the discussion events.
        customer = CKoAccountHelper::GetInstance().GetCustomerId();
        // The room's init is seen on the client's side only; this waits for the cloud's list as
        // well, because tests later check that the client left this list and came back to it.
        ASSERT_TRUE(SpinUntil([&] { return InMembers(script.members(mainGid), customer); }, 10000));
        QGlobalData::Instance()->CreateMyVideoCtrl();
        room_.emplace();
        room_->show();
        window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room_);
        ASSERT_NE(window, nullptr);
    }

    // The host puts the attendee `uuid` into the group; the room learns it.
    void Assign(const std::string& groupId, const std::string& uuid, const char* name)
    {
        Json::Value assign;
        assign["gr_id"] = groupId;
        assign["uuid"] = uuid;
        assign["u_n"] = name;
        assign["u_s"] = 0;
        ASSERT_EQ(host_->event("013511", assign), "0");
        // The host's answer says nothing about the client. The window knows its group only after
        // the record was relayed, so the wait is on the group id it holds.
        ASSERT_TRUE(relayUntil([&] { return window->Info().allocate_grs.toStdString() == groupId; }));
    }

    // The host starts the discussion: members moved at once, free to return,
    // no time limit.
    void StartMovingAtOnce()
    {
        // Returns once the host has its answer, not once the client has moved; a caller still has
        // to run relayUntil for the move.
        Json::Value start;
        start["allow_choose"] = 0;
        start["auto_join_discuss"] = 1;
        start["free_return"] = 1;
        start["timed_end_discuss"] = 0;
        start["timed_end_remind"] = 0;
        start["countdown"] = 0;
        ASSERT_EQ(host_->event("013522", start), "0");
    }

    // Groups made, this client assigned to the second one and moved into
    // its room as the discussion starts; the group's id.
    std::string IntoItsGroupRoom()
    {
        // Marked before the event goes out: the broadcast may arrive before waitEvent starts
        // looking, and it searches from this mark on.
        size_t from = host_->mark();
        Json::Value create;
        create["create_grs"] = 2;
        create["allocate_type"] = 1;
        EXPECT_EQ(host_->event("013500", create), "0");
        const Json::Value groups = host_->waitEvent("013610", from)["grs_list"];
        // Two groups made show as three, since the window keeps a "default" group for the
        // unassigned. ASSERT needs a void function, so failure is told by an empty id, which the
        // caller must check.
        if (groups.size() != 2u || !relayUntil([&] { return window->Cards().Groups().size() == 3; }))
            return {};
        const std::string groupId = groups[1]["gr_id"].asString();
        const std::string own = CKoAccountHelper::GetInstance().GetMeetingUserId();
        Assign(groupId, own, "乙");
        StartMovingAtOnce();
        if (!relayUntil([&] { return CKoSignalHelper::GetInstance().IsInGroupDiscussion(); }))
            return {};
        return groupId;
    }

    // The help button's call, "邀请主持人" answered in its box; true once the
    // host got it.
    bool CallForHelp()
    {
        const size_t from = host_->mark();
        // The timer runs before the call and stops right after it, so the box must be answered
        // while slotToolbarHelpClicked is still processing events. A click placed after the call
        // would come too late.
        QTimer invite;
        QObject::connect(&invite, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* label = w->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"));
                auto* ok = w->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
                // Other top-level windows come by here too, and findChild yields null for those
                // without these widgets. Only the visible box with exactly this text is pressed.
                if (w->isVisible() && label && ok &&
                    label->text() == QString::fromUtf8("您可邀请主持人加入讨论组为您提供帮助"))
                    ok->click();
            }
        });
        invite.start(20);
        room_->slotToolbarHelpClicked(true);
        invite.stop();
        return host_->waitType("discuss_apply_bc", from)["discuss_event"].asString() == "050101";
    }

    // Each poll first relays the discussion records to the room and then tests the condition. The
    // window learns of the host's orders through this relay, so waits on its state use this method
    // and not plain SpinUntil.
    bool relayUntil(const std::function<bool()>& done)
    {
        return SpinUntil([&] {
            grouproad::Relay(meeting_->Room(), relayed, *room_);
            return done();
        }, 10000);
    }

    // Members are destroyed from the bottom up: the dialog goes first, then the host, the meeting,
    // the cloud, the client's set-up and last the temporary home. Keep the order, since the upper
    // ones serve the lower.
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    // Optional so that Join can create them at the right point in its order, with the number and
    // topic a test passes in.
    std::optional<CloudMeetingJoin> meeting_;
    std::optional<SignalAttendee> host_;
    std::string mainGid, customer;
    std::optional<MeetingRoomDialog> room_;
    MeetingRoomGroupDiscussionIn* window = nullptr;
    size_t relayed = 0;
};

} // namespace

TEST_F(GroupRoomRoadTest, TheHostsGroupsMoveThisClientThroughItsGroupRoomAndBack)
{
    ASSERT_NO_FATAL_FAILURE(Join(kNumber, "周会", "乙"));
    CloudMeetingJoin& meeting = *meeting_;
    SignalAttendee& host = *host_;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();

    // Two groups; the client's own entry is in the unassigned list.
    size_t from = host.mark();
    Json::Value create;
    create["create_grs"] = 2;
    create["allocate_type"] = 1;
    ASSERT_EQ(host.event("013500", create), "0");
    const Json::Value groups = host.waitEvent("013610", from)["grs_list"];
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_TRUE(relayUntil([&] { return window->Cards().Groups().size() == 3; }));
    EXPECT_EQ(window->GetAuth(), QStringLiteral("VIEWER"));
    // Status 1 means that no discussion runs yet, 2 that one is running. The end below brings it
    // back to 1, not to 0.
    EXPECT_EQ(window->GetDiscussStatus(), 1);
    const std::string own = CKoAccountHelper::GetInstance().GetMeetingUserId();
    ASSERT_TRUE(relayUntil([&] { return window->Cards().Members("default").size() == 1; }));
    EXPECT_EQ(window->Cards().Members("default")[0].uuid.toStdString(), own)
        << "the cloud names the client as the client names itself";

    // Assigned to the second group, then the discussion starts with moves at once.
    const std::string groupId = groups[1]["gr_id"].asString();
    ASSERT_NO_FATAL_FAILURE(Assign(groupId, own, "乙"));
    // Tips are dropped here so that the invitation found below must come from the start, not from
    // the assignment before it.
    TipHook::Clear();
    ASSERT_NO_FATAL_FAILURE(StartMovingAtOnce());
    // Read before the next relayUntil hands the start to the room, so the re-join can still be
    // told from earlier ones.
    const int rejoinsBefore = meeting.Room()->rejoins;
    ASSERT_TRUE(relayUntil([&] { return signal.IsInGroupDiscussion() && meeting.Room()->rejoins > rejoinsBefore; }))
        << "the client sits in its group room, and the room re-joined into it";
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("主持人邀请您加入讨论组2"))) << TipTexts().join("|").toStdString();
    EXPECT_EQ(window->CurrentGroupRoom().gr_id.toStdString(), groupId);
    // A group has two ids: gr_id in the events, and global_discuss_id for its room, under which
    // the cloud keeps the member list.
    const std::string groupGid = window->CurrentGroupRoom().global_discuss_id.toStdString();
    EXPECT_TRUE(InMembers(script.members(groupGid), customer));
    EXPECT_FALSE(InMembers(script.members(mainGid), customer));

    // The help button, and "邀请主持人" in its box: the call of this group
    // reaches the host, and the server's acceptance turns the button into
    // "取消请求".
    auto* help = qobject_cast<ToolbarButton*>(room_->GetToolBar()->findChild<QToolButton*>("toolButtonHelp"));
    ASSERT_NE(help, nullptr);
    // Moved forward to just before the click, so the waits below cannot be met by messages from
    // the group set-up.
    from = host.mark();
    QTimer invite;
    QObject::connect(&invite, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* label = w->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"));
            auto* ok = w->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
            if (w->isVisible() && label && ok && label->text() == QString::fromUtf8("您可邀请主持人加入讨论组为您提供帮助") &&
                ok->text() == QString::fromUtf8("邀请主持人"))
                ok->click();
        }
    });
    invite.start(20);
    room_->slotToolbarHelpClicked(true);
    invite.stop();
    const Json::Value call = host.waitType("discuss_apply_bc", from);
    EXPECT_EQ(call["discuss_event"].asString(), "050101");
    EXPECT_EQ(call["req_uuid"].asString(), own);
    EXPECT_NE(call["discuss_event_param"].asString().find(groupId), std::string::npos) << call.toStyledString();
    const Json::Value helps = host.waitEvent("013630", from);
    ASSERT_EQ(helps["apply_list"].size(), 1u);
    EXPECT_EQ(helps["apply_list"][0]["apply_uuid"].asString(), own);
    EXPECT_EQ(helps["gr_id"].asString(), groupId);
    EXPECT_TRUE(SpinUntil([&] { return help->Caption() == QString::fromUtf8("取消请求"); }, 10000))
        << help->Caption().toStdString();
    EXPECT_FALSE(TipTexts().contains(QString::fromUtf8("请求帮助失败")));

    // The host is busy ("050000"): this client's box says so and the button
    // asks again.
    Json::Value busy;
    busy["gr_id"] = groupId;
    busy["apply_id"] = helps["apply_list"][0]["apply_id"];
    busy["apply_uuid"] = own;
    // Help answers report success as "000000", while event reports it as "0".
    EXPECT_EQ(host.help("050000", busy), "000000");
    const QString later = QString::fromUtf8("主持人正忙，请稍后再试");
    EXPECT_TRUE(SpinUntil([&] {
        for (DlgTORMsgBox* box : room_->findChildren<DlgTORMsgBox*>())
            if (box->isVisible() && box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))->text() == later)
                return true;
        return false;
    }, 10000)) << "no busy box";
    EXPECT_EQ(help->Caption(), QString::fromUtf8("请求帮助"));

    // The end brings the client back to the main meeting and tells it so.
    ASSERT_EQ(host.event("013520"), "0");
    ASSERT_TRUE(relayUntil([&] { return InMembers(script.members(mainGid), customer); }));
    EXPECT_EQ(window->GetDiscussStatus(), 1);
    DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))->text(), QString::fromUtf8("分组讨论已结束"));
    // Being listed in the main room does not yet mean that the signalling helper has dropped its
    // flag, so this gets a wait of its own.
    ASSERT_TRUE(relayUntil([&] { return !signal.IsInGroupDiscussion(); }));
    // The single box and the recorded tips belong to the whole program; left in place they would
    // show up in the next test.
    DlgTORMsgBox::EdnDlgCheckInTip();
    TipHook::Clear();
}

namespace {

TEST_F(GroupRoomRoadTest, AMemberFreeToReturnGoesBackToTheMainMeetingFromTheLeaveBox)
{
    ASSERT_NO_FATAL_FAILURE(Join("912000294", "组会", "丙"));
    SignalAttendee& host = *host_;
    MeetingRoomDialog& room = *room_;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();

    // One group with this client in it; the discussion lets members return.
    size_t from = host.mark();
    Json::Value create;
    create["create_grs"] = 1;
    create["allocate_type"] = 1;
    ASSERT_EQ(host.event("013500", create), "0");
    const Json::Value groups = host.waitEvent("013610", from)["grs_list"];
    ASSERT_EQ(groups.size(), 1u);
    const std::string groupId = groups[0]["gr_id"].asString();
    const std::string own = CKoAccountHelper::GetInstance().GetMeetingUserId();
    ASSERT_TRUE(relayUntil([&] { return window->Cards().Members("default").size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Assign(groupId, own, "丙"));
    ASSERT_NO_FATAL_FAILURE(StartMovingAtOnce());
    // IsFreeReturn follows from free_return = 1 in the start record; the move and this right must
    // both have reached the client before the leave box is opened.
    ASSERT_TRUE(relayUntil([&] { return signal.IsInGroupDiscussion() && window->IsFreeReturn(); }))
        << "in the group room, free to return";
    const std::string groupGid = window->CurrentGroupRoom().global_discuss_id.toStdString();
    ASSERT_TRUE(SpinUntil([&] { return InMembers(script.members(groupGid), customer); }, 10000));
    EXPECT_NE(window->GetAuth(), QStringLiteral("HOST"));

    // The leave box offers leaving or returning; returning moves the client.
    room.slotToolbarMeetingClose();
    // The close slot returns with its box still open, so the box can be fetched and pressed here;
    // the help box needed a timer.
    ConfirmWidget3* box = MeetingRoomDialogTestAccess::LeaveConfirm(room);
    ASSERT_NE(box, nullptr) << "a member free to return gets the three-button box";
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("pushButtonYes"))->text(), QStringLiteral("离开会议"));
    EXPECT_EQ(box->findChild<QToolButton*>(QStringLiteral("toolButtonReturn"))->text(), QStringLiteral("返回主会场"));
    box->on_toolButtonReturn_clicked();
    EXPECT_TRUE(relayUntil([&] { return InMembers(script.members(mainGid), customer); }))
        << "the client is back in the main meeting";
    EXPECT_FALSE(InMembers(script.members(groupGid), customer));
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(room), 0) << "returning is no leave";
    DlgTORMsgBox::CloseAll();
    TipHook::Clear();
}

} // namespace

TEST_F(GroupRoomRoadTest, TheDiscussionsEndDropsThisClientsPendingCallForHelp)
{
    ASSERT_NO_FATAL_FAILURE(Join(kNumber, "周会", "乙"));
    const std::string groupId = IntoItsGroupRoom();
    ASSERT_FALSE(groupId.empty());
    auto* help = qobject_cast<ToolbarButton*>(room_->GetToolBar()->findChild<QToolButton*>("toolButtonHelp"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(CallForHelp());
    // Waiting for the caption makes sure that the call stands, with its group and request id
    // stored, before the host ends the discussion.
    EXPECT_TRUE(SpinUntil([&] { return help->Caption() == QString::fromUtf8("取消请求"); }, 10000))
        << help->Caption().toStdString();
    QGlobalData* hub = QGlobalData::Instance();
    EXPECT_EQ(hub->m_qstrHelpGroupID.toStdString(), groupId);
    EXPECT_FALSE(hub->m_strHelpRequestId.isEmpty());

    // The host ends the discussion while the call stands.
    ASSERT_EQ(host_->event("013520"), "0");
    // The checks below do not wait any more: by the time the status reads 1, the group id, the
    // request id, the caption and the checked state must already be reset together.
    ASSERT_TRUE(relayUntil([&] { return window->GetDiscussStatus() == 1; }));
    EXPECT_TRUE(hub->m_qstrHelpGroupID.isEmpty());
    EXPECT_TRUE(hub->m_strHelpRequestId.isEmpty());
    EXPECT_EQ(help->Caption(), QString::fromUtf8("请求帮助"));
    EXPECT_FALSE(help->isChecked());
    ASSERT_TRUE(relayUntil([&] { return !CKoSignalHelper::GetInstance().IsInGroupDiscussion(); }));
    DlgTORMsgBox::EdnDlgCheckInTip();
    DlgTORMsgBox::CloseAll();
    TipHook::Clear();
}
