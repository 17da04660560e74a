// The small widgets, the module window, paging input and the share position.

#include "cplaywidget.h"
#include "framemaker.h"
#include "qmypagectrl.h"
#include "screenfixture.h"

#include <KOScreenMod2/qdlgmain.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

TEST(PageCtrl, PngAtItsSizeSvgRenderedAtDoubleSize)
{
    // A QWidget can't be made before the application object exists, so this call comes first.
    testApp();
    QWidget parent;
    QMyPageCtrl png(QStringLiteral(":/pic/leftShow-2x.png"), &parent);
    EXPECT_EQ(png.size(), QSize(16, 64));
    EXPECT_EQ(png.faceImage().size(), QSize(16, 64));
    QMyPageCtrl svg(QStringLiteral(":/pic/pageNext.svg"), &parent);
    EXPECT_EQ(svg.size(), QSize(32, 64));
    // The face image has twice the widget's 32x64 in both directions, while the png above keeps
    // one size for both.
    EXPECT_EQ(svg.faceImage().size(), QSize(64, 128));
    EXPECT_FALSE(svg.isVisible());
    // The click is announced through the shared configuration object, not by the control, so the
    // spy has to watch that object.
    QSignalSpy clicks(QKOScreenConfig::GetInstance(), &QKOScreenConfig::clickPageCtl);
    // A child widget becomes visible only once its parent is shown too.
    parent.show();
    svg.show();
    QTest::mouseClick(&svg, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(&svg, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    // The signal carries the control that was clicked, which lets a receiver tell one control from
    // another.
    EXPECT_EQ(clicks.at(0).at(0).value<QWidget*>(), &svg);
}

TEST(NetWeakLoading, TurnsIn15DegreeStepsAndGivesUpAfter15s)
{
    testApp();
    QWidget parent;
    NetWeakLoading spinner(&parent);
    QSignalSpy gaveUp(&spinner, &NetWeakLoading::sigTimerOutLoading);
    parent.show();
    spinner.show();
    const int angles[] = {15, 30, 45};
    // tick() is called by hand and no event loop runs in between, so the number of steps is exact.
    for (int a : angles) {
        spinner.tick();
        EXPECT_EQ(spinner.angle(), a);
    }
    // Three ticks are done; 21 more make 24, and 24 * 15 = 360. That value is still reported as
    // 360, and the 25th tick goes to 0.
    for (int i = 3; i < 24; ++i)
        spinner.tick();
    EXPECT_EQ(spinner.angle(), 360);
    spinner.tick();
    EXPECT_EQ(spinner.angle(), 0);
    // 250 ticks of 60 ms: the 15000th millisecond gives up, once.
    for (int i = 25; i < 249; ++i)
        spinner.tick();
    // 25 + 224 = 249 ticks so far, which is 14940 ms and one tick short of the limit.
    EXPECT_EQ(gaveUp.count(), 0);
    spinner.tick();
    EXPECT_EQ(gaveUp.count(), 1);
    EXPECT_FALSE(spinner.isVisible());
    // Giving up hides the spinner and also sets its elapsed time back to zero.
    EXPECT_EQ(spinner.elapsed(), 0);
}

TEST_F(ScreenTest, ModuleWindowResizesItsScreenAndRefusesToClose)
{
    QDlgMain* main = static_cast<ST_ScreenHdl*>(screen)->pDlgMain;
    EXPECT_EQ(dlg->geometry(), QRect(0, 0, 1280, 720));
    KOScreen_MoveWindow(screen, QRect(10, 20, 800, 450), 99);
    EXPECT_EQ(main->geometry(), QRect(10, 20, 800, 450));
    // The dialog's geometry is relative to the module window, so it takes the new size but stays
    // at 0,0 while the window moves to 10,20.
    EXPECT_EQ(dlg->geometry(), QRect(0, 0, 800, 450));
    // close() returns false when the window ignores the close event, and it then stays visible.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->styleSheet().contains(QLatin1String("rgb(12,16,23)")));
}

TEST_F(ScreenTest, PagingControlsFollowThePage)
{
    KOScreen_JoinMeetingFinish(screen);
    // Gives "0" for a visible control that starts in the left half of the 1280 wide dialog and "1"
    // for one in the right half.
    auto visibleCtrls = [this] {
        QStringList shown;
        for (QMyPageCtrl* c : dlg->findChildren<QMyPageCtrl*>()) {
            if (c->isVisible())
                shown << QString::number(c->x() < 640 ? 0 : 1);
        }
        return shown;
    };
    for (int i = 0; i < 6; ++i)
        add(("p" + std::to_string(i)).c_str(), 10 + i);
    // Six people need no paging control; the seventh brings up the next one.
    EXPECT_TRUE(visibleCtrls().isEmpty());
    add("p6", 16);
    EXPECT_EQ(visibleCtrls(), QStringList{"1"});   // next only, on the right
    // Page turns closer together than 80 ms are refused, so the test clock is moved on first.
    clock.advance(100);
    ASSERT_TRUE(QDlgScreenTestAccess::nextPage(dlg));
    EXPECT_EQ(visibleCtrls(), QStringList{"0"});   // previous only, on the left
}

TEST_F(ScreenTest, DraggingMoreThan40PixelsTurnsThePage)
{
    KOScreen_JoinMeetingFinish(screen);
    for (int i = 0; i < 13; ++i)
        add(("p" + std::to_string(i)).c_str(), 10 + i);
    // The band above the tiles is the dialog itself.
    const QPoint start(640, 60);
    // The steps share one dialog and run in order, each from the page the last one left: -40 stays
    // on 0, -41 goes to 1, 40 stays on 1 and 41 returns to 0.
    struct Step {
        int dx;
        int page;
    } steps[] = {{-40, 0}, {-41, 1}, {40, 1}, {41, 0}};
    for (const Step& s : steps) {
        // Keeps the 80 ms limit between page turns from hiding the effect of the drag distance.
        clock.advance(100);
        notes().clear();
        QTest::mousePress(dlg, Qt::LeftButton, Qt::NoModifier, start);
        // The notes were cleared just before, so this one toolbar note comes from the press alone,
        // before any movement.
        EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_TOOLBAR).size(), 1u);
        // A move with the button held (the dialog does not track the mouse).
        QMouseEvent move(QEvent::MouseMove, start + QPoint(s.dx, 0), dlg->mapToGlobal(start + QPoint(s.dx, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so the dialog has handled it by the time
        // the button is released.
        QCoreApplication::sendEvent(dlg, &move);
        QTest::mouseRelease(dlg, Qt::LeftButton, Qt::NoModifier, start + QPoint(s.dx, 0));
        EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), s.page) << "drag " << s.dx;
    }
}

TEST_F(ScreenTest, WheelNotchesTurnPagesOncePer80ms)
{
    KOScreen_JoinMeetingFinish(screen);
    for (int i = 0; i < 13; ++i)
        add(("p" + std::to_string(i)).c_str(), 10 + i);
    // Only the angle delta is filled in; Qt counts 120 for one wheel notch, and a negative value
    // turns to the next page.
    auto wheel = [this](int dy) {
        QWheelEvent e(QPointF(640, 60), dlg->mapToGlobal(QPoint(640, 60)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(dlg, &e);
    };
    clock.advance(100);
    wheel(-120);
    wheel(-120);   // within 80 ms: refused
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 1);
    // Exactly 80 ms is enough: the limit refuses a shorter gap, not an equal one.
    clock.advance(80);
    wheel(-120);
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 2);
    clock.advance(80);
    wheel(120);
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 1);
    clock.advance(80);
    wheel(60);   // half a notch: no step
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 1);
}

