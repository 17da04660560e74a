// The pen, highlighter and shape panel: values of its buttons, what a choice
// announces and stores, the re-announcement on show and the tool defaults,
// also from a damaged configuration.

#include "popupmenu.h"

#include "globals.h"

#include <Common/path.h>
#include <Service/userconfig.h>
#include <testsupport/temphome.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalSpy>
#include <QVariant>

#include "ownboardfolders.h"

#include <gtest/gtest.h>

namespace {
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::SetStartParam(KoBoardStartParm());
    }
    std::vector<int> Values(QButtonGroup* g)
    {
        std::vector<int> out;
        for (int i = 0; g->button(i); ++i)
            out.push_back(static_cast<int>(g->button(i)->property("value").toUInt()));
        return out;
    }
    OwnBoardFolders m_folders;
};
} // namespace

TEST_F(PopupMenuTest, ButtonValuesAndSizesPerPanel)
{
    PopupMenu pen(PopupMenu::kPen, nullptr), marker(PopupMenu::kMarker, nullptr), shape(PopupMenu::kShape, nullptr);
    EXPECT_EQ(Values(pen.widthGroup()), (std::vector<int>{2, 4, 6, 8, 10}));
    EXPECT_EQ(Values(marker.widthGroup()), (std::vector<int>{3, 6, 9, 12, 18}));
    EXPECT_EQ(Values(shape.widthGroup()), (std::vector<int>{2, 4, 6, 8, 10}));
    EXPECT_EQ(Values(shape.shapeGroup()), (std::vector<int>{8, 12, 13, 9, 10, 11, 14}));
    EXPECT_TRUE(pen.shapeGroup()->buttons().isEmpty());
    std::vector<uint32_t> colors;
    for (QAbstractButton* b : pen.colorGroup()->buttons())
        colors.push_back(b->property("value").toUInt());
    EXPECT_EQ(colors, (std::vector<uint32_t>{0x000000FF, 0xA5A6A9FF, 0xFF3C37FF, 0xF7B501FF, 0x00BF50FF, 0x0578FFFF,
                                             0x782DFAFF}));
    EXPECT_EQ(pen.size(), QSize(280, 110));
    EXPECT_EQ(shape.size(), QSize(280, 170));
    EXPECT_EQ(shape.opType(), 6);
}

TEST_F(PopupMenuTest, ChoicesAnnounceAndStoreForTheirToolOnly)
{
    PopupMenu marker(PopupMenu::kMarker, nullptr);
    QSignalSpy lines(&marker, &PopupMenu::setLine), colors(&marker, &PopupMenu::selectColor);
    marker.widthGroup()->button(2)->click();
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines[0][0].toInt(), 9);
    EXPECT_EQ(Aux::UserConfig::GetWbMarkerSizeIndex(false), 2);
    const int penColor = Aux::UserConfig::GetWbPenColorIndex(false);
    marker.colorGroup()->button(2)->click();
    ASSERT_EQ(colors.count(), 1);
    EXPECT_EQ(colors[0][0].toUInt(), 0xFF3C37FFu);
    EXPECT_EQ(Aux::UserConfig::GetWbMarkerColorIndex(false), 2);
    EXPECT_EQ(Aux::UserConfig::GetWbPenColorIndex(false), penColor);
    // Clicking the checked button again announces nothing.
    marker.colorGroup()->button(2)->click();
    EXPECT_EQ(colors.count(), 1);

    PopupMenu shape(PopupMenu::kShape, nullptr);
    QSignalSpy shapes(&shape, &PopupMenu::setShape);
    shape.shapeGroup()->button(1)->click();
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_EQ(shapes[0][0].value<WhiteBoardOpType>(), static_cast<WhiteBoardOpType>(12));
    EXPECT_EQ(Aux::UserConfig::GetWbShapeIndex(false), 1);
    // The annotation keeps its own choices.
    EXPECT_NE(Aux::UserConfig::GetWbShapeIndex(true), 1);

    // A new panel starts from what was stored.
    PopupMenu again(PopupMenu::kMarker, nullptr);
    EXPECT_EQ(again.widthGroup()->checkedId(), 2);
    EXPECT_EQ(again.colorGroup()->checkedId(), 2);
}

