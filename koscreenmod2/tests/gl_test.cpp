// The tile renderer on a real OpenGL context (Mesa under a virtual X server).

#include "cplaywidget.h"
#include "framemaker.h"
#include "personinfo.h"
#include "screenfixture.h"
#include "xscreen.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

bool near(QRgb px, int r, int g, int b, int tol = 4)
{
    return std::abs(qRed(px) - r) <= tol && std::abs(qGreen(px) - g) <= tol && std::abs(qBlue(px) - b) <= tol;
}

std::string rgb(QRgb px)
{
    return std::to_string(qRed(px)) + "," + std::to_string(qGreen(px)) + "," + std::to_string(qBlue(px));
}

// One tile bound to one streaming record, in a shown window.
struct TileRig {
    struct AppFirst {
        AppFirst() { testApp(); }
    } appFirst;
    QWidget window;
    CPlayWidget* tile;
    tagPersonInfo rec;

    explicit TileRig(const char* userID = "u1")
    {
        window.resize(320, 180);
        tile = new CPlayWidget(&window);
        tile->setGeometry(0, 0, 320, 180);
        rec.userID = QString::fromLatin1(userID);
        rec.userName = rec.userID;
        rec.eStreamStatus = 2;   // streaming: the tile draws at once
        tile->setPersonData(&rec);
        window.show();
        tile->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~TileRig() { tile->setPersonData(nullptr); }

    // Hands the frame over, then reads the tile from the screen once
    // `shows` holds for it.
    QImage draw(SolidFrame& f, const std::function<bool(const QImage&)>& shows)
    {
        EXPECT_TRUE(tile->PlayOneFrame(&f.rec, &rec));
        QCoreApplication::processEvents();   // the queued video-area update
        return xScreenWhen(tile, shows);
    }
};

} // namespace

TEST(TileRenderer, SolidFramesComeOutInTheirColours)
{
    TileRig rig;
    struct Case {
        const char* what;
        uint8_t y, u, v;
        int r, g, b;
    } cases[] = {
        {"white", 235, 128, 128, 255, 255, 255},
        {"black", 16, 128, 128, 0, 0, 0},
        {"BT.709 red", 63, 102, 240, 255, 0, 0},
        {"mid grey", 126, 128, 128, 128, 128, 128},
    };
    for (const Case& c : cases) {
        SolidFrame f(320, 180, c.y, c.u, c.v);
        const auto centreOf = [](const QImage& i) { return i.pixel(i.width() / 2, i.height() / 2); };
        const QImage img = rig.draw(f, [&](const QImage& i) { return near(centreOf(i), c.r, c.g, c.b); });
        ASSERT_FALSE(img.isNull());
        const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
        EXPECT_TRUE(near(centre, c.r, c.g, c.b)) << c.what << " came out " << rgb(centre);
    }
}

TEST(TileRenderer, OddHeightChromaIsReadWhereItWasCopied)
{
    TileRig rig;
    // 181 rows: 91 chroma rows. V is high on the left half and low on the
    // right, so a V plane read half a row off swaps the halves' colours.
    const uint32_t w = 320;
    const uint32_t h = 181;
    SolidFrame f(w, h, 126, 128, 128);
    const uint32_t wc = w / 2;
    const uint32_t hc = (h + 1) / 2;
    uint8_t* v = f.bytes.data() + size_t(w) * h + size_t(wc) * hc;
    for (uint32_t r = 0; r < hc; ++r)
        for (uint32_t x = 0; x < wc; ++x)
            v[size_t(r) * wc + x] = x < wc / 2 ? 240 : 16;
    const QImage img = rig.draw(f, [](const QImage& i) {
        return qRed(i.pixel(i.width() / 4, i.height() / 2)) > 240 && qRed(i.pixel(i.width() * 3 / 4, 2)) < 15;
    });
    for (int y : {2, img.height() / 2, img.height() - 3}) {
        const QRgb left = img.pixel(img.width() / 4, y);
        const QRgb right = img.pixel(img.width() * 3 / 4, y);
        EXPECT_GT(qRed(left), 240) << "row " << y << " left " << rgb(left);
        EXPECT_LT(qRed(right), 15) << "row " << y << " right " << rgb(right);
    }
}

