// The display manager on an X server with two monitors side by side: it is
// the display source the room's settings and the main window ask, it sees
// both monitors, and a change of the desktop's topology is refused here
// (the session owns it), leaving the mode and the second-screen window as
// they were.
#include "dlglayoutselection.h"
#include "dualscreensource.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TwoScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the runner's server has two monitors";
        primary = QGuiApplication::primaryScreen();
        ASSERT_NE(primary, nullptr);
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary)
                second = s;
        ASSERT_NE(second, nullptr);
    }
    QScreen* primary = nullptr;
    QScreen* second = nullptr;
};

TEST_F(TwoScreensTest, TheManagerIsTheDisplaySourceAndSeesBothMonitors)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    DualScreenSource* source = DualScreenSource::Current();
    EXPECT_EQ(source, manager) << "the manager registers itself";
    EXPECT_TRUE(source->IsHasDulScreen());
    const QList<QRect> rects = source->GetScreenQRects();
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects[0], primary->geometry()) << "the primary first";
    EXPECT_EQ(rects[1], second->geometry());
    EXPECT_EQ(source->GetSecondScreenRect(), second->availableGeometry());
    EXPECT_DOUBLE_EQ(source->PrimaryScaleFactor(), primary->devicePixelRatio());
    EXPECT_EQ(manager->GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend)
        << "two monitors side by side extend the desktop";
}

TEST_F(TwoScreensTest, AChangeOfTheTopologyIsRefusedAndNothingMoves)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    CExtendScreenDlg* window = manager->GetExtendScreenDlg();
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_EQ(manager->GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend);
    EXPECT_FALSE(manager->SetSecondaryDisplayMode(ExtendScreenManager::DisplayMode_Clone));
    EXPECT_EQ(manager->GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend) << "the mode that still holds";
    EXPECT_TRUE(window->isVisible()) << "a refused clone leaves the second-screen window";
    EXPECT_FALSE(manager->SetSecondaryDisplayMode(ExtendScreenManager::DisplayMode_Internal));
    EXPECT_TRUE(manager->SetSecondaryDisplayMode(ExtendScreenManager::DisplayMode_Extend))
        << "asking for the mode that holds changes nothing and succeeds";
    window->hide();
}

TEST_F(TwoScreensTest, TheUsersDualModeIsTheManagers)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    DualScreenSource* source = DualScreenSource::Current();
    ASSERT_EQ(source, manager);
    for (bool on : {true, false}) {
        source->SetUserDualMode(on);
        EXPECT_EQ(manager->IsDualScreenMode(), on);
        EXPECT_EQ(source->IsDualScreenMode(), on);
    }
}

TEST_F(TwoScreensTest, TheLayoutDialogAsksTheManagerAboutTheSecondScreen)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    CExtendScreenDlg* window = manager->GetExtendScreenDlg();
    ASSERT_NE(window, nullptr);
    const struct {
        bool dual;
        bool windowShown;
    } cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dual " << c.dual << ", window " << c.windowShown);
        manager->SetUserDualMode(c.dual);
        window->setVisible(c.windowShown);
        const LayoutShareState s = DlgLayoutSelectionItemList::CurrentShareState();
        EXPECT_EQ(s.dualExtended, c.dual) << "dual mode over the extended desktop";
        EXPECT_EQ(s.extendWndVisible, c.windowShown);
    }
    manager->SetUserDualMode(false);
    window->hide();
}

} // namespace
