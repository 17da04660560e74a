#pragma once
// Checks on screen pictures and the pictures kept of every step.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <string>

namespace e2e {

// Share (0..1) of the picture's pixels that have its most common colour.
double LargestColourShare(const QImage& image);
// A picture shows something: no single colour covers more than 98 % of it.
bool NotBlank(const QImage& image);
// Share (0..1) of pixels that differ between two pictures of one size
// (1 when the sizes differ).
double ChangedShare(const QImage& a, const QImage& b);
// Share (0..1) of sample points along the straight line from `from` to `to`
// near which (within `radius` pixels) the picture is dark (every channel
// under 80): a stroke drawn there in black.
double DarkAlongPath(const QImage& image, QPoint from, QPoint to, int radius = 3);

// Share (0..1) of the picture's pixels outside `leaveOut` that are black
// (every channel under 24): a window left unpainted, or a translucent one
// that lost its alpha, shows black where its own colours should be.
double BlackShare(const QImage& image, const QRect& leaveOut = QRect());

// Saves "<step>-<client>-<window>.png" into `folder`; the path, or empty on
// failure.
std::string SavePicture(const QImage& image, const std::string& folder, const std::string& step,
                        const std::string& client, const std::string& window);

} // namespace e2e
