// The older page navigator: its first texts, a frameless tool window, and
// its own move to the bottom right of its area shortly after creation.
#include "globals.h"
#include "tab.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

TEST(TabV1, FirstTextsAndItsOwnPlace)
{
    Globals::SetStartParam(KoBoardStartParm());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget board;
    board.resize(1000, 700);
    const struct {
        const char* what;
        QWidget* parent;
        QPoint expected;
    } cases[] = {
        {"alone: the display's bottom right", nullptr, QPoint(screen.right() - 96 - 12, screen.bottom() - 36 - 5)},
        {"in the board: its bottom right", &board, QPoint(999 - 96 - 12, 699 - 36 - 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tab tab(c.parent);
        EXPECT_EQ(tab.curLabel()->text(), QStringLiteral("0"));
        EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("10"));
        const QList<QLabel*> labels = tab.findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* l : labels)
            texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("/")));
        EXPECT_EQ(tab.findChildren<QPushButton*>().size(), 2);
        EXPECT_TRUE(tab.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(tab.windowFlags().testFlag(Qt::Tool));
        // Alone it stays fully transparent until shown; inside a board the
        // board decides.
        EXPECT_EQ(tab.windowOpacity(), c.parent ? 1.0 : 0.0);
        // Nobody places it: it moves itself.
        EXPECT_NE(tab.pos(), c.expected);
        QElapsedTimer clock;
        clock.start();
        while (tab.pos() != c.expected && clock.elapsed() < 5000)
            QTest::qWait(10);
        EXPECT_EQ(tab.pos(), c.expected);
    }
}
