#pragma once
// Strokes of a 1920x1080 annotation layer for the layer benchmarks: random
// walks of 20 segments, 4 px wide, the same for the same seed.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <random>
#include <vector>

namespace benchstrokes {

constexpr int kWidth = 1920, kHeight = 1080;

struct Segment {
    QPoint from, to;
};

inline std::vector<Segment> Strokes(int strokes, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> x(20, kWidth - 20), y(20, kHeight - 20), step(-24, 24);
    std::vector<Segment> segments;
    for (int s = 0; s < strokes; ++s) {
        QPoint at(x(random), y(random));
        for (int i = 0; i < 20; ++i) {
            const QPoint next(std::clamp(at.x() + step(random), 0, kWidth - 1),
                              std::clamp(at.y() + step(random), 0, kHeight - 1));
            segments.push_back({at, next});
            at = next;
        }
    }
    return segments;
}

// Draws the segment; the rectangle it changed.
inline QRect Draw(QImage& frame, const Segment& s)
{
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(s.from, s.to);
    return QRect(s.from, s.to).normalized().adjusted(-4, -4, 4, 4);
}

} // namespace benchstrokes
