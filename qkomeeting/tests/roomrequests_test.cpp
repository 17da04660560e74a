// The room's requests to the host on their own: a plain widget with the
// request page's frame, tab and dot, a recording host, the participants in
// the client's hub and the signalling adapter recording the host's answers.
#include "roomrequests.h"
#include "roomaskshosts.h"

#include "applylistwidget.h"
#include "controllerfixture.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test hands stMsgContent records to a RoomRequests built over a real frame, dot and tab,
// then reads the result from up to four places: the rows of List(), the calls noted by the
// recording host, the tips caught by TipHook, and the events the signalling adapter was asked to
// send.
class RoomRequestsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        hub = QGlobalData::Instance();
        const char* names[] = {"Host", "Admin", "Asker"};
        // The people get ids 800 to 802 and hub values 1 to 3 in the order host, admin, asker. The
        // tests pick them by index, so the order must stay.
        for (int i = 0; i < 3; ++i) {
            people[i] = DesktopClient(800 + i, "req-" + std::to_string(i));
            AddToHub(people[i], QString::fromLatin1(names[i]), i + 1);
        }
        // The frame sits in a page of its own because the empty-page label is looked up under that
        // page, beside the frame and not inside it.
        page = new QWidget(&room);
        auto* layout = new QVBoxLayout(page);
        frame = new ResizeableWindowWidget(page);
        layout->addWidget(frame);
        tab = new QPushButton(&room);
        // The fixed sizes give the dot test its numbers: a 14 wide dot at the right edge of a 100
        // wide tab belongs at x = 86, y = 0.
        tab->resize(100, 30);
        dot = new QLabel(tab);
        dot->resize(14, 14);
        room.resize(600, 500);
        room.show();
        TipHook::Clear();
        // Built last, since it takes the finished widgets and the host. Tips are cleared just
        // before, so what a test reads comes from its own requests object.
        requests = std::make_unique<RoomRequests>(&room, host, RoomRequests::Widgets{frame, dot, tab});
    }
    void TearDown() override
    {
        // The requests object goes first, while its widgets, the hub's people and the controller
        // set up by the base class still exist.
        requests.reset();
        RemoveFromHub(people);
        // The hub is a shared instance, so a group id set by the help test would otherwise carry
        // over into the next test.
        hub->m_qstrHelpGroupID.clear();
        ControllerTest::TearDown();
    }
    // Fields not named here keep the defaults of stMsgContent. Tests of answers pass an empty
    // code, because those handlers receive the verdict as a separate argument.
    static stMsgContent Rec(const CCustomerInfo& acting, const std::string& code, const std::string& id = {})
    {
        stMsgContent r;
        r.acting = acting;
        r.event_code = code;
        r.request_id = id;
        return r;
    }
    // The fixture never creates this label. The lookup runs afresh on each call and gives null
    // when the page has no such child, so a test asserts on it before using it.
    QLabel* Empty() const { return page->findChild<QLabel*>(QStringLiteral("widgetNoApply")); }

    QGlobalData* hub = nullptr;
    CCustomerInfo people[3]; // host, admin, asker
    QWidget room;
    QWidget* page = nullptr;
    ResizeableWindowWidget* frame = nullptr;
    QPushButton* tab = nullptr;
    QLabel* dot = nullptr;
    RecordingRequestsHost host;
    std::unique_ptr<RoomRequests> requests;
};

