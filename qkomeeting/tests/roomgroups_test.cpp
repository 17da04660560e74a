// The room's discussion groups on their own: a plain widget for the room, a
// recording host in place of the meeting and the signalling adapter
// recording what the discussion window answers.
#include "roomgroups.h"

#include "controllerfixture.h"
#include "dlgtormsgbox.h"
#include "groupcardsmodel.h"
#include "groupdiscussiondialogs.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "roommessagetable.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the room: what the groups ask of it lands in public lists and counters, while
// RoomCentre and InGroupDiscussion answer from fields a test can set beforehand.
class RecordingGroupsHost : public RoomGroupsHost {
public:
    void PrepareWindow(QWidget* window) override { prepared.push_back(window); }
    QPoint RoomCentre() const override { return centre; }
    void RequestGroupRoom(const std::string& groupId) override { rooms.push_back(groupId); }
    bool InGroupDiscussion() const override { return inGroup; }
    void DiscussionEnded() override { ++ended; }
    void GroupRoomFound() override { ++found; }
    void MeetingTick() override { ++ticks; }

    std::vector<QWidget*> prepared;
    std::vector<std::string> rooms;
    QPoint centre{400, 300};
    bool inGroup = false;
    int ended = 0;
    int found = 0;
    int ticks = 0;
};

// RoomGroups owns its host, so the fixture keeps a plain pointer beside it to read what was
// recorded. That pointer is good only as long as `groups` lives.
class RoomGroupsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        DlgTORMsgBox::CloseAll();
        room.resize(800, 600);
        auto owned = std::make_unique<RecordingGroupsHost>();
        // The pointer has to be taken before the move, because `owned` is empty once RoomGroups
        // has it.
        host = owned.get();
        groups = std::make_unique<RoomGroups>(&room, std::move(owned));
    }
    void TearDown() override
    {
        DlgTORMsgBox::CloseAll();
        // `room` is a member and is destroyed after TearDown, so the groups go while the parent of
        // their windows still exists. From here on `host` dangles.
        groups.reset();
        ControllerTest::TearDown();
    }
    // Runs the concern's row for `msg` with a copy of `record` the way the
    // room's table does.
    bool Route(int msg, const stMsgContent* record)
    {
        // The heap copy is handed to the payload and not deleted here, so a caller may keep its
        // record on the stack and route it again. Null stays null and plays a broadcast that came
        // without its record.
        stMsgContent* copy = record ? new stMsgContent(*record) : nullptr;
        const KoMsgPayload payload = KoMsgPayload::Adopt(msg, reinterpret_cast<uintptr_t>(copy), 0);
        for (const RoomGroups::Row& row : RoomGroups::MessageRows())
            if (row.first == msg) {
                row.second(*groups, payload);
                return true;
            }
        // The result tells whether a row exists for the id, not whether its handler did anything:
        // a null record can be ignored and Route still returns true.
        return false;
    }
    void TwoGroups()
    {
        // The window takes its groups as JSON text, a "grs_list" array whose entries carry the id
        // in "gr_id" and the name in "gr_n". The help tests load g1 and g2 first, so that their
        // calls name groups the window knows.
        QJsonArray list;
        list.append(QJsonObject{{"gr_id", "g1"}, {"gr_n", QString::fromUtf8("讨论组1")}});
        list.append(QJsonObject{{"gr_id", "g2"}, {"gr_n", QString::fromUtf8("讨论组2")}});
        groups->Window()->OnDiscussInfo(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"grs_list", list}}).toJson(QJsonDocument::Compact)));
    }
    static stMsgContent Help(const char* code, const char* group, const char* apply)
    {
        stMsgContent r;
        r.event_code = code;
        // The JSON is pieced together from raw strings: group "g2" and apply "apply-9" give
        // {"gr_id":"g2","apply_id":"apply-9"}. Nothing is escaped, so the arguments must hold no
        // quotes or backslashes.
        r.event_param = std::string(R"({"gr_id":")") + group + R"(","apply_id":")" + apply + R"("})";
        r.target.customer_id = 777;
        r.target.device_id = "dev-asker";
        return r;
    }
    const RecordingAdapter::EventCall* LastEvent(const std::string& code) const
    {
        // Searched from the back, so the newest event with the code wins. The result points into
        // the adapter's own list, so read it before more events are recorded; null means none was
        // sent.
        for (auto it = adapter.events.rbegin(); it != adapter.events.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }

    QWidget room;
    RecordingGroupsHost* host = nullptr;
    std::unique_ptr<RoomGroups> groups;
};

} // namespace

