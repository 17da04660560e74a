// The attendee side panel: the painted list's scrolling, eliding and hit
// tests by role, the whiteboard picker's limit, invitee rows, the button bar
// by role and state, and the mute-all confirmation.

#include "allmuteconfirmwidget.h"
#include "attendeemywidget.h"
#include "attendeewidget.h"
#include "common/utility.h"
#include "messagetip.h"
#include "paneltestsupport.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Rows set by the test.
class FakeRows : public IAttendeeRowSource {
public:
    // Rows are returned by value, so a test's change to `rows` shows only when the widget asks
    // again, on an update or a paint.
    std::vector<AttendeeRow> Rows(List list) const override { return list == List::MicOn ? micOn : rows; }
    bool Searching(List list) const override { return list == List::MicOn ? searchingMicOn : searching; }
    std::vector<InviteeRow> Invitees() const override { return invitees; }
    std::vector<std::string> InviteeSearch() const override { return inviteeSearch; }
    bool SearchingInvitees() const override { return searchingInvitees; }
    int LocalRole() const override { return localRole; }
    bool HasViewer() const override { return hasViewer; }
    bool ForbidScreenShotOn() const override { return forbidOn; }
    int AnnotatorLimit() const override { return limit; }
    // Writes the choice back into `rows`, so the next paint and the test both see it. The unmuted
    // list is left alone, and an unknown id changes nothing.
    void SetAnnotateSelected(const std::string& userId, bool selected) override
    {
        for (AttendeeRow& r : rows) {
            if (r.userId == userId)
                r.annotateSelected = selected;
        }
    }

    std::vector<AttendeeRow> rows, micOn;
    std::vector<InviteeRow> invitees;
    std::vector<std::string> inviteeSearch;
    bool searching = false, searchingMicOn = false, searchingInvitees = false;
    // The roles used in these tests are 1 for the host, 2 for an admin and 3 for an ordinary
    // attendee, which is the default here.
    int localRole = 3;
    bool hasViewer = false, forbidOn = false;
    int limit = 0;
};

// The id also serves as the shown name, so painted names can be compared with ids. Identity 1 is a
// participant and 0 a viewer.
AttendeeRow Row(const std::string& id, int role = 3, int identity = 1, bool self = false)
{
    AttendeeRow r;
    r.userId = id;
    r.name = QString::fromStdString(id);
    r.role = role;
    r.identity = identity;
    r.self = self;
    return r;
}

// ClientFixture is a base and not a member, so it is set up before the `hub` and `list` members,
// which are initialised after all bases.
class AttendeeListTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // The widget and the fixture share one source, so a test changes the list by editing
        // `rows->rows` directly.
        list.SetRowSource(rows);
        // A height of 480 holds exactly ten rows of 48 pixels; the scroll numbers in the tests
        // build on this size.
        list.resize(300, 480);
    }
    void TearDown() override
    {
        // The hub outlives the test, so controls and invitees added here would otherwise turn up
        // in the next one.
        hub->DeleteAllVideoCtrls();
        hub->ClearKoChatUnJoin();
    }
    // Registers the hub's controls for the rows, which presses look up by id.
    void Register()
    {
        for (const AttendeeRow& r : rows->rows) {
            // Skips ids that are already registered, since PressesByRole calls this once per case
            // with repeating users.
            if (!hub->GetVideoCtrlByUserID(r.userId)) {
                auto* c = new CVideoCtrl();
                c->m_strUserId = r.userId;
                hub->InsertVideoCtrl(r.userId, c);
            }
        }
    }
    // Grabbing renders the widget without showing it. Painting is what fills the buttons, names
    // and mark rectangles that the tests read, so it has to be repeated after each change to the
    // rows or the role.
    void Paint() { list.grab(); }
    // The centre of the first painted button of that type in the row of that user.
    QPoint ButtonAt(const std::string& userId, int type)
    {
        // These are the buttons of the last paint. The types used here are 0 for the camera, 1 for
        // the microphone, 2 for "more" and 3 for the whiteboard picker's choice.
        for (const AttendeeItemButton* b : list.Buttons()) {
            if (b->GetUserId() == userId && b->GetType() == type)
                return b->GetRect().center();
        }
        // A point outside the widget stands for "not drawn"; PressesByRole compares against it.
        return QPoint(-1, -1);
    }
    // An angle of 120 is one notch of a usual wheel, and a negative one moves down the list.
    void Wheel(int angle)
    {
        const QPoint at(10, 10);
        QWheelEvent e(at, list.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // sendEvent delivers at once, so the new offset can be read as soon as this returns.
        QCoreApplication::sendEvent(&list, &e);
    }
    QGlobalData* hub = QGlobalData::Instance();
    std::shared_ptr<FakeRows> rows = std::make_shared<FakeRows>();
    AttendeeMyWidget list;
};