TEST_F(PopupMenuTest, ShowPopupReannouncesTheChoices)
{
    PopupMenu pen(PopupMenu::kPen, nullptr);
    QSignalSpy lines(&pen, &PopupMenu::setLine), colors(&pen, &PopupMenu::selectColor), shapes(&pen, &PopupMenu::setShape);
    pen.showPopup();
    EXPECT_TRUE(pen.isVisible());
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines[0][0].toInt(), pen.widthGroup()->checkedButton()->property("value").toInt());
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(shapes.count(), 0);
    PopupMenu shape(PopupMenu::kShape, nullptr);
    QSignalSpy shapeSpy(&shape, &PopupMenu::setShape);
    shape.showPopup();
    EXPECT_EQ(shapeSpy.count(), 1);
    // select* check buttons without storing anything else.
    shape.selectShapeByType(14);
    EXPECT_EQ(shape.shapeGroup()->checkedId(), 6);
    shape.selectLineByIndex(5);
    EXPECT_EQ(shape.widthGroup()->checkedId(), 4);
    shape.selectLineByIndex(6);
    EXPECT_EQ(shape.widthGroup()->checkedId(), 4);
    shape.selectColorByIndex(6);
    EXPECT_EQ(shape.colorGroup()->checkedId(), 6);
}

TEST_F(PopupMenuTest, ToolDefaultsAndOutOfRangeIndexes)
{
    Aux::UserConfig::SetWbPenColorIndex(2, false);
    Aux::UserConfig::SetWbLineSizeIndex(4, false);
    Aux::UserConfig::SetWbMarkerSizeIndex(1, false);
    Aux::UserConfig::SetWbShapeIndex(6, false);
    Aux::UserConfig::SetWbTextColorIndex(8, false);
    WbToolDefaults d;
    PopupMenu::loadToolDefaults(d);
    EXPECT_EQ(d.penColor, 0xFF3C37FFu);
    EXPECT_EQ(d.lineWidth, 10);
    EXPECT_EQ(d.markerWidth, 6);
    EXPECT_EQ(d.shapeType, 14);
    EXPECT_EQ(d.textColor, 0xFFFFFFFFu);

    // An edited or damaged file: every index outside its table reads as the
    // table's first entry.
    const struct {
        void (*set)(int, bool);
        int value;
    } bad[] = {
        {Aux::UserConfig::SetWbPenColorIndex, 7},    {Aux::UserConfig::SetWbMarkerColorIndex, -1},
        {Aux::UserConfig::SetWbShapeColorIndex, 99}, {Aux::UserConfig::SetWbTextColorIndex, 10},
        {Aux::UserConfig::SetWbShapeIndex, 7},       {Aux::UserConfig::SetWbLineSizeIndex, 5},
        {Aux::UserConfig::SetWbMarkerSizeIndex, 5},  {Aux::UserConfig::SetWbShapeSizeIndex, -2},
    };
    for (const auto& b : bad)
        b.set(b.value, false);
    PopupMenu::loadToolDefaults(d);
    EXPECT_EQ(d.penColor, 0x000000FFu);
    EXPECT_EQ(d.markerColor, 0x000000FFu);
    EXPECT_EQ(d.shapeColor, 0x000000FFu);
    EXPECT_EQ(d.textColor, 0x00000000u);
    EXPECT_EQ(d.shapeType, 8);
    EXPECT_EQ(d.lineWidth, 2);
    EXPECT_EQ(d.markerWidth, 3);
    EXPECT_EQ(d.shapeWidth, 2);
    // A panel over such a file checks nothing and still works.
    PopupMenu pen(PopupMenu::kPen, nullptr);
    EXPECT_EQ(pen.colorGroup()->checkedId(), -1);
    QSignalSpy colors(&pen, &PopupMenu::selectColor);
    pen.colorGroup()->button(3)->click();
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(Aux::UserConfig::GetWbPenColorIndex(false), 3);
}