TEST_F(RoomGroupsTest, TheWindowsAreTheRoomsChildrenAndTheDiscussionIdsReachTheConcern)
{
    EXPECT_EQ(groups->Window()->parentWidget(), &room);
    EXPECT_EQ(groups->CreationDialog()->parentWidget(), &room);
    EXPECT_EQ(groups->Loading()->parentWidget(), &room);
    // The ids are looked up in the room's own table, not in MessageRows, so a handler that never
    // got into that table fails here even though Route would find it.
    for (const int msg : {WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE, WM_SIGNAL_ADD_DISCUSSION_GROUP,
                          WM_SIGNAL_DELETE_DISCUSSION_GROUP, WM_SIGNAL_MODIFY_DISCUSSION_NAME, WM_SIGNAL_DISCUSS_013510,
                          WM_SIGNAL_MEMBER_GROUP_STATUS, WM_SIGNAL_END_DISCUSSION, WM_SIGNAL_DISCUSS_013521}) {
        SCOPED_TRACE(msg);
        EXPECT_TRUE(RoomMessageTable::IsRoomMessage(msg)) << "the room's table carries the concern's row";
    }

    // An added group shows on the cards; a broadcast without its record says nothing.
    EXPECT_TRUE(Route(WM_SIGNAL_ADD_DISCUSSION_GROUP, nullptr));
    // The handler ran with a null record, and g7 must still have no name. This also shows that the
    // name found below comes from the second message.
    EXPECT_TRUE(groups->Window()->Cards().GetGroupName("g7").isEmpty());
    stMsgContent added;
    added.event_param = R"({"gr_id":"g7","gr_n":"seven"})";
    ASSERT_TRUE(Route(WM_SIGNAL_ADD_DISCUSSION_GROUP, &added));
    EXPECT_EQ(groups->Window()->Cards().GetGroupName("g7"), QStringLiteral("seven"));

    // The end reaches the room (its groups' chat) only with a record.
    Route(WM_SIGNAL_END_DISCUSSION, nullptr);
    EXPECT_EQ(host->ended, 0);
    // A record left at its defaults is enough: its presence counts, not what it holds.
    stMsgContent end;
    Route(WM_SIGNAL_END_DISCUSSION, &end);
    EXPECT_EQ(host->ended, 1);
}

TEST_F(RoomGroupsTest, TheGroupsMadeBringUpTheDiscussionWindowThroughTheRoom)
{
    // Shown first, so that finding it hidden after the message proves the handler closed it.
    groups->CreationDialog()->show();
    // Unlike the added group and the end, this message acts without a record.
    ASSERT_TRUE(Route(WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE, nullptr));
    EXPECT_FALSE(groups->CreationDialog()->isVisible());
    EXPECT_TRUE(groups->Window()->isVisible());
    // The room gets to prepare the window once per showing, which is why the list is cleared
    // before the second half counts again.
    ASSERT_EQ(host->prepared.size(), 1u);
    EXPECT_EQ(host->prepared[0], groups->Window());
    groups->Window()->hide();

    // From the more panel while no discussion runs: the creation window.
    host->prepared.clear();
    // No rights record has come in during this test, so no discussion counts as running and the
    // creation window is chosen.
    groups->ShowFromMore();
    EXPECT_TRUE(groups->CreationDialog()->isVisible());
    ASSERT_EQ(host->prepared.size(), 1u);
    EXPECT_EQ(host->prepared[0], groups->CreationDialog());
}