TEST_F(AttendeeListTest, ScrollBarAndScrolling)
{
    for (int i = 0; i < 30; ++i)
        rows->rows.push_back(Row("u" + std::to_string(i)));
    list.slotUpdateAttendeeWidget();
    // 30 rows of 48 pixels.
    EXPECT_EQ(list.AllItemHeight(), 1440);
    // The handle is to the view as the view is to the content: 480 * 480 / 1440 = 160.
    EXPECT_EQ(list.ScrollbarHeight(), 160);
    Wheel(-120);
    EXPECT_EQ(list.ScrollY(), 15) << "one notch";
    list.ScrollBy(-100000);
    // The offset stops where the last row touches the bottom edge: 1440 - 480 = 960.
    EXPECT_EQ(list.ScrollY(), 960);
    Paint();
    // At the end of the list the handle starts at 960 * 480 / 1440 = 320 and reaches the bottom,
    // 320 + 160 = 480.
    EXPECT_EQ(list.ScrollbarRect(), QRect(293, 320, 6, 160));
    list.ScrollBy(100000);
    EXPECT_EQ(list.ScrollY(), 0);

    // Content drag follows the pointer; the handle drag maps to the whole height.
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    // Built by hand so that the move reports the left button as held, which makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 200), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &move);
    QTest::mouseRelease(&list, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
    // The pointer went up by 100 pixels, from 300 to 200, so the content moved up with it and the
    // offset grew from 0 to 100.
    EXPECT_EQ(list.ScrollY(), 100);

    list.SetScrollPos(960);
    // Ten rows take exactly the 480 pixels of the view, which leaves nothing to scroll.
    rows->rows.resize(10);
    list.slotUpdateAttendeeWidget();
    EXPECT_EQ(list.ScrollY(), 0) << "the offset beyond the shorter list returns to the top";
}

TEST_F(AttendeeListTest, NoScrollBarForOneRowOrALowList)
{
    rows->rows.push_back(Row("one"));
    list.resize(300, 600);
    list.slotUpdateAttendeeWidget();
    // The same proportion gives 600 * 600 / 48 = 7500 for a single row. A handle taller than the
    // view means that no bar is painted.
    EXPECT_GT(list.ScrollbarHeight(), 600);
    Paint();
    EXPECT_FALSE(list.ScrollbarRect().isValid());
    for (int i = 0; i < 50; ++i)
        rows->rows.push_back(Row("u" + std::to_string(i)));
    list.resize(300, 90);
    list.slotUpdateAttendeeWidget();
    // In proportion the handle would be about 3 pixels here: 90 * 90 / (51 * 48). The result is
    // 4096 instead, far taller than the view, as in the one-row case.
    EXPECT_EQ(list.ScrollbarHeight(), 4096);
}

TEST_F(AttendeeListTest, ElidingCutsWithDotsAndReportsTheWidth)
{
    const QFont font = GetYaHeiFont(14);
    int drawn = 0;
    EXPECT_EQ(AttendeeMyWidget::ElideName(QStringLiteral("Ann"), 145, font, &drawn), QStringLiteral("Ann"));
    // A name that fits is returned unchanged and reports its own width, not the limit.
    EXPECT_EQ(drawn, QFontMetrics(font).horizontalAdvance(QStringLiteral("Ann")));
    const QString longName = QStringLiteral("一个非常非常非常非常长的参会者名字");
    const QString cut = AttendeeMyWidget::ElideName(longName, 145, font, &drawn);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    // Dots added without dropping a character would give exactly three more, so this proves that
    // something was cut.
    EXPECT_LT(cut.size(), longName.size() + 3);
    // A cut name reports the full limit as its width, even if the shortened text is narrower.
    EXPECT_EQ(drawn, 145);

    rows->rows.push_back(Row("x"));
    rows->rows[0].name = longName;
    rows->rows[0].canForbidScreenshot = false;
    // The mark needs both: the restriction is switched on, and the row's client cannot apply it.
    rows->forbidOn = true;
    Paint();
    ASSERT_EQ(list.PaintedNames().size(), 1);
    EXPECT_TRUE(list.PaintedNames()[0].endsWith(QStringLiteral("...")));
    ASSERT_EQ(list.ForbidRects().size(), 1u) << "the mark stands after the cut name";
    // 140 + 5 is the 145 pixels that a cut name reports, so the mark starts at 48 + 145 - 1 = 192.
    EXPECT_EQ(list.ForbidRects()[0].x(), 4 + 32 + 12 + 140 + 5 - 1);
}

// Which press reaches the hub, by the local role and the row.
TEST_F(AttendeeListTest, PressesByRole)
{
    struct Case {
        const char* name;
        int localRole;
        AttendeeRow row;
        int type;          // button pressed
        bool drawn;        // the button exists
        const char* signal; // "mic", "camera", "more" or ""
    };
    AttendeeRow viewer = Row("viewer", 3, 0);
    AttendeeRow self = Row("me", 3, 1, true);
    AttendeeRow other = Row("other");
    AttendeeRow noCamera = Row("nocam");
    noCamera.hasCamera = false;
    // An attendee can switch only their own devices but gets "more" on other rows too. A host's
    // press on someone else's microphone goes through. A viewer's row has no microphone button,
    // and a camera button without a camera is drawn but does nothing.
    const Case cases[] = {
        {"attendee on another's mic", 3, other, 1, true, ""},
        {"attendee on own mic", 3, self, 1, true, "mic"},
        {"attendee on own camera", 3, self, 0, true, "camera"},
        {"attendee on more", 3, other, 2, true, "more"},
        {"host on a viewer's mic place", 1, viewer, 1, false, ""},
        {"host on a viewer's more", 1, viewer, 2, true, "more"},
        {"host on another's mic", 1, other, 1, true, "mic"},
        {"admin on a camera-less camera", 2, noCamera, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows->rows = {c.row};
        // The microphone is drawn open, so a press that gets through must ask to close it.
        rows->rows[0].micOpen = true;
        rows->localRole = c.localRole;
        // Must follow the new row and come before the click, because the press looks up the
        // control by the row's id.
        Register();
        Paint();
        std::vector<std::pair<CVideoCtrl*, bool>> mic, camera;
        std::vector<CVideoCtrl*> more;
        // The connections end with this object at the close of each pass. Without it, lambdas of
        // earlier cases would stay on the hub and write to vectors that no longer exist.
        QObject scope;
        QObject::connect(hub, &QGlobalData::sigClickAttendeeMic, &scope,
                         [&](CVideoCtrl* c, bool open) { mic.push_back({c, open}); });
        QObject::connect(hub, &QGlobalData::sigClickAttendeeCamera, &scope,
                         [&](CVideoCtrl* c, bool open) { camera.push_back({c, open}); });
        QObject::connect(hub, &QGlobalData::sigClickAttendeeMore, &scope, [&](CVideoCtrl* c) { more.push_back(c); });
        QPoint at = ButtonAt(c.row.userId, c.type);
        EXPECT_EQ(at != QPoint(-1, -1), c.drawn);
        if (!c.drawn)
            at = QPoint(list.width() - 98 + 10, 24);
        // Where no button was drawn, the press goes to x = 300 - 98 + 10 = 212 at half the height
        // of the first row, to show that the empty place does not react.
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, at);
        const std::string s = c.signal;
        EXPECT_EQ(mic.size(), s == "mic" ? 1u : 0u);
        EXPECT_EQ(camera.size(), s == "camera" ? 1u : 0u);
        EXPECT_EQ(more.size(), s == "more" ? 1u : 0u);
        if (s == "mic") {
            EXPECT_EQ(mic[0].first, hub->GetVideoCtrlByUserID(c.row.userId));
            EXPECT_FALSE(mic[0].second) << "the opposite of the drawn state";
        }
        if (s == "camera") {
            EXPECT_TRUE(camera[0].second);
        }
    }
}

TEST_F(AttendeeListTest, RoleLabelsAndEmptyStates)
{
    rows->micOn = {};
    list.SetMicOnList(true);
    QSignalSpy count(&list, &AttendeeMyWidget::sigUpdateMicOnNum);
    list.slotUpdateAttendeeWidget();
    ASSERT_EQ(count.count(), 1);
    // The count is sent even when it is zero.
    EXPECT_EQ(count[0][0].toInt(), 0);
    Paint();
    EXPECT_EQ(list.EmptyText(), QStringLiteral("没有未静音的参会者"));
    // The list is as empty as before; only the search flag changes the text.
    rows->searchingMicOn = true;
    Paint();
    EXPECT_EQ(list.EmptyText(), QStringLiteral("没有搜索结果"));
}

TEST_F(AttendeeListTest, WhiteboardPickerLimitAndNoSelf)
{
    rows->rows = {Row("me", 3, 1, true), Row("a"), Row("b"), Row("c")};
    // Two are chosen and the limit is two, so the picker is full before the first press.
    rows->rows[1].annotateSelected = rows->rows[2].annotateSelected = true;
    rows->limit = 2;
    Register();
    list.SetForWhiteBoard(true);
    Paint();
    EXPECT_EQ(list.PaintedNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Without the local user a, b and c take rows 0, 1 and 2, so the centre of c's button lies
    // between 96 and 143, and dividing by 48 gives 2.
    EXPECT_EQ(ButtonAt("c", 3).y() / 48, 2) << "the local user takes no row";
    int radio = 0;
    QObject scope;
    QObject::connect(hub, &QGlobalData::sigWBClickAnnotationItemRadioCheck, &scope, [&](CVideoCtrl*) { ++radio; });
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, ButtonAt("c", 3));
    // A refused press sends no signal and leaves the row as it was.
    EXPECT_EQ(radio, 0);
    EXPECT_FALSE(rows->rows[3].annotateSelected);
    EXPECT_TRUE(TipTexts().isEmpty()) << "the refusal waits 200 ms";
    EXPECT_TRUE(SpinUntil([] { return TipTexts() == QStringList{QStringLiteral("超过最大可选择数量")}; }, 2000));

    // Takes the number chosen from two to one, which makes room for c below.
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, ButtonAt("a", 3));
    EXPECT_EQ(radio, 1);
    EXPECT_FALSE(rows->rows[1].annotateSelected) << "deselecting is never limited";
    // The buttons on screen still show the earlier choice until this paint.
    Paint();
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, ButtonAt("c", 3));
    EXPECT_TRUE(rows->rows[3].annotateSelected);
    EXPECT_EQ(radio, 2);
}

