/*
 * Checks the frame around a side panel: how content fills it, when it reports visibility, how its
 * drop-down popup behaves and how the surrounding container paints its corners. Panels are created
 * inside a room widget that is shown where visibility matters, because a child of a hidden parent
 * never counts as visible. Signals are recorded and geometry is compared with exact pixels, while
 * the corners are read from a rendered image.
 */
#include "resizeablewindowwidget.h"

#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(PanelFrameTest, ContentFillsTheFrameWhileTheTitleIsHidden)
{
    QWidget room;
    auto* panel = new ResizeableWindowWidget(&room);
    auto* content = new QWidget;
    panel->SetContentWidget(content);
    room.resize(1000, 1000);
    room.show();
    EXPECT_EQ(content->parentWidget(), panel->widgetNameCircleList);
    EXPECT_EQ(content->pos(), QPoint(0, 0));
    for (const QSize size : {QSize(319, 600), QSize(400, 305), QSize(500, 900)}) {
        SCOPED_TRACE(size.width());
        panel->resize(size);
        // A border of 1 pixel on each side is left free, so a panel of 319 by 600 gives content of
        // 317 by 598.
        const QSize inner(size.width() - 2, size.height() - 2);
        EXPECT_EQ(panel->frameContent->size(), inner);
        EXPECT_EQ(content->size(), inner);
        // With the title hidden the popup sits at the top, 5 pixels from the right edge: 319 - 80
        // - 5 = 234 for the first size.
        EXPECT_EQ(panel->framePopup->pos(), QPoint(size.width() - 80 - 5, 1));
    }
}

TEST(PanelFrameTest, VisibilityIsReportedOncePerChange)
{
    QWidget room;
    auto* panel = new ResizeableWindowWidget(&room);
    room.show();
    // Attached after the room is shown, so the panel's first appearance is not among the counted
    // changes.
    QSignalSpy visible(panel, &ResizeableWindowWidget::visibleSignal);
    panel->hide();
    ASSERT_EQ(visible.count(), 1);
    EXPECT_FALSE(visible.at(0).at(0).toBool());
    panel->show();
    ASSERT_EQ(visible.count(), 2);
    EXPECT_TRUE(visible.at(1).at(0).toBool());
}

TEST(PanelFrameTest, DropButtonTogglesThePopupUnlessStyleFour)
{
    struct Case {
        int style;
        bool opens;
    };
    for (const Case c : {Case{0, true}, Case{2, true}, Case{4, false}}) {
        SCOPED_TRACE(c.style);
        QWidget room;
        auto* panel = new ResizeableWindowWidget(&room);
        panel->resize(319, 600);
        room.show();
        panel->SetPopupStyle(c.style);
        panel->pushButtonDrop->click();
        EXPECT_EQ(panel->framePopup->isVisible(), c.opens);
        EXPECT_EQ(panel->pushButtonDrop->property("css").toString(),
                  c.opens ? QStringLiteral("active") : QString());
        if (c.opens) {
            // Opened by the button, the popup moves below the title, 12 pixels from the right
            // edge: 319 - 12 - 80 = 227.
            EXPECT_EQ(panel->framePopup->pos(), QPoint(319 - 12 - 80, 36));
        }
        // For style 4 this is a second click without effect; for the others it must close the
        // popup and clear the button's mark.
        panel->pushButtonDrop->click();
        EXPECT_FALSE(panel->framePopup->isVisible());
        EXPECT_TRUE(panel->pushButtonDrop->property("css").toString().isEmpty());
    }
}

TEST(PanelFrameTest, ChoicesCloseThePopupBeforeTheyAreReported)
{
    QWidget room;
    auto* panel = new ResizeableWindowWidget(&room);
    room.show();
    QStringList seen;
    // The popup's state is read at the moment the signal arrives, so a popup closed only
    // afterwards would leave a different word in the list.
    QObject::connect(panel, &ResizeableWindowWidget::pushClose, panel, [&] {
        seen << (panel->framePopup->isVisible() ? "close, popup open" : "close");
    });
    QObject::connect(panel, &ResizeableWindowWidget::floatAttendee, panel, [&] {
        seen << (panel->framePopup->isVisible() ? "float, popup open" : "float");
    });
    panel->pushButtonDrop->click();
    panel->pushButtonClose->click();
    panel->pushButtonDrop->click();
    panel->pushButtonFloat->click();
    // The title's close button reports the same signal as the popup's entry, here without the
    // popup having been opened.
    panel->pushButtonTitleClose->click();
    EXPECT_EQ(seen, (QStringList{"close", "float", "close"}));
}

TEST(PanelFrameTest, ContainerRoundsOnlyTheFreeCorners)
{
    QWidget room;
    room.resize(600, 400);
    auto* box = new MeetingRoomDialog_WidgetAttendeeAndChat(&room);
    box->resize(300, 200);
    box->SetBorderColor(QColor(QStringLiteral("#2A2E36")));
    const QColor fill(QStringLiteral("#2A2E36"));
    // Samples the four outermost pixels in the order top left, top right, bottom left, bottom
    // right; a box of 300 by 200 ends at 299 and 199.
    auto corners = [box] {
        const QImage image = box->grab().toImage();
        return QList<QRgb>{image.pixel(0, 0), image.pixel(299, 0), image.pixel(0, 199), image.pixel(299, 199)};
    };
    box->SetPanelWindowFlags(Qt::FramelessWindowHint);
    EXPECT_FALSE(box->IsFloating());
    QList<QRgb> docked = corners();
    EXPECT_EQ(QColor(docked[0]), fill) << "top left joins the room";
    EXPECT_EQ(QColor(docked[1]), fill) << "top right is square under the title band";
    EXPECT_EQ(QColor(docked[2]), fill) << "bottom left joins the room";
    EXPECT_NE(QColor(docked[3]), fill) << "bottom right is rounded";

    // The Tool flag is what makes the container count as floating; the frameless hint alone leaves
    // it docked. A floating container touches nothing, so all four corners are rounded.
    box->SetPanelWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    EXPECT_TRUE(box->IsFloating());
    for (QRgb corner : corners())
        EXPECT_NE(QColor(corner), fill);

    // A colour change shows at once.
    box->SetPanelWindowFlags(Qt::FramelessWindowHint);
    box->SetBorderColor(QColor(QStringLiteral("#383C44")));
    // Neither the size nor the flags change after the new colour is set, so the colour alone must
    // reach the next painting.
    EXPECT_EQ(QColor(corners()[0]), QColor(QStringLiteral("#383C44")));
}
