// The floating tool bar: which buttons a session has, what each click
// announces, popups and the clear question, folding on a lost connection,
// sizes, placement, confinement and dragging; the clear menu, the restore
// button and the modal confirm box.

#include "menubar.h"

#include "clearmenu.h"
#include "globals.h"
#include "sharedbox.h"
#include "msgboxes.h"
#include "popupmenu.h"

#include <Common/path.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QMouseEvent>
#include <QTimer>

#include "ownboardfolders.h"

#include <gtest/gtest.h>

namespace {

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Start(1, 0, true, false);
    }
    void TearDown() override
    {
        Globals::SetStartParam(KoBoardStartParm());
        Globals::SetSettings(_WhiteboardSettings_{});
        Util::Path::SetIsKoIMChannel(false);
    }
    void Start(int initiator, int annotate, bool im, bool tv, int bottom = 0)
    {
        KoBoardStartParm p;
        p.isInitiator = initiator;
        p.isAnnotate = annotate;
        Globals::SetStartParam(p);
        _WhiteboardSettings_ s{};
        s.bIs4KScreen = tv;
        s.bIsLayer = annotate != 0;
        s.nToolbarPos = bottom;
        Globals::SetSettings(s);
        Util::Path::SetIsKoIMChannel(im);
    }
    std::vector<int> Ops(QSignalSpy& spy)
    {
        std::vector<int> out;
        for (const auto& args : spy)
            out.push_back(static_cast<int>(args[0].value<WhiteBoardOpType>()));
        return out;
    }
    OwnBoardFolders m_folders;
};

void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

void Send(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press at `from` (local), move by `delta` in one step, release there: the
// global positions are fixed up front, as a real cursor's are.
void Drag(QWidget* w, const QPoint& from, const QPoint& delta)
{
    const QPoint start = w->mapToGlobal(from);
    Send(w, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, start + delta, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, start + delta, Qt::LeftButton, Qt::NoButton);
}

} // namespace

