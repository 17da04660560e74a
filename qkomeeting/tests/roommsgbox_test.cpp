// The in-meeting question box: button layout, answers by message id, the
// user data it carries, and dragging.
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <QApplication>
#include <QScreen>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Searches all descendants by object name and returns null if there is no such button, so a caller
// that does not check must use a name the box has.
QPushButton* Button(QWidget* box, const char* name)
{
    return box->findChild<QPushButton*>(QLatin1String(name));
}

class RoomMsgBoxTest : public ::testing::Test {
protected:
    // Hidden, not deleted, as the next test gets the same process-wide box.
    void TearDown() override { box->hide(); }
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, true);
};

TEST_F(RoomMsgBoxTest, ButtonsAreLaidOutByWhichCaptionsAreGiven)
{
    QFrame* frame = box->findChild<QFrame*>(QStringLiteral("frame"));
    QPushButton* ok = Button(box, "pushButtonOK");
    QPushButton* cancel = Button(box, "pushButtonCancel");
    ASSERT_TRUE(frame && ok && cancel);
    // The buttons' bottom edge stays 20 px above that of the frame. The cancel button's height is
    // used for both, so they share one top line.
    const int y = frame->height() - cancel->height() - 20;

    box->ShowMessage(QStringLiteral("m"), QStringLiteral("确定"), QStringLiteral("取消"), 10, QStringLiteral("提示"));
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(cancel->isVisible());
    // Both buttons and the 12 px between them are centred as one group, cancel on the left. In a
    // frame 400 wide with buttons of 100 each, x is 94, OK starts at 206 and 94 px stay free on
    // the right.
    const int x = (frame->width() - cancel->width() - ok->width() - 12) / 2;
    EXPECT_EQ(cancel->pos(), QPoint(x, y));
    EXPECT_EQ(ok->pos(), QPoint(x + cancel->width() + 12, y));

    // An empty caption hides its button, and the one that is left is centred alone.
    box->ShowMessage(QStringLiteral("m"), QStringLiteral("确定"), QString(), 10, QStringLiteral("提示"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(ok->pos(), QPoint((frame->width() - ok->width()) / 2, y));

    box->ShowMessage(QStringLiteral("m"), QString(), QStringLiteral("取消"), 10, QStringLiteral("提示"));
    EXPECT_FALSE(ok->isVisible());
    EXPECT_EQ(cancel->pos(), QPoint((frame->width() - cancel->width()) / 2, y));

    QLabel* title = box->findChild<QLabel*>(QStringLiteral("label"));
    EXPECT_EQ(title->pos(), QPoint((frame->width() - title->width()) / 2, 16));
}

TEST_F(RoomMsgBoxTest, AnswersCarryTheEndTypeAndTheQuestionsId)
{
    struct Case {
        int id;
        const char* button;
        int endType;
    };
    // OK ends with 0 and cancel with 1 whatever the id. Only the close button depends on it: 2 for
    // 17, 18, 22 and 23, and 1 for the others tried. Ids 16 and 24 sit just outside those values,
    // and 17 with cancel shows that the id alone does not give 2.
    const Case cases[] = {
        {5, "pushButtonOK", 0},     {5, "pushButtonCancel", 1},  {5, "pushButtonClose", 1},
        {17, "pushButtonClose", 2}, {18, "pushButtonClose", 2},  {22, "pushButtonClose", 2},
        {23, "pushButtonClose", 2}, {16, "pushButtonClose", 1},  {24, "pushButtonClose", 1},
        {17, "pushButtonCancel", 1}, {36, "pushButtonOK", 0},
    };
    // The answer is emitted by the hub and not by the box, so the spy is set on the hub.
    QSignalSpy answers(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage);
    for (const Case& c : cases) {
        box->ShowMessage(QStringLiteral("q"), QStringLiteral("确定"), QStringLiteral("取消"), c.id,
                         QStringLiteral("提示"));
        EXPECT_EQ(box->GetMsgType(), c.id);
        Button(box, c.button)->click();
        // Stops the test if no answer came, as takeFirst() must not be called on an empty list.
        // Taking it also empties the spy, so each case again expects exactly one.
        ASSERT_EQ(answers.count(), 1) << c.id << c.button;
        const QList<QVariant> a = answers.takeFirst();
        EXPECT_EQ(a[0].toInt(), c.endType) << c.id << c.button;
        EXPECT_EQ(a[1].toInt(), c.id);
        // Every answer closes the box, which is why each case shows it anew.
        EXPECT_FALSE(box->isVisible());
    }
}

TEST_F(RoomMsgBoxTest, UserDataAndParticipantAreOnlyCarried)
{
    CCustomerInfo inviter;
    box->SetUserData(&inviter);
    box->SetRequestID(QStringLiteral("req-14"));
    EXPECT_EQ(box->GetUserData(), &inviter);
    EXPECT_EQ(box->GetRequestID(), QStringLiteral("req-14"));
    // The box outlives this test, so its pointer to the local inviter is cleared before that
    // object goes away.
    box->SetUserData(nullptr);
    EXPECT_EQ(box->GetUserData(), nullptr);
    // The process-wide box keeps the participant of the last question
    // that named one; a box of its own names none.
    QDlgMessageBox fresh;
    EXPECT_EQ(fresh.GetCustomerInfo().customer_id, 0);
    CCustomerInfo info;
    info.customer_id = 42;
    info.device_id = "dev";
    box->SetCustomerInfo(info);
    EXPECT_EQ(box->GetCustomerInfo().customer_id, 42);
    EXPECT_EQ(box->GetCustomerInfo().device_id, "dev");
}

TEST_F(RoomMsgBoxTest, TipWithoutParentIsCentredOnTheDesktopAndMessageIsPlainText)
{
    box->ShowTip(QStringLiteral("<b>名字</b>"), 0, QStringLiteral("知道了"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(Button(box, "pushButtonCancel")->isVisible());
    QLabel* msg = box->findChild<QLabel*>(QStringLiteral("labelMsg"));
    // With plain text the tags in the message are shown as typed; as rich text, a name containing
    // markup would change how the tip looks.
    EXPECT_EQ(msg->textFormat(), Qt::PlainText);
    // The tip was given no title, so this one is the box's own default.
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("提示"));
}

TEST_F(RoomMsgBoxTest, OnlyTheLeftButtonDragsTheBox)
{
    box->ShowMessage(QStringLiteral("m"), QStringLiteral("确定"), QString(), 0, QStringLiteral("提示"));
    const QPoint start = box->pos();
    // Presses at (5, 5) inside the box and moves to (35, 25), so a box that follows shifts by (30,
    // 20). The events are sent synchronously, and the position can be read right after.
    auto drag = [&](Qt::MouseButton button) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(start + QPoint(5, 5)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        // As in real move events, no button caused the move; the held one appears only in the mask
        // of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), QPointF(start + QPoint(35, 25)), Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
    };
    // The right button goes first: the box must stay put, so the left drag starts from the same
    // point.
    drag(Qt::RightButton);
    EXPECT_EQ(box->pos(), start);
    drag(Qt::LeftButton);
    EXPECT_EQ(box->pos(), start + QPoint(30, 20));
}

TEST_F(RoomMsgBoxTest, ShowMessageCentresOnTheScreenAndOverParentOverTheParent)
{
    box->ShowMessage(QStringLiteral("m"), QStringLiteral("确定"), QString(), 0, QStringLiteral("提示"));
    const QRect screen = box->screen()->geometry();
    // The screen's own left and top are added, as a screen need not begin at (0, 0).
    const QPoint centred(screen.left() + (screen.width() - box->width()) / 2,
                         screen.top() + (screen.height() - box->height()) / 2);
    EXPECT_EQ(box->pos(), centred);
    // Pushed away on purpose, so that only a second placement can satisfy the wait below.
    box->move(3, 3);
    EXPECT_TRUE(SpinUntil([&] { return box->pos() == centred; }, 2000)) << "moved there again 50 ms later";

    QWidget parent;
    parent.setGeometry(40, 30, 700, 500);
    QDlgMessageBox* over = QDlgMessageBox::GetInstance(&parent, true);
    over->ShowMessageOverParent(QStringLiteral("m"), QStringLiteral("确定"), QString(), 0, QStringLiteral("提示"));
    // Centred over the parent's geometry, although the parent is never shown. With a box 300 wide,
    // x would be 40 + (700 - 300) / 2 = 240.
    const QPoint overParent(parent.x() + (parent.width() - over->width()) / 2,
                            parent.y() + (parent.height() - over->height()) / 2);
    EXPECT_TRUE(SpinUntil([&] { return over->pos() == overParent; }, 2000));
    // Both later steps are due within 50 ms (coarse: at most 5 % late); a
    // precise timer due after them fires after them, however late the loop.
    bool stepsRan = false;
    QTimer::singleShot(100, Qt::PreciseTimer, over, [&] { stepsRan = true; });
    ASSERT_TRUE(SpinUntil([&] { return stepsRan; }, 10000));
    EXPECT_EQ(over->pos(), overParent) << "the screen-centre step does not win";
    // Asked for without a parent while the local one still exists. A widget deletes its children
    // with it, so a box still belonging to it would be destroyed at the end of this test.
    QDlgMessageBox::GetInstance(nullptr, true);
}

} // namespace
