/*
 * Checks a style-sheet text helper and two spinning loaders by their visible results. Rotation is
 * judged by pixels: the icon from the Qt resources is turned by a right angle and compared with
 * what the widget shows, allowing 3 levels of rounding. The list row is turned by calling its
 * timeout slot directly and the standalone spinner by rendering it to a canvas, so the angles
 * depend on counted steps and not on real time. Timers are checked separately, for their interval
 * and whether they run.
 */
#include "listloadingitemwgt.h"
#include "loadinganimation.h"
#include "stylesheethelper.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Largest channel difference between two images of one size (smooth
// rotation by right angles may round a level or two).
int MaxDifference(const QImage& a, const QImage& b)
{
    // Both images go to one premultiplied format first. Fully transparent pixels then compare
    // equal whatever colour they carried, and the corners of a turned icon do not count as a
    // difference.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Images of different size cannot be compared pixel by pixel. The value returned lies far
    // above 255, the largest difference a channel can have, so a check for a small difference
    // fails.
    if (x.size() != y.size())
        return 1 << 20;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

QImage Turned(const QImage& image, int degrees)
{
    // A right-angle turn of a square image keeps its size, which MaxDifference needs; other angles
    // would enlarge the bounding box.
    return image.transformed(QTransform().rotate(degrees));
}

QImage IconAfterTicks(ListLoadingItemWgt& row, int ticks)
{
    // Ticks add up over calls on the same row, since the angle lives in the widget. Calling the
    // slot stands in for the timer, which cannot fire while no event loop runs.
    for (int i = 0; i < ticks; ++i)
        row.onTimeout();
    return row.findChild<QLabel*>(QStringLiteral("lLoading"))->pixmap(Qt::ReturnByValue).toImage();
}

} // namespace

TEST(StyleSheetHelper, AddPropAppendsOrReplaces)
{
    struct Case {
        const char* what;
        QString start;
        QString prop;
        QString value;
        QString expected;
    };
    // The helper works on plain text: it replaces what looks like "prop : value;" and otherwise
    // appends on a new line. A replaced declaration has a blank after the colon and an appended
    // one has not, so the expected strings show which way was taken.
    const Case cases[] = {
        {"no declaration: appended without a blank", QStringLiteral("QWidget{border:none;}"),
         QStringLiteral("background"), QStringLiteral("#f5f5f5"),
         QStringLiteral("QWidget{border:none;}\nbackground:#f5f5f5;")},
        {"existing declaration: replaced with a blank", QStringLiteral("QWidget{border:none;}\nbackground:#f5f5f5;"),
         QStringLiteral("background"), QStringLiteral("#ffffff"),
         QStringLiteral("QWidget{border:none;}\nbackground: #ffffff;")},
        {"blanks before the colon belong to the match", QStringLiteral("background  : red;"),
         QStringLiteral("background"), QStringLiteral("blue"), QStringLiteral("background: blue;")},
        {"unanchored: the tail of background-color is taken for color",
         QStringLiteral("background-color: red;\ncolor: black;"), QStringLiteral("color"), QStringLiteral("#123456"),
         QStringLiteral("background-color: #123456;\ncolor: black;")},
        {"the same declaration twice: both replaced", QStringLiteral("a{background:red;}\nb{background:red;}"),
         QStringLiteral("background"), QStringLiteral("green"),
         QStringLiteral("a{background: green;}\nb{background: green;}")},
        {"value running past a line end: no match, appended", QStringLiteral("background: red\n;"),
         QStringLiteral("background"), QStringLiteral("blue"), QStringLiteral("background: red\n;\nbackground:blue;")},
        {"empty text", QString(), QStringLiteral("background"), QStringLiteral("#ffffff"),
         QStringLiteral("\nbackground:#ffffff;")},
    };
    for (const Case& c : cases) {
        StyleSheetHelper helper;
        helper.setStyleSheet(c.start);
        helper.addProp(c.prop, c.value);
        EXPECT_EQ(helper.styleSheet(), c.expected) << c.what;
    }
}

TEST(StyleSheetHelper, StartsEmptyAndHoverSequenceRoundTrips)
{
    StyleSheetHelper helper;
    EXPECT_TRUE(helper.styleSheet().isEmpty());
    helper.setStyleSheet(QStringLiteral("QLabel{color:#333333;}"));
    helper.addProp(QStringLiteral("background"), QStringLiteral("#f5f5f5"));
    // The first call appended, this one and the next replace. A row that is hovered again and
    // again therefore keeps a single background declaration instead of growing its style sheet.
    helper.addProp(QStringLiteral("background"), QStringLiteral("#ffffff"));
    helper.addProp(QStringLiteral("background"), QStringLiteral("#f5f5f5"));
    EXPECT_EQ(helper.styleSheet(), QStringLiteral("QLabel{color:#333333;}\nbackground: #f5f5f5;"));
}

