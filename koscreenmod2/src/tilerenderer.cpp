#include "tilerenderer.h"

#include "i420frame.h"

#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace koscreen {

// Ends the renderer with the application.
class TileRendererOwner final : public QObject {
public:
    explicit TileRendererOwner(QObject* app) : QObject(app), renderer(new TileRenderer()) {}
    std::unique_ptr<TileRenderer> renderer;
};

namespace {
QPointer<TileRendererOwner> g_owner;
} // namespace

TileRenderer* TileRenderer::instance()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    if (!g_owner)
        g_owner = new TileRendererOwner(app);
    return g_owner->renderer.get();
}

QImage TileRenderer::draw(const Picture& picture, QSize size)
{
    if (!picture.data || picture.width == 0 || picture.height == 0 || size.isEmpty())
        return QImage();
    // The chroma planes start where the copy put them; an odd height has
    // (H + 1) / 2 chroma rows.
    const I420Planes planes = picture.planes();
    const uint8_t* base = picture.data.get();
    I420View view;
    view.y = base;
    view.u = base + planes.uOffset();
    view.v = base + planes.vOffset();
    view.yStride = int(planes.lineLen);
    view.cStride = int(planes.chromaLen);
    view.width = int(planes.lineLen);
    view.height = int(planes.height);
    view.cWidth = int(planes.chromaLen);
    view.cHeight = int(planes.chromaRows);
    if (m_out.width() < size.width() || m_out.height() < size.height()) {
        m_out = QImage(size.expandedTo(m_out.size()), QImage::Format_RGB32);
        if (m_out.isNull())
            return QImage();
    }
    // Rows packed at the requested width: the image below reads them so.
    auto* pixels = reinterpret_cast<uint32_t*>(m_out.bits());
    if (!m_convert.convert(view, pixels, size.width(), size.height(), size.width()))
        return QImage();
    return QImage(m_out.constBits(), size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
}

} // namespace koscreen
