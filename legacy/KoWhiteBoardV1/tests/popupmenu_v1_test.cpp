// The older tool panels: nothing read from or written to the user settings,
// every session from the same tools, and the re-announcement on opening.
#include "globals.h"
#include "popupmenu.h"

#include <Common/path.h>
#include <Service/userconfig.h>
#include <testsupport/temphome.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalSpy>
#include <QVariant>

#include "ownboardfolders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Starts each test from a default start record. A test that needs another session sets its own, as
// the annotate loop below does.
class PopupMenuV1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::SetStartParam(KoBoardStartParm());
    }
    OwnBoardFolders m_folders;
};

// The stored settings of one tool as plain function pointers, so that one test body can serve all
// the tools. The bool picks the annotation's values over the whiteboard's.
struct Stored {
    int (*getWidth)(bool);
    void (*setWidth)(int, bool);
    int (*getColor)(bool);
    void (*setColor)(int, bool);
};

// Pen and marker are matched by name; any other tool gets the shape functions.
Stored StoredFor(int tool)
{
    using namespace Aux::UserConfig;
    if (tool == PopupMenu::kPen)
        return {GetWbLineSizeIndex, SetWbLineSizeIndex, GetWbPenColorIndex, SetWbPenColorIndex};
    if (tool == PopupMenu::kMarker)
        return {GetWbMarkerSizeIndex, SetWbMarkerSizeIndex, GetWbMarkerColorIndex, SetWbMarkerColorIndex};
    return {GetWbShapeSizeIndex, SetWbShapeSizeIndex, GetWbShapeColorIndex, SetWbShapeColorIndex};
}

} // namespace

TEST_F(PopupMenuV1, ChoicesAreAnnouncedButNeverStoredOrRead)
{
    for (int annotate : {0, 1}) {
        KoBoardStartParm p;
        p.isAnnotate = annotate;
        Globals::SetStartParam(p);
        for (int tool : {PopupMenu::kPen, PopupMenu::kMarker, PopupMenu::kShape}) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << " annotate " << annotate);
            // The planted indices differ from what a fresh panel shows and from what is clicked
            // below, so reading them or writing over them would be noticed.
            const Stored st = StoredFor(tool);
            // Choices a newer session left in the same settings file.
            st.setWidth(3, annotate != 0);
            st.setColor(4, annotate != 0);
            Aux::UserConfig::SetWbShapeIndex(5, annotate != 0);

            PopupMenu menu(tool, nullptr);
            // A fresh panel checks the first width, not the planted 3, and no colour at all:
            // checkedId is -1 when nothing in the group is checked.
            EXPECT_EQ(menu.widthGroup()->checkedId(), 0);
            EXPECT_EQ(menu.colorGroup()->checkedId(), -1);
            if (tool == PopupMenu::kShape) {
                EXPECT_EQ(menu.shapeGroup()->checkedId(), 0);
            }

            // The spies are attached after construction, so each count covers only what the clicks
            // below announce.
            QSignalSpy lines(&menu, &PopupMenu::setLine), colors(&menu, &PopupMenu::selectColor),
                shapes(&menu, &PopupMenu::setShape);
            menu.widthGroup()->button(1)->click();
            menu.colorGroup()->button(2)->click();
            ASSERT_EQ(lines.count(), 1);
            // The signal carries the width, not the button's id. Pen and shape go 2, 4, 6 and the
            // marker 3, 6, 9, so button 1 gives 4 or 6.
            EXPECT_EQ(lines[0][0].toInt(), tool == PopupMenu::kMarker ? 6 : 4);
            ASSERT_EQ(colors.count(), 1);
            EXPECT_EQ(colors[0][0].toUInt(), 0xFF3C37FFu);
            if (tool == PopupMenu::kShape) {
                menu.shapeGroup()->button(2)->click();
                ASSERT_EQ(shapes.count(), 1);
                // Shape values do not follow the button order: button 0 gives 8, button 2 gives 13
                // and button 3 gives 9.
                EXPECT_EQ(shapes[0][0].toInt(), 13);
            }
            // What the file held is still there, untouched.
            EXPECT_EQ(st.getWidth(annotate != 0), 3);
            EXPECT_EQ(st.getColor(annotate != 0), 4);
            EXPECT_EQ(Aux::UserConfig::GetWbShapeIndex(annotate != 0), 5);
        }
        // Loaded while the planted choices are still in the settings, so these values show that
        // the defaults do not come from there either.
        WbToolDefaults d;
        PopupMenu::loadToolDefaults(d);
        EXPECT_EQ(d.penColor, 0x929698FFu);
        EXPECT_EQ(d.markerColor, 0x929698FFu);
        EXPECT_EQ(d.shapeColor, 0x929698FFu);
        EXPECT_EQ(d.lineWidth, 2);
        EXPECT_EQ(d.markerWidth, 3);
        EXPECT_EQ(d.shapeWidth, 2);
        EXPECT_EQ(d.shapeType, 8);
        EXPECT_EQ(d.textFontSize, 20);
    }
}