TEST(ListLoadingItemWgt, FormAndTimer)
{
    ListLoadingItemWgt row(nullptr);
    EXPECT_EQ(row.size(), QSize(592, 48));
    auto* text = row.findChild<QLabel*>(QStringLiteral("lText"));
    auto* icon = row.findChild<QLabel*>(QStringLiteral("lLoading"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("加载中..."));
    EXPECT_EQ(text->geometry(), QRect(278, 16, 200, 14));
    EXPECT_EQ(icon->geometry(), QRect(260, 16, 16, 16));
    EXPECT_TRUE(icon->text().isEmpty());
    EXPECT_TRUE(row.styleSheet().contains(QStringLiteral("#838487")));
    EXPECT_EQ(row.m_pListItem, nullptr);

    auto* timer = row.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // The timer exists from construction but stays idle until StartAnimation.
    EXPECT_FALSE(timer->isActive());
    row.StartAnimation();
    EXPECT_TRUE(timer->isActive());
    // At ten degrees a tick, a full turn takes 36 ticks, or 720 ms.
    EXPECT_EQ(timer->interval(), 20);
}

TEST(ListLoadingItemWgt, IconTurnsTenDegreesPerTick)
{
    const QImage original = QImage(QStringLiteral(":/Image/ic_loading.png"));
    ASSERT_EQ(original.size(), QSize(16, 16));

    struct Case {
        int ticks;
        int degrees;
    };
    // Multiples of nine ticks land on right angles, where the comparison is close to exact. 36
    // ticks make 360 degrees, upright again, and 45 make 450, which is 90.
    const Case cases[] = {{9, 90}, {18, 180}, {27, 270}, {36, 0}, {45, 90}};
    for (const Case& c : cases) {
        ListLoadingItemWgt row(nullptr);
        row.StartAnimation();
        const QImage shown = IconAfterTicks(row, c.ticks);
        EXPECT_LE(MaxDifference(shown, Turned(original, c.degrees)), 3) << c.ticks << " ticks";
    }

    // One tick is neither the start nor a right angle.
    ListLoadingItemWgt row(nullptr);
    row.StartAnimation();
    const QImage one = IconAfterTicks(row, 1);
    EXPECT_GT(MaxDifference(one, original), 3);
    EXPECT_GT(MaxDifference(one, Turned(original, 90)), 3);

    // StartAnimation begins again from the upright icon.
    IconAfterTicks(row, 5);
    // Six ticks have been counted so far. Were they kept, nine more would give 150 degrees; the
    // match with 90 shows that the angle went back to zero.
    row.StartAnimation();
    EXPECT_LE(MaxDifference(IconAfterTicks(row, 9), Turned(original, 90)), 3);
}

TEST(ListLoadingItemWgt, DeletingTheWidgetRemovesItsRow)
{
    QListWidget list;
    list.addItem(QStringLiteral("first"));
    auto* row = new ListLoadingItemWgt(nullptr);
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(592, 48));
    row->resize(592, 48);
    // This pointer ties the widget to its row. The test does not remove the item itself, so the
    // drop from 2 rows to 1 after the delete comes from the widget's destructor.
    row->m_pListItem = item;
    list.addItem(item);
    list.setItemWidget(item, row);
    row->StartAnimation();
    ASSERT_EQ(list.count(), 2);

    list.removeItemWidget(item);
    delete row;
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("first"));
}

TEST(LoadingAnimation, FixedSizeAndRunningClock)
{
    LoadingAnimation spinner(nullptr);
    EXPECT_EQ(spinner.objectName(), QStringLiteral("LoadingAnimationClass"));
    EXPECT_EQ(spinner.minimumSize(), QSize(40, 40));
    // Equal minimum and maximum sizes fix the spinner at 40 x 40, the size the paint test scales
    // its picture to.
    EXPECT_EQ(spinner.maximumSize(), QSize(40, 40));

    auto* timer = spinner.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    spinner.SetRunning(true, 10);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
    spinner.SetRunning(false, 10);
    EXPECT_FALSE(timer->isActive());
}

TEST(LoadingAnimation, EachPaintTurnsOneDegree)
{
    QImage picture = QImage(QStringLiteral(":/Image/MeetingRoom/group_discuss_loading.png"));
    ASSERT_FALSE(picture.isNull());
    picture = picture.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    LoadingAnimation spinner(nullptr);
    // render() paints synchronously, so one call is one step of the angle. The flags leave out the
    // window background, and the canvas starts transparent, so nothing but the picture is
    // compared.
    const auto paintOnce = [&spinner] {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        spinner.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        return canvas;
    };
    const QImage first = paintOnce(); // 1 degree
    EXPECT_GT(MaxDifference(first, Turned(picture, 90)), 3);
    QImage last;
    // Starts at 2 because the paint above was the first; the loop ends with the 90th, at 90
    // degrees.
    for (int i = 2; i <= 90; ++i)
        last = paintOnce();
    EXPECT_LE(MaxDifference(last, Turned(picture, 90)), 3);
    // 360 shows as upright, then the count starts again from 0.
    for (int i = 91; i <= 360; ++i)
        last = paintOnce();
    EXPECT_LE(MaxDifference(last, picture), 3);
    // Paint 361 shows angle 0, the same picture as 360. Paint 362 is at 1 degree and differs
    // again.
    EXPECT_LE(MaxDifference(paintOnce(), picture), 3);
    EXPECT_GT(MaxDifference(paintOnce(), picture), 3);
}
