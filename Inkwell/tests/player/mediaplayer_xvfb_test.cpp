// Under a real X server: the player window shows the clip's pictures on the
// screen. A frame is grabbed back, saved as an artifact and read.

#include "player/mediaplayer.h"
#include "playerfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace playertest;

namespace {

// Plays the clip in a shown window, pauses it shortly after 480 ms and compares the picture on the
// screen with the position the player reports. The counter drawn into each picture ties the two
// together, as position / 40 names the frame that should be visible.
class Worker final : public IMediaPlayerNotify {
public:
    void PostErrorNotify(HRESULT, const std::wstring&) override { ++errors; }
    void PostEndNotify() override {}
    int errors = 0;
};

TEST(PlayerWindowOnScreen, AFrameOfThePatternIsGrabbedFromTheScreen)
{
    TheFiles();
    platform::SetMessagePumpThread();
    Worker worker;
    QWidget host;
    host.setGeometry(40, 40, 480, 360);
    host.show();
    auto* player = new CMediaPlayer(&worker, &host);
    ASSERT_EQ(player->CreateWnd(QRect(0, 0, 480, 360)), S_OK);
    ASSERT_EQ(player->OpenURL(W(TheFiles().clip)), S_OK);
    auto drive = [&](const std::function<bool()>& pred) {
        return PumpUntil([&] {
            player->HandleAwaitCmd();
            return pred();
        });
    };
    ASSERT_TRUE(drive([&] { return player->GetState() == Playing; }));
    // 480 / 40 would be frame 12, but playback can run on until the pause lands, so the position
    // is read back instead of assumed.
    player->Seek(480);
    player->Pause();
    ASSERT_TRUE(drive([&] { return player->GetState() == Paused && player->PendingCmds().empty(); }));
    int64_t position = 0;
    ASSERT_EQ(player->GetPosition(&position), S_OK);
    player->Prompt()->hide(); // the picture alone
    player->repaint();
    // The predicate never holds, so this pumps for the whole 200 ms; a grab straight after the
    // repaint could still catch older pixels.
    PumpUntil([] { return false; }, 200);

    const QPoint origin = player->mapToGlobal(QPoint(0, 0));
    QImage grab = QGuiApplication::primaryScreen()
                      ->grabWindow(0, origin.x(), origin.y(), player->width(), player->height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(INKWELL_TEST_OUTPUT_DIR);
    // Saved ahead of the checks on the picture, so a failing run leaves it behind to look at.
    grab.save(QString(INKWELL_TEST_OUTPUT_DIR) + "/player_xvfb.png");
    ASSERT_EQ(grab.size(), QSize(480, 360));
    std::set<QRgb> colours;
    // Every eighth pixel each way gives 60 by 45, or 2700 samples.
    for (int y = 0; y < grab.height(); y += 8)
        for (int x = 0; x < grab.width(); x += 8)
            colours.insert(grab.pixel(x, y));
    EXPECT_GT(colours.size(), 2u); // not blank
    // The frame of the paused place, 25 a second.
    EXPECT_NEAR(mediatest::ReadCounter(grab.constBits(), grab.width(), grab.height(), grab.bytesPerLine()),
                position / 40, 1);
    EXPECT_EQ(worker.errors, 0);
    delete player;
}

} // namespace