TEST_F(MenuBarTest, ButtonPresenceBySession)
{
    const struct {
        int initiator, annotate;
        bool im, tv;
        std::vector<int> absent;
    } cases[] = {
        {1, 0, true, false, {}},
        {1, 0, false, false, {MenuBar::kRedo}},
        {1, 0, true, true, {MenuBar::kText}},
        {0, 0, true, false, {MenuBar::kComment}},
        {1, 1, true, false, {MenuBar::kComment, MenuBar::kExit}},
        {0, 1, false, true, {MenuBar::kText, MenuBar::kRedo, MenuBar::kComment, MenuBar::kExit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.initiator << c.annotate << c.im << c.tv);
        Start(c.initiator, c.annotate, c.im, c.tv);
        MenuBar bar(nullptr);
        for (int i = 0; i < MenuBar::kButtonCount; ++i) {
            const bool absent = std::find(c.absent.begin(), c.absent.end(), i) != c.absent.end();
            EXPECT_EQ(bar.isPresent(i), !absent) << i;
            EXPECT_EQ(bar.button(i)->parent() == nullptr, absent) << i;
        }
        EXPECT_TRUE(bar.button(MenuBar::kPen)->isChecked());
        EXPECT_FALSE(bar.button(MenuBar::kUndo)->isEnabled());
        EXPECT_EQ(bar.button(MenuBar::kLaserPen)->text(), QStringLiteral("激光笔"));
        // Absent buttons leave no gap: present ones stand in index order.
        int lastX = -1;
        bar.show();
        for (int i = 0; i < MenuBar::kButtonCount; ++i)
            if (bar.isPresent(i)) {
                EXPECT_GT(bar.button(i)->x(), lastX) << i;
                lastX = bar.button(i)->x();
            }
    }
}

TEST_F(MenuBarTest, ClicksAnnounceTools)
{
    MenuBar bar(nullptr);
    bar.show();
    QSignalSpy ops(&bar, &MenuBar::setOpType), folds(&bar, &MenuBar::fold), undos(&bar, &MenuBar::undo),
        saves(&bar, &MenuBar::saveCurPage), exits(&bar, &MenuBar::exit), comments(&bar, &MenuBar::setComments);
    Click(bar.button(MenuBar::kSelect));
    Click(bar.button(MenuBar::kSelect)); // again: nothing
    Click(bar.button(MenuBar::kLaserPen));
    Click(bar.button(MenuBar::kLaserPen));
    Click(bar.button(MenuBar::kErase));
    Click(bar.button(MenuBar::kText));
    EXPECT_EQ(Ops(ops), (std::vector<int>{1, 6, 4, 5}));
    EXPECT_TRUE(bar.button(MenuBar::kText)->isChecked());

    ops.clear();
    Click(bar.button(MenuBar::kPen));
    ASSERT_NE(bar.popup(MenuBar::kPen), nullptr);
    EXPECT_TRUE(bar.popup(MenuBar::kPen)->isVisible());
    Click(bar.button(MenuBar::kPen)); // re-opens its popup, no second tool
    EXPECT_EQ(Ops(ops), (std::vector<int>{2}));
    EXPECT_EQ(bar.curIndex(), MenuBar::kPen);

    // Undo keeps the pen checked; the next pen click announces the pen again.
    bar.setUndoEnabled(true);
    Click(bar.button(MenuBar::kUndo));
    Click(bar.button(MenuBar::kUndo));
    EXPECT_EQ(undos.count(), 2);
    EXPECT_FALSE(bar.popup(MenuBar::kPen)->isVisible());
    EXPECT_TRUE(bar.button(MenuBar::kPen)->isChecked());
    Click(bar.button(MenuBar::kPen));
    EXPECT_EQ(Ops(ops), (std::vector<int>{2, 2}));

    for (int i = 0; i < 2; ++i) {
        Click(bar.button(MenuBar::kSave));
        Click(bar.button(MenuBar::kExit));
        Click(bar.button(MenuBar::kComment));
        Click(bar.button(MenuBar::kFold));
    }
    EXPECT_EQ(saves.count(), 2);
    EXPECT_EQ(exits.count(), 2);
    EXPECT_EQ(comments.count(), 2);
    EXPECT_EQ(folds.count(), 2);
    EXPECT_EQ(Ops(ops).back(), 0); // folding drops the tool once

    // Tools set by the controller check buttons quietly; 6 changes nothing.
    ops.clear();
    bar.checkOpTypeButton(4);
    EXPECT_TRUE(bar.button(MenuBar::kErase)->isChecked());
    bar.checkOpTypeButton(6);
    EXPECT_TRUE(bar.button(MenuBar::kErase)->isChecked());
    bar.checkOpTypeButton(12);
    EXPECT_TRUE(bar.button(MenuBar::kShape)->isChecked());
    EXPECT_EQ(ops.count(), 0);
    bar.resetToPen();
    EXPECT_EQ(Ops(ops), (std::vector<int>{2}));
    EXPECT_TRUE(bar.button(MenuBar::kPen)->isChecked());
}

// The redo button only says redo: no tool changes, the pen stays checked,
// and it is greyed until the engine has something to redo.
TEST_F(MenuBarTest, RedoButtonAnnouncesRedoOnly)
{
    MenuBar bar(nullptr);
    bar.show();
    ASSERT_TRUE(bar.isPresent(MenuBar::kRedo));
    QToolButton* redo = bar.button(MenuBar::kRedo);
    EXPECT_EQ(bar.findChild<QToolButton*>(QStringLiteral("btnRedo")), redo);
    EXPECT_FALSE(redo->isEnabled());
    bar.setRedoEnabled(true);
    EXPECT_TRUE(redo->isEnabled());
    QSignalSpy redos(&bar, &MenuBar::redo), undos(&bar, &MenuBar::undo), ops(&bar, &MenuBar::setOpType);
    Click(redo);
    Click(redo);
    EXPECT_EQ(redos.count(), 2);
    EXPECT_EQ(undos.count(), 0);
    EXPECT_EQ(ops.count(), 0);
    EXPECT_TRUE(bar.button(MenuBar::kPen)->isChecked());
    bar.setRedoEnabled(false);
    EXPECT_FALSE(redo->isEnabled());
}

TEST_F(MenuBarTest, ShapePopupAnnouncesItsShapeAndSetsTheIcon)
{
    MenuBar bar(nullptr);
    bar.show();
    QSignalSpy ops(&bar, &MenuBar::setOpType), lines(&bar, &MenuBar::setLine);
    Click(bar.button(MenuBar::kShape));
    PopupMenu* shape = bar.popup(MenuBar::kShape);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(ops.count(), 1);
    const int type = Ops(ops)[0];
    EXPECT_GE(type, 8);
    EXPECT_LE(type, 14);
    EXPECT_EQ(bar.shapeIconName(), QStringLiteral(":/assets/形状%1.png").arg(type));
    EXPECT_EQ(lines.count(), 1);
    shape->shapeGroup()->button(5)->click(); // arrow
    EXPECT_EQ(Ops(ops).back(), 11);
    EXPECT_EQ(bar.shapeIconName(), QStringLiteral(":/assets/形状11.png"));
    // Above its button, lower edge on the bar's upper edge (4 px over it).
    QWidget* b = bar.button(MenuBar::kShape);
    const QPoint c = bar.mapToParent(b->pos() + QPoint(b->width() / 2, b->height() / 2));
    const int y0 = b->y() + b->height() / 2;
    EXPECT_EQ(shape->pos(), QPoint(c.x() + 5 - shape->width() / 2, c.y() - (shape->height() + y0 - 4)));
}

TEST_F(MenuBarTest, CleanAsksFirst)
{
    Start(0, 0, true, false);
    MenuBar bar(nullptr);
    QSignalSpy cleans(&bar, &MenuBar::clean);
    bar.show();
    Click(bar.button(MenuBar::kClean));
    // The shared question box is the top-level DlgTORMsgBox now showing.
    DlgTORMsgBox* box = VisibleSharedBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textLabel()->text(), QStringLiteral("是否要清除本端批注？"));
    QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cleans.count(), 0);
    Click(bar.button(MenuBar::kClean));
    QTest::mouseClick(box->okButton(), Qt::LeftButton);
    ASSERT_EQ(cleans.count(), 1);
    EXPECT_EQ(cleans[0][0].toInt(), 1);

    // The starter chooses from the clear menu: everyone's annotations.
    Start(1, 0, true, false);
    MenuBar starter(nullptr);
    QSignalSpy starterCleans(&starter, &MenuBar::clean);
    starter.show();
    Click(starter.button(MenuBar::kClean));
    ClearMenu* menu = starter.clearMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->size(), QSize(142, 90));
    QTest::mousePress(menu->entry(1), Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible()); // a press alone does nothing
    QTest::mouseRelease(menu->entry(1), Qt::RightButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(box->textLabel()->text(), QStringLiteral("是否要清除所有人批注？"));
    QTest::mouseClick(box->okButton(), Qt::LeftButton);
    ASSERT_EQ(starterCleans.count(), 1);
    EXPECT_EQ(starterCleans[0][0].toInt(), 0);
}

