#pragma once

// What the X server shows of a widget, read back as the user sees it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

// The screen's pixels under `w` (no repaint forced); null when not read.
inline QImage xScreenImage(QWidget* w)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return QImage();
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    QImage out;
    XImage* px = XGetImage(d, DefaultRootWindow(d), at.x(), at.y(), unsigned(w->width()), unsigned(w->height()),
                           AllPlanes, ZPixmap);
    if (px) {
        out = QImage(w->width(), w->height(), QImage::Format_RGB32);
        for (int y = 0; y < w->height(); ++y)
            for (int x = 0; x < w->width(); ++x) {
                const unsigned long v = XGetPixel(px, x, y);
                out.setPixel(x, y, qRgb(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)));
            }
        XDestroyImage(px);
    }
    XCloseDisplay(d);
    return out;
}

// Reads the screen under `w` until `shows` holds for it (the painter's
// flush reaches the server in its own time), at most `ms`; the last read.
inline QImage xScreenWhen(QWidget* w, const std::function<bool(const QImage&)>& shows, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    QImage img;
    do {
        QCoreApplication::processEvents();
        img = xScreenImage(w);
        if (!img.isNull() && shows(img))
            break;
        QTest::qWait(20);
    } while (t.elapsed() < ms);
    return img;
}