TEST_F(RoomGroupsTest, TheGroupRoomsAnswerReadsItsChatOrEndsTheLoadingWithTheFailure)
{
    SDKSignal* sdk = SDKSignal::GetInstance();
    // The spy listens on the same signal the groups use, so it sees both what this test emits and
    // what the groups send out themselves.
    QSignalSpy loading(sdk, &SDKSignal::sigShowOrHideDiscussLoading);
    emit sdk->sigShowOrHideDiscussLoading(true, QStringLiteral("joining"));
    ASSERT_TRUE(groups->Loading()->isVisible());
    // Drops the test's own "joining" emission; whatever is counted from here on was sent by the
    // groups.
    loading.clear();

    // Code 0 is the success: the room is told through GroupRoomFound and the loading signal stays
    // quiet.
    emit sdk->sigSignalGetGroupMeetingInfoResponse(0);
    EXPECT_EQ(host->found, 1) << "the group's room has a chat of its own";
    EXPECT_TRUE(loading.isEmpty());

    // With a code other than 0 the room is not told, so `found` stays at 1. The groups emit the
    // loading signal with false instead, and their own loading window hides on it too.
    emit sdk->sigSignalGetGroupMeetingInfoResponse(30001);
    EXPECT_EQ(host->found, 1);
    ASSERT_EQ(loading.size(), 1) << "the failure ends the loading for every listener";
    EXPECT_FALSE(loading[0][0].toBool());
    EXPECT_EQ(loading[0][1].toString(), QString::fromUtf8("正在加入讨论"));
    EXPECT_FALSE(groups->Loading()->isVisible());
}

TEST_F(RoomGroupsTest, TheRoomsMeetingTickAndTheDiscussionSecondsRunInTheConcern)
{
    // Nothing in the test starts the tick, so it has been running since the groups were built.
    EXPECT_TRUE(groups->Clock().IsMeetingTickRunning());
    // qWaitFor keeps the event loop turning, which a timer needs to fire; a plain sleep would
    // leave `ticks` at 0.
    ASSERT_TRUE(QTest::qWaitFor([this] { return host->ticks >= 1; }, 10000)) << "the tick reaches the room";
    CGlobal& g = CGlobal::Instance();
    // A leftover value makes the restart visible: 42 must drop to 0 when the count starts.
    g.m_iDiscussSeconds = 42;
    groups->Clock().StartDiscussCount();
    EXPECT_EQ(g.m_iDiscussSeconds, 0) << "the meeting's own counter";
    groups->Clock().StopDiscussCount();
    groups->Clock().StopMeetingTick();
}

