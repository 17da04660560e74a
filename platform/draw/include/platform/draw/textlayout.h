#pragma once
// Text formats and layouts over QTextLayout and QFontMetricsF, shaped like
// the text calls of the render engine: a format (family, pixel size, weight,
// alignment, uniform line spacing, ellipsis trimming, no wrapping) and a
// layout of one text in a maximum box with its metrics, line and cluster
// metrics and hit tests. Positions and lengths count wchar_t characters (code
// points), the unit of the engine's texts. Metrics are close to, not equal
// to, those of other text engines: fonts are hinted and shaped by Qt.

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kmdraw {

enum class TextAlign { Leading, Trailing, Center };
enum class ParagraphAlign { Near, Far, Center };

struct TextFormat {
    QString family = QStringLiteral("Arial");
    float size = 20.0f; // pixels
    int weight = 400;   // 100..900
    int style = 0;      // 0 normal, 1 oblique, 2 italic
    int stretch = 5;    // 1..9, 5 normal
    QString locale = QStringLiteral("zh-cn");
    TextAlign textAlign = TextAlign::Leading;
    ParagraphAlign paragraphAlign = ParagraphAlign::Near;
    // Uniform spacing: every line is lineSpacing tall, its baseline at
    // baseline from the line's top. Off: the font's own line height.
    bool uniformSpacing = false;
    float lineSpacing = 0.0f;
    float baseline = 0.0f;
    // Cut an overflowing line at a character and end it with "…".
    bool ellipsis = false;

    // The Qt font; family names of Windows fonts resolve to installed
    // fonts of the same kind ("微软雅黑" to the CJK sans fonts).
    QFont Font() const;
};

struct LayoutMetrics {
    float left = 0, top = 0, width = 0, widthIncludingTrailingWhitespace = 0, height = 0;
    uint32_t lineCount = 0;
};

struct LayoutLineMetrics {
    uint32_t length = 0, trailingWhitespaceLength = 0, newlineLength = 0;
    float height = 0, baseline = 0;
    bool isTrimmed = false;
};

// Bits of ClusterInfo::flags.
enum ClusterFlag : uint16_t {
    ClusterCanWrapAfter = 1,
    ClusterWhitespace = 2,
    ClusterNewline = 4,
    ClusterSoftHyphen = 8,
    ClusterRightToLeft = 16,
};

struct ClusterInfo {
    float width = 0;
    uint16_t length = 0;
    uint16_t flags = 0;
};

struct HitTestInfo {
    uint32_t textPosition = 0, length = 0;
    float left = 0, top = 0, width = 0, height = 0;
    uint32_t bidiLevel = 0;
    bool isText = false, isTrimmed = false;
};

class TextLayout final {
public:
    // Lays text out in a box of maxWidth × maxHeight pixels; lines break only
    // at line feeds (no wrapping).
    TextLayout(const std::wstring& text, const TextFormat& format, float maxWidth, float maxHeight);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const std::wstring& Text() const { return text; }
    float MaxWidth() const { return maxWidth; }
    float MaxHeight() const { return maxHeight; }

    LayoutMetrics Metrics() const;
    std::vector<LayoutLineMetrics> LineMetrics() const;
    std::vector<ClusterInfo> ClusterMetrics() const;
    // The cluster under a point of the layout box.
    HitTestInfo HitTestPoint(float x, float y, bool& isTrailingHit, bool& isInside) const;
    // The caret point of a position (its leading or trailing edge).
    HitTestInfo HitTestTextPosition(uint32_t position, bool trailing, float& x, float& y) const;
    // One box per line covered by the range, moved by the origin.
    std::vector<HitTestInfo> HitTestTextRange(uint32_t position, uint32_t length, float originX,
                                              float originY) const;

    // Paints the layout with its top-left corner at the origin.
    void Draw(QPainter& painter, const QPointF& origin, const QColor& color) const;

private:
    struct Line;
    int LineOfCodePoint(uint32_t cp) const;
    int LineAtY(float y) const;
    int ToUtf16(uint32_t cp) const;
    uint32_t ToCodePoint(int u16) const;
    float CursorX(int line, uint32_t cp) const;

    std::wstring text;
    TextFormat format;
    float maxWidth, maxHeight;
    QString qtext;
    std::vector<int> cpToU16; // size n + 1
    std::unique_ptr<QTextLayout> layout;
    std::vector<Line> lines;
    float blockTop = 0; // paragraph alignment offset
};

} // namespace kmdraw
