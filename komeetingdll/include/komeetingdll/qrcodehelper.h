#pragma once

#include <QString>

#include "komeetingdll/komeetingdll_global.h"

// Turns a text into a QR code image file: 8 x 8 pixels per module, black on
// white, no quiet zone.
class KOMEETINGDLL_EXPORT CQRCodeHelper final {
public:
    static CQRCodeHelper& GetInstance();
    // False when the text cannot be encoded or the file cannot be written. A
    // path whose suffix names no image format is written as BMP.
    static bool GenerateQR(const char* text, QString& path);

    static constexpr int kModulePixels = 8;

private:
    CQRCodeHelper() = default;
};
