/*
 * Reads pictures into premultiplied ARGB, reports their size from the reader alone, and writes a
 * region as JPEG, with a reader or writer made afresh for each call.
 */
#include <platform/draw/imagefile.h>

#include <QImageReader>
#include <QImageWriter>
#include <QString>

namespace kmdraw {

namespace {
QString ToQString(const std::wstring& path)
{
    return QString::fromStdWString(path);
}
} // namespace

int LoadImageFile(const std::wstring& path, int maxSide, QImage& out)
{
    QImageReader reader(ToQString(path));
    // The stored orientation is kept, so width and height here match those ReadImageSize reports.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return -2;
    if (maxSide > 0 && (size.width() >= maxSide || size.height() >= maxSide)) {
        // The smaller ratio makes both sides fit: 4000 × 3000 with maxSide 1000 gives 0.25 and
        // 0.333, so 0.25 is used and the result is 1000 × 750. The size must be set before read,
        // as the scaling is part of decoding.
        const double s = std::min(static_cast<double>(maxSide) / size.width(),
                                  static_cast<double>(maxSide) / size.height());
        reader.setScaledSize(QSize(static_cast<int>(s * size.width()), static_cast<int>(s * size.height())));
    }
    QImage decoded;
    // A failed read without a specific reason is reported as lack of memory, any other as an
    // unreadable file.
    if (!reader.read(&decoded))
        return reader.error() == QImageReader::UnknownError ? -14 : -2;
    out = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return -14;
    return 0;
}

bool ReadImageSize(const std::wstring& path, int& width, int& height)
{
    QImageReader reader(ToQString(path));
    const QSize size = reader.size();
    if (!size.isValid())
        return false;
    width = size.width();
    height = size.height();
    return true;
}

bool SaveJpeg(const QImage& image, const QRect& region, const std::wstring& path)
{
    if (image.isNull() || region.isEmpty())
        return false;
    // JPEG has no alpha: compose onto black, as an opaque encoder does.
    const QImage part = image.copy(region).convertToFormat(QImage::Format_RGB32);
    QImageWriter writer(ToQString(path), "jpg");
    writer.setQuality(90);
    return writer.write(part);
}

} // namespace kmdraw
