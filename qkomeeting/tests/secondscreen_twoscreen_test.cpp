// The second screen over a desktop extended across two monitors, through the
// real screen module: the frames of the person it shows reach its window from
// the engine's render thread, and that person's microphone mark changes what
// it draws; anyone else's leaves it alone.
#include "secondscreenwindow.h"
#include "multidisplayconfigdlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "videoctrl.h"

#include <KOScreenMod2/koscreentypes.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>

#include "i420picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

class SecondScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        hub = QGlobalData::Instance();
        SecondScreenWindow second;
        ASSERT_TRUE(second.Open());
        manager = second.manager;
        window = second.window;
        module = second.module;
        shown = Remote("far-1", QStringLiteral("Far"));
        other = Remote("near-2", QStringLiteral("Near"));
        manager->SetUserDualMode(true);
        window->resize(480, 270);
        window->show();
        ASSERT_TRUE(SpinUntil([&] { return window->IsShownForFrames(); }, 3000));
        manager->SetHostPerson(shown);
    }
    void TearDown() override
    {
        if (!manager)
            return;
        window->hide();
        manager->Reset();
        manager->SetUserDualMode(false);
        hub->DeleteAllVideoCtrls();
    }
    CVideoCtrl* Remote(const std::string& id, const QString& name)
    {
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId(id);
        ctrl->SetName(name);
        ctrl->SetOpenCamera(true);
        ctrl->SetOpenMic(true);
        hub->InsertVideoCtrl(id, ctrl);
        return ctrl;
    }
    // Frames as the engine hands them over, from a thread of its own.
    void Render(const char* userId, int times)
    {
        std::thread engine([&] {
            for (int i = 0; i < times; ++i)
                CRTCRenderCallback::GetInstance()->OnRenderVideoFrame(userId, KoStream_Main, &picture.frame);
        });
        engine.join();
    }
    // What the module draws over the person's tile: name, microphone, avatar.
    QImage Drawn() const
    {
        QWidget* info = nullptr;
        for (QWidget* w : module->findChildren<QWidget*>())
            if (QLatin1String(w->metaObject()->className()) == QLatin1String("QDlgPlayInfo"))
                info = w;
        return info ? info->grab().toImage() : QImage();
    }
    // Over a playing video the module leaves the middle of the tile clear, so
    // the picture below shows; without one it paints the avatar there.
    static bool ShowsVideo(const QImage& drawn)
    {
        return !drawn.isNull() && qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)) == 0;
    }
    // Frames are announced to the window from the render thread and the
    // window shows them once its thread has taken the notice (a tile just
    // bound skips its first 30 ms of frames), so frames keep coming as they
    // would from the engine.
    QImage DrawnOnceVideoShows()
    {
        QImage drawn;
        SpinUntil(
            [&] {
                Render("far-1", 1);
                return ShowsVideo(drawn = Drawn());
            },
            3000);
        // The last frame's notice is taken now, not after what the test does next.
        QCoreApplication::sendPostedEvents();
        return drawn;
    }

    km::test::TempHome home;
    QGlobalData* hub = nullptr;
    ExtendScreenManager* manager = nullptr;
    CExtendScreenDlg* window = nullptr;
    QDialog* module = nullptr;
    CVideoCtrl* shown = nullptr;
    CVideoCtrl* other = nullptr;
    I420Picture picture{32, 18, char(0x60)};
};

