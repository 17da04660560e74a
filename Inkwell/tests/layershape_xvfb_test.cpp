// The annotation layer on an X server without a compositing manager: what
// lies below shows where the layer draws nothing, its strokes show, and a
// press where it draws nothing still reaches the layer. Read back from the
// X server after real input (XTest). Built twice: on the first screen, and
// (LAYER_SCREEN 1) on the second of a server with two side by side.
#include "sketchpad/layershape.h"

#include <platform/draw/drawwindow.h>
#include <platform/x11grab.h>
#include <platform/x11windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#undef None
#undef Bool
#undef Status

namespace {

constexpr QRgb kBelow = 0xff20a040;
constexpr QRgb kInk = 0xffff0000;
#ifndef LAYER_SCREEN
#define LAYER_SCREEN 0
#endif

// The layer's place on the desktop, near the top left of its screen.
QRect Place()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QPoint origin = LAYER_SCREEN < screens.size() ? screens[LAYER_SCREEN]->geometry().topLeft() : QPoint();
    return QRect(origin + QPoint(100, 100), QSize(400, 300));
}
const QRect kStroke(180, 145, 40, 10);

class Beneath : public QWidget {
public:
    Beneath()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor::fromRgb(kBelow));
        setPalette(p);
        setGeometry(Place());
    }
};

class Layer : public kmdraw::SurfaceWindow {
public:
    Layer()
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setCursor(Qt::CrossCursor);
        setGeometry(Place());
        shape = new CLayerShape(this);
    }
    void Show(const QImage& frame)
    {
        SetFrame(frame);
        repaint();
        shape->FrameShown(frame);
    }
    // As the board presents a frame changed in a few places.
    void Change(const QImage& frame, const QRegion& changed)
    {
        UpdateFrame(frame, changed);
        repaint();
        shape->FrameShown(frame, changed);
    }
    CLayerShape* shape;
    std::vector<QPoint> presses;
    std::vector<QPoint> moves;
    std::vector<QPoint> releases;

protected:
    void mousePressEvent(QMouseEvent* e) override { presses.push_back(e->pos()); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            moves.push_back(e->pos());
    }
    void mouseReleaseEvent(QMouseEvent* e) override { releases.push_back(e->pos()); }
};

// As the board renders a layer: a faint wash everywhere (it keeps a
// composited layer taking the pointer), a stroke in the middle.
QImage StrokeFrame()
{
    QImage frame(Place().size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 0, 1));
    QPainter p(&frame);
    p.fillRect(kStroke, QColor::fromRgb(kInk));
    return frame;
}

// Runs the event loop as the program's own does, waiting between looks:
// Qt hands its X requests to the server when the loop waits, and the
// screen is read by a connection of its own, as another program sees it.
bool SpinUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return true;
}

// The X server's pixels of the layer's place, read from the root window
// in desktop coordinates.
QImage Screen()
{
    const QRect place = Place();
    QImage out(place.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return out;
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), place.x(), place.y(), unsigned(place.width()),
                                  unsigned(place.height()), AllPlanes, ZPixmap)) {
        for (int y = 0; y < place.height(); ++y)
            for (int x = 0; x < place.width(); ++x)
                out.setPixel(x, y, 0xff000000u | QRgb(XGetPixel(image, x, y) & 0xffffffu));
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return out;
}

// The picture's pixel at p as 0xffRRGGBB (black outside it).
QRgb PixelOf(const platform::x11::Image& image, QPoint p)
{
    if (p.x() < 0 || p.y() < 0 || p.x() >= image.width || p.y() >= image.height)
        return 0xff000000u;
    const uint8_t* px = &image.bgra[(size_t(p.y()) * size_t(image.width) + size_t(p.x())) * 4];
    return qRgb(px[2], px[1], px[0]);
}

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The share of the picture's pixels outside `stroke` that show `colour`.
double ShareOutside(const QImage& shot, const QRect& stroke, QRgb colour)
{
    long in = 0, all = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            if (stroke.adjusted(-2, -2, 2, 2).contains(x, y))
                continue;
            ++all;
            in += Near(shot.pixel(x, y), colour);
        }
    return all ? double(in) / all : 0;
}

class LayerShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (LAYER_SCREEN > 0) {
            if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
                GTEST_SKIP() << why;
            ASSERT_GT(QGuiApplication::screens().size(), LAYER_SCREEN) << "the server has one screen";
        }
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_FALSE(platform::x11::IsCompositing()) << "these cases are for a server without a compositor";
        below.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
        layer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&layer));
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    void Move(QPoint local)
    {
        const QPoint at = Place().topLeft() + local;
        XTestFakeMotionEvent(dpy, -1, at.x(), at.y(), 0);
        XFlush(dpy);
    }
    void Button(bool down)
    {
        XTestFakeButtonEvent(dpy, 1, down ? True : False, 0);
        XFlush(dpy);
    }
    Beneath below;
    Layer layer;
    Display* dpy = nullptr;
};

TEST_F(LayerShapeTest, WhatLiesBelowShowsAroundTheStrokes)
{
    layer.Show(StrokeFrame());
    QImage shot;
    const bool below_shows = SpinUntil([&] {
        shot = Screen();
        return ShareOutside(shot, kStroke, kBelow) > 0.99 && Near(shot.pixel(kStroke.center()), kInk);
    });
    EXPECT_TRUE(below_shows) << "outside the stroke " << ShareOutside(shot, kStroke, kBelow)
                             << " shows what lies below; at the stroke " << std::hex << shot.pixel(kStroke.center());
    EXPECT_TRUE(layer.shape->IsCut());

    // Nothing drawn: nothing of the layer shows at all.
    QImage empty(Place().size(), QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    layer.Show(empty);
    EXPECT_TRUE(SpinUntil([&] {
        shot = Screen();
        return ShareOutside(shot, QRect(), kBelow) > 0.999;
    })) << ShareOutside(shot, QRect(), kBelow);
}

// The sharer shares the layer's screen: the share leaves the layer out (the
// engine's grab of a display, the layer on its list of windows left out)
// and shows what lies below it, at the stroke too, while the sharer's
// screen shows the stroke over it.
TEST_F(LayerShapeTest, AShareOfTheLayersScreenShowsWhatLiesBelowTheLayer)
{
    std::string why;
    const auto grabber = platform::x11::Grabber::Open(nullptr, &why);
    ASSERT_TRUE(grabber) << why;
    const QRect place = Place();
    platform::x11::ScreenArea shared;
    for (const platform::x11::ScreenArea& s : grabber->Screens())
        if (QRect(s.x, s.y, s.width, s.height).contains(place))
            shared = s;
    ASSERT_GT(shared.width, 0) << "no screen holds the layer";
    EXPECT_EQ(shared.x, QGuiApplication::screens()[LAYER_SCREEN]->geometry().x()) << "another screen is shared";
    layer.Show(StrokeFrame());
    QImage shot;
    ASSERT_TRUE(SpinUntil([&] {
        shot = Screen();
        return Near(shot.pixel(kStroke.center()), kInk) && ShareOutside(shot, kStroke, kBelow) > 0.99;
    })) << "the sharer's screen does not show the stroke over what lies below";
    const std::vector<uintptr_t> leftOut{uintptr_t(layer.winId())};
    platform::x11::Image share;
    std::vector<uintptr_t> kept;
    // Where the layer's stroke and its clear parts lie, as the share has them.
    const QPoint stroke = place.topLeft() + kStroke.center() - QPoint(shared.x, shared.y);
    const QPoint clear = place.topLeft() + QPoint(20, 250) - QPoint(shared.x, shared.y);
    const auto rgb = [&](QPoint p) { return PixelOf(share, p); };
    EXPECT_TRUE(SpinUntil([&] {
        return grabber->GrabAreaLeavingOut(shared.x, shared.y, shared.width, shared.height, leftOut, share, &kept) &&
               kept.empty() && share.width == shared.width && Near(rgb(stroke), kBelow) && Near(rgb(clear), kBelow);
    })) << "the share shows " << std::hex << rgb(stroke) << " at the stroke and " << rgb(clear)
        << " beside it; the layer kept: " << !kept.empty();
}

TEST_F(LayerShapeTest, APressWhereNothingIsDrawnReachesTheLayer)
{
    layer.Show(StrokeFrame());
    ASSERT_TRUE(SpinUntil([&] { return layer.shape->CatcherWindow() != 0; }));
    // A drag that starts far from the stroke, crosses it and ends beyond.
    const QPoint from(40, 40), to(360, 260);
    Move(from);
    QTest::qWait(50);
    Button(true);
    for (int i = 1; i <= 10; ++i) {
        Move(from + (to - from) * i / 10);
        QTest::qWait(10);
    }
    Button(false);
    ASSERT_TRUE(SpinUntil([&] { return !layer.releases.empty(); })) << "the drag never reached the layer";
    ASSERT_EQ(layer.presses.size(), 1u);
    EXPECT_LE((layer.presses[0] - from).manhattanLength(), 1);
    EXPECT_LE((layer.releases[0] - to).manhattanLength(), 1);
    EXPECT_GE(layer.moves.size(), 5u);
}

// The layer's shape on the X server follows each frame's changes (strokes
// that come, go and come back, the layer hidden and shown, far from each
// other on the layer): the server's own rectangles are the drawn pixels and
// the screen shows the strokes and nothing else of the layer.
TEST_F(LayerShapeTest, TheServersShapeFollowsEachChange)
{
    const QRect a(20, 20, 30, 12), b(300, 230, 40, 30), c(150, 120, 60, 4);
    QImage frame(Place().size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 0, 1));
    const auto paint = [&](const QRect& r, bool ink) {
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(r, ink ? QColor::fromRgb(kInk) : QColor(0, 0, 0, 1));
        return QRegion(r);
    };
    const auto serverShape = [&] {
        QRegion shape;
        int count = 0, ordering = 0;
        XSync(dpy, False);
        if (XRectangle* rects = XShapeGetRectangles(dpy, Window(layer.winId()), ShapeBounding, &count, &ordering)) {
            for (int i = 0; i < count; ++i)
                shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
            XFree(rects);
        }
        return shape;
    };
    layer.Show(frame);
    const struct {
        const char* name;
        std::function<void()> step;
        QRegion shows;
    } steps[] = {
        {"one stroke", [&] { layer.Change(frame, paint(a, true)); }, QRegion(a)},
        {"a second far away", [&] { layer.Change(frame, paint(b, true)); }, QRegion(a) + b},
        {"the first erased", [&] { layer.Change(frame, paint(a, false)); }, QRegion(b)},
        {"half the second erased", [&] { layer.Change(frame, paint(b.adjusted(0, 0, -20, 0), false)); },
         QRegion(b.adjusted(20, 0, 0, 0))},
        {"hidden", [&] { layer.shape->SetHidden(true); }, QRegion()},
        {"a stroke while hidden", [&] { layer.Change(frame, paint(c, true)); }, QRegion()},
        {"shown again", [&] { layer.shape->SetHidden(false); }, QRegion(c) + b.adjusted(20, 0, 0, 0)},
        {"all erased", [&] { layer.Change(frame, paint(QRect(QPoint(0, 0), frame.size()), false)); }, QRegion()},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        QImage shot;
        QRegion shape;
        const bool follows = SpinUntil([&] {
            shape = serverShape();
            if (s.shows.isEmpty() ? shape.intersects(layer.rect()) : !(shape ^ s.shows).isEmpty())
                return false;
            shot = Screen();
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (!Near(shot.pixel(x, y), s.shows.contains(QPoint(x, y)) ? kInk : kBelow))
                        return false;
            return true;
        });
        EXPECT_TRUE(follows) << "the server's shape is " << shape.boundingRect().x() << ","
                             << shape.boundingRect().y() << " " << shape.boundingRect().width() << "x"
                             << shape.boundingRect().height() << " in " << shape.rectCount() << " rectangles";
    }
}

} // namespace