TEST_F(AttendeeListTest, InviteeRowsByStatusAndRole)
{
    list.SetUnJoinList(true);
    Paint();
    EXPECT_EQ(list.EmptyText(), QStringLiteral("没有未入会的参会者"));
    for (const auto& [id, status] : std::vector<std::pair<std::string, int>>{{"joined", 1}, {"calling", 10}, {"late", 11}}) {
        // Each invitee is entered twice: in the hub, whose signals carry this object, and in the
        // row source, which decides what is painted.
        auto* p = new ST_KoChatUnJoinPerson();
        p->qstrOpenID = QString::fromStdString(id);
        p->qstrName = QString::fromStdString(id);
        p->iStatus = status;
        hub->AddOrUpdateKoChatUnJoinPerson(p);
        rows->invitees.push_back({id, p->qstrName, QImage(), status});
    }
    std::vector<QString> remove;
    std::vector<std::pair<QString, bool>> call;
    QObject scope;
    QObject::connect(hub, &QGlobalData::sigKoChatRemoveUnJoinPerson, &scope,
                     [&](ST_KoChatUnJoinPerson* p) { remove.push_back(p->qstrOpenID); });
    QObject::connect(hub, &QGlobalData::sigKoChatReCallUnJoinPerson, &scope,
                     [&](ST_KoChatUnJoinPerson* p, bool again) { call.push_back({p->qstrOpenID, again}); });

    // First an attendee's role: every call and remove place is pressed, and none may reach the
    // hub.
    rows->localRole = 3;
    Paint();
    ASSERT_EQ(list.UnJoinItems().size(), 3);
    for (const UnJoinItemRects* item : list.UnJoinItems()) {
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, item->rectCall.center());
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, item->rectRemove.center());
    }
    EXPECT_EQ(remove.size() + call.size(), 0u) << "an attendee's presses are ignored";

    rows->localRole = 1;
    Paint();
    // Read after the paint, so that the rectangles match the host's view.
    const auto& items = list.UnJoinItems();
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, items[0]->rectCall.center());
    EXPECT_EQ(call.size(), 0u) << "a joined invitee has no call button";
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, items[1]->rectCall.center());
    ASSERT_EQ(call.size(), 1u);
    // The flag tells the two uses of the button apart: false while the invitee is still being
    // called, true for calling again.
    EXPECT_EQ(call[0], std::make_pair(QStringLiteral("calling"), false)) << "cancel the call";
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, items[2]->rectCall.center());
    ASSERT_EQ(call.size(), 2u);
    EXPECT_EQ(call[1], std::make_pair(QStringLiteral("late"), true)) << "call again";
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, items[2]->rectRemove.center());
    EXPECT_EQ(remove, std::vector<QString>{QStringLiteral("late")});

    // The three invitees are still there, but the search result is empty, so the list shows the
    // text for no matches.
    rows->searchingInvitees = true;
    Paint();
    EXPECT_EQ(list.EmptyText(), QStringLiteral("没有搜索结果"));
}

