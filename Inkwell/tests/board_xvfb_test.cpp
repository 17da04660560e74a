// A whole board on a real X server: the worker makes its window inside a
// top-level canvas, a stroke is drawn with the mouse, a text and a picture
// are added, and the window is grabbed back from the screen. The grab is
// kept as an artifact (build/Inkwell/golden-out/board_xvfb.png).
#include "boardrole.h"
#include "golden.h"
#include "model/urlcache.h"
#include "modelfixture.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/sketchpadtable.h"

#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <platform/draw/drawwindow.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

void Pass(uint64_t ms)
{
    for (uint64_t t = 0; t < ms; t += 10) {
        Clock().advance(10);
        ThreadPoolV4::DispatchInternal(nullptr);
        QApplication::processEvents();
    }
}

bool Near(const QColor& got, const QColor& want, int tolerance)
{
    return std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
           std::abs(got.blue() - want.blue()) <= tolerance;
}

// How many pixels of the rectangle are near the colour.
int CountNear(const QImage& image, const QRect& area, const QColor& want, int tolerance)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixelColor(x, y), want, tolerance))
                ++n;
    return n;
}

} // namespace

TEST(BoardOnScreen, StrokeTextAndPictureReachTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    km::test::TempDir program;
    Util::Path::OverrideModuleFolder(platform::Utf8ToWide(program.path()));
    Util::Path::SetCurrentUIDInt(7);
    Util::Tick::OverrideTickSource(&FakeTick);
    const uint32_t axis_w = GetAxisWidth(), axis_h = GetAxisHeight();
    SetAxisWidth(640);
    SetAxisHeight(400);
    _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    settings.bIsInitiator = true;
    CMeetingHub::SetWhiteboardSettings(settings);

    // A green picture the board finds under its URL.
    const char* url = "https://example.invalid/board/green.png";
    const QString picture = QString::fromStdWString(LocalPictureFilePath(platform::Utf8ToWide(url)));
    QDir().mkpath(QFileInfo(picture).absolutePath());
    QImage green(160, 120, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(picture, "PNG"));

    QWidget canvas;
    canvas.setWindowFlags(Qt::FramelessWindowHint);
    canvas.setGeometry(100, 100, 640, 400);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    BoardRole role;
    {
        CSketchpadHostWork work(&role);
        const RECT rect{0, 0, 640, 400};
        work.OnInit(kmdraw::WindowHandle(&canvas), &rect, 1, 0);
        Pass(100);
        work.OnAddPage(wid_t{1, 1}, L"", L"", 0, 0.0f, 0.0f, 0);
        work.OnState(2);
        CSketchpadHostWnd* wnd = work.GetHostWnd();
        ASSERT_NE(wnd, nullptr);
        wnd->ForceRedraw();

        work.OnSetOpType(WOT_PEN);
        work.OnSetLineColor(0xE01010FFu);
        work.OnSetLineWidth(10);
        QTest::mousePress(wnd, Qt::LeftButton, Qt::NoModifier, QPoint(80, 300));
        for (int x = 100; x <= 560; x += 20) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(wnd, &move);
        }
        QTest::mouseRelease(wnd, Qt::LeftButton, Qt::NoModifier, QPoint(560, 300));
        work.OnSetTextColor(0x1010E0FFu);
        work.OnSetTextSize(28);
        const QPoint text_at = wnd->mapToGlobal(QPoint(80, 60));
        work.OnAddText(L"Board ✓", POINT{text_at.x(), text_at.y()});
        work.OnAddImage(QString::fromUtf8(url).toStdWString().c_str(), picture.toStdWString().c_str());
        work.OnSetOpType(WOT_SELECT);
        ASSERT_EQ(work.GetTable()->GetPage(wid_t(), 0)->GetObjCountByGroup(ELEM_SCALE_IMAGE), 1u);

        wnd->ForceRedraw();
        Pass(100);
        QTest::qWait(100);
        const QImage grab = canvas.screen()->grabWindow(0, canvas.x(), canvas.y(), 640, 400).toImage();
        ASSERT_FALSE(grab.isNull());
        grab.save(QString::fromStdString(TestOutputDir() + "/board_xvfb.png"));

        // Not blank: many colours, the page's light ground among them.
        QSet<QRgb> colours;
        for (int y = 0; y < grab.height(); y += 4)
            for (int x = 0; x < grab.width(); x += 4)
                colours.insert(grab.pixel(x, y) & 0xFFFFFFu);
        EXPECT_GT(colours.size(), 8);
        // The stroke's pixels carry its colour along its path.
        for (const int x : {150, 320, 500})
            EXPECT_GT(CountNear(grab, QRect(x - 3, 296, 7, 9), QColor(0xE0, 0x10, 0x10), 40), 0) << "x " << x;
        EXPECT_EQ(CountNear(grab, QRect(300, 200, 20, 20), QColor(0xE0, 0x10, 0x10), 40), 0)
            << "away from the stroke";
        // The picture is somewhere on the page in its own green.
        EXPECT_GT(CountNear(grab, grab.rect(), QColor(0, 200, 0), 30), 500);
        // The text is drawn in its colour near where it was put.
        EXPECT_GT(CountNear(grab, QRect(60, 40, 200, 80), QColor(0x10, 0x10, 0xE0), 70), 10);
        EXPECT_FALSE(role.actions.empty());
    }
    SetAxisWidth(axis_w);
    SetAxisHeight(axis_h);
    settings.bIsInitiator = false;
    CMeetingHub::SetWhiteboardSettings(settings);
    Util::Tick::OverrideTickSource(nullptr);
    Util::Path::OverrideModuleFolder(L"");
}
