#include "comboboxlistformainui.h"
#include "meetingroomcomboxlist.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

void PasteInto(ComboBoxListForMainUi& box, const QString& clipboard)
{
    QApplication::clipboard()->setText(clipboard);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
    QApplication::sendEvent(&box, &press);
    QCoreApplication::processEvents(); // the key travels to the paste edit as a posted event
    QCoreApplication::processEvents();
}

void PressRow(MeetingRoomComboxList* list, int row)
{
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, QPoint(20, 6 + 32 * row + 10));
}

} // namespace

TEST(ComboBoxListForMainUi, PasteFilterTakesMeetingNumbersOnly)
{
    struct Case {
        const char* clipboard;
        const char* expected; // the box's text afterwards
    };
    const Case cases[] = {
        {"12 345 678", "12345678"},
        {"123456789012", "123456789012"},  // 12 characters
        {"1 2 3 4 5 6 7 8 9 0 1 2", "123456789012"},
        {"1234567890123", "777"},          // 13 characters
        {"abc", "777"},
        {"12a4", "777"},
        {"-42", "777"},                    // meeting numbers are never negative
        {"+42", "777"},
        {"   ", "777"},
        {"0042", "0042"},
    };
    QWidget page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        ComboBoxListForMainUi box(&page);
        box.setEditable(true);
        box.setPasteMode(1);
        box.setCurrentText(QStringLiteral("777"));
        PasteInto(box, QString::fromUtf8(c.clipboard));
        EXPECT_EQ(box.currentText(), QString::fromUtf8(c.expected));
    }
}

TEST(ComboBoxListForMainUi, WithoutPasteModeCtrlVReachesTheBox)
{
    QWidget page;
    ComboBoxListForMainUi box(&page);
    box.setEditable(true);
    box.setCurrentText(QString());
    PasteInto(box, QStringLiteral("abc"));
    EXPECT_EQ(box.currentText(), QStringLiteral("abc"));
}

TEST(ComboBoxListForMainUi, WheelNeverChangesTheEntry)
{
    QWidget page;
    ComboBoxListForMainUi box(&page);
    box.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    box.setCurrentIndex(1);
    for (int delta : {120, -120, 240, -480}) {
        QWheelEvent e(QPointF(5, 5), box.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &e);
        EXPECT_EQ(box.currentIndex(), 1);
    }
}

TEST(ComboBoxListForMainUi, ItemClicksGoToTheirOwnBox)
{
    QWidget page;
    ComboBoxListForMainUi first(&page);
    ComboBoxListForMainUi second(&page);
    for (ComboBoxListForMainUi* box : {&first, &second}) {
        box->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        box->setCurrentIndex(0);
    }
    emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(&page, &second, QStringLiteral("c"), 2);
    EXPECT_EQ(first.currentIndex(), 0);
    EXPECT_EQ(second.currentIndex(), 2);

    // The list broadcasts its pop-up parent and its own box.
    page.resize(400, 300);
    first.setGeometry(10, 10, 200, 30);
    page.show();
    QTest::mousePress(&first, Qt::LeftButton);
    ASSERT_TRUE(first.popupList()->isVisible());
    PressRow(first.popupList(), 1);
    EXPECT_EQ(first.currentIndex(), 1);
    EXPECT_EQ(second.currentIndex(), 2);
    EXPECT_FALSE(first.popupList()->isVisible());
}

