// The annotation layer on an X server without a compositing manager: what
// lies below shows where the layer draws nothing, its strokes show, and a
// press where it draws nothing still reaches the layer. Read back from the
// X server after real input (XTest).
#include "sketchpad/layershape.h"

#include <platform/draw/drawwindow.h>
#include <platform/x11windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef None
#undef Bool
#undef Status

namespace {

constexpr QRgb kBelow = 0xff20a040;
constexpr QRgb kInk = 0xffff0000;
const QRect kPlace(100, 100, 400, 300);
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
        setGeometry(kPlace);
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
        setGeometry(kPlace);
        shape = new CLayerShape(this);
    }
    void Show(const QImage& frame)
    {
        SetFrame(frame);
        repaint();
        shape->FrameShown(frame);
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
    QImage frame(kPlace.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 0, 1));
    QPainter p(&frame);
    p.fillRect(kStroke, QColor::fromRgb(kInk));
    return frame;
}

bool SpinUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// The X server's pixels of the layer's place.
QImage Screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0, kPlace.x(), kPlace.y(), kPlace.width(), kPlace.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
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
        const QPoint at = kPlace.topLeft() + local;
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
    QImage empty(kPlace.size(), QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    layer.Show(empty);
    EXPECT_TRUE(SpinUntil([&] {
        shot = Screen();
        return ShareOutside(shot, QRect(), kBelow) > 0.999;
    })) << ShareOutside(shot, QRect(), kBelow);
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

} // namespace