TEST_F(RoomRequestsTest, EachRequestKindIsListedUnderItsTabAndAnnounced)
{
    // The position of a code is the apply type expected for it: 040200 is listed as type 0 and
    // 040500 as type 3.
    const char* codes[] = {"040200", "040300", "040400", "040500"};
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(codes[type]);
        const stMsgContent r = Rec(people[2], codes[type], "id-" + std::to_string(type));
        requests->OnPrivilegeApply(&r);
        const QList<DlgAttendeeApplyItem*> rows = requests->List()->RowsTopDown();
        // Rows pile up over the rounds and the newest is on top, so first() is the request just
        // sent.
        ASSERT_EQ(rows.size(), type + 1);
        const ApplyItemInfo top = rows.first()->GetApplyInfo();
        EXPECT_EQ(top.iApplyType, type);
        EXPECT_EQ(top.strAReqID, "id-" + std::to_string(type));
        EXPECT_EQ(top.strAApplyNickName, "Asker");
        EXPECT_EQ(top.strAApplyUserID, MeetingIdOf(people[2]));
        EXPECT_EQ(top.iCustomerID, people[2].customer_id);
        // The number counts requests, not different people: all four come from the same asker, and
        // the tab still ends at 4.
        EXPECT_EQ(tab->text(), QStringLiteral("申请(%1人)").arg(type + 1));
        EXPECT_FALSE(dot->isHidden());
        EXPECT_EQ(dot->pos(), QPoint(tab->width() - dot->width(), 0));
        // The host's calls are not cleared between rounds, so the count grows by exactly one
        // announcement a request.
        EXPECT_EQ(host.calls.count(QStringLiteral("announce")), type + 1);
    }
    EXPECT_TRUE(frame->isAncestorOf(requests->List()));
    // A code that is no request changes nothing.
    const stMsgContent other = Rec(people[2], "040600");
    requests->OnPrivilegeApply(&other);
    EXPECT_EQ(requests->List()->GetApplyCount(), 4);
    EXPECT_EQ(host.calls.count(QStringLiteral("announce")), 4);
}

TEST_F(RoomRequestsTest, AnAnsweredRequestLeavesAndTheLastShowsTheEmptyPage)
{
    for (const char* code : {"040400", "040500"}) {
        // The code doubles as the request id, which leaves two rows of one applicant: type 2 for
        // 040400 and type 3 for 040500.
        const stMsgContent r = Rec(people[2], code, code);
        requests->OnPrivilegeApply(&r);
    }
    ASSERT_NE(Empty(), nullptr);
    EXPECT_TRUE(Empty()->isHidden());
    // Answered elsewhere: the applicant is the broadcast's target.
    stMsgContent answered = Rec(people[0], "040400");
    answered.target = people[1];
    requests->OnPrivilegeApplyBroadcast(&answered);
    EXPECT_EQ(requests->List()->GetApplyCount(), 2) << "another applicant's row stays";
    // The broadcast carries no request id, so the row is found by applicant and kind together.
    // With the asker as target and code 040400, the type 2 row goes and the asker's type 3 row
    // stays.
    answered.target = people[2];
    requests->OnPrivilegeApplyBroadcast(&answered);
    ASSERT_EQ(requests->List()->GetApplyCount(), 1);
    EXPECT_EQ(requests->List()->RowsTopDown().first()->GetApplyInfo().iApplyType, 3);
    answered.event_code = "040500";
    requests->OnPrivilegeApplyBroadcast(&answered);
    EXPECT_EQ(requests->List()->GetApplyCount(), 0);
    EXPECT_EQ(tab->text(), QStringLiteral("申请(0人)"));
    EXPECT_TRUE(dot->isHidden());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(Empty()->isHidden());
    EXPECT_EQ(Empty()->text(), QStringLiteral("没有申请信息"));
}

TEST_F(RoomRequestsTest, TheHostsAnswersFromTheListCarryTheRequestId)
{
    for (const char* id : {"r-agree", "r-refuse"}) {
        // The third letter of the id picks the applicant: 'a' in r-agree gives the asker, 'r' in
        // r-refuse gives the admin.
        const stMsgContent r = Rec(id[2] == 'a' ? people[2] : people[1], "040400", id);
        requests->OnPrivilegeApply(&r);
    }
    // Cleared after the requests are listed, so events 0 and 1 can only come from the two answers
    // below.
    adapter.events.clear();
    requests->List()->slotAgreeBtnClicked("r-agree");
    requests->List()->slotRefuseBntClicked("r-refuse");
    ASSERT_EQ(adapter.events.size(), 2u);
    EXPECT_EQ(adapter.events[0].code, "000000");
    EXPECT_EQ(adapter.events[0].request_id, "r-agree");
    EXPECT_EQ(adapter.events[1].code, "100020");
    EXPECT_EQ(adapter.events[1].request_id, "r-refuse");
    // Both rows leave as soon as they are answered, with no broadcast delivered in between.
    EXPECT_EQ(requests->List()->GetApplyCount(), 0);
    EXPECT_EQ(tab->text(), QStringLiteral("申请(0人)"));
}