// The hub's own lists through the default row source.
TEST_F(AttendeeListTest, HubListsInTheirOrderAndSearch)
{
    // This widget gets no row source from the test, so it reads the hub's lists through its
    // default one.
    AttendeeMyWidget hubList;
    hubList.resize(300, 480);
    hub->GetMyVideoCtrl()->m_strUserId = "1_me";
    hub->GetMyVideoCtrl()->m_qstrName = QStringLiteral("Me");
    CVideoCtrl* host = AddHubParticipant("2_host", "Host", 1);
    host->m_stCustomerInfo.customer_id = 2;
    CVideoCtrl* talker = AddHubParticipant("3_talk", "Talker", 3);
    talker->m_bMicOpen = true;
    talker->m_stCustomerInfo.customer_id = 3;
    CVideoCtrl* quiet = AddHubParticipant("4_quiet", "Quiet", 3);
    quiet->m_stCustomerInfo.customer_id = 4;
    // The open microphone was set after the participants were added, so the hub has to sort again
    // before the list reads it.
    hub->UpdateUserVectorSort();
    hubList.slotUpdateAttendeeWidget();
    hubList.grab();
    const QStringList names = hubList.PaintedNames();
    ASSERT_GE(names.size(), 3);
    // Only the last three names are compared; rows ahead of them, such as the local user's, may
    // vary.
    EXPECT_EQ(names.mid(names.size() - 3),
              (QStringList{QStringLiteral("Host"), QStringLiteral("Talker"), QStringLiteral("Quiet")}));

    hub->SearchAttendeeListByText(QStringLiteral("Tal"));
    hubList.grab();
    EXPECT_EQ(hubList.PaintedNames(), QStringList{QStringLiteral("Talker")});
    hub->SearchAttendeeListByText(QStringLiteral("zzz"));
    hubList.grab();
    EXPECT_EQ(hubList.EmptyText(), QStringLiteral("没有搜索结果"));
    // The search text is kept in the hub, so it is cleared here for the tests that follow.
    hub->SearchAttendeeListByText(QString());
    *hub->GetMyVideoCtrl() = CVideoCtrl();
}

