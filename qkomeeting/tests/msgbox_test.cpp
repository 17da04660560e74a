/*
 * Opens DlgTORMsgBox boxes as modal, single, typed and free ones and checks their layout, the
 * answers they give and how long they live. A box reports through a callback, which Answers
 * collects, and the modal calls also return the result. Many boxes go away by deferred deletion,
 * so the tests call FlushDeletes before they look at a QPointer. Modal calls block, so what
 * happens inside them is queued with WhenOpen beforehand. Boxes also listen and report to the
 * QGlobalData hub and look at the share status, both of which are shared by the whole process.
 */
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/sharemanager.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// deleteLater() only posts an event, and Qt carries it out when control returns to an event loop,
// which a test body doesn't do by itself. Sending the DeferredDelete events for the null receiver,
// meaning all objects, deletes the boxes at once.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns null when no child button has this object name. The callers use the result directly, so
// a renamed button in the form ends the run instead of failing a check.
QPushButton* Button(QWidget* box, const char* name)
{
    return box->findChild<QPushButton*>(QLatin1String(name));
}

// Every answer a box gave, in order.
struct Answers {
    std::vector<int> results;
    DlgTORMsgBox::Callback Callback()
    {
        // The callback points back at this object, so an Answers must stay where it is for as long
        // as a box can still answer.
        return [this](int r, void* data) {
            EXPECT_EQ(data, nullptr);
            results.push_back(r);
        };
    }
};

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override { TipHook::Clear(); }
    void TearDown() override
    {
        // Empties the typed boxes, then the single one, and flushes last so that deletions posted
        // by either call are done before the next test starts.
        DlgTORMsgBox::CloseAll();
        DlgTORMsgBox::EdnDlgCheckInTip();
        FlushDeletes();
        TipHook::Clear();
    }
};

// Runs `act` on the modal box as soon as it is open.
void WhenOpen(std::function<void(DlgTORMsgBox*)> act)
{
    // A timer of 0 ms fires in the next turn of an event loop. The test runs none, so that is the
    // nested loop of the modal box, and by then the box is open. `act` is captured by value
    // because WhenOpen has returned long before it runs.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<DlgTORMsgBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

} // namespace

// An empty cancel text hides Cancel and leaves OK alone at (400 - 100) / 2 = 150. A pair is
// centred as a whole with Cancel on the left: 80 + 12 + 80 = 172 starts at (400 - 172) / 2 = 114
// and puts OK at 206. With 100 px buttons the pair is 212 wide and starts at 94, so OK is at 206
// again. The length of the OK text picks the width: two characters give 80, five give 100.
TEST_F(MsgBoxTest, ButtonLayoutByCancelAndOkTexts)
{
    struct Case {
        const char* ok;
        const char* cancel;
        bool cancelShown;
        QRect okGeometry;
        QRect cancelGeometry;
    } cases[] = {
        // Frame 400 wide: one centred OK at its form size.
        {"我知道了", "", false, QRect(150, 162, 100, 34), QRect()},
        // Fewer than five characters: 80 px pair, 12 px apart, centred.
        {"确定", "取消", true, QRect(206, 162, 80, 34), QRect(114, 162, 80, 34)},
        // Five characters: 100 px pair.
        {"返回主会场", "取消", true, QRect(206, 162, 100, 34), QRect(94, 162, 100, 34)},
    };
    for (const Case& c : cases) {
        Answers a;
        DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBoxOn(QStringLiteral("提示"), QStringLiteral("正文"), a.Callback(),
                                                             nullptr, true, QString::fromUtf8(c.ok),
                                                             QString::fromUtf8(c.cancel));
        ASSERT_NE(box, nullptr);
        QPushButton* ok = Button(box, "pushButtonOK");
        QPushButton* cancel = Button(box, "pushButtonCancel");
        EXPECT_EQ(ok->text(), QString::fromUtf8(c.ok));
        EXPECT_EQ(cancel->isVisible(), c.cancelShown) << c.ok;
        EXPECT_EQ(ok->geometry(), c.okGeometry) << c.ok;
        // A hidden Cancel has no position worth checking, so its row holds an empty rectangle.
        if (c.cancelShown) {
            EXPECT_EQ(cancel->geometry(), c.cancelGeometry) << c.ok;
        }
        ok->click();
        EXPECT_EQ(a.results, std::vector<int>{1});
        // Deletes the box while `a`, which its callback points at, still exists.
        FlushDeletes();
    }
}

