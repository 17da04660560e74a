#pragma once
// Picture files in and out (QImageReader / QImageWriter) in the shape the
// render engine's imaging calls take.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>

namespace kmdraw {

// Decodes a picture into premultiplied ARGB. A picture whose side reaches
// maxSide (0: no limit) is scaled on decode to fit it, keeping its aspect
// (smooth filtering). Result 0, or a negative code: -2 unreadable file, -14
// out of memory.
int LoadImageFile(const std::wstring& path, int maxSide, QImage& out);

// Pixel size of a picture file without decoding it; false when unreadable.
bool ReadImageSize(const std::wstring& path, int& width, int& height);

// Writes region of image as a JPEG file; false on failure.
bool SaveJpeg(const QImage& image, const QRect& region, const std::wstring& path);

} // namespace kmdraw