TEST_F(MenuBarTest, LostConnectionsFold)
{
    MenuBar bar(nullptr);
    QSignalSpy folds(&bar, &MenuBar::fold), ops(&bar, &MenuBar::setOpType);
    bar.setWSDisConnect(true);
    EXPECT_TRUE(bar.isDisConnect());
    bar.setIMDisConnect(false); // still one flag set: folds again
    EXPECT_EQ(folds.count(), 2);
    EXPECT_EQ(Ops(ops), std::vector<int>{0});
    bar.setWSDisConnect(false);
    EXPECT_FALSE(bar.isDisConnect());
    EXPECT_EQ(folds.count(), 2);
}

TEST_F(MenuBarTest, SizesWithAndWithoutParent)
{
    MenuBar top(nullptr);
    EXPECT_EQ(top.size(), QSize(822, 95));
    EXPECT_EQ(top.frameMargin(), 5);
    EXPECT_EQ(top.sizeHint(), QSize(812, 76));
    QWidget canvas;
    canvas.resize(1600, 900);
    MenuBar child(&canvas);
    EXPECT_EQ(child.size(), QSize(812, 76));
    EXPECT_EQ(child.frameMargin(), 0);
    EXPECT_EQ(child.sizeHint(), QSize(812, 76));
}

TEST_F(MenuBarTest, PlacementRules)
{
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int annotate, bottom;
    } cases[] = {{1, 0}, {1, 900}, {0, 900}};
    for (const auto& c : cases) {
        Start(1, c.annotate, true, false, c.bottom);
        MenuBar bar(nullptr);
        bar.move2CurScreen();
        const int x = (r.left() + r.right()) / 2 - bar.width() / 2;
        int y = r.bottom() - bar.height();
        if (c.bottom > 0)
            y = c.annotate ? c.bottom - bar.height() : (c.bottom - r.top()) - bar.height();
        EXPECT_EQ(bar.pos(), QPoint(x, y)) << c.annotate << " " << c.bottom;
        bar.move2Pos(800); // the primary screen takes the requested bottom
        EXPECT_EQ(bar.y(), c.annotate ? 800 - bar.height() : (800 - r.top()) - bar.height());
    }
    // With a parent: the top-most ancestor's own rectangle.
    QWidget canvas;
    canvas.resize(1600, 900);
    Start(1, 0, true, false);
    MenuBar child(&canvas);
    child.move2CurScreen();
    EXPECT_EQ(child.pos(), QPoint((0 + 1599) / 2 - 812 / 2, 899 - 76));
    child.move2Pos(700);
    EXPECT_EQ(child.x(), (r.width() - 812) / 2);
}

