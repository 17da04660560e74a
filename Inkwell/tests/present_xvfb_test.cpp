// A scene presented by RenderSurface into a real window on an X server,
// grabbed back from the screen. The grab is kept as an artifact
// (build/Inkwell/golden-out/present_xvfb.png).
#include "golden.h"
#include "graphics/d2d1context.h"
#include "sketchpad/sketchpadaxispolicy.h"
#include "sketchpad/threadcontext.h"

#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

TEST(PresentOnScreen, ASceneReachesTheWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    kmdraw::SurfaceWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    HWND hwnd = kmdraw::WindowHandle(&window);
    CD2D1Context context(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
    ASSERT_EQ(context.Init(hwnd, false, 400, 300), 0);
    ASSERT_EQ(context.BeginDraw(1, 0xEFF0F5FFu), 0);
    const float f = 1.0f / 300;
    // A red bar across the middle and a blue square in the upper left.
    const Point3D bar[2] = {Point3D(-150 * f, 0.0f), Point3D(150 * f, 0.0f)};
    EXPECT_EQ(context.DrawLineStrip(1, Point3D(), bar, 2, 0xFF0000FFu, AxisWidthValue(20, 0), 0), 0);
    const Point3D square[4] = {Point3D(-150 * f, -90 * f), Point3D(-90 * f, -90 * f), Point3D(-90 * f, -30 * f),
                               Point3D(-150 * f, -30 * f)};
    EXPECT_EQ(context.FillPolygon(1, Point3D(), square, 4, 0x0000FFFFu, nullptr), 0);
    ASSERT_EQ(context.EndDraw(1), 0);
    ASSERT_EQ(context.RenderSurface(0xB0B0B0FFu, 1.0f, nullptr), 0);
    QApplication::processEvents();
    QTest::qWait(100);

    const QImage grab = window.screen()->grabWindow(0, window.x(), window.y(), 400, 300).toImage();
    ASSERT_FALSE(grab.isNull());
    grab.save(QString::fromStdString(TestOutputDir() + "/present_xvfb.png"));
    // Not blank: the scene's colours are on the screen where they were drawn.
    const QColor middle = grab.pixelColor(200, 150);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    const QColor square_px = grab.pixelColor(80, 90);
    EXPECT_GT(square_px.blue(), 200);
    EXPECT_LT(square_px.red(), 60);
    // Outside the 16:9 page clip the window shows the surround colour.
    const QColor above = grab.pixelColor(200, 10);
    EXPECT_NEAR(above.red(), 0xB0, 8);
}