TEST(TileRenderer, FramesTopRowsAreDrawnAtTheTilesTop)
{
    TileRig rig;
    // White above, black below: a picture drawn upside down shows black on top.
    SolidFrame f(320, 180, 16, 128, 128);
    std::fill(f.bytes.begin(), f.bytes.begin() + 320 * 90, uint8_t(235));
    const QImage img = rig.draw(f, [](const QImage& i) { return near(i.pixel(160, 20), 255, 255, 255); });
    EXPECT_TRUE(near(img.pixel(160, 20), 255, 255, 255)) << "top " << rgb(img.pixel(160, 20));
    EXPECT_TRUE(near(img.pixel(160, 160), 0, 0, 0)) << "bottom " << rgb(img.pixel(160, 160));
}

TEST(TileRenderer, PortraitFrameLeavesBlackBarsBesideTheVideo)
{
    TileRig rig;
    SolidFrame f(90, 160, 235, 128, 128);
    const QImage img = rig.draw(f, [](const QImage& i) { return near(i.pixel(160, 90), 255, 255, 255); });
    const QRect area = rig.tile->videoRect();
    EXPECT_LT(area.width(), 320);
    EXPECT_TRUE(near(img.pixel(160, 90), 255, 255, 255)) << rgb(img.pixel(160, 90));
    // Beside the video the overlay's dark side bars show, not the picture.
    EXPECT_LT(qGray(img.pixel(5, 90)), 48) << rgb(img.pixel(5, 90));
}

TEST(TileRenderer, UnbindingAShareTileClearsItToBlack)
{
    TileRig rig("sharescreen_u1");
    SolidFrame white(320, 180, 235, 128, 128);
    const QImage shown = rig.draw(white, [](const QImage& i) { return near(i.pixel(160, 90), 255, 255, 255); });
    ASSERT_TRUE(near(shown.pixel(160, 90), 255, 255, 255)) << rgb(shown.pixel(160, 90));
    rig.tile->setPersonData(nullptr);
    const QImage after = xScreenWhen(rig.tile, [](const QImage& i) { return near(i.pixel(160, 90), 0, 0, 0); });
    EXPECT_TRUE(near(after.pixel(160, 90), 0, 0, 0)) << rgb(after.pixel(160, 90));
}

TEST_F(ScreenTest, SixteenPersonScreenDrawsEachTileItsOwnPicture)
{
    KOScreen_JoinMeetingFinish(screen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    std::vector<void*> hs;
    std::vector<std::unique_ptr<SolidFrame>> frames;
    for (int i = 0; i < 16; ++i) {
        hs.push_back(add(("p" + std::to_string(i)).c_str(), 100 + i));
        // Each person its own grey level.
        frames.push_back(std::make_unique<SolidFrame>(160, 90, uint8_t(30 + i * 12), 128, 128));
    }
    KOScreen_SetCurMode(screen, 8);   // dual focus: two large tiles and a strip of six
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 16; ++i)
            KOScreen_PlayFrame(screen, hs[i], &frames[i]->rec);
        QTest::qWait(50);
    }
    const QVector<CPlayWidget*> tiles = QDlgScreenTestAccess::visibleTiles(dlg);
    ASSERT_EQ(tiles.size(), 8);
    // Read from the screen, as the user sees the tiles: each one lit and no
    // two alike (a grey level apart is a sixth of the step between persons).
    QWidget* main = static_cast<ST_ScreenHdl*>(screen)->pDlgMain;
    std::set<int> greys;
    const auto greysOf = [&](const QImage& shot) {
        greys.clear();
        for (CPlayWidget* t : tiles) {
            const QRect area = t->videoRect().translated(t->mapTo(main, QPoint(0, 0)));
            if (area.width() <= 0 || !shot.rect().contains(area.center()) || qGray(shot.pixel(area.center())) <= 5)
                return false;
            greys.insert(qGray(shot.pixel(area.center())) / 6);
        }
        return greys.size() == size_t(tiles.size());
    };
    const QImage shot = xScreenWhen(main, greysOf);
    const QString file = QString::fromStdString(dir.file("screen16.png"));
    ASSERT_TRUE(shot.save(file));
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    for (CPlayWidget* t : tiles) {
        const QRect area = t->videoRect().translated(t->mapTo(main, QPoint(0, 0)));
        ASSERT_GT(area.width(), 0);
        const QRgb px = saved.pixel(area.center());
        EXPECT_GT(qGray(px), 5) << "tile at " << area.x() << "," << area.y() << " is blank";
    }
    greysOf(saved);
    EXPECT_EQ(greys.size(), tiles.size()) << "tiles do not differ";
}