TEST_F(MsgBoxTest, TextsArePlainAndTheTitleIsElided)
{
    // Sixty wide characters can't fit the title label, so the text must come back shortened and
    // end in three dots.
    const QString longTitle = QString(60, QChar(0x4F1A));
    DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBox(longTitle, QStringLiteral("<b>张三</b> 邀请你"), {}, false,
                                                       QStringLiteral("确定"), QStringLiteral("取消"));
    auto* title = box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxTip"));
    auto* info = box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"));
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("...")));
    EXPECT_LT(title->text().size(), longTitle.size());
    // The tags have to stay in the text as typed. With PlainText the label shows them literally
    // instead of turning them into bold type.
    EXPECT_EQ(info->text(), QStringLiteral("<b>张三</b> 邀请你"));
    EXPECT_EQ(info->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->styleSheet().contains(QStringLiteral("frameTORMsgbox"))) << "style sheet from resources";
    Button(box, "pushButtonClose")->click(); // an empty callback is not called
    // The single slot is empty right after the click, before any deferred deletion has run.
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), nullptr);
}

// Cancel and the close button both return 0 and call back with 0. Escape returns 0 as well but
// calls nobody, so the return value alone can't tell it from a refusal.
TEST_F(MsgBoxTest, ModalResultsThroughDone)
{
    struct Case {
        const char* press; // button name, or "escape"
        int result;
        std::vector<int> answers;
    } cases[] = {
        {"pushButtonOK", 1, {1}},
        {"pushButtonCancel", 0, {0}},
        {"pushButtonClose", 0, {0}},
        {"escape", 0, {}}, // Escape answers nothing
    };
    for (const Case& c : cases) {
        Answers a;
        const std::string press = c.press;
        // Must be queued before the modal call below, which doesn't return until the box is done.
        WhenOpen([press](DlgTORMsgBox* box) {
            if (press == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                Button(box, press.c_str())->click();
        });
        const int r = DlgTORMsgBox::ShowTORMsgBox(QStringLiteral("提示"), QStringLiteral("确定结束会议吗？"), a.Callback(),
                                                  nullptr, true, QStringLiteral("确定"), QStringLiteral("取消"), false);
        EXPECT_EQ(r, c.result) << c.press;
        EXPECT_EQ(a.results, c.answers) << c.press;
        const auto records = TipHook::Records();
        // last() on an empty list is undefined, so the test stops here if the hook has recorded
        // nothing.
        ASSERT_FALSE(records.isEmpty());
        EXPECT_EQ(records.last().opener, QStringLiteral("ShowTORMsgBox"));
        EXPECT_EQ(records.last().text, QStringLiteral("确定结束会议吗？"));
        EXPECT_TRUE(records.last().tip.isNull()) << "a box without parent is deleted after exec";
    }
}

// A parent takes over the ownership: the box outlives the modal call as a hidden child and is
// deleted together with `owner` at the end of the test.
TEST_F(MsgBoxTest, ModalBoxWithAParentStaysHiddenAsItsChild)
{
    QWidget owner;
    WhenOpen([](DlgTORMsgBox* box) { Button(box, "pushButtonOK")->click(); });
    EXPECT_EQ(DlgTORMsgBox::ShowTORMsgBox(QStringLiteral("t"), QStringLiteral("m"), {}, &owner, false,
                                          QStringLiteral("确定"), QString(), false),
              1);
    // The call returns just the result, so the box itself is found through the hook's record of
    // it.
    QPointer<QWidget> box = TipHook::Records().last().tip;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), &owner);
    EXPECT_FALSE(box->isVisible());
}

// There is one single box at a time. Opening the second takes the slot at once and gives up the
// first without an answer, so whoever waits for the first callback hears nothing. EdnDlgCheckInTip
// ends the remaining box in the same silent way.
TEST_F(MsgBoxTest, SingleBoxIsReplacedWithoutItsCallback)
{
    Answers first, second;
    QPointer<DlgTORMsgBox> a = DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("t"), QStringLiteral("1"), first.Callback(),
                                                              true, QStringLiteral("确定"), QString());
    QPointer<DlgTORMsgBox> b = DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("t"), QStringLiteral("2"),
                                                              second.Callback(), true, QStringLiteral("确定"), QString());
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), b.data());
    // SingleBox() already names the second box; the first is really gone once its posted deletion
    // has run.
    FlushDeletes();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(first.results.empty());

    DlgTORMsgBox::EdnDlgCheckInTip();
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), nullptr);
    FlushDeletes();
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(second.results.empty());
}

