// Message boxes: button placement, answers through the callback, the shared
// box's reuse, the window report during an annotation and the dialog body.

#include "msgboxes.h"

#include "globals.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(DlgTORMsgBox, ButtonGeometry)
{
    Globals::SetStartParam(KoBoardStartParm());
    DlgTORMsgBox box(nullptr);
    EXPECT_EQ(box.size(), QSize(400, 210));
    EXPECT_EQ(box.closeButton()->geometry(), QRect(360, 20, 20, 20));
    box.setButtonText(QStringLiteral("确定"), QString());
    EXPECT_TRUE(box.cancelButton()->isHidden());
    EXPECT_EQ(box.okButton()->pos(), QPoint((400 - 80) / 2, 155));
    box.setButtonText(QStringLiteral("确定"), QStringLiteral("取消"));
    EXPECT_FALSE(box.cancelButton()->isHidden());
    const int x = (400 - 12 - 80 - 80) / 2;
    EXPECT_EQ(box.cancelButton()->pos(), QPoint(x, 155));
    EXPECT_EQ(box.okButton()->pos(), QPoint(x + 80 + 12, 155));
    EXPECT_EQ(box.titleLabel()->pos(), QPoint((400 - 290) / 2, 24));
    EXPECT_EQ(box.okButton()->text(), QStringLiteral("确定"));
    EXPECT_FALSE(box.topmostTimerRunning());
    EXPECT_TRUE(box.frame()->styleSheet().contains("#383C44"));
}

TEST(DlgTORMsgBox, AnswersThroughTheCallback)
{
    Globals::SetStartParam(KoBoardStartParm());
    std::vector<int> answers;
    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    DlgTORMsgBox* box = ShowSharedMsgBox(QStringLiteral("提示"), QStringLiteral("是否要结束白板共享？"),
                                         [&](int r, void* user) {
                                             answers.push_back(r);
                                             EXPECT_EQ(user, nullptr);
                                         },
                                         &parent, QStringLiteral("确定"), QStringLiteral("取消"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->textLabel()->text(), QStringLiteral("是否要结束白板共享？"));
    QTest::mouseClick(box->okButton(), Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_FALSE(box->isVisible());

    // The same box serves the next question; its answer replaces the first one's.
    std::vector<int> later;
    DlgTORMsgBox* again = ShowSharedMsgBox(QStringLiteral("提示"), QStringLiteral("二"),
                                           [&](int r, void*) { later.push_back(r); }, nullptr,
                                           QStringLiteral("确定"), QStringLiteral("取消"));
    EXPECT_EQ(again, box);
    // Centred on the parent's position (its frame) by both sizes.
    ShowSharedMsgBox(QStringLiteral("提示"), QStringLiteral("二"), [&](int r, void*) { later.push_back(r); }, &parent,
                     QStringLiteral("确定"), QStringLiteral("取消"));
    EXPECT_EQ(box->pos(), QPoint(parent.pos().x() + (800 - box->width()) / 2, parent.pos().y() + (600 - box->height()) / 2));
    QTest::mouseClick(box->closeButton(), Qt::LeftButton);
    ShowSharedMsgBox(QStringLiteral("提示"), QStringLiteral("三"), [&](int r, void*) { later.push_back(r + 10); },
                     nullptr, QStringLiteral("确定"), QStringLiteral("取消"));
    QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(later, (std::vector<int>{0, 10}));
    EXPECT_EQ(answers.size(), 1u);
    // Without a callback an answer only hides the box.
    box->setCallback(nullptr);
    box->show();
    QTest::mouseClick(box->okButton(), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
}

TEST(DlgTORMsgBox, TheSharedBoxOutlivesTheParentItWasMadeWith)
{
    // The canvas of an ended session takes the box along; the next question
    // must not reach the freed one.
    Globals::SetStartParam(KoBoardStartParm());
    auto canvas = std::make_unique<QWidget>();
    canvas->setGeometry(0, 0, 640, 480);
    QPointer<DlgTORMsgBox> first = ShowSharedMsgBox(QStringLiteral("提示"), QStringLiteral("一"), nullptr,
                                                    canvas.get(), QStringLiteral("确定"), QStringLiteral("取消"));
    ASSERT_FALSE(first.isNull());
    const bool madeHere = first->parentWidget() == canvas.get();
    canvas.reset();
    EXPECT_EQ(first.isNull(), madeHere);

    std::vector<int> answers;
    DlgTORMsgBox* next = ShowSharedMsgBox(QStringLiteral("提示"), QStringLiteral("二"),
                                          [&](int r, void*) { answers.push_back(r); }, nullptr,
                                          QStringLiteral("确定"), QStringLiteral("取消"));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isVisible());
    EXPECT_EQ(next->textLabel()->text(), QStringLiteral("二"));
    QTest::mouseClick(next->okButton(), Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_FALSE(next->isVisible());
}

TEST(DlgTORMsgBox, AnnotationKeepsTheBoxOnTop)
{
    KoBoardStartParm p;
    p.isAnnotate = 1;
    Globals::SetStartParam(p);
    DlgTORMsgBox box(nullptr);
    EXPECT_TRUE(box.topmostTimerRunning());
    Globals::SetStartParam(KoBoardStartParm());
}

TEST(RoundCornerDialog, BodyLeavesRoomForTheShadow)
{
    RoundCornerDialog dialog(nullptr);
    dialog.resize(300, 200);
    dialog.grab(); // a paint pass lays the body out
    EXPECT_EQ(dialog.body()->geometry(), QRect(20, 20, 260, 160));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
}