TEST_F(PopupMenuV1, OpeningReselectsTheStoredChoicesAndReportsThem)
{
    // The expected values for each panel on its first opening and after a new choice. A shape of
    // -1 means that no shape signal may arrive and no shape button is clicked.
    const struct {
        int tool;
        int firstWidth;  // the session's size: the first button
        int width2;      // value of the third width button
        int firstShape;  // -1: a panel without shapes
        int shape3;
    } cases[] = {
        {PopupMenu::kPen, 2, 6, -1, -1},
        {PopupMenu::kMarker, 3, 9, -1, -1},
        {PopupMenu::kShape, 2, 6, 8, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        PopupMenu menu(c.tool, nullptr);
        QSignalSpy lines(&menu, &PopupMenu::setLine), colors(&menu, &PopupMenu::selectColor),
            shapes(&menu, &PopupMenu::setShape);
        // No colour checked yet: the last colour button is taken.
        menu.showPopup();
        EXPECT_TRUE(menu.isVisible());
        ASSERT_EQ(lines.count(), 1);
        EXPECT_EQ(lines[0][0].toInt(), c.firstWidth);
        ASSERT_EQ(colors.count(), 1);
        EXPECT_EQ(colors[0][0].toUInt(), 0x782DFAFFu);
        // The fallback colour is not just announced but also left checked, so later openings have
        // a choice to repeat.
        EXPECT_EQ(menu.colorGroup()->checkedId(), 6);
        // Asserted rather than expected, because the next check reads the first entry and there is
        // none if the signal never came.
        ASSERT_EQ(shapes.count(), c.firstShape < 0 ? 0 : 1);
        if (c.firstShape >= 0) {
            EXPECT_EQ(shapes[0][0].toInt(), c.firstShape);
        }

        menu.widthGroup()->button(2)->click();
        menu.colorGroup()->button(1)->click();
        if (c.shape3 >= 0)
            menu.shapeGroup()->button(3)->click();
        menu.hide();
        // The three clicks above have already been announced once each; emptying the spies leaves
        // only what the second opening reports.
        lines.clear();
        colors.clear();
        shapes.clear();
        menu.showPopup();
        ASSERT_EQ(lines.count(), 1);
        // The new choice survived hiding because the same menu object still has button 2 checked:
        // 6 for pen and shape, 9 for the marker.
        EXPECT_EQ(lines[0][0].toInt(), c.width2);
        ASSERT_EQ(colors.count(), 1);
        EXPECT_EQ(colors[0][0].toUInt(), 0xA5A6A9FFu);
        ASSERT_EQ(shapes.count(), c.shape3 < 0 ? 0 : 1);
        if (c.shape3 >= 0) {
            EXPECT_EQ(shapes[0][0].toInt(), c.shape3);
        }
    }
}