TEST_F(MenuBarTest, ConfinementAndDragging)
{
    MenuBar bar(nullptr);
    bar.show();
    bar.move(3000, 3000);
    bar.fixPos(); // no range yet: stays
    EXPECT_EQ(bar.pos(), QPoint(3000, 3000));
    bar.setMoveRange(0, 0, 1920, 1080);
    bar.fixPos();
    EXPECT_EQ(bar.pos(), QPoint(1920 - 822, 1080 - 95));
    bar.move(-40, -7);
    bar.fixPos();
    EXPECT_EQ(bar.pos(), QPoint(0, 0));
    bar.setMoveRange(100, 100, 600, 150); // smaller than the bar: left/top win
    bar.move(50, 50);
    bar.fixPos();
    EXPECT_EQ(bar.pos(), QPoint(100, 100));

    // A drag that starts on a button moves the bar and is no click.
    bar.setMoveRange(0, 0, 1920, 1080);
    bar.move(400, 400);
    QSignalSpy saves(&bar, &MenuBar::saveCurPage);
    QWidget* save = bar.button(MenuBar::kSave);
    Drag(save, QPoint(5, 5), QPoint(40, 20));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(bar.pos(), QPoint(440, 420));
    // A tiny movement is a click.
    Drag(save, QPoint(5, 5), QPoint(2, 1));
    EXPECT_EQ(saves.count(), 1);
    // A button drag keeps automatic placement working.
    bar.move2Pos(700);
    EXPECT_NE(bar.pos(), QPoint(440, 420));

    // A background drag switches the bar to the user's placement.
    bar.move(400, 400);
    Drag(&bar, QPoint(2, 90), QPoint(58, 0));
    const QPoint placed = bar.pos();
    bar.move2Pos(700);
    bar.move2CurScreenIfNotMoved();
    EXPECT_EQ(bar.pos(), placed);
}

TEST_F(MenuBarTest, RestoreButtonClickDragAndBounds)
{
    QWidget canvas;
    canvas.resize(1600, 900);
    DraggableWgt child(&canvas);
    child.setBounds(5, 5, 10, 10); // a parent's size wins over the arguments
    EXPECT_EQ(child.pos(), QPoint(42, 900 - 72 - 40));

    DraggableWgt button(nullptr);
    button.show();
    button.setBounds(0, 0, 1920, 1080);
    QSignalSpy clicks(&button, &DraggableWgt::clicked);
    const QPoint start = button.pos();
    Drag(&button, QPoint(10, 10), QPoint(4, 2));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.pos(), start);
    // A drag far below the bounds is pulled back in.
    Drag(&button, QPoint(10, 10), QPoint(0, 2000));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(button.movedByUser());
    EXPECT_EQ(button.y(), 1080 - 72);
    const QPoint kept = button.pos();
    button.autoPlace();
    EXPECT_EQ(button.pos(), kept);
}

TEST_F(MenuBarTest, ConfirmBoxAnswers)
{
    const struct {
        int which; // 0 OK, 1 Cancel, 2 Esc
        bool answer;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&c] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<MsgBox*>(w)) {
                    if (c.which == 0)
                        box->okButton()->click();
                    else if (c.which == 1)
                        box->cancelButton()->click();
                    else
                        QTest::keyClick(box, Qt::Key_Escape);
                }
        });
        EXPECT_EQ(ConfirmByMsgBox(nullptr, QStringLiteral("是否要清除本端批注？")), c.answer) << c.which;
    }
}
