// The password login form on a real X server at its designed size, saved as
// a picture (build/test-artifacts/KoMeeting/login.png): title, fields and
// button drawn, the text in the CJK font the style sheets ask for.
#include "apploginwgt.h"
#include "testenv.h"

#include <komeetingdll/koaccounthelper.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Before the application object exists: the CJK aliases of the client.
const bool g_fonts = [] {
    // This runs during static initialization, ahead of main, because fontconfig reads the variable
    // when it first loads its configuration. The last argument 1 replaces a value inherited from
    // the shell.
    setenv("FONTCONFIG_FILE", KM_CLIENT_FONTS_CONF, 1);
    return true;
}();

// Both loops include their end because QRect::bottom() is top + height - 1 and right() is left +
// width - 1. The area must lie inside the image.
int CountPixels(const QImage& img, const QRect& area, const std::function<bool(QColor)>& test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

TEST(LoginPicture, PasswordFormIsDrawnWithTheCjkFont)
{
    ASSERT_TRUE(g_fonts);
    km::test::TempHome home;
    ClientFixture client;
    AppLoginWgt form;
    form.show();
    // The condition never holds, so the wait ends only by its limit of 200 and gives the form time
    // to settle.
    SpinUntil([] { return false; }, 200);
    ASSERT_EQ(form.size(), QSize(340, 520));
    const QImage img = form.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/KoMeeting");
    QDir().mkpath(folder);
    EXPECT_TRUE(img.save(folder + QStringLiteral("/login.png")));
    // The picture is read back from disk, so the checks below judge the saved file. A file that
    // cannot be loaded gives a null image, whose size fails the next check.
    const QImage saved(folder + QStringLiteral("/login.png"));
    ASSERT_EQ(saved.size(), QSize(340, 520));

    std::set<QRgb> colours;
    // Every second pixel in both directions is enough: 170 x 260 = 44200 samples.
    for (int y = 0; y < saved.height(); y += 2)
        for (int x = 0; x < saved.width(); x += 2)
            colours.insert(saved.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "a blank page has one or two colours";

    auto dark = [](QColor c) { return c.lightness() < 100; };
    // White also has blue above 200; the limit on red keeps the button's text out of the count for
    // its face.
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 120; };
    auto white = [](QColor c) { return c.lightness() > 240; };
    auto* title = form.findChild<QLabel*>(QStringLiteral("loginLabel"));
    EXPECT_GT(CountPixels(saved, title->geometry(), dark), 40) << "the title's strokes";
    auto* button = form.findChild<QPushButton*>(QStringLiteral("loginButton"));
    // Four pixels are cut from each side to leave out the edge. A 100 x 40 button would leave 92 x
    // 32 = 2944 pixels, of which more than 1472 must be blue.
    const QRect face = button->geometry().adjusted(4, 4, -4, -4);
    EXPECT_GT(CountPixels(saved, face, blue), face.width() * face.height() / 2) << "the button's face";
    EXPECT_GT(CountPixels(saved, face, white), 20) << "the button's text";

    // QFontInfo names the font that was really matched; title->font() alone would only repeat the
    // family that was asked for.
    const QString family = QFontInfo(title->font()).family();
    EXPECT_TRUE(family.contains(QStringLiteral("CJK")) || family.contains(QStringLiteral("WenQuanYi")))
        << family.toStdString();
}

} // namespace