// A type number owns at most one box. Asking for the same type again returns that box with the new
// text and the new callback, and another type opens a second one beside it.
TEST_F(MsgBoxTest, TypedBoxesAreReusedPerTypeAndEmptied)
{
    Answers a;
    DlgTORMsgBox* first = DlgTORMsgBox::ShowTypedMsgBox(1, QStringLiteral("t"), QStringLiteral("摄像头异常"), {}, nullptr,
                                                        true, QStringLiteral("确定"), QString());
    DlgTORMsgBox* again = DlgTORMsgBox::ShowTypedMsgBox(1, QStringLiteral("t"), QStringLiteral("摄像头仍异常"),
                                                        a.Callback(), nullptr, true, QStringLiteral("确定"), QString());
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))->text(), QStringLiteral("摄像头仍异常"));
    DlgTORMsgBox* other = DlgTORMsgBox::ShowTypedMsgBox(2, QStringLiteral("t"), QStringLiteral("麦克风异常"), {},
                                                        nullptr, true, QStringLiteral("确定"), QString());
    EXPECT_NE(other, first);
    EXPECT_EQ(DlgTORMsgBox::TypedBoxCount(), 2);

    // A click answers with the latest callback and frees the type.
    QPointer<DlgTORMsgBox> watch = again;
    Button(again, "pushButtonOK")->click();
    EXPECT_EQ(a.results, std::vector<int>{1});
    // The type is free as soon as the click has been answered, while the box itself lives until
    // the flush below.
    EXPECT_EQ(DlgTORMsgBox::TypedBox(1), nullptr);
    FlushDeletes();
    EXPECT_TRUE(watch.isNull());
    DlgTORMsgBox* fresh = DlgTORMsgBox::ShowTypedMsgBox(1, QStringLiteral("t"), QStringLiteral("x"), {}, nullptr, true,
                                                        QStringLiteral("确定"), QString());
    // Checked against the registry and not against the old pointer, since a new box may get the
    // address of the deleted one.
    EXPECT_EQ(DlgTORMsgBox::TypedBox(1), fresh);

    QPointer<DlgTORMsgBox> w1 = fresh, w2 = other;
    // Unlike a click, CloseAll leaves no deletion pending: both pointers are null with no flush in
    // between.
    DlgTORMsgBox::CloseAll();
    EXPECT_EQ(DlgTORMsgBox::TypedBoxCount(), 0);
    EXPECT_TRUE(w1.isNull() && w2.isNull());
    DlgTORMsgBox::CloseAll(); // empty: nothing happens
    EXPECT_EQ(DlgTORMsgBox::TypedBoxCount(), 0);
}

// A box can be told to end on hub events. When one from its list arrives it answers 0, as Cancel
// would, and is deleted. A box whose list doesn't hold the event stays open and answers later by
// its own button.
TEST_F(MsgBoxTest, DiscussionEndClosesTheBoxesThatListenForIt)
{
    Answers listening, deaf;
    DlgTORMsgBox* free = DlgTORMsgBox::ShowSingleMsgBoxOn(QStringLiteral("t"), QStringLiteral("确定离开讨论组吗？"),
                                                          listening.Callback(), nullptr, true, QStringLiteral("确定"),
                                                          QStringLiteral("取消"));
    // Set twice: the hub's announcement still reaches the box once.
    free->SetCloseEvents({DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END});
    free->SetCloseEvents({DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END});
    DlgTORMsgBox* other = DlgTORMsgBox::ShowSingleMsgBoxOn(QStringLiteral("t"), QStringLiteral("m"), deaf.Callback(),
                                                           nullptr, true, QStringLiteral("确定"), QStringLiteral("取消"));
    other->SetCloseEvents({}); // connected, but 0 is not in its list
    QPointer<DlgTORMsgBox> w = free;
    // Neither box may react, which shows that the number is looked up and that not just any event
    // closes a box.
    emit QGlobalData::Instance()->sigMsbEvent(7); // not an event with an action
    EXPECT_TRUE(listening.results.empty());
    emit QGlobalData::Instance()->sigMsbEvent(0);
    // Exactly one 0: a second connection from the repeated SetCloseEvents would have added
    // another.
    EXPECT_EQ(listening.results, std::vector<int>{0});
    EXPECT_TRUE(deaf.results.empty());
    FlushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(other->isVisible());
    Button(other, "pushButtonCancel")->click();
    EXPECT_EQ(deaf.results, std::vector<int>{0});
}

