// The layer's drawn region kept by tiles: after each change of a frame,
// re-reading only the tiles the change touches gives what reading the whole
// frame gives, and what it tells came and went is exactly the difference,
// inside the touched tiles (the X server is told only that).
#include "sketchpad/layershape.h"

#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(TiledShapeTest, EachChangeGivesTheWholeFramesRegion)
{
    // Not a whole number of tiles either way: the last column and row are short.
    const QSize size(1000, 590);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 0, 8)); // the faint wash counts as nothing drawn
    CTiledShape shape;
    shape.Reset(frame);
    EXPECT_TRUE(shape.Region().isEmpty());
    const auto line = [&](QPoint a, QPoint b, int width, QColor colour) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
        return QRect(a, b).normalized().adjusted(-width, -width, width, width);
    };
    const QColor ink(200, 30, 30, 255), rubber(0, 0, 0, 0);
    const struct {
        const char* name;
        std::function<QRect()> change;
    } steps[] = {
        {"a dot inside one tile", [&] { return line({10, 10}, {12, 11}, 3, ink); }},
        {"a segment over a tile corner", [&] { return line({50, 50}, {80, 90}, 6, ink); }},
        {"a long stroke across many tiles", [&] { return line({5, 300}, {995, 320}, 4, ink); }},
        {"into the short last column and row", [&] { return line({960, 560}, {999, 589}, 5, ink); }},
        {"a run across a tile border on one row", [&] { return line({60, 200}, {70, 200}, 1, ink); }},
        {"erased in the middle", [&] { return line({400, 290}, {500, 330}, 30, rubber); }},
        {"a faint stroke that counts as nothing", [&] { return line({600, 100}, {700, 150}, 8, QColor(0, 0, 0, 10)); }},
        {"the first dot erased", [&] { return line({10, 10}, {12, 11}, 8, rubber); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const QRegion before = shape.Region();
        const QRect changed = s.change();
        CTiledShape::Change change;
        EXPECT_TRUE(shape.Update(frame, QRegion(changed), &change));
        const QRegion whole = CLayerShape::DrawnRegion(frame, size);
        EXPECT_EQ(shape.Region(), whole) << (shape.Region() ^ whole).rectCount() << " rectangles apart";
        const int t = CTiledShape::kTile;
        const QRect tiles = QRect(QPoint(changed.left() / t * t, changed.top() / t * t),
                                  QPoint(changed.right() / t * t + t - 1, changed.bottom() / t * t + t - 1));
        QRegion added, removed;
        for (const QRect& r : change.added)
            added += r;
        for (const QRect& r : change.removed)
            removed += r;
        EXPECT_TRUE((added ^ (whole - before)).isEmpty()) << "added is not what came";
        EXPECT_TRUE((removed ^ (before - whole)).isEmpty()) << "removed is not what went";
        EXPECT_TRUE((added + removed - QRegion(tiles)).isEmpty()) << "told beyond the touched tiles";
    }
    // A frame of another size starts over.
    QImage other(QSize(300, 200), QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::transparent);
    {
        QPainter p(&other);
        p.fillRect(QRect(100, 100, 20, 20), ink);
    }
    CTiledShape::Change change;
    change.added.push_back(QRect(1, 1, 1, 1));
    EXPECT_FALSE(shape.Update(other, QRegion(QRect(0, 0, 1, 1)), &change)) << "a new size tells no change";
    EXPECT_TRUE(change.Empty());
    EXPECT_EQ(shape.Size(), other.size());
    EXPECT_TRUE((shape.Region() ^ QRegion(QRect(100, 100, 20, 20))).isEmpty());
    EXPECT_EQ(shape.Region(), CLayerShape::DrawnRegion(other, other.size()));
}

} // namespace
