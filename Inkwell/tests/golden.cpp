/*
 * Compares a drawn image with a stored PNG and reports the outcome as a gtest assertion, or
 * rewrites the PNG when the environment asks for it. A comparison brings both images to one
 * format, checks their sizes and counts the pixels beyond the tolerance. Pictures for inspection
 * are written only on a mismatch. A separate check tells whether a font family resolves to the
 * expected installed one.
 */
#include "golden.h"

#include <QDir>
#include <QFont>
#include <QFontInfo>

#include <platform/draw/textlayout.h>

#include <cstdlib>

namespace {
// Both folders come from the build: the goldens beside the tests' sources,
// the output inside the build tree.
QString GoldenDir()
{
    return QStringLiteral(INKWELL_GOLDEN_DIR);
}
} // namespace

std::string TestOutputDir()
{
    const QString dir = QStringLiteral(INKWELL_TEST_OUTPUT_DIR);
    // mkpath makes missing parents and accepts a folder that already exists, so this may be called
    // for every comparison.
    QDir().mkpath(dir);
    return dir.toStdString();
}

::testing::AssertionResult MatchesGolden(const QImage& actual_in, const std::string& name, int tolerance,
                                         double bad_fraction)
{
    // The loop below reads scan lines as QRgb, which needs 32 bits per pixel in both images.
    const QImage actual = actual_in.convertToFormat(QImage::Format_ARGB32);
    const QString file = GoldenDir() + "/" + QString::fromStdString(name) + ".png";
    const char* remake = std::getenv("KM_REMAKE_GOLDENS");
    // Only a value that begins with 1 rewrites; unset, empty or 0 compares.
    if (remake && *remake == '1') {
        QDir().mkpath(GoldenDir());
        if (!actual.save(file))
            return ::testing::AssertionFailure() << "cannot write " << file.toStdString();
        return ::testing::AssertionSuccess() << "remade";
    }
    QImage golden(file);
    // The image is null both when the file is absent and when it cannot be decoded.
    if (golden.isNull())
        return ::testing::AssertionFailure() << "no golden " << file.toStdString();
    golden = golden.convertToFormat(QImage::Format_ARGB32);
    const QString out = QString::fromStdString(TestOutputDir()) + "/" + QString::fromStdString(name);
    // The loop walks the golden by the actual image's width and height, so unequal sizes must
    // leave before it.
    if (golden.size() != actual.size()) {
        actual.save(out + ".actual.png");
        return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                             << ", golden " << golden.width() << "x" << golden.height();
    }
    QImage diff(actual.size(), QImage::Format_ARGB32);
    long bad = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const QRgb* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int delta = std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                                        std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x]))});
            worst = std::max(worst, delta);
            if (delta > tolerance)
                ++bad;
            // Pixels beyond the tolerance become full red. Smaller differences are shown eight
            // times as strong, capped at 255: a delta of 16 within the default tolerance gives
            // 128.
            d[x] = delta > tolerance ? qRgb(255, 0, 0) : qRgb(delta * 8 > 255 ? 255 : delta * 8, 0, 0);
        }
    }
    // The product is cut to a whole number: 400 by 300 pixels at 0.002 allow 240 bad ones, and an
    // image of fewer than 500 pixels allows none.
    const long allowed = static_cast<long>(bad_fraction * actual.width() * actual.height());
    if (bad > allowed) {
        actual.save(out + ".actual.png");
        diff.save(out + ".diff.png");
        return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << tolerance
                                             << " (allowed " << allowed << ", worst " << worst << "); see "
                                             << out.toStdString() << ".actual.png and .diff.png";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FontIsInstalled(const char* family, const char* expected)
{
    kmdraw::TextFormat format;
    format.family = QString::fromUtf8(family);
    // QFontInfo names the font Qt really matched, while QFont would repeat the requested family
    // even if it is not installed.
    const QFontInfo info(format.Font());
    if (!info.family().contains(QString::fromUtf8(expected)))
        return ::testing::AssertionFailure() << "font \"" << family << "\" resolves to \""
                                             << info.family().toStdString() << "\", not " << expected
                                             << " (install fonts-liberation2 and fonts-noto-cjk)";
    return ::testing::AssertionSuccess();
}
