// The installer's widgets and helpers.

#include "instfixture.h"

#include "global.h"
#include "mycheckbox.h"
#include "myfoldbutton.h"
#include "mymsgbox.h"
#include "mypushbutton.h"
#include "toast.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace insttest;
namespace fs = std::filesystem;

namespace {

class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        Global::ResetValues();
    }
};

TEST_F(WidgetsTest, MsgBoxButtonLayout)
{
    struct Case {
        bool cancel, ok;
        int cancelX, okX;
    } cases[] = {{true, true, 80, 230}, {false, true, -1, 145}, {true, false, 145, -1}, {false, false, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cancel << c.ok);
        MyMsgBox box;
        box.showButtons(c.cancel, c.ok);
        const auto& f = box.form();
        EXPECT_EQ(f.btnCancel->isVisibleTo(&box), c.cancel);
        EXPECT_EQ(f.btnOK->isVisibleTo(&box), c.ok);
        if (c.cancel) {
            EXPECT_EQ(f.btnCancel->pos(), QPoint(c.cancelX, 160));
        }
        if (c.ok) {
            EXPECT_EQ(f.btnOK->pos(), QPoint(c.okX, 160));
        }
    }
}

TEST_F(WidgetsTest, MsgBoxShapeAndAnswers)
{
    MyMsgBox box;
    EXPECT_EQ(box.size(), QSize(416, 226)) << "the drop shadow adds 8 px around";
    EXPECT_EQ(box.form().frame->pos(), QPoint(8, 8));
    EXPECT_EQ(box.form().lblTitle->geometry(), QRect(0, 21, 400, 20)) << "title centred across the box";
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Kolo会议"));
    struct Case {
        const char* button;
        int result;
    } cases[] = {{"btnOK", 1}, {"btnCancel", 0}, {"btnClose", 0}};
    for (const auto& c : cases) {
        MyMsgBox b;
        QString line1;
        AnswerNextBox(QString::fromLatin1(c.button), &line1);
        EXPECT_EQ(b.question(QStringLiteral("第一行"), QStringLiteral("第二行")), c.result) << c.button;
        EXPECT_EQ(line1, QStringLiteral("第一行"));
        EXPECT_EQ(b.form().lblLine2->text(), QStringLiteral("第二行"));
    }
}

TEST_F(WidgetsTest, DraggingMovesTheWindowWithAnyButton)
{
    MyMsgBox box;
    box.move(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(105, 105), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), QPointF(125, 115), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    EXPECT_EQ(box.pos(), QPoint(120, 110));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(25, 15), QPointF(125, 115), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &release);
    QMouseEvent after(QEvent::MouseMove, QPointF(45, 15), QPointF(145, 115), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&box, &after);
    EXPECT_EQ(box.pos(), QPoint(120, 110)) << "no drag after the release";
}

TEST_F(WidgetsTest, HoverSwapsStyleTexts)
{
    MyPushButton b;
    b.setNormalStyle(QStringLiteral("color: red;"));
    EXPECT_EQ(b.styleSheet(), "color: red;");
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.styleSheet(), "") << "an empty hover text clears the own sheet";
    b.setHoverStyle(QStringLiteral("color: blue;"));
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.styleSheet(), "color: blue;");
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(b.styleSheet(), "color: red;");
}