TEST_F(RoomGroupsTest, TheRightsRecordDecidesTheHelpEntryAndTheAdminEntry)
{
    struct Case {
        const char* text;
        bool inGroup;
        QString auth;
        int status;
        bool helpEntry;
        bool canSetAdmin;
    };
    // The first two rows differ only in whether this client is in a group, which alone turns the
    // help entry on for a VIEWER. The HOST row is in a group as well, yet gets the right to set
    // administrators and no help entry.
    const Case cases[] = {
        {R"({"auth":"VIEWER","discuss_status":2})", true, "VIEWER", 2, true, false},
        {R"({"auth":"VIEWER","discuss_status":2})", false, "VIEWER", 2, false, false},
        {R"({"auth":"HOST","discuss_status":1,"max_grs":9})", true, "HOST", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Whether this client is in a group comes from the host and not from the record's text, so
        // it is set apart from it.
        host->inGroup = c.inGroup;
        groups->OnAuth(QString::fromUtf8(c.text));
        EXPECT_EQ(groups->AuthText(), c.auth);
        EXPECT_EQ(groups->Auth().discuss_status, c.status);
        EXPECT_EQ(groups->IsHelpEntryShown(), c.helpEntry);
        EXPECT_EQ(CGlobal::Instance().m_bCanSetAdmin, c.canSetAdmin);
    }
    // The rows ran against one object, so the last record is still in force: HOST, status 1, nine
    // groups. The checks below start from that state.
    EXPECT_EQ(groups->Auth().max_grs, 9);
    // Text that is no JSON leaves the record as it was.
    groups->OnAuth(QStringLiteral("{not json"));
    EXPECT_EQ(groups->AuthText(), QStringLiteral("HOST"));
    // A re-creation forgets the running discussion.
    groups->OnRecreate();
    // The status goes from the 1 of the HOST record to 0, and the creation window opens for the
    // new groups.
    EXPECT_EQ(groups->Auth().discuss_status, 0);
    EXPECT_TRUE(groups->CreationDialog()->isVisible());
}

TEST_F(RoomGroupsTest, AcceptingACallForHelpAnswersItAndAsksTheMeetingForTheGroupsRoom)
{
    TwoGroups();
    const stMsgContent call = Help("050101", "g2", "apply-9");
    groups->OnHelpBroadcast(&call);
    DlgTORMsgBox* box = groups->HelpBox("g2");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &room);
    // The same call, apply-9, arrives twice; the box already open for g2 is kept instead of a
    // second one being stacked on it.
    groups->OnHelpBroadcast(&call);
    EXPECT_EQ(groups->HelpBox("g2"), box) << "one box per group";
    // Showing the question asks the meeting for nothing; that waits for the OK button.
    EXPECT_TRUE(host->rooms.empty());

    box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    // Lets whatever the click has queued run before the results are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(groups->HelpBox("g2"), nullptr);
    ASSERT_NE(LastEvent("050001"), nullptr) << "the call is answered";
    // One request, although the call came twice.
    EXPECT_EQ(host->rooms, std::vector<std::string>{"g2"});
}

TEST_F(RoomGroupsTest, LaterLeavesTheCallAndItsWithdrawalTakesTheBoxAway)
{
    TwoGroups();
    const stMsgContent call = Help("050101", "g1", "apply-1");
    groups->OnHelpBroadcast(&call);
    ASSERT_NE(groups->HelpBox("g1"), nullptr);
    // Cancel means later: no answer goes out, no room is asked for, and the window goes on listing
    // the application.
    groups->HelpBox("g1")->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->rooms.empty());
    EXPECT_EQ(LastEvent("050001"), nullptr);
    EXPECT_TRUE(groups->Window()->HasHelpApply("g1"));

    // A second call opens a box again, which stays while any call of the group does.
    const stMsgContent second = Help("050101", "g1", "apply-2");
    groups->OnHelpBroadcast(&second);
    // A guarded pointer tells a box that was really destroyed from one the groups merely forgot;
    // HelpBox returning null could mean either.
    QPointer<DlgTORMsgBox> again = groups->HelpBox("g1");
    ASSERT_FALSE(again.isNull());
    // Apply-1 was put off, not settled, so g1 now has two calls open. Withdrawing apply-1 leaves
    // apply-2 and the box stays; withdrawing apply-2 leaves none and the box goes.
    const stMsgContent firstWithdrawn = Help("050100", "g1", "apply-1");
    groups->OnHelpBroadcast(&firstWithdrawn);
    EXPECT_EQ(groups->HelpBox("g1"), again.data());
    const stMsgContent secondWithdrawn = Help("050100", "g1", "apply-2");
    groups->OnHelpBroadcast(&secondWithdrawn);
    EXPECT_EQ(groups->HelpBox("g1"), nullptr);
    // processEvents does not carry out a deleteLater, so the deferred deletions are sent by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(again.isNull());
    EXPECT_TRUE(host->rooms.empty());
}
