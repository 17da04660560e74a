#pragma once
// A plain window of another program on one display, and colour checks of
// what the X server shows.

#include <QImage>
#include <QRect>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

// A plain window of another program on one display: its colour can be
// changed while it is shared, as a clock's face changes.
class ProbeWindow {
public:
    ProbeWindow(const std::string& display, const QRect& place, uint32_t rgb, const std::string& title)
        : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), place.x(), place.y(),
                                       unsigned(place.width()), unsigned(place.height()), 0, 0, rgb);
        XSizeHints hints{};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = place.x();
        hints.y = place.y();
        hints.width = place.width();
        hints.height = place.height();
        XSetWMNormalHints(m_display, m_window, &hints);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XStoreName(m_display, m_window, title.c_str());
        const long pid = long(getpid());
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~ProbeWindow()
    {
        if (m_display) {
            if (m_window)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    bool ok() const { return m_display && m_window; }
    // Where the window is on the screen (a window manager frames and may move it).
    QRect place() const
    {
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XGetWindowAttributes(m_display, m_window, &a) ||
            !XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            return {};
        return QRect(x, y, a.width, a.height);
    }
    // Maps and raises the window again (a window manager may have kept a
    // new window back).
    void raise()
    {
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    void paint(uint32_t rgb)
    {
        XSetWindowBackground(m_display, m_window, rgb);
        XClearWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    ::Window m_window = 0;
};


inline bool Near(QRgb p, uint32_t rgb, int tolerance = 48)
{
    return std::abs(qRed(p) - int(rgb >> 16 & 0xff)) < tolerance &&
           std::abs(qGreen(p) - int(rgb >> 8 & 0xff)) < tolerance && std::abs(qBlue(p) - int(rgb & 0xff)) < tolerance;
}

// Share (0..1) of sample points of the picture near the colour; `outside`
// leaves rectangles (in the picture's coordinates) out of the count.
inline double ColourShare(const QImage& image, uint32_t rgb, const std::vector<QRect>& outside = {})
{
    long hit = 0, all = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            if (std::any_of(outside.begin(), outside.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            ++all;
            hit += Near(image.pixel(x, y), rgb);
        }
    return all ? double(hit) / all : 0.0;
}

// The desktop's own background in one colour, as a desktop program sets it
// (the root window's background and the root pixmap a compositing manager
// paints, "_XROOTPMAP_ID"): what a desktop share shows where no window
// lies, whatever a window manager does with new windows.
class DesktopBackground {
public:
    DesktopBackground(const std::string& display, uint32_t rgb) : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        const ::Window root = RootWindow(m_display, screen);
        m_pixmap = XCreatePixmap(m_display, root, 8, 8, unsigned(DefaultDepth(m_display, screen)));
        GC gc = XCreateGC(m_display, m_pixmap, 0, nullptr);
        XSetForeground(m_display, gc, rgb);
        XFillRectangle(m_display, m_pixmap, gc, 0, 0, 8, 8);
        XFreeGC(m_display, gc);
        XSetWindowBackgroundPixmap(m_display, root, m_pixmap);
        XClearWindow(m_display, root);
        const ::Pixmap id = m_pixmap;
        for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
            XChangeProperty(m_display, root, XInternAtom(m_display, name, False), XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&id), 1);
        XSync(m_display, False);
    }
    ~DesktopBackground()
    {
        if (m_display) {
            if (m_pixmap)
                XFreePixmap(m_display, m_pixmap);
            XCloseDisplay(m_display);
        }
    }
    DesktopBackground(const DesktopBackground&) = delete;
    DesktopBackground& operator=(const DesktopBackground&) = delete;
    bool ok() const { return m_display && m_pixmap; }

private:
    Display* m_display = nullptr;
    ::Pixmap m_pixmap = 0;
};

// The annotation pen's ink as it shows: its red (a camera's stripes and the
// grey field are no such red).
inline bool Ink(QRgb p) { return qRed(p) > 180 && qGreen(p) < 110 && qBlue(p) < 110; }

// Ink pixels of a picture (every second pixel of every second row).
inline long InkCount(const QImage& shot)
{
    long ink = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            ink += Ink(shot.pixel(x, y));
    return ink;
}

// Share (0..1) of sample points along the line from `from` to `to` near
// which (within `radius`) the picture shows ink.
inline double InkAlongPath(const QImage& image, QPoint from, QPoint to, int radius)
{
    constexpr int kSamples = 40;
    int hit = 0;
    for (int i = 0; i <= kSamples; ++i) {
        const QPoint c = from + (to - from) * i / kSamples;
        bool found = false;
        for (int dy = -radius; dy <= radius && !found; ++dy)
            for (int dx = -radius; dx <= radius && !found; ++dx) {
                const QPoint q = c + QPoint(dx, dy);
                found = image.rect().contains(q) && Ink(image.pixel(q));
            }
        hit += found;
    }
    return double(hit) / (kSamples + 1);
}

} // namespace e2e