TEST_F(ScreenTest, ShareVideoRectangleInGlobalCoordinates)
{
    KOScreen_JoinMeetingFinish(screen);
    // Puts the window at the origin of the first screen, which the check of the global x below
    // relies on.
    host->move(0, 0);
    add("a", 10);
    void* share = add("sharescreen_a", 20);
    // Adding the share user must have switched the mode before a share widget is asked for.
    ASSERT_EQ(KOScreen_GetCurMode(screen), 4);
    SolidFrame frame(640, 360, 16, 128, 128);
    KOScreen_PlayFrame(screen, share, &frame.rec);
    QWidget* tile = dlg->shareWidget();
    ASSERT_NE(tile, nullptr);
    const QPoint g = tile->mapToGlobal(QPoint(0, 0));
    // On screen 0 the global x stands whatever the scales.
    KOScreen_SetDPIs(screen, 1.5, 1.0);
    const KORect rc = KOScreen_GetShareWgtPos(screen);
    EXPECT_EQ(rc.left, g.x());
    EXPECT_EQ(rc.top, g.y());
    // A 16:9 picture fills the focus tile.
    EXPECT_EQ(rc.right - rc.left, tile->width());
    EXPECT_EQ(rc.bottom - rc.top, tile->height());
    QRect reported;
    // Sender and receiver live in one thread, so the slot runs during the emit and reported is set
    // when the call below returns.
    QObject::connect(dlg, &QDlgScreen::sigShareWgtGeometry, dlg, [&](QRect& r) { reported = r; });
    KOScreen_ReposShareWgtForAnnonate(screen);
    // This signal gives the geometry relative to the tile's parent, unlike the global rectangle
    // checked above.
    EXPECT_EQ(reported, tile->geometry());
}

TEST_F(ScreenTest, RightPressRereadsTheSettings)
{
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    // Cleared first, so that a true value afterwards can only come from the file.
    c->m_bShowResolution = false;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("user_data"))));
    QFile ini(QString::fromStdString(dir.file("user_data/sys_ver.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[version]\nshow_resolution=true\n");
    // Closing flushes the text to disk before the press makes the dialog read it.
    ini.close();
    QTest::mousePress(dlg, Qt::RightButton, Qt::NoModifier, QPoint(640, 60));
    EXPECT_TRUE(c->m_bShowResolution);
    // The configuration object is shared by the whole process, so the flag is put back for the
    // tests that follow.
    c->m_bShowResolution = false;
}

TEST_F(ScreenTest, RightDoubleClickDumpsExactlyTheNextFrame)
{
    KOScreen_JoinMeetingFinish(screen);
    void* h = add("u1", 10);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("log/tmpFrame"))));
    CPlayWidget* tile = persons()[0]->pWidget;
    ASSERT_NE(tile, nullptr);
    notes().clear();
    QTest::mouseDClick(tile, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    // A right double click must not change the mode.
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_MODE_CHANGED).empty());
    SolidFrame first(16, 8, 1, 2, 3);
    // Same size but other bytes: if the second frame were appended to the dump or replaced it, the
    // comparison at the end would fail.
    SolidFrame second(16, 8, 9, 9, 9);
    EXPECT_EQ(KOScreen_PlayFrame(screen, h, &first.rec), 1);
    EXPECT_EQ(KOScreen_PlayFrame(screen, h, &second.rec), 1);
    // The file name is put together from the person's name in brackets, the user id and the frame
    // size.
    QFile dump(QString::fromStdString(dir.file("log/tmpFrame/(name-u1)u1_16x8.yuv")));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), QByteArray(reinterpret_cast<const char*>(first.bytes.data()), int(first.bytes.size())));
}
