#pragma once

#include <QString>

#include "komeetingdll/komeetingdll_global.h"

// Picture paths and font sizes. No screen is treated as a 4K screen, so the
// 4K variants never apply.
class KOMEETINGDLL_EXPORT CPicResHelper final {
public:
    static bool Is4KScreen();
    static QString PicResPath(QString name);
    static int GetRealSize(int size, float scale);
    static int GetFontSize(int size);
    static double GetPointByPixel(int pixels);
    static int GetFontSizeByPixel(int pixels, bool doubled);
};