TEST_F(WidgetsTest, PointerOverAButtonAppliesItsHoverText)
{
    QWidget window;
    window.resize(200, 100);
    auto* b = new MyPushButton(&window);
    b->setGeometry(10, 10, 80, 30);
    b->setNormalStyle(QStringLiteral("color: red;"));
    b->setHoverStyle(QStringLiteral("color: blue;"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(150, 80));
    QTest::mouseMove(b, QPoint(40, 15));
    EXPECT_TRUE(PumpUntil([&] { return b->styleSheet() == "color: blue;"; }, 2000));
    QTest::mouseMove(&window, QPoint(150, 80));
    EXPECT_TRUE(PumpUntil([&] { return b->styleSheet() == "color: red;"; }, 2000));
}

TEST_F(WidgetsTest, TwoStateButtonsFlipAndSignal)
{
    MyCheckBox box;
    QSignalSpy ticks(&box, &MyCheckBox::sgClicked);
    box.click();
    box.click();
    ASSERT_EQ(ticks.count(), 2);
    EXPECT_TRUE(ticks[0][0].toBool());
    EXPECT_FALSE(ticks[1][0].toBool());
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(box.isCheckable());

    MyFoldButton fold;
    EXPECT_TRUE(fold.isFolded());
    QSignalSpy folds(&fold, &MyFoldButton::sgFoldState);
    fold.click();
    ASSERT_EQ(folds.count(), 1);
    EXPECT_FALSE(folds[0][0].toBool());
}

TEST_F(WidgetsTest, ToastFadesOutOverItsDuration)
{
    km::test::FakeClock clock(0);
    QWidget ref;
    ref.setGeometry(100, 200, 460, 330);
    Toast t;
    t.setClock([&] { return static_cast<qint64>(clock.now()); });
    t.setRefWidget(&ref);
    t.showToast(QStringLiteral("磁盘空间不足。"), 3000);
    EXPECT_TRUE(t.isVisible());
    EXPECT_EQ(t.height(), 34);
    EXPECT_EQ(t.text(), QStringLiteral("磁盘空间不足。"));
    EXPECT_EQ(t.x(), 100 + (460 - t.width()) / 2) << "centred on the reference";
    EXPECT_EQ(t.y(), 200 + (330 - 34) / 2);
    struct Step {
        uint64_t at;
        double opacity;
        bool visible;
    } steps[] = {{100, 2900.0 / 3000, true}, {1500, 0.5, true}, {2999, 1.0 / 3000, true}, {3000, 0.0, false}};
    for (const auto& s : steps) {
        clock.set(s.at);
        t.slTimeout();
        EXPECT_NEAR(t.windowOpacity(), s.opacity, 0.005) << s.at; // stored in 1/255 steps
        EXPECT_EQ(t.isVisible(), s.visible) << s.at;
    }
    clock.set(5000);
    t.showToast(QStringLiteral("again"), 1000);
    EXPECT_TRUE(t.isVisible()) << "a hidden tip is shown again";
    EXPECT_DOUBLE_EQ(t.windowOpacity(), 1.0);
}

TEST_F(WidgetsTest, ShadowFrameGeometry)
{
    QWidget window;
    window.resize(460, 330);
    QWidget content(&window);
    QWidget* frame = Global::MakeShadowFrame(&window, &content, 4, 8);
    EXPECT_EQ(window.size(), QSize(476, 346));
    EXPECT_EQ(frame->geometry(), QRect(8, 8, 460, 329));
    EXPECT_EQ(content.geometry(), QRect(8, 8, 460, 330));
    EXPECT_EQ(frame->styleSheet(), "QFrame{background-color: #FFFFFF; border-radius:4px;}");
}

TEST_F(WidgetsTest, StyleSheetsAndImages)
{
    EXPECT_FALSE(Global::LoadStyleSheet(nullptr, QStringLiteral(":/toast.qss")));
    QWidget w;
    EXPECT_FALSE(Global::LoadStyleSheet(&w, QStringLiteral(":/none.qss")));
    EXPECT_TRUE(Global::LoadStyleSheet(&w, QStringLiteral(":/toast.qss")));
    EXPECT_TRUE(w.styleSheet().contains("QLabel#label"));

    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));
    img.setPixel(1, 0, qRgba(10, 20, 30, 40));
    const QImage tinted = Global::TintImage(img, QColor(0x59, 0x98, 0xFF));
    EXPECT_EQ(tinted.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(tinted.pixel(1, 0), qRgba(0x59, 0x98, 0xFF, 255));

    const QImage svg = Global::RenderSvg(QStringLiteral(":/images/close.svg"), 32, 32);
    EXPECT_EQ(svg.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(svg.pixel(0, 31)), 0);
    EXPECT_GT(qAlpha(svg.pixel(16, 16)), 0) << "the cross passes the centre";
}

TEST_F(WidgetsTest, ProcessLookupAndEnding)
{
    km::test::TempDir dir;
    const std::string name = "KmInstProbe" + std::to_string(getpid());
    auto first = StartSleeperNamed(dir.path(), name);
    auto second = StartSleeperNamed(dir.path(), name);
    const QString upper = QString::fromStdString(name).toUpper() + ".EXE";
    EXPECT_TRUE(Global::IsProcessExists(upper)) << "case and suffix ignored";
    EXPECT_TRUE(Global::IsProcessExists(static_cast<DWORD>(first->pid())));

    EXPECT_TRUE(Global::KillProcessByProcessName(QString::fromStdString(name), false));
    const int ended = (first->wait(3000) != -1) + (second->wait(300) != -1);
    EXPECT_EQ(ended, 1) << "only the first found";
    EXPECT_TRUE(Global::KillProcessByProcessName(QString::fromStdString(name), true));
    EXPECT_NE(first->wait(3000), -1);
    EXPECT_NE(second->wait(3000), -1);
    EXPECT_FALSE(Global::IsProcessExists(QString::fromStdString(name)));
    EXPECT_FALSE(Global::IsProcessExists(static_cast<DWORD>(first->pid())));
    EXPECT_TRUE(Global::KillProcessByProcessName(QStringLiteral("KmNoSuchProgram"), true)) << "nothing to end";

    DWORD pid = 4242;
    EXPECT_EQ(Global::StartProcess(QString::fromStdString(dir.file("missing")), {}, &pid), nullptr);
    EXPECT_EQ(pid, 4242u);
}

TEST_F(WidgetsTest, QuitLaterIsImmediateInSelfTest)
{
    std::vector<int> exits;
    std::vector<int> laters;
    Global::SetQuitHooks({[&](int c) { exits.push_back(c); }, [&](int ms) { laters.push_back(ms); }});
    Global::QuitLater(1000);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(laters.empty());
    Global::SetSelfTest(false);
    exits.clear();
    Global::QuitLater(1000);
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(laters, std::vector<int>{1000});
    Global::SetQuitHooks({});
}

} // namespace
