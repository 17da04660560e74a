/*
 * Encodes a text as a QR code, paints it into an RGB buffer and writes that as an image file. Null
 * text and failed encoding, image creation or writing all return false.
 */
#include "komeetingdll/qrcodehelper.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <qrencode.h>

#include <memory>
#include <vector>

CQRCodeHelper& CQRCodeHelper::GetInstance()
{
    static CQRCodeHelper helper;
    return helper;
}

bool CQRCodeHelper::GenerateQR(const char* text, QString& path)
{
    if (!text)
        return false;
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text, 0, QR_ECLEVEL_Q, QR_MODE_8, 1),
                                                    QRcode_free);
    if (!code)
        return false;

    const int w = code->width;
    const int side = w * kModulePixels;
    const int stride = side * 3; // 24·w bytes, already a multiple of 4
    // Starts all white, so only dark modules need painting; no margin is added around the code.
    std::vector<uchar> pixels(size_t(stride) * size_t(side), 255);
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            // Bit 0 of a libqrencode module byte marks it dark; the other bits carry unrelated
            // details.
            if (!(code->data[y * w + x] & 1))
                continue;
            for (int py = 0; py < kModulePixels; ++py) {
                uchar* row = pixels.data() + size_t(y * kModulePixels + py) * size_t(stride);
                std::fill(row + x * kModulePixels * 3, row + (x + 1) * kModulePixels * 3, uchar(0));
            }
        }
    }

    // QImage borrows this buffer without copying, so pixels must outlive the write.
    const QImage image(pixels.data(), side, side, stride, QImage::Format_RGB888);
    if (image.isNull())
        return false;
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    // An unsupported suffix yields BMP content under the unchanged path.
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "bmp";
    QImageWriter writer(path, format);
    return writer.write(image);
}
