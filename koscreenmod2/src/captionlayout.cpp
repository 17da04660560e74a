#include "captionlayout.h"

#include "qkoscreenconfig.h"

namespace koscreen {

namespace {
constexpr int kIndent = 120;
constexpr int kRowHeight = 40;
constexpr int kRowGap = 5;
constexpr int kLineLimitMargin = 300;
} // namespace

std::vector<CaptionRow> layoutCaptions(const std::map<int, ST_Subtitle>& captions, int tileWidth, int nameBarTop,
                                       const std::function<int(const QString&)>& textWidth)
{
    std::vector<CaptionRow> rows;
    int y = nameBarTop - kIndent;
    for (auto it = captions.rbegin(); it != captions.rend() && int(rows.size()) < kCaptionRows; ++it) {
        CaptionRow row;
        row.colour = it->second.iValue;
        row.initial = it->second.qstrText1.left(1);
        row.text = it->second.qstrText2;
        const int tw = textWidth(row.text);
        row.bubble = QRect(kIndent, y, tw + 60, kRowHeight);
        row.textBox = QRect(165, y, tw + 20, kRowHeight);
        row.circle = QRect(130, y + 5, 30, 30);
        if (row.bubble.right() > tileWidth - kIndent) {
            y -= kRowHeight;
            row.bubble = QRect(kIndent, y, tw, 2 * kRowHeight);
            row.bubble.setRight(tileWidth - kIndent);
            row.textBox = QRect(165, y, tw + 20, 2 * kRowHeight);
            row.textBox.setRight(tileWidth - 125);
            row.circle = QRect(130, y + 15, 30, 30);
            int cut = row.text.size();
            for (int i = 1; i <= row.text.size(); ++i) {
                if (textWidth(row.text.left(i)) > tileWidth - kLineLimitMargin) {
                    cut = i - 1;
                    break;
                }
            }
            row.text.insert(cut, QLatin1Char('\n'));
        }
        rows.push_back(row);
        y -= kRowHeight + kRowGap;
    }
    return rows;
}

} // namespace koscreen
