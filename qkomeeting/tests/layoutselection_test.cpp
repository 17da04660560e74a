// The layout choice: tiles, what applies while sharing, and the screen
// module's mode through the real module.

#include "dlglayoutselection.h"
#include "common/utility.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <KOScreenMod2/koscreenwin32.h>
#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// KOScreen_Init takes a notification callback; these tests read the module's state directly and
// drop what it reports.
int IgnoreNotify(uint32_t, uint64_t, uint64_t)
{
    return 0;
}

// Runs the dialog against a real screen module. The dialog finds the module through the handle in
// CGlobal, so a test can set the mode on the module and see what the dialog marks, or apply a tile
// and read the mode back.
class LayoutSelectionTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        host = std::make_unique<QWidget>();
        host->resize(1280, 720);
        host->show();
        screen = KOScreen_Init(host.get(), dir.path().c_str(), &IgnoreNotify);
        ASSERT_NE(screen, nullptr);
        CGlobal::Instance().m_hScreenMod = screen;
        dlg = std::make_unique<DlgLayoutSelection>(host.get());
        // The source returns the fixture's share at the moment it is asked. A test changes the
        // fields of share and then shows the dialog again for them to take effect.
        dlg->widgetSelection()->SetShareStateSource([this] { return share; });
    }
    void TearDown() override
    {
        // The dialog is a child of host, so it has to go first; if host went first it would delete
        // the dialog and leave this unique_ptr with a dangling pointer.
        dlg.reset();
        // The layout chosen outlives the module: the next room's is the grid.
        KOScreen_SetCurMode(screen, 1);
        // Cleared before the release, so CGlobal does not hold a handle to a module that is gone.
        CGlobal::Instance().m_hScreenMod = nullptr;
        KOScreen_Release(screen);
        host.reset();
    }
    void Reopen()
    {
        // show() on a visible dialog does nothing, so it is hidden first to make the dialog read
        // the module's mode and the share state again.
        dlg->hide();
        dlg->show();
    }
    void Click(int mode) { dlg->widgetSelection()->Tile(mode)->pushButtonLayout()->click(); }
    int SelectedCount()
    {
        int n = 0;
        for (int m = 1; m <= 8; ++m)
            n += dlg->widgetSelection()->Tile(m)->IsSelected() ? 1 : 0;
        return n;
    }
    km::test::TempDir dir;
    std::unique_ptr<QWidget> host;
    void* screen = nullptr;
    std::unique_ptr<DlgLayoutSelection> dlg;
    LayoutShareState share;
};

TEST_F(LayoutSelectionTest, TilesInTwoRows)
{
    // Columns are 173 apart and the second row starts at 135. Modes count from 1, so mode 6 is
    // entry 5, at (173, 135).
    const QPoint places[] = {{0, 0}, {173, 0}, {346, 0}, {519, 0}, {0, 135}, {173, 135}, {346, 135}, {519, 135}};
    const char* names[] = {"自定义等分屏", "六分屏", "八分屏", "画中画模式", "演讲者模式(左)", "演讲者模式(上)", "演讲者模式(下)", "双焦点模式"};
    for (int m = 1; m <= 8; ++m) {
        EXPECT_EQ(dlg->widgetSelection()->Tile(m)->pos(), places[m - 1]) << m;
        EXPECT_EQ(dlg->widgetSelection()->Tile(m)->labelLayoutName()->text(), QString::fromUtf8(names[m - 1]));
        EXPECT_FALSE(dlg->widgetSelection()->Tile(m)->pushButtonLayout()->OpaqueImage().isNull()) << "picture " << m;
    }
    // Just outside the range 1 to 8 on both sides: the lookup answers null and does not wrap or
    // clamp.
    EXPECT_EQ(dlg->widgetSelection()->Tile(0), nullptr);
    EXPECT_EQ(dlg->widgetSelection()->Tile(9), nullptr);
}

