#pragma once
// Board windows for the drawing layer. A window handle (HWND) of the render
// engine stands for a registered QWidget; the handle stays valid while the
// widget lives. A SurfaceWindow shows the last frame presented to it; other
// widgets cannot be presented to. "Layered" windows are widgets with a
// translucent background (per-pixel alpha needs a compositor to show).

#include <platform/types.h>

#include <QImage>
#include <QWidget>

namespace kmdraw {

// The handle of a widget (registered on first use).
HWND WindowHandle(QWidget* widget);
// The live widget of a handle, or null.
QWidget* WindowWidget(HWND hwnd);
bool IsLiveWindow(HWND hwnd);
bool IsLayeredWindow(HWND hwnd);
// Logical DPI of the window's screen (96 without one).
int WindowDpiX(HWND hwnd);
int WindowDpiY(HWND hwnd);

class SurfaceWindow : public QWidget {
public:
    explicit SurfaceWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    void SetFrame(const QImage& frame);
    // Takes only the region's pixels of a frame of the same size (all of it otherwise).
    void UpdateFrame(const QImage& frame, const QRegion& region);
    const QImage& Frame() const { return frame; }
    // Where the frame changed since the last call (frame coordinates).
    QRegion TakeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame;
    QRegion changed;
};

// Shows frame in the window at once (painted before the call returns when the
// window is visible). False when the handle is no SurfaceWindow.
bool PresentFrame(HWND hwnd, const QImage& frame);
// The same for the pixels of a region of the frame: the window keeps the rest
// of the frame it showed.
bool PresentFrameRegion(HWND hwnd, const QImage& frame, const QRegion& region);

} // namespace kmdraw
