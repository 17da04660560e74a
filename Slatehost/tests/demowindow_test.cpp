/*
 * Builds the demo window in a temporary home and checks what a user first meets: its fixed size,
 * the widget at its centre, the one menu with its entries in order, and the form's first values.
 */
#include "demowidget.h"
#include "demowindow.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

using namespace slatehost;

namespace {

TEST(DemoWindowTest, FormWindowCarriesTheWidgetAndTheSwitchMenu)
{
    km::test::TempHome home;
    DemoWindow window;
    EXPECT_EQ(window.objectName(), "DemoWindow");
    EXPECT_EQ(window.windowTitle(), "DemoWindow");
    EXPECT_EQ(window.size(), QSize(800, 800));
    // Equal limits are what keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    ASSERT_NE(window.demoWidget(), nullptr);
    EXPECT_EQ(window.centralWidget(), window.demoWidget());

    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), QString::fromUtf8("开关"));
    QStringList texts;
    for (QAction* a : menus[0]->menu()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("开启白板"), QString::fromUtf8("退出白板"),
                                  QString::fromUtf8("更新白板")}));

    // The account fields start empty: nothing secret is built in.
    for (const char* name : {"roomCodeText", "serviceIdText", "paddingText", "customerId", "deviceId"})
        EXPECT_TRUE(window.demoWidget()->field(name)->toPlainText().isEmpty()) << name;
    // The user id is left out of the empty list because it starts filled; only its ending is
    // compared.
    EXPECT_TRUE(window.demoWidget()->field("user_id")->toPlainText().endsWith("guid"));
}

} // namespace