TEST_F(LayoutSelectionTest, ApplyingSwitchesTheModuleAndTellsTheHub)
{
    QSignalSpy modes(QGlobalData::Instance(), &QGlobalData::sigSelectPlayScreenMode);
    // Set on the module, not on the dialog, so the mark checked below can come only from reading
    // the module.
    KOScreen_SetCurMode(screen, 5);
    dlg->show();
    EXPECT_EQ(dlg->widgetSelection()->CurrentTile(), dlg->widgetSelection()->Tile(5)) << "the module's mode is marked";
    EXPECT_EQ(SelectedCount(), 1);
    Click(6);
    EXPECT_EQ(SelectedCount(), 1);
    dlg->pushButtonApply()->click();
    EXPECT_EQ(KOScreen_GetCurMode(screen), 6);
    // One signal in total: the click on tile 6 marked it without telling the hub, and Apply sent
    // the mode.
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes[0][0].toInt(), 6);
    EXPECT_FALSE(dlg->isVisible());

    // Clicked but cancelled: reopening marks the module's mode again.
    dlg->show();
    Click(3);
    dlg->pushButtonCancel()->click();
    dlg->show();
    EXPECT_EQ(dlg->widgetSelection()->CurrentTile(), dlg->widgetSelection()->Tile(6));

    // Applying the same mode again still applies.
    dlg->pushButtonApply()->click();
    EXPECT_EQ(modes.count(), 2);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(LayoutSelectionTest, WhileSharingOnlyPictureInPictureUnlessDualExtended)
{
    // A refused choice has three visible effects: the module keeps its mode, the dialog stays open
    // and one tip appears. An accepted one changes the mode, closes the dialog and gives no tip.
    struct Case {
        const char* name;
        bool mySelfShare, dualExtended;
        int mode;
        bool applied;
    };
    const Case cases[] = {
        {"not sharing, six", false, false, 2, true},
        {"sharing, six", true, false, 2, false},
        {"sharing, picture in picture", true, false, 4, true},
        {"sharing, speaker left", true, false, 5, false},
        {"sharing over an extended desktop, six", true, true, 2, true},
        {"sharing over an extended desktop, double focus", true, true, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipHook::Clear();
        // Mode 1 is not among the modes clicked in the table, so finding it afterwards proves that
        // the choice was refused.
        KOScreen_SetCurMode(screen, 1);
        share.mySelfShare = c.mySelfShare;
        share.dualExtended = c.dualExtended;
        Reopen();
        Click(c.mode);
        dlg->pushButtonApply()->click();
        EXPECT_EQ(KOScreen_GetCurMode(screen), c.applied ? c.mode : 1);
        EXPECT_EQ(dlg->isVisible(), !c.applied);
        EXPECT_EQ(TipTexts(), c.applied ? QStringList() : QStringList{QStringLiteral("共享中只支持切换画中画模式")});
    }
}

TEST_F(LayoutSelectionTest, OthersSharingDisableTheGridLayouts)
{
    share.noOtherShareOrAllLook = false;
    dlg->show();
    for (int m = 1; m <= 8; ++m) {
        // Picture in picture and the three speaker layouts, 4 to 7, stay usable; the equal splits
        // 1 to 3 and the double focus 8 are disabled.
        const bool kept = m >= 4 && m <= 7;
        EXPECT_EQ(dlg->widgetSelection()->Tile(m)->isEnabled(), kept) << m;
        EXPECT_EQ(dlg->widgetSelection()->Tile(m)->pushButtonLayout()->ImageEnabled(), kept) << m;
    }
    // The other share is still on, yet a visible extended window is enough to enable the eight
    // tiles again.
    share.extendWndVisible = true;
    Reopen();
    for (int m = 1; m <= 8; ++m)
        EXPECT_TRUE(dlg->widgetSelection()->Tile(m)->isEnabled()) << m;
}

TEST_F(LayoutSelectionTest, WithoutAKnownModeTheOldTileStaysOrModeOneApplies)
{
    // A module handle that is no module reads mode 0.
    CGlobal::Instance().m_hScreenMod = nullptr;
    QSignalSpy modes(QGlobalData::Instance(), &QGlobalData::sigSelectPlayScreenMode);
    dlg->show();
    EXPECT_EQ(dlg->widgetSelection()->CurrentTile(), nullptr);
    EXPECT_EQ(SelectedCount(), 0);
    // With no tile marked, Apply falls back to mode 1 and tells the hub so.
    dlg->pushButtonApply()->click();
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes[0][0].toInt(), 1);
    CGlobal::Instance().m_hScreenMod = screen;

    Click(7);
    // Mode 9 has no tile. The dialog then leaves the mark where it was, on tile 7 from the click,
    // instead of clearing it.
    KOScreen_SetCurMode(screen, 9);
    Reopen();
    EXPECT_EQ(dlg->widgetSelection()->CurrentTile(), dlg->widgetSelection()->Tile(7));
}

TEST_F(LayoutSelectionTest, SelectedLookBySkin)
{
    // The skin is a process-wide setting, so it is kept here and put back at the end for the tests
    // that follow.
    const bool skin = IsNewSkin();
    for (bool newSkin : {false, true}) {
        SetIsNewSkin(newSkin);
        DlgLayoutSelectionItem tile(QString(), nullptr);
        tile.SetSelected(true);
        const QString style = tile.frame()->styleSheet();
        EXPECT_TRUE(style.contains(newSkin ? QStringLiteral("border:1px solid #00AAA6") : QStringLiteral("border:0px solid #00AAA6")));
        EXPECT_TRUE(style.contains(newSkin ? QStringLiteral("background: #FFFFFF") : QStringLiteral("background: #565E6C")));
        // The tile is never shown, so isHidden is used: it tells whether the tag itself was
        // hidden, which isVisible could not.
        EXPECT_EQ(!tile.selectTag()->isHidden(), newSkin);
        tile.SetSelected(false);
        EXPECT_TRUE(tile.selectTag()->isHidden());
    }
    SetIsNewSkin(skin);
}

TEST_F(LayoutSelectionTest, DragMovesOnlyOutsideTheTiles)
{
    dlg->show();
    const QPoint start = dlg->pos();
    // (50, 50) in the selection widget falls on the first tile, so the press must not start a drag
    // and the move of 30 by 30 that follows leaves the dialog in place.
    const QPoint overTiles = dlg->widgetSelection()->mapToGlobal(QPoint(50, 50));
    QMouseEvent press(QEvent::MouseButtonPress, dlg->mapFromGlobal(overTiles), overTiles, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    dlg->HandleDragEvent(&press);
    QMouseEvent move(QEvent::MouseMove, dlg->mapFromGlobal(overTiles + QPoint(30, 30)), overTiles + QPoint(30, 30),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    dlg->HandleDragEvent(&move);
    EXPECT_EQ(dlg->pos(), start);

    const QPoint title = dlg->frameAll()->mapToGlobal(QPoint(30, 10));
    QMouseEvent press2(QEvent::MouseButtonPress, dlg->mapFromGlobal(title), title, Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    dlg->HandleDragEvent(&press2);
    // A move event carries no button of its own, only the set of held ones. The dialog has to
    // follow by the same distance as the cursor, 40 across and 25 down.
    QMouseEvent move2(QEvent::MouseMove, dlg->mapFromGlobal(title + QPoint(40, 25)), title + QPoint(40, 25),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    dlg->HandleDragEvent(&move2);
    EXPECT_EQ(dlg->pos(), start + QPoint(40, 25));
}

} // namespace
