// Captions on a desktop extended across two monitors: the second screen's
// window carries its own caption strip over the screen module's video and
// shows it as the caption screen choice says; the own share's tip bar leaves
// its caption window to the second screen then.
#include "captionfloatbar.h"
#include "dlgsharetipbar.h"
#include "secondscreenwindow.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/sharemanager.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// These settings are static and outlive a test, so the fixture calls this at both ends: before the
// second screen's window is opened and again once captions are off.
void ResetCaptions()
{
    CGlobalSubtitleData::iPosition = 0;
    CGlobalSubtitleData::iShowScreenType = 0;
    CGlobalSubtitleData::bShowSubtitleTip = false;
    CGlobalSubtitleData::i64ShowTipMS = 0;
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    CGlobalSubtitleData::CleanV2SubtitleMap();
    DlgV2SubtitleArea::ClearCachedItems();
}

// The smallest rectangle holding every pixel that differs.
QRect ChangedArea(const QImage& a, const QImage& b)
{
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so equal images
    // return an empty rectangle. Pixels (3,5) and (7,2) give x 3, y 2, 5 wide and 4 high. The
    // loops take their bounds from a, so the caller must compare the sizes first.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

class SecondScreenCaptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip comes before anything is touched. gtest still runs TearDown after it, and the
        // null manager is what makes TearDown return early.
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        ResetCaptions();
        hub = QGlobalData::Instance();
        hub->m_pAppManager = &app;
        app.OnMeetingStarted();
        // The helper holds plain pointers, so copying them out is enough and it may go out of
        // scope at the end of SetUp.
        SecondScreenWindow second;
        ASSERT_TRUE(second.Open());
        manager = second.manager;
        window = second.window;
        module = second.module;
        strip = window->SubtitleArea();
        ASSERT_NE(strip, nullptr);
        manager->SetUserDualMode(true);
        window->resize(640, 360);
        window->show();
        // Waits up to 3000 ms until the window counts as shown for frames, so that no test body
        // starts on a window still coming up.
        ASSERT_TRUE(SpinUntil([&] { return window->IsShownForFrames(); }, 3000));
    }
    void TearDown() override
    {
        if (!manager)
            return;
        // Captions are switched off while the hub still points at the app manager. That pointer is
        // cleared afterwards because the hub outlives this fixture's app member.
        emit hub->sigOpenV2Subtitle(false, false);
        window->hide();
        manager->SetUserDualMode(false);
        hub->m_pAppManager = nullptr;
        ResetCaptions();
    }
    // Captions switched on, as the caption settings do.
    void OpenCaptions(bool tip)
    {
        // The flag goes up before the signal, so a slot that reads it during the emit already
        // finds captions on.
        CGlobalSubtitleData::bOpenV2Subtitle = true;
        emit hub->sigOpenV2Subtitle(true, tip);
    }

    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the app manager and is still there when it goes.
    km::test::TempHome home;
    VelmoraAppManager app;
    QGlobalData* hub = nullptr;
    ExtendScreenManager* manager = nullptr;
    CExtendScreenDlg* window = nullptr;
    QDialog* module = nullptr;
    DlgV2SubtitleArea* strip = nullptr;
};

TEST_F(SecondScreenCaptionsTest, TheStripCoversTheWindowAboveTheVideoAndLetsTheMouseThrough)
{
    EXPECT_TRUE(strip->IsExtendScreen());
    EXPECT_FALSE(strip->isWindow()) << "a child of the second screen's window";
    EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents)) << "presses reach the video";
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 640, 360));
    window->resize(800, 450);
    // No event loop turn lies between the resize and this check: strip and module must follow
    // within the resize call itself.
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 800, 450));
    EXPECT_EQ(module->geometry(), QRect(0, 0, 800, 450));

    CGlobalSubtitleData::iShowScreenType = 2;
    OpenCaptions(false);
    ASSERT_TRUE(strip->isVisible());
    // Qt keeps child widgets in stacking order with the topmost last, so a higher index means
    // drawn above.
    const QObjectList order = window->children();
    EXPECT_GT(order.indexOf(strip), order.indexOf(module)) << "stacked over the video window";
}