TEST_F(RoomRequestsTest, TheSearchSaysWhetherNothingIsAskedOrNothingMatched)
{
    // The order matters: the first case needs a list with no request yet, and the later two share
    // the one request added in the second. "Ask" matches the start of the nickname "Asker".
    const struct {
        bool withRequest;
        QString text;
        bool listed;
        QString empty;
    } cases[] = {
        {false, QString(), false, QStringLiteral("没有申请信息")},
        {true, QStringLiteral("Ask"), true, QString()},
        {true, QStringLiteral("zzz"), false, QStringLiteral("没有搜索结果")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.withRequest && requests->List()->GetApplyCount() == 0) {
            const stMsgContent r = Rec(people[2], "040400", "s");
            requests->OnPrivilegeApply(&r);
        }
        requests->Search(c.text);
        // isVisible() also needs every parent shown, which holds because SetUp shows the room.
        // Exactly one of frame and empty label is visible in each case.
        EXPECT_EQ(frame->isVisible(), c.listed);
        EXPECT_EQ(Empty()->isVisible(), !c.listed);
        if (!c.listed) {
            EXPECT_EQ(Empty()->text(), c.empty);
        }
    }
}

TEST_F(RoomRequestsTest, TheServersWordOnACallForHelpReachesTheHelpButton)
{
    // A direct reply to 050101 depends on its on flag: true switches help on, false only gives the
    // failure tip. In a broadcast, 050100 reports to the group first and then switches help off,
    // and the list comparison checks that order.
    const struct {
        bool broadcast;
        const char* code;
        bool on;
        QStringList calls;
        QStringList tips;
    } cases[] = {
        {false, "050101", true, {QStringLiteral("help:1")}, {}},
        {false, "050101", false, {}, {QStringLiteral("请求帮助失败")}},
        {false, "050100", false, {}, {}},
        {true, "050101", true, {QStringLiteral("groupHelp:050101")}, {}},
        {true, "050100", true, {QStringLiteral("groupHelp:050100"), QStringLiteral("help:0")}, {}},
        {true, "050001", true, {QStringLiteral("help:0")}, {QStringLiteral("主持人已接受请求帮助")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.broadcast ? " broadcast" : ""));
        host.calls.clear();
        TipHook::Clear();
        stMsgContent r = Rec(people[0], c.code);
        r.on = c.on;
        if (c.broadcast)
            requests->OnPrivilegeApplyBroadcast(&r);
        else
            requests->OnPrivilegeApply(&r);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(TipHook::Texts(), c.tips);
    }
    // The host is busy: told only for the group this client asked in.
    hub->m_qstrHelpGroupID = QStringLiteral("g-7");
    // The first two parameters, another group's id and text that cannot be parsed, must both leave
    // the button and the tips alone.
    for (const char* param : {R"({"gr_id":"g-8"})", "not json", R"({"gr_id":"g-7"})"}) {
        SCOPED_TRACE(param);
        host.calls.clear();
        TipHook::Clear();
        stMsgContent busy = Rec(people[0], "050000");
        busy.event_param = param;
        requests->OnPrivilegeApplyBroadcast(&busy);
        const bool ours = std::string(param).find("g-7") != std::string::npos;
        EXPECT_EQ(host.calls, ours ? QStringList{QStringLiteral("help:0")} : QStringList{});
        EXPECT_EQ(TipHook::Texts(), ours ? QStringList{QStringLiteral("主持人正忙，请稍后再试")} : QStringList{});
    }
}

