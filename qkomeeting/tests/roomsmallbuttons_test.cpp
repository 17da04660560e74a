/*
 * Checks three small room widgets by rendering them with grab() and feeding them input, so the
 * picture itself is compared before and after a change of state. The buttons are heap children of
 * a plain QWidget on the stack, which deletes them when the test ends. The tip stands on the stack
 * after its parent, so it is destroyed first.
 */
#include "roomsmallbuttons.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(FullScreenButtonTest, PressesReportTheStateTheRoomGave)
{
    QWidget room;
    auto* button = new WidgetFullScreenButton(&room);
    auto* second = new WidgetFullScreenButton(&room);
    (void)second;
    // The count is read from the class, so it covers both instances: the second button exists only
    // to show that the number stays at 1.
    EXPECT_EQ(WidgetFullScreenButton::RenderCount(), 1) << "two buttons share one rendering";
    EXPECT_EQ(button->geometry(), QRect(0, 0, 98, 32));
    EXPECT_FALSE(button->isWindow());
    QSignalSpy pressed(button, &WidgetFullScreenButton::sigFullScreen);
    const QImage normalLook = button->grab().toImage();
    for (const Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton})
        QTest::mousePress(button, mouse);
    button->SetFullScreen(true);
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_EQ(pressed.count(), 3);
    EXPECT_FALSE(pressed.at(0).at(0).toBool());
    EXPECT_FALSE(pressed.at(1).at(0).toBool());
    EXPECT_TRUE(pressed.at(2).at(0).toBool()) << "the stored state, not its opposite";
    EXPECT_NE(button->grab().toImage(), normalLook) << "the other picture and text";
}

TEST(AttendeeDropButtonTest, IconStaysCentredAndHoverSwapsThePicture)
{
    QWidget panel;
    auto* button = new WidgetForAttendeeBtnDrop(&panel);
    for (const QSize size : {QSize(48, 40), QSize(30, 30), QSize(101, 57)}) {
        SCOPED_TRACE(size.width());
        button->resize(size);
        button->grab();
        // The halves are integer divisions: 101 by 57 gives (42, 20), since 85 / 2 and 41 / 2 drop
        // the remainder.
        EXPECT_EQ(button->IconRect(), QRect((size.width() - 16) / 2, (size.height() - 16) / 2, 16, 16));
    }
    button->resize(48, 40);
    const QImage normal = button->grab().toImage();
    EXPECT_EQ(QColor(normal.pixel(1, 1)), QColor(QStringLiteral("#383C44")));
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once and needs no real cursor, so IsHover() can be read on the next
    // line.
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->IsHover());
    EXPECT_NE(button->grab().toImage(), normal);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->IsHover());
    EXPECT_EQ(button->grab().toImage(), normal);
}

TEST(BlueToolTipTest, KeepsItsFixedSizeWhateverTheText)
{
    QWidget room;
    MyBlueToolTip tip(&room);
    EXPECT_EQ(tip.label->text(), QStringLiteral("点击获取二维码邀请参会"));
    for (const char* text : {"短", "点击获取二维码邀请参会，这是一段远远超过气泡宽度的提示文字"}) {
        tip.SetText(QString::fromUtf8(text));
        EXPECT_EQ(tip.label->text(), QString::fromUtf8(text));
        EXPECT_EQ(tip.size(), QSize(178, 38));
        EXPECT_EQ(tip.widget->size(), QSize(178, 35));
    }
}
