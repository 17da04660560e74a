/*
 * Holds one decoded picture in memory: Load decodes a file into it, Save encodes it to another
 * file, and the getters read it. When decoding fails, Load stores a null image, so the previous
 * picture is gone and Save refuses until a later Load succeeds.
 */
#include "CxImage/ximage.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <string>

namespace {

QString PathOf(const wchar_t* name)
{
    return name ? QString::fromWCharArray(name) : QString();
}

// Null for a type without a name. Save refuses on that, while Load turns it into an empty format,
// which makes the reader detect the content.
const char* FormatName(uint32_t type)
{
    switch (type) {
    case CXIMAGE_FORMAT_BMP: return "bmp";
    case CXIMAGE_FORMAT_GIF: return "gif";
    case CXIMAGE_FORMAT_JPG: return "jpeg";
    case CXIMAGE_FORMAT_PNG: return "png";
    default: return nullptr;
    }
}

} // namespace

struct CxImage::Impl {
    QImage image;
    uint8_t quality = 90;
};

CxImage::CxImage(uint32_t) : m_impl(std::make_unique<Impl>()) {}
CxImage::~CxImage() = default;

bool CxImage::Load(const wchar_t* fileName, uint32_t imageType)
{
    const QString path = PathOf(fileName);
    if (path.isEmpty())
        return false;
    QImageReader reader(path, imageType == CXIMAGE_FORMAT_UNKNOWN ? QByteArray() : QByteArray(FormatName(imageType)));
    // An orientation tag is not applied, so width and height are those of the stored pixels.
    reader.setAutoTransform(false);
    m_impl->image = reader.read();
    return !m_impl->image.isNull();
}

bool CxImage::Save(const wchar_t* fileName, uint32_t imageType)
{
    const char* format = FormatName(imageType);
    const QString path = PathOf(fileName);
    if (!format || path.isEmpty() || m_impl->image.isNull())
        return false;
    const QString part = path + QStringLiteral(".part");
    QImageWriter writer(part, format);
    if (imageType == CXIMAGE_FORMAT_JPG)
        writer.setQuality(m_impl->quality);
    QImage out = m_impl->image;
    // JPEG has no alpha channel, so it is dropped before writing.
    if (imageType == CXIMAGE_FORMAT_JPG && out.hasAlphaChannel())
        out = out.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(out)) {
        QFile::remove(part);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the target has to go first.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

bool CxImage::IsValid() const
{
    return !m_impl->image.isNull();
}
void CxImage::SetJpegQuality(uint8_t quality)
{
    // The type allows up to 255; 200, for example, is stored as 100.
    m_impl->quality = quality > 100 ? 100 : quality;
}
uint8_t CxImage::GetJpegQuality() const
{
    return m_impl->quality;
}
uint32_t CxImage::GetWidth() const
{
    return static_cast<uint32_t>(m_impl->image.width());
}
uint32_t CxImage::GetHeight() const
{
    return static_cast<uint32_t>(m_impl->image.height());
}
