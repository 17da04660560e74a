#include "svgimage.h"

#include <QImageReader>

QImage RenderSvgImage(const QString& path, int width, int height)
{
    QImageReader reader(path);
    // Scaling in the reader renders the vector picture at the target size.
    reader.setScaledSize(QSize(width, height));
    return reader.read();
}