TEST_F(AttendeeListTest, ForbidMarkTipFollowsTheCursor)
{
    rows->rows = {Row("old")};
    rows->rows[0].canForbidScreenshot = false;
    rows->forbidOn = true;
    // The tip is checked with isVisible, which needs a list that is really shown; grabbing alone
    // would not do.
    list.show();
    Paint();
    ASSERT_EQ(list.ForbidRects().size(), 1u);
    const QRect mark = list.ForbidRects()[0];
    QTest::mouseMove(&list, mark.center());
    EXPECT_TRUE(list.ForbidTip()->isVisible());
    EXPECT_EQ(list.ForbidTip()->Text(), QStringLiteral("该用户端暂不支持“禁止截屏”"));
    // The tip sits directly above the mark, with its lower edge at the mark's top.
    EXPECT_EQ(list.ForbidTip()->y(), mark.top() - list.ForbidTip()->height());
    // This point is below the single 48-pixel row, so it is off the mark as well.
    QTest::mouseMove(&list, QPoint(5, 200));
    EXPECT_FALSE(list.ForbidTip()->isVisible());

    rows->rows[0].self = true;
    Paint();
    EXPECT_TRUE(list.ForbidRects().empty()) << "never on the local user's own row";
}

// ---- the panel's bar -----------------------------------------------------------------

class AttendeePanelTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        panel = std::make_unique<AttendeeWidget>();
        panel->resize(400, 418);
        // The panel asks the lambda for the state each time, so a test edits `state` and then
        // calls RefreshButtons.
        panel->SetStateSource([this] { return state; });
    }
    QStringList Visible() const
    {
        // The names come in this fixed order, so the expected lists must use it too.
        QStringList names;
        for (QPushButton* b : {panel->pushButtonRetrieveHost(), panel->pushButtonApplySpeech(),
                               panel->pushButtonCancelMuteAll(), panel->pushButtonMuteAll(), panel->pushButtonMore()}) {
            // The panel is not shown here, so isVisible would be false for all the buttons;
            // isHidden tells whether a button itself was hidden.
            if (!b->isHidden())
                names << b->objectName();
        }
        return names;
    }
    // Declared before the panel and so destroyed after it, because the panel's state source refers
    // to it.
    AttendeeBarState state;
    std::unique_ptr<AttendeeWidget> panel;
};

TEST_F(AttendeePanelTest, BarByRoleIdentityMicrophoneCreatorSelfUnmuteAndGroup)
{
    struct Case {
        const char* name;
        int identity, role;
        bool mic, creator, selfUnmute, group;
        QStringList visible;
    };
    const QString retrieve = QStringLiteral("pushButtonRetrieveHost"), apply = QStringLiteral("pushButtonApplySpeech");
    const QStringList host{QStringLiteral("pushButtonCancelMuteAll"), QStringLiteral("pushButtonMuteAll"),
                           QStringLiteral("pushButtonMore")};
    // Roles 1 and 2 get the host's bar, but only as participants. Everyone else sees the request
    // to speak while muted and unable to unmute themselves. Taking back the host role is offered
    // to the creator outside a group, whether or not the creator is speaking.
    const Case cases[] = {
        {"host", 1, 1, false, false, false, false, host},
        {"admin", 1, 2, true, true, true, false, host},
        {"host as viewer gets the attendee bar", 0, 1, false, false, false, false, {apply}},
        {"attendee muted", 1, 3, false, false, false, false, {apply}},
        {"attendee speaking", 1, 3, true, false, false, false, {}},
        {"attendee with self-unmute", 1, 3, false, false, true, false, {}},
        {"creator muted", 1, 3, false, true, false, false, {retrieve, apply}},
        {"creator in a group", 1, 3, false, true, false, true, {apply}},
        {"creator speaking", 1, 3, true, true, false, false, {retrieve}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.identity = c.identity;
        state.role = c.role;
        state.micOpen = c.mic;
        state.creator = c.creator;
        state.selfUnmute = c.selfUnmute;
        state.inGroupDiscussion = c.group;
        panel->RefreshButtons();
        EXPECT_EQ(Visible(), c.visible);
        // The reported height is 66 with at least one button and 8 when the bar is empty.
        EXPECT_EQ(panel->GetListHeight(), c.visible.isEmpty() ? 8 : 66);
    }
}

TEST_F(AttendeePanelTest, PlacesOfTheButtons)
{
    state.creator = true;
    panel->RefreshButtons();
    QPushButton* retrieve = panel->pushButtonRetrieveHost();
    QPushButton* apply = panel->pushButtonApplySpeech();
    // The pair is 252 wide and centred in 400, so it starts at 74. The second button stands 132
    // further on, at 206.
    EXPECT_EQ(retrieve->pos(), QPoint((400 - 252) / 2, 12));
    EXPECT_EQ(apply->pos(), QPoint((400 - 252) / 2 + 132, 12));

    state.inGroupDiscussion = true;
    panel->RefreshButtons();
    EXPECT_TRUE(retrieve->isHidden());
    EXPECT_EQ(apply->pos(), QPoint((400 - 252) / 2 + 132, 12)) << "keeps the right-hand place of the pair";

    // Starts from the defaults again, so that the creator and group flags set above do not carry
    // over.
    state = AttendeeBarState();
    state.role = 1;
    panel->RefreshButtons();
    // Three button widths and two gaps of 12 make 289, so the row starts at 55 after integer
    // division. The later places add the widths before them: 100 + 12 = 112, then 112 + 94 + 12 =
    // 218.
    const int row = 100 + 94 + 71 + 24;
    EXPECT_EQ(panel->pushButtonCancelMuteAll()->pos(), QPoint((400 - row) / 2, 12));
    EXPECT_EQ(panel->pushButtonMuteAll()->pos(), QPoint((400 - row) / 2 + 112, 12));
    EXPECT_EQ(panel->pushButtonMore()->pos(), QPoint((400 - row) / 2 + 218, 12));
}

TEST_F(AttendeePanelTest, UnmutedBarHidesWhileNobodySpeaks)
{
    panel->slotUpdateMicOnNum(0);
    EXPECT_TRUE(panel->frameMuteButtons()->isHidden());
    panel->slotUpdateMicOnNum(1);
    EXPECT_FALSE(panel->frameMuteButtons()->isHidden());
}

// The bar's default inputs: the local participant from the hub; without a
// logged-in account and a meeting creator nobody counts as the creator.
TEST_F(AttendeePanelTest, DefaultStateReadsTheLocalParticipant)
{
    // This is the hub's own control and not a copy, so it is reset at the end of the test.
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    me->m_iRole = 2;
    me->m_iIdentity = 0;
    me->m_bMicOpen = true;
    // Static, so it reads the hub directly and is not affected by the state source that the
    // fixture gave its panel.
    const AttendeeBarState s = AttendeeWidget::CurrentState();
    EXPECT_EQ(s.role, 2);
    EXPECT_EQ(s.identity, 0);
    EXPECT_TRUE(s.micOpen);
    EXPECT_FALSE(s.creator);
    *me = CVideoCtrl();
}

TEST_F(AttendeePanelTest, MoreMenuHeightAndPlace)
{
    QSignalSpy menu(panel.get(), &AttendeeWidget::sigShowMoreMenuAttendee);
    state.role = 1;
    state.creatorSameAccount = true;
    panel->RefreshButtons();
    panel->pushButtonMore()->click();
    state.role = 3;
    // There is no RefreshButtons after the role change: the button is still there from the host's
    // bar, and the height follows the state at the moment of the click.
    panel->pushButtonMore()->click();
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu[0][1].toInt(), 100);
    EXPECT_EQ(menu[1][1].toInt(), 145);
    // The menu is centred on the button, 500 + (71 - 131) / 2 = 470, and ends 10 pixels above it,
    // 700 - 145 - 10 = 545.
    EXPECT_EQ(AttendeeWidget::MoreMenuPos(QRect(500, 700, 71, 34), QSize(131, 145)), QPoint(470, 545));
}