TEST(ComboBoxListForMainUi, FilteredRowMapsBackToItsEntry)
{
    struct Case {
        bool selectIndex;
        int expectedIndex;
        const char* expectedText;
    };
    for (const Case& c : {Case{true, 2, "4567"}, Case{false, 2, "4567"}}) {
        QWidget page;
        page.resize(400, 300);
        ComboBoxListForMainUi box(&page);
        box.setGeometry(50, 20, 200, 30);
        box.addItems({QStringLiteral("1234"), QStringLiteral("456"), QStringLiteral("4567")});
        box.setCurrentIndex(0);
        box.setIndexOnItemClick(c.selectIndex);
        page.show();
        emit box.sigDisplayTextMatch(QStringLiteral("45"));
        MeetingRoomComboxList* list = box.popupList();
        ASSERT_TRUE(list->isVisible());
        ASSERT_EQ(list->ItemCount(), 2);
        EXPECT_EQ(list->size(), QSize(210, 32 * 2 + 12));
        // Its left edge 5 px left of the box, 1 px below it.
        const QPoint boxTopLeft = page.mapToGlobal(box.pos());
        EXPECT_EQ(list->pos(), QPoint(boxTopLeft.x() - 5, boxTopLeft.y() + 31));
        PressRow(list, 1); // "4567": row 1 of the list, entry 2 of the box
        EXPECT_EQ(box.currentIndex(), c.expectedIndex);
        EXPECT_EQ(box.currentText(), QString::fromUtf8(c.expectedText));
    }
}

TEST(ComboBoxListForMainUi, ListShowsOnlyWithEntriesAndHidesOnRequest)
{
    QWidget page;
    page.resize(300, 200);
    ComboBoxListForMainUi box(&page);
    box.setGeometry(10, 10, 150, 30);
    page.show();
    QTest::mousePress(&box, Qt::LeftButton);
    EXPECT_FALSE(box.popupList()->isVisible());
    emit box.sigDisplayTextMatch(QStringLiteral("x"));
    EXPECT_FALSE(box.popupList()->isVisible());

    box.addItems({QStringLiteral("one"), QStringLiteral("two")});
    emit box.sigDisplayTextMatch(QStringLiteral("zz")); // nothing matches
    EXPECT_FALSE(box.popupList()->isVisible());
    QTest::mousePress(&box, Qt::LeftButton);
    ASSERT_TRUE(box.popupList()->isVisible());
    EXPECT_EQ(box.popupList()->ItemCount(), 2);
    emit QGlobalData::Instance()->sigMeetingRoomComboxPopupHide();
    EXPECT_FALSE(box.popupList()->isVisible());
    QTest::mousePress(&box, Qt::LeftButton);
    box.hide();
    EXPECT_FALSE(box.popupList()->isVisible());
}

// On a page that scrolls (the schedule form) the open list stays under its
// box as the page moves, and closes once the box has left the page's view.
TEST(ComboBoxListForMainUi, TheOpenListFollowsItsScrollingPageOrCloses)
{
    QScrollArea area;
    area.resize(300, 200);
    auto* page = new QWidget;
    page->resize(280, 800);
    ComboBoxListForMainUi* box = new ComboBoxListForMainUi(page);
    box->setGeometry(10, 100, 150, 30);
    box->addItems({QStringLiteral("one"), QStringLiteral("two")});
    area.setWidget(page);
    area.show();
    QCoreApplication::processEvents();
    QTest::mousePress(box, Qt::LeftButton);
    MeetingRoomComboxList* list = box->popupList();
    ASSERT_TRUE(list->isVisible());
    const QPoint offset = list->pos() - box->mapToGlobal(QPoint(0, 0));

    area.verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->pos() - box->mapToGlobal(QPoint(0, 0)), offset) << "the list stayed where the box was";

    area.verticalScrollBar()->setValue(400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible()) << "the list outlives its box's place in view";
}

TEST(ComboBoxListForMainUi, PaintedBorderCanBeHidden)
{
    QWidget page;
    ComboBoxListForMainUi box(&page);
    box.resize(200, 32);
    box.addItem(QStringLiteral("123 456 789"));
    // The left edge halfway down: border colour, or the white fill without one.
    auto edge = [&box] {
        const QImage image = box.grab().toImage();
        return QColor(image.pixel(0, 16));
    };
    const QColor shown = edge();
    EXPECT_LT(shown.red(), 250);
    EXPECT_GT(shown.red(), 0xC0);
    box.setShowBorder(false);
    EXPECT_EQ(edge(), QColor(Qt::white));
}
