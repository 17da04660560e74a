/*
 * Maps window handles to live widgets and shows rendered frames in them. A handle is the widget's
 * address, and every lookup goes through WindowWidget, which answers null once the widget is gone.
 * Presenting stores the new pixels in the SurfaceWindow, adds to its record of changed areas, and
 * repaints at once if it is visible; paintEvent then draws from the stored frame alone.
 * TakeChanged hands that record over and empties it.
 */
#include <platform/draw/drawwindow.h>
#include <platform/draw/rendertarget.h>

#include <QPainter>
#include <QPointer>

#include <map>
#include <mutex>

namespace kmdraw {

namespace {
// Handles of registered widgets; a handle is the widget's address, looked up
// here so that a dead widget's handle is never dereferenced.
std::mutex registryLock;
std::map<HWND, QPointer<QWidget>>& Registry()
{
    // Built on the first call. The caller must hold registryLock for as long as it uses the
    // returned map.
    static std::map<HWND, QPointer<QWidget>> registry;
    return registry;
}
} // namespace

HWND WindowHandle(QWidget* widget)
{
    if (!widget)
        return nullptr;
    HWND hwnd = reinterpret_cast<HWND>(widget);
    std::lock_guard<std::mutex> guard(registryLock);
    auto& registry = Registry();
    auto it = registry.find(hwnd);
    // A new widget may get the address of a dead one; the QPointer of the old entry is null by
    // then, so the entry is replaced.
    if (it == registry.end() || it->second.isNull())
        registry[hwnd] = QPointer<QWidget>(widget);
    return hwnd;
}

QWidget* WindowWidget(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(registryLock);
    auto& registry = Registry();
    auto it = registry.find(hwnd);
    if (it == registry.end())
        return nullptr;
    if (it->second.isNull()) {
        // Dead entries are dropped when they are next looked up; nothing else removes them.
        registry.erase(it);
        return nullptr;
    }
    return it->second.data();
}

bool IsLiveWindow(HWND hwnd)
{
    return WindowWidget(hwnd) != nullptr;
}

bool IsLayeredWindow(HWND hwnd)
{
    QWidget* widget = WindowWidget(hwnd);
    return widget && widget->testAttribute(Qt::WA_TranslucentBackground);
}

int WindowDpiX(HWND hwnd)
{
    QWidget* widget = WindowWidget(hwnd);
    return widget ? widget->logicalDpiX() : 96;
}

int WindowDpiY(HWND hwnd)
{
    QWidget* widget = WindowWidget(hwnd);
    return widget ? widget->logicalDpiY() : 96;
}

SurfaceWindow::SurfaceWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_OpaquePaintEvent, !testAttribute(Qt::WA_TranslucentBackground));
}

void SurfaceWindow::SetFrame(const QImage& image)
{
    // QImage shares its pixels until one side writes, so this copies no pixel data.
    frame = image;
    changed = QRegion(image.rect());
}

void SurfaceWindow::UpdateFrame(const QImage& image, const QRegion& region)
{
    if (frame.size() != image.size() || frame.format() != image.format()) {
        // Without a matching size and format the old pixels cannot be kept, so the region is
        // ignored and the whole image is taken as a deep copy.
        frame = image.copy();
        changed = QRegion(image.rect());
        return;
    }
    for (const QRect& r : region)
        CopyPixels(image, frame, r);
    changed += region & image.rect();
    // Nobody may take it for a while: kept coarse, never growing in pieces.
    if (changed.rectCount() > 64)
        changed = QRegion(changed.boundingRect());
}

QRegion SurfaceWindow::TakeChanged()
{
    QRegion taken;
    taken.swap(changed);
    return taken;
}

void SurfaceWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode replaces the alpha already in the window; blending would let the earlier frame
    // show through translucent pixels.
    if (testAttribute(Qt::WA_TranslucentBackground))
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (frame.isNull())
        painter.fillRect(rect(), Qt::transparent);
    else
        painter.drawImage(QRect(QPoint(0, 0), size()), frame);
}

bool PresentFrame(HWND hwnd, const QImage& image)
{
    // The cast gives null both for a dead handle and for a widget of another class, so one test
    // covers both.
    auto* surface = dynamic_cast<SurfaceWindow*>(WindowWidget(hwnd));
    if (!surface)
        return false;
    surface->SetFrame(image);
    if (surface->isVisible())
        surface->repaint();
    return true;
}

bool PresentFrameRegion(HWND hwnd, const QImage& image, const QRegion& region)
{
    auto* surface = dynamic_cast<SurfaceWindow*>(WindowWidget(hwnd));
    if (!surface)
        return false;
    surface->UpdateFrame(image, region);
    if (surface->isVisible()) {
        // Frame pixels to widget coordinates (they differ off 96 DPI).
        const QRect box = region.boundingRect();
        // For a frame 1600 wide in a widget 800 wide kx is 0.5: a box at x 301, 101 wide, becomes
        // 150.5 to 201. Rounded outwards that is 150 to 201, and with the extra pixel on each side
        // 149 to 202.
        const qreal kx = image.width() > 0 ? static_cast<qreal>(surface->width()) / image.width() : 1.0;
        const qreal ky = image.height() > 0 ? static_cast<qreal>(surface->height()) / image.height() : 1.0;
        surface->repaint(QRectF(box.x() * kx, box.y() * ky, box.width() * kx, box.height() * ky)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1));
    }
    return true;
}

} // namespace kmdraw
