#include "meetingroomcombox.h"
#include "meetingroomcomboxlist.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void PressRow(MeetingRoomComboxList* list, int row)
{
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, QPoint(20, 6 + 32 * row + 10));
}

void MoveOver(MeetingRoomComboxList* list, int row)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 6 + 32 * row + 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &move);
}

QStringList Rows(const MeetingRoomComboxList* list)
{
    QStringList rows;
    for (int i = 0; i < list->ItemCount(); ++i)
        rows << list->ItemText(i);
    return rows;
}

struct RoomComboFixture : ::testing::Test {
    RoomComboFixture()
    {
        page.resize(400, 300);
        box = new MeetingRoomCombox(&page);
        box->setGeometry(40, 40, 200, 32);
        box->SetPopupParent(&page);
    }
    QWidget page;
    MeetingRoomCombox* box;
};

} // namespace

TEST_F(RoomComboFixture, FilterKeepsEntriesStartingWithThePrefixWhateverTheCase)
{
    for (const char* text : {"Abc", "xab", "a", "abd", "AB"})
        box->AddItem(QString::fromLatin1(text));
    struct Case {
        const char* prefix;
        QStringList rows;
    };
    const Case cases[] = {
        {"ab", {"Abc", "abd", "AB"}},
        {"AB", {"Abc", "abd", "AB"}},
        {"abc", {"Abc"}},
        {"x", {"xab"}},
        {"abcd", {}},
    };
    MeetingRoomComboxList* list = box->PopupList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        list->FilterItems(QString::fromLatin1(c.prefix));
        EXPECT_EQ(Rows(list), c.rows);
        EXPECT_EQ(list->size(), QSize(210, 32 * c.rows.size() + 12));
    }
    // Hiding clears the prefix: the next rebuild lists every entry.
    list->show();
    list->hide();
    list->ResetItems();
    EXPECT_EQ(list->ItemCount(), 5);
}

TEST_F(RoomComboFixture, AClickOpensTheListUnderTheBoxAndARowSetsTheEntry)
{
    page.show();
    QTest::mousePress(box, Qt::LeftButton);
    EXPECT_FALSE(box->PopupList()->isVisible()) << "no entries: nothing opens";

    box->AddItem(QStringLiteral("默认摄像头"), 7);
    box->AddItem(QStringLiteral("USB Camera"), 9);
    box->setCurrentIndex(0);
    QSignalSpy changed(box, QOverload<int>::of(&QComboBox::currentIndexChanged));
    QSignalSpy clicks(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomComboxItemClick);
    QTest::mousePress(box, Qt::LeftButton);
    MeetingRoomComboxList* list = box->PopupList();
    ASSERT_TRUE(list->isVisible());
    const QPoint boxTopLeft = box->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(list->pos(), QPoint(boxTopLeft.x() - 5, boxTopLeft.y() + 33));
    EXPECT_EQ(list->size(), QSize(210, 2 * 32 + 12));
    EXPECT_EQ(list->MarkedRow(), 0);

    PressRow(list, 1);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(box->currentData().toInt(), 9);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<QWidget*>(), &page);
    EXPECT_EQ(clicks.at(0).at(3).toInt(), 1);

    // A press below the rows hides the list and changes nothing.
    QTest::mousePress(box, Qt::LeftButton);
    ASSERT_TRUE(list->isVisible());
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, QPoint(20, list->height() - 2));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(RoomComboFixture, OnlyTheNamedBoxTakesABroadcastRow)
{
    auto* other = new MeetingRoomCombox(&page);
    for (MeetingRoomCombox* b : {box, other}) {
        b->AddItem(QStringLiteral("a"));
        b->AddItem(QStringLiteral("b"));
        b->setCurrentIndex(0);
    }
    emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(&page, other, QStringLiteral("b"), 1);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(other->currentIndex(), 1);
}

TEST_F(RoomComboFixture, DuplicateTextsTickOnlyTheCurrentRow)
{
    for (const char* text : {"同名", "其他", "同名"})
        box->AddItem(QString::fromUtf8(text));
    box->setCurrentIndex(2);
    MeetingRoomComboxList* list = box->PopupList();
    list->ResetItems();
    EXPECT_EQ(list->ItemState(0), ComboxListItem::Normal);
    EXPECT_EQ(list->ItemState(2), ComboxListItem::Selected);

    // Hover: the current row keeps its tick while hovered, the tool tip is
    // the row's whole text, and leaving it restores the states.
    MoveOver(list, 2);
    EXPECT_EQ(list->ItemState(2), ComboxListItem::SelectedHovered);
    MoveOver(list, 1);
    EXPECT_EQ(list->ItemState(1), ComboxListItem::Hovered);
    EXPECT_EQ(list->ItemState(2), ComboxListItem::Selected);
    EXPECT_EQ(list->toolTip(), QStringLiteral("其他"));
}

TEST_F(RoomComboFixture, EntryChangesRebuildAnOpenListAndAnEmptyOneHides)
{
    page.show();
    box->AddItem(QStringLiteral("one"));
    QTest::mousePress(box, Qt::LeftButton);
    MeetingRoomComboxList* list = box->PopupList();
    ASSERT_TRUE(list->isVisible());
    box->AddItem(QStringLiteral("two"));
    EXPECT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->height(), 2 * 32 + 12);
    box->ClearItems();
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_TRUE(list->isVisible()) << "it hides 10 ms later";
    EXPECT_TRUE(SpinUntil([list] { return !list->isVisible(); }, 2000));
}

TEST_F(RoomComboFixture, ListsCloseOnTheHubsRequestAndWithTheirBox)
{
    page.show();
    box->AddItem(QStringLiteral("one"));
    QTest::mousePress(box, Qt::LeftButton);
    ASSERT_TRUE(box->PopupList()->isVisible());
    emit QGlobalData::Instance()->sigMeetingRoomComboxPopupHide();
    EXPECT_FALSE(box->PopupList()->isVisible());
    QTest::mousePress(box, Qt::LeftButton);
    ASSERT_TRUE(box->PopupList()->isVisible());
    box->hide();
    EXPECT_FALSE(box->PopupList()->isVisible());

    // The list is a window of its own, yet it goes with its box.
    QPointer<MeetingRoomComboxList> list = box->PopupList();
    delete box;
    EXPECT_TRUE(list.isNull());
}

TEST_F(RoomComboFixture, PaintsThePlaceholderOrTheElidedEntry)
{
    box->resize(120, 32);
    box->SetPlaceholderText(QStringLiteral("请选择"));
    const QImage empty = box->grab().toImage();
    box->AddItem(QStringLiteral("A very long camera name that cannot fit"));
    const QImage filled = box->grab().toImage();
    EXPECT_NE(empty, filled);
    // The frame colour of the dark skin fills the corners' inside.
    EXPECT_EQ(QColor(filled.pixel(6, 2)), QColor(QStringLiteral("#282F37")));
    box->setCurrentIndex(-1);
    EXPECT_EQ(box->grab().toImage(), empty) << "no current text: the placeholder again";
}