// The event ends the modal loop from outside. Both the return value and the callback say 0,
// whereas Escape leaves the callback out.
TEST_F(MsgBoxTest, ModalBoxWithEventsReturnsZeroOnTheEvent)
{
    Answers a;
    // Emitted from inside the modal loop, because the box has to be open and listening when the
    // event arrives.
    WhenOpen([](DlgTORMsgBox*) { emit QGlobalData::Instance()->sigMsbEvent(0); });
    const int r = DlgTORMsgBox::ShowTORMsgBoxWithEvents({DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END}, QStringLiteral("t"),
                                                        QStringLiteral("确定加入“一组”吗？"), a.Callback(), nullptr, true,
                                                        QStringLiteral("确定"), QStringLiteral("取消"), false);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(a.results, std::vector<int>{0});
    EXPECT_EQ(TipHook::Records().last().opener, QStringLiteral("ShowTORMsgBoxWithEvents"));
}

// What the hub heard of a box's showing and hiding, in order.
struct DialogShows {
    QWidget* box = nullptr;
    std::vector<bool> shows;
    QMetaObject::Connection link;
    // Locks on to the first dialog it hears of and ignores the others, so a box left over from
    // elsewhere can't mix into the list. It must exist before the box is opened, or the first
    // showing would be missed.
    DialogShows()
    {
        link = QObject::connect(QGlobalData::Instance(), &QGlobalData::sigWBDialogShow,
                                [this](QWidget* dialog, bool show) {
                                    if (!box)
                                        box = dialog;
                                    if (dialog == box)
                                        shows.push_back(show);
                                });
    }
    // The hub outlives this object and the slot holds a pointer to it, so the connection has to
    // end here.
    ~DialogShows() { QObject::disconnect(link); }
};

// The hub hears of each change, so the expected lists also fix how often the box is shown. During
// a share the box hides and comes back while it opens, which makes five announcements instead of
// two; in both cases the last one before the click is true.
TEST_F(MsgBoxTest, ShowingAndHidingAreAnnouncedToTheHub)
{
    struct Case {
        ShareManager::ShareStatus share;
        std::vector<bool> onShow; // the flag change hides and re-shows the box
    };
    const Case cases[] = {
        {ShareManager::NoShare, {true, true}},
        {ShareManager::ShareScreen, {true, false, true, true, true}},
    };
    ShareManager& share = ShareManager::GetInstance();
    const ShareManager::ShareStatus was = share.GetShareStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.share));
        share.SetShareStatus(c.share);
        DialogShows heard;
        DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBoxOn(QStringLiteral("t"), QStringLiteral("m"), {}, nullptr,
                                                             true, QStringLiteral("确定"), QString());
        // Put back before the checks, so the ASSERT further down can't leave the share status
        // changed for the tests that follow.
        share.SetShareStatus(was);
        EXPECT_EQ(heard.box, box);
        EXPECT_EQ(heard.shows, c.onShow);
        Button(box, "pushButtonOK")->click();
        ASSERT_FALSE(heard.shows.empty());
        // The click adds a final false: hiding is announced too.
        EXPECT_FALSE(heard.shows.back());
        FlushDeletes();
    }
}

// The share status at the time of opening decides. The first box opens before the share and lacks
// the flag, the second opens during it and has it.
TEST_F(MsgBoxTest, StaysOnTopWhileTheDesktopIsShared)
{
    ShareManager& share = ShareManager::GetInstance();
    const ShareManager::ShareStatus was = share.GetShareStatus();
    DlgTORMsgBox* quiet = DlgTORMsgBox::ShowSingleMsgBoxOn(QStringLiteral("t"), QStringLiteral("m"), {}, nullptr, true,
                                                           QStringLiteral("确定"), QString());
    EXPECT_FALSE(quiet->windowFlags() & Qt::WindowStaysOnTopHint);
    share.SetShareStatus(ShareManager::ShareScreen);
    DlgTORMsgBox* shared = DlgTORMsgBox::ShowSingleMsgBoxOn(QStringLiteral("t"), QStringLiteral("m"), {}, nullptr, true,
                                                            QStringLiteral("确定"), QString());
    // Stored first, so the share status is restored before anything is checked.
    const bool onTop = shared->windowFlags() & Qt::WindowStaysOnTopHint;
    share.SetShareStatus(was);
    EXPECT_TRUE(onTop);
    // Changing window flags hides a widget in Qt, so the box must have been shown again
    // afterwards.
    EXPECT_TRUE(shared->isVisible());
    Button(quiet, "pushButtonOK")->click();
    Button(shared, "pushButtonOK")->click();
}
