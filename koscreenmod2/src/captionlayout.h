#pragma once

// Placement of the caption rows over the large tile: the newest four
// sentences, the newest lowest, each in a bubble with the speaker's initial
// in a circle; a sentence too wide for the tile is broken once onto a second
// line.

#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <vector>

struct ST_Subtitle;

namespace koscreen {

struct CaptionRow {
    QRect bubble;
    QRect textBox;
    QRect circle;
    QString text;       // with a line feed where it was broken
    QString initial;    // first character of the speaker's name
    int colour = 0;     // face colour index
};

constexpr int kCaptionRows = 4;

// textWidth measures a text in the caption font (pixels).
std::vector<CaptionRow> layoutCaptions(const std::map<int, ST_Subtitle>& captions, int tileWidth, int nameBarTop,
                                       const std::function<int(const QString&)>& textWidth);

} // namespace koscreen