// The confirmation: end types 0/1/2, the check box, and the last asking panel.
TEST_F(AttendeePanelTest, MuteAllConfirmation)
{
    state.role = 1;
    panel->RefreshButtons();
    // A second panel with the same state, to see which of the two gets the answer.
    AttendeeWidget other;
    other.SetStateSource([this] { return state; });
    QSignalSpy mute(panel.get(), &AttendeeWidget::sigMuteAll);
    QSignalSpy otherMute(&other, &AttendeeWidget::sigMuteAll);
    QSignalSpy cancelMute(panel.get(), &AttendeeWidget::sigCancelMuteAll);

    panel->pushButtonMuteAll()->click();
    // Both panels use this one confirmation window, and the click above has already opened it.
    AllMuteConfirmWidget* confirm = AllMuteConfirmWidget::GetInstance(nullptr);
    QSignalSpy ends(confirm, &AllMuteConfirmWidget::sigEndMsg);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_FALSE(confirm->toolButtonCheckbox()->isHidden());
    EXPECT_EQ(confirm->toolButtonAllMute()->text(), QStringLiteral("全部静音"));
    EXPECT_EQ(confirm->labelMsg()->text(), QStringLiteral("所有参会者将被静音，请确认是否要进行此操作?"));
    // The box may start either way, so its value is kept and later checks are relative to it.
    const bool start = confirm->AllowSelfUnmute();
    confirm->toolButtonCheckbox()->click();
    // Closing drops the question but not the changed box; the next opening shows the new choice.
    confirm->pushButtonClose()->click();
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_EQ(mute.count(), 0) << "closing emits nothing";

    // Both panels ask in turn without an answer in between, so the second question replaces the
    // first.
    other.pushButtonMuteAll()->click();
    panel->pushButtonMuteAll()->click();
    EXPECT_EQ(confirm->AllowSelfUnmute(), !start) << "the choice left last time";
    confirm->toolButtonAllMute()->click();
    ASSERT_EQ(mute.count(), 1);
    EXPECT_EQ(mute[0][0].toBool(), !start);
    EXPECT_EQ(otherMute.count(), 0) << "only the panel that asked last";

    panel->pushButtonCancelMuteAll()->click();
    // The question about lifting the mute has no self-unmute choice, so the box is hidden and the
    // buttons read yes and no.
    EXPECT_TRUE(confirm->toolButtonCheckbox()->isHidden());
    EXPECT_EQ(confirm->toolButtonAllMute()->text(), QStringLiteral("是"));
    EXPECT_EQ(confirm->toolButtonCancel()->text(), QStringLiteral("否"));
    confirm->toolButtonCancel()->click();
    EXPECT_EQ(cancelMute.count(), 0);
    panel->pushButtonCancelMuteAll()->click();
    confirm->toolButtonAllMute()->click();
    EXPECT_EQ(cancelMute.count(), 1);

    // Dragged by its body.
    panel->pushButtonMuteAll()->click();
    const QPoint before = confirm->pos();
    QTest::mousePress(confirm, Qt::LeftButton, Qt::NoModifier, QPoint(30, 60));
    // Carries the global position as well as the local one, and reports the left button as held,
    // so the window takes it as a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(70, 90), QPointF(confirm->mapToGlobal(QPoint(70, 90))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(confirm, &drag);
    QTest::mouseRelease(confirm, Qt::LeftButton, Qt::NoModifier, QPoint(70, 90));
    // The window moves by the pointer's way from the press: 70 - 30 = 40 and 90 - 60 = 30.
    EXPECT_EQ(confirm->pos(), before + QPoint(40, 30));
    confirm->pushButtonClose()->click();

    std::vector<std::pair<int, int>> seen;
    for (const auto& e : ends)
        seen.push_back({e[0].toInt(), e[1].toInt()});
    // The first number is the end: 0 for confirmed, 1 for declined, 2 for closed. The second is
    // the question: 2 for muting all, 1 for lifting the mute. The question of the other panel that
    // was replaced leaves no entry, so there are five and not six.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 2}, {0, 2}, {1, 1}, {0, 1}, {2, 2}}));
}

} // namespace