TEST_F(SecondScreenCaptionsTest, TheStripShowsAsTheCaptionScreenChoiceSays)
{
    struct Case {
        const char* what;
        int showScreenType;
        int position;
        bool dual;
        bool shown;
    };
    // Screen type 0 is the main screen, 1 the second and 2 both. The strip needs type 1 or 2 and
    // dual mode, and with type 1 position 1 keeps it hidden as well.
    const Case cases[] = {
        {"both screens", 2, 0, true, true},
        {"the second screen only", 1, 0, true, true},
        {"the second screen only, at the side window position", 1, 1, true, false},
        {"the main screen only", 0, 0, true, false},
        {"both screens, dual mode off", 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGlobalSubtitleData::iShowScreenType = c.showScreenType;
        CGlobalSubtitleData::iPosition = c.position;
        manager->SetUserDualMode(c.dual);
        // A child of a hidden window never counts as visible, so this makes sure that a hidden
        // strip is the strip's own doing, also with dual mode off.
        ASSERT_TRUE(window->isVisible());
        OpenCaptions(false);
        EXPECT_EQ(strip->isVisible(), c.shown);
        // bOpenV2Subtitle stays true here, so the signal alone has to hide the strip.
        emit hub->sigOpenV2Subtitle(false, false);
        EXPECT_FALSE(strip->isVisible()) << "captions off hide it";
    }
}

TEST_F(SecondScreenCaptionsTest, ASentenceShowsInTheSecondScreensPicture)
{
    CGlobalSubtitleData::iShowScreenType = 2;
    // Taken before captions open, this picture serves as the baseline for the three comparisons
    // below.
    const QImage before = window->grab().toImage();
    OpenCaptions(false);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(window->grab().toImage(), before) << "nothing to say yet, nothing drawn";

    emit hub->sigShowSubtitleMsg(QStringLiteral("w1"), QStringLiteral("far-1"), 1'700'000'000'000LL,
                                 QStringLiteral("Far"), QStringLiteral("大家好"), QString());
    const QImage after = window->grab().toImage();
    ASSERT_EQ(after.size(), before.size());
    // The bubble spans 120 px in from each side and ends 32 px above the
    // bottom; the picture changes there (its smoothed outline 1 px wider)
    // and nowhere else.
    const QRect changed = ChangedArea(before, after);
    ASSERT_FALSE(changed.isEmpty()) << "the sentence shows";
    // For a 640x360 picture the zone is x 119 to 520 and y 180 to 328: the bubble's 120 to 519
    // widened by one pixel each side, within the lower half and clear of the last 31 rows.
    const QRect bubbleZone(119, after.height() / 2, after.width() - 238, after.height() / 2 - 31);
    EXPECT_TRUE(bubbleZone.contains(changed)) << "changed: " << changed.x() << "," << changed.y() << " "
                                             << changed.width() << "x" << changed.height();

    emit hub->sigOpenV2Subtitle(false, false);
    EXPECT_EQ(window->grab().toImage(), before) << "captions off, the second screen is as before";
}

TEST_F(SecondScreenCaptionsTest, TheOwnSharesTipBarLeavesItsCaptionWindowToTheSecondScreen)
{
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    // The spy has to exist before the share starts, or it would miss the signal sent as the bar is
    // shown.
    QSignalSpy localShare(hub, &QGlobalData::sigLocalShare);
    CGlobalSubtitleData::bOpenV2Subtitle = true;
    CGlobalSubtitleData::iShowScreenType = 1;
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    hub->SetMySelfShare(true);
    emit tip->sigShowShareTipBar(true);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->SubtitleArea(), nullptr) << "no caption window of its own in dual layout";
    ASSERT_FALSE(localShare.isEmpty());
    EXPECT_TRUE(localShare.last().at(0).toBool()) << "the strips still learn of the share";

    // Dual mode switched off during the share: the bar's own window comes.
    manager->SetUserDualMode(false);
    // The first call after dual mode goes off creates the caption window. The second, with dual
    // mode on again, keeps that object and hides it, hence the non-null check before the
    // visibility check.
    tip->UpdateSubtitleArea(true);
    ASSERT_NE(tip->SubtitleArea(), nullptr);
    EXPECT_TRUE(tip->SubtitleArea()->isVisible());
    manager->SetUserDualMode(true);
    tip->UpdateSubtitleArea(true);
    ASSERT_NE(tip->SubtitleArea(), nullptr);
    EXPECT_FALSE(tip->SubtitleArea()->isVisible()) << "back in dual layout it is only hidden";

    emit tip->sigShowShareTipBar(false);
    EXPECT_EQ(tip->SubtitleArea(), nullptr);
    hub->SetMySelfShare(false);
    ShareManager::GetInstance().Reset();
    // Delivers pending deleteLater() requests now, while the fixture's objects are still alive,
    // instead of leaving them for a later test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
