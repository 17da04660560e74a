/*
 * Turns picture names into paths under pic/ and pixel heights into font sizes through a small
 * lookup table; the screen scaling calls are pass-throughs.
 */
#include "komeetingdll/picreshelper.h"

namespace {

struct PixelPoint {
    int pixels;
    double points;
};

constexpr PixelPoint kPixelToPoint[] = {
    {16, 12}, {18, 14}, {20, 15}, {21, 16}, {22, 16}, {24, 18}, {26, 20}, {28, 22}, {29, 22}, {32, 24},
};
constexpr double kDefaultPoints = 12;

} // namespace

bool CPicResHelper::Is4KScreen()
{
    return false;
}

QString CPicResHelper::PicResPath(QString name)
{
    return QStringLiteral("pic/%1").arg(name);
}

int CPicResHelper::GetRealSize(int size, float)
{
    return size;
}

int CPicResHelper::GetFontSize(int size)
{
    return size;
}

double CPicResHelper::GetPointByPixel(int pixels)
{
    for (const PixelPoint& p : kPixelToPoint) {
        if (p.pixels == pixels)
            return p.points;
    }
    return kDefaultPoints;
}

// The result is in tenths of a point: 21 pixels give 160, doubled 320, and a height missing from
// the table counts as 12 points.
int CPicResHelper::GetFontSizeByPixel(int pixels, bool doubled)
{
    double v = GetPointByPixel(pixels) * 10;
    if (doubled)
        v *= 2;
    return int(v);
}
