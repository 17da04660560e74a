// The older tool bar: no redo button in any session, and the clean button
// asks one question for the whole page (no clear menu), clearing on yes.
#include "globals.h"
#include "menubar.h"

#include <Common/path.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ownboardfolders.h"

#include <gtest/gtest.h>

namespace {

// Each test picks its session with Start before it builds a MenuBar, so the bar is constructed
// against globals that are already set. TearDown puts default start and settings records back, so
// a session chosen here does not carry over into the next test.
class MenuBarV1 : public ::testing::Test {
protected:
    void TearDown() override
    {
        Globals::SetStartParam(KoBoardStartParm());
        Globals::SetSettings(WbSettings{});
    }
    void Start(int initiator, int annotate)
    {
        KoBoardStartParm p;
        p.isInitiator = initiator;
        p.isAnnotate = annotate;
        Globals::SetStartParam(p);
        // The clean question names the board with this text: 白板 for annotate 0 and 批注 for annotate
        // 1, which is what CleanAsksForTheWholePage compares against.
        Globals::SetBoardTypeName(annotate ? QStringLiteral("批注") : QStringLiteral("白板"));
        WbSettings s;
        // Kept in step with isAnnotate above, so the start record and the settings describe the
        // same kind of session.
        s.bIsLayer = annotate != 0;
        Globals::SetSettings(s);
    }
    OwnBoardFolders m_folders;
};

} // namespace

// Thirteen buttons, no redo among them in any session; the bar has no
// redo, no placement slot of its own and no typed clean in its interface.
TEST_F(MenuBarV1, NoRedoButtonInAnySession)
{
    for (int initiator : {0, 1})
        for (int annotate : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << initiator << annotate);
            Start(initiator, annotate);
            MenuBar bar(nullptr);
            EXPECT_EQ(bar.findChild<QToolButton*>(QStringLiteral("btnRedo")), nullptr);
            for (QToolButton* b : bar.findChildren<QToolButton*>())
                EXPECT_NE(b->text(), QStringLiteral("重做"));
            EXPECT_TRUE(bar.isPresent(MenuBar::kUndo));
            EXPECT_TRUE(bar.isPresent(MenuBar::kClean));
        }
    Start(1, 0);
    MenuBar bar(nullptr);
    QStringList texts;
    for (int i = 0; i < MenuBar::kButtonCount; ++i)
        texts << bar.button(i)->text();
    // Joining the texts in index order checks the wording, the number and the order of the buttons
    // in one comparison.
    EXPECT_EQ(texts.join(QLatin1Char(' ')),
              QStringLiteral("收起 选择 画笔 荧光笔 激光笔 文字 形状 擦除 撤销 清屏 保存 批注权限 退出"));

    const QMetaObject& meta = MenuBar::staticMetaObject;
    for (const char* name : {"redo", "on_btnRedo", "move2CurScreen"}) {
        SCOPED_TRACE(name);
        // Counting from methodOffset looks at the methods MenuBar itself declares to the
        // meta-object system and skips those inherited from its Qt bases.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            EXPECT_NE(meta.method(i).name(), QByteArray(name));
    }
    // indexOfSignal gives -1 for a signature it does not find, so "at least 0" means present and
    // "below 0" means absent.
    EXPECT_GE(meta.indexOfSignal("clean()"), 0);
    EXPECT_LT(meta.indexOfSignal("clean(int)"), 0);
    for (const char* signal : {"setOpType(WhiteBoardOpType)", "setLine(int)", "selectColor(uint)", "exit()", "fold()",
                               "undo()", "setComments()", "saveCurPage()"})
        EXPECT_GE(meta.indexOfSignal(signal), 0) << signal;
}

TEST_F(MenuBarV1, CleanAsksForTheWholePage)
{
    const struct {
        int initiator;
        int annotate;
        bool yes;
        const char* question;
    } cases[] = {
        {1, 0, true, "是否要清除当前白板上的所有批注？"},
        {1, 0, false, "是否要清除当前白板上的所有批注？"},
        {0, 1, true, "是否要清除当前批注上的所有批注？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        Start(c.initiator, c.annotate);
        MenuBar bar(nullptr);
        QSignalSpy cleaned(&bar, &MenuBar::clean);
        QString asked;
        // Queued before the click because mouseClick returns only after the question has been
        // answered; the timer fires in the event loop that runs while the box is open. If no box
        // appears, asked stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<MsgBox*>(w)) {
                    // Labels without text are passed over; if several carry text, the last one
                    // found is kept.
                    for (QLabel* l : box->findChildren<QLabel*>())
                        if (!l->text().isEmpty())
                            asked = l->text();
                    (c.yes ? box->okButton() : box->cancelButton())->click();
                }
        });
        QTest::mouseClick(bar.button(MenuBar::kClean), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(asked, QString::fromUtf8(c.question));
        EXPECT_EQ(cleaned.count(), c.yes ? 1 : 0);
    }
}

namespace {

// Delivers the event synchronously to the widget itself, bypassing the window system. button is
// the one that changed and buttons are those held afterwards, so a move passes NoButton with Left
// held, and a release passes Left with none held.
void Send(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(MenuBarV1, ItsButtonsAreNotDragged)
{
    Start(1, 0);
    MenuBar bar(nullptr);
    bar.show();
    bar.setMoveRange(0, 0, 1920, 1080);
    bar.move(400, 400);
    QSignalSpy saves(&bar, &MenuBar::saveCurPage);
    QWidget* save = bar.button(MenuBar::kSave);
    EXPECT_EQ(std::string(save->metaObject()->className()), "QToolButton") << "a plain button";
    // A press, a move of (40, 20) and a release on the button: the bar
    // stays where it is, and the release on the button is its click.
    const QPoint start = save->mapToGlobal(QPoint(5, 5));
    // A wobble of (2, 1) takes the pointer from (5, 5) to (7, 6) inside the button, so the release
    // still counts as a click.
    Send(save, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Send(save, QEvent::MouseMove, start + QPoint(2, 1), Qt::NoButton, Qt::LeftButton);
    Send(save, QEvent::MouseButtonRelease, start + QPoint(2, 1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar.pos(), QPoint(400, 400));
    EXPECT_EQ(saves.count(), 1);
    // The longer gesture checks only the position. The save count is left alone, because whether
    // (45, 25) still lies on the button depends on its size.
    Send(save, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Send(save, QEvent::MouseMove, start + QPoint(40, 20), Qt::NoButton, Qt::LeftButton);
    Send(save, QEvent::MouseButtonRelease, start + QPoint(40, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar.pos(), QPoint(400, 400));
}

// The bar never places itself: it stays where it was put until its
// controller places it at the bottom centre of the session's display.
TEST_F(MenuBarV1, OnlyItsControllerPlacesIt)
{
    Start(1, 1);
    MenuBar bar(nullptr);
    bar.move(7, 7);
    QElapsedTimer waited;
    waited.start();
    // Runs the event loop for 300 ms so that a queued or timed placement, if there were one, would
    // show up before the position is checked.
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(bar.pos(), QPoint(7, 7));
    bar.move2CurScreenIfNotMoved();
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right and bottom are the last pixels inside. With an available area of 1920 x 1080
    // at the origin and a bar of 600 x 60, x is 1919 / 2 - 300 = 659 and y is 1079 - 60 = 1019.
    EXPECT_EQ(bar.pos(), QPoint((r.left() + r.right()) / 2 - bar.width() / 2, r.bottom() - bar.height()));
}