TEST_F(RoomRequestsTest, ARecordAnswerGrantsThePermissionAndStartsOneRecording)
{
    // The answerer's index decides the title in the text. The last case grants while the host is
    // already recording, so the host gets a plain tip and no second record call.
    const struct {
        int answerer;
        bool refused;
        bool recording;
        QString call;
    } cases[] = {
        {0, true, false, QStringLiteral("tip:主持人拒绝您的录制申请")},
        {1, true, false, QStringLiteral("tip:管理员拒绝您的录制申请")},
        {0, false, false, QStringLiteral("record:主持人同意您的录制申请")},
        {1, false, true, QStringLiteral("tip:管理员同意您的录制申请")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        host.calls.clear();
        host.recording = c.recording;
        const stMsgContent r = Rec(people[c.answerer], {});
        requests->OnRecordApplyResult(&r, c.refused);
        // One requests object serves all rounds, so the permission reads false, false, true, true.
        // It follows the answer even when no recording is started.
        EXPECT_EQ(requests->HasRecordPermission(), !c.refused);
        EXPECT_EQ(host.calls, QStringList{c.call});
    }
    host.calls.clear();
    requests->OnRecordApplyResult(nullptr, false);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(RoomRequestsTest, ASpeakAnswerOpensTheMicrophoneOnlyWhenGranted)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        host.calls.clear();
        TipHook::Clear();
        // A new spy each round counts from zero: the signal must come once for a refusal as well
        // as for a grant.
        QSignalSpy shown(hub, &QGlobalData::sigApplySpeechVisible);
        const stMsgContent r = Rec(people[0], {});
        requests->OnSpeakApplyResult(&r, refused);
        EXPECT_EQ(shown.size(), 1);
        if (refused) {
            EXPECT_TRUE(host.calls.isEmpty());
            EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("主持人拒绝您的发言申请")});
        } else {
            // A grant goes wholly through the host, in this order, while a refusal bypasses it and
            // shows up only in TipHook.
            EXPECT_EQ(host.calls, (QStringList{QStringLiteral("hideToolTip"),
                                               QStringLiteral("tip:主持人同意您的发言申请"),
                                               QStringLiteral("speakGranted")}));
        }
    }
}

TEST_F(RoomRequestsTest, ItsRowsAnswerTheRequestIdsAndIgnoreAMissingRecord)
{
    std::set<int> ids;
    for (const RoomRequests::Row& row : RoomRequests::MessageRows())
        ids.insert(row.first);
    EXPECT_EQ(ids, (std::set<int>{WM_PRIVILEGE_APPLY, WM_PRIVILEGE_APPLY_BROADCAST, WM_RECORD_APPLY_RESULT,
                                  WM_SPEAK_APPLY_RESULT}));
    // The set drops duplicates, so equal sizes prove that no message id has two rows.
    EXPECT_EQ(ids.size(), RoomRequests::MessageRows().size());
    QSignalSpy shown(hub, &QGlobalData::sigApplySpeechVisible);
    // A zero in the second place means no record. Every handler must then return without a host
    // call or the speech signal, though the last argument is 1.
    for (const RoomRequests::Row& row : RoomRequests::MessageRows())
        row.second(*requests, KoMsgPayload::Adopt(row.first, 0, 1));
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(shown.size(), 0);
    // With a record: the request is listed, the refusal (lParam 1) is told.
    for (const RoomRequests::Row& row : RoomRequests::MessageRows()) {
        if (row.first == WM_PRIVILEGE_APPLY)
            row.second(*requests, KoMsgPayload::Adopt(row.first,
                                                      reinterpret_cast<uintptr_t>(new stMsgContent(
                                                          Rec(people[2], "040400", "row"))),
                                                      0));
        if (row.first == WM_RECORD_APPLY_RESULT)
            row.second(*requests, KoMsgPayload::Adopt(row.first,
                                                      reinterpret_cast<uintptr_t>(new stMsgContent(
                                                          Rec(people[0], {}))),
                                                      1));
    }
    EXPECT_EQ(requests->List()->GetApplyCount(), 1);
    // The calls follow the order of MessageRows(), so this also expects the apply row to come
    // before the record result row.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("announce"), QStringLiteral("tip:主持人拒绝您的录制申请")}));
}

} // namespace