TEST_F(SecondScreenTest, ThePersonsFramesReachTheSecondScreenAndNoOneElses)
{
    QSignalSpy played(module, SIGNAL(sigExtHasFrame(int, int)));
    ASSERT_TRUE(played.isValid());
    ASSERT_TRUE(manager->IsExtendPerson(shown));

    Render("far-1", 3);
    EXPECT_EQ(played.size(), 3) << "no tile in the room does not keep them from the second screen";
    ASSERT_FALSE(played.isEmpty());
    EXPECT_EQ(played.at(0).at(0).toInt(), 32);
    EXPECT_EQ(played.at(0).at(1).toInt(), 18);

    struct Case {
        const char* what;
        const char* id;
        std::function<void()> before, after;
    };
    const Case cases[] = {
        {"another participant's frames", "near-2", [] {}, [] {}},
        {"outside dual mode", "far-1", [&] { manager->SetUserDualMode(false); },
         [&] { manager->SetUserDualMode(true); }},
        {"while the window is hidden", "far-1", [&] { window->hide(); },
         [&] {
             window->show();
             SpinUntil([&] { return window->IsShownForFrames(); }, 3000);
         }},
        {"with the camera closed", "far-1", [&] { shown->SetOpenCamera(false); }, [&] { shown->SetOpenCamera(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        played.clear();
        Render(c.id, 2);
        EXPECT_EQ(played.size(), 0);
        c.after();
    }
    played.clear();
    Render("far-1", 1);
    EXPECT_EQ(played.size(), 1) << "back to the start, frames flow again";
}

TEST_F(SecondScreenTest, ThePersonsMicrophoneMarkChangesWhatTheSecondScreenDraws)
{
    Render("far-1", 1);
    const QImage open = Drawn();
    ASSERT_FALSE(open.isNull());

    // Someone else's marks are not the second screen's.
    other->SetOpenMic(false);
    other->SetOpenCamera(false);
    EXPECT_EQ(Drawn(), open);

    shown->SetOpenMic(false);
    const QImage muted = Drawn();
    EXPECT_NE(muted, open) << "the microphone mark follows the person";
    shown->SetOpenMic(true);
    EXPECT_EQ(Drawn(), open);
}

TEST_F(SecondScreenTest, ThePersonsCameraMarkChangesWhatTheSecondScreenDraws)
{
    const QImage playing = DrawnOnceVideoShows();
    ASSERT_TRUE(ShowsVideo(playing)) << "the frames show";
    Render("far-1", 2);
    EXPECT_EQ(DrawnOnceVideoShows(), playing) << "a further frame alone changes nothing drawn over it";

    // Someone else's camera is not the second screen's.
    other->SetOpenCamera(false);
    EXPECT_EQ(Drawn(), playing);

    shown->SetOpenCamera(false);
    const QImage closed = Drawn();
    EXPECT_FALSE(ShowsVideo(closed)) << "the avatar covers the middle where the video was";
    EXPECT_NE(closed, playing);

    // Opened again: its old picture does not come back before a new frame does.
    shown->SetOpenCamera(true);
    EXPECT_FALSE(ShowsVideo(Drawn()));
    SpinUntil([] { return false; }, 100);
    EXPECT_FALSE(ShowsVideo(Drawn())) << "still no frame, still the avatar";
    EXPECT_EQ(DrawnOnceVideoShows(), playing);
}

TEST_F(SecondScreenTest, ACameraClosedWhileTheSecondScreenIsHiddenShowsWhenItComesBack)
{
    ASSERT_TRUE(ShowsVideo(DrawnOnceVideoShows()));
    window->hide();
    shown->SetOpenCamera(false);
    window->show();
    ASSERT_TRUE(SpinUntil([&] { return window->IsShownForFrames(); }, 3000));
    manager->UpdateKOScreenExtendPersonInfo();
    EXPECT_FALSE(ShowsVideo(Drawn())) << "showing the window hands over the closed camera";
}

TEST_F(SecondScreenTest, TheDualDisplayDialogShowsTheManagersModeAndKeepsItWhenRefused)
{
    QWidget room;
    MultiDisplayConfigDlg dlg(&room);
    dlg.show();
    EXPECT_EQ(MultiDisplayConfigDlg::GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend);
    EXPECT_TRUE(dlg.radioButton->isChecked()) << "extended";
    EXPECT_TRUE(dlg.pbSwitchMasterandslave->isEnabled());
    dlg.radioButton_2->click(); // clone, which the session refuses here
    EXPECT_FALSE(dlg.isEnabled()) << "busy until the state is read again";
    dlg.UpdateState();
    EXPECT_TRUE(dlg.isEnabled());
    EXPECT_TRUE(dlg.radioButton->isChecked()) << "the mode that holds";
    EXPECT_TRUE(dlg.pbSwitchMasterandslave->isEnabled()) << "swapping stays possible on an extended desktop";
    EXPECT_EQ(manager->GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend);
    EXPECT_TRUE(window->isVisible()) << "a refused clone leaves the second screen";
}

} // namespace
