/*
 * Shapes a wide string with Qt's QTextLayout and reports on it in code points: line and cluster
 * metrics, caret positions, hit tests, and painting. The constructor does all the shaping, and the
 * const methods afterwards read what it stored. Qt counts in UTF-16 units while the interface
 * counts in code points, so positions pass through ToUtf16 and ToCodePoint, which rest on a table
 * built from the final text. Wrapping is off, so lines end only where the text itself breaks.
 */
#include <platform/draw/textlayout.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace kmdraw {

namespace {

// Layouts measure against a 96-DPI device, so that pixel sizes stay pixels.
QPaintDevice* LayoutDevice()
{
    // Built once on first use; being static, the device outlives the font metrics and layouts that
    // are handed its address.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 3780 dots per metre × 0.0254 gives 96.01 dots per inch.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

int QtWeight(int weight)
{
    // The last row at or below the weight wins, so rows must stay in ascending order: 650 gives
    // DemiBold, anything below 100 stays Thin, and anything from 900 up is Black.
    static const struct {
        int at;
        int qt;
    } kTable[] = {{100, QFont::Thin},   {200, QFont::ExtraLight}, {300, QFont::Light},
                  {400, QFont::Normal}, {500, QFont::Medium},     {600, QFont::DemiBold},
                  {700, QFont::Bold},   {800, QFont::ExtraBold},  {900, QFont::Black}};
    int qt = QFont::Thin;
    for (const auto& row : kTable)
        if (weight >= row.at)
            qt = row.qt;
    return qt;
}

int QtStretch(int stretch)
{
    // Index 0 holds stretch 1, so 5 lands on Unstretched. Values outside 1 to 9 are clamped to the
    // nearest end.
    static const int kTable[] = {QFont::UltraCondensed, QFont::ExtraCondensed, QFont::Condensed,
                                 QFont::SemiCondensed,  QFont::Unstretched,    QFont::SemiExpanded,
                                 QFont::Expanded,       QFont::ExtraExpanded,  QFont::UltraExpanded};
    return kTable[std::clamp(stretch, 1, 9) - 1];
}

bool IsNewline(wchar_t c)
{
    // Besides line feed and carriage return, this accepts the Unicode line separator (U+2028) and
    // paragraph separator (U+2029).
    return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029;
}

// Cuts every line of text wider than width at a character and ends it with
// an ellipsis.
std::wstring Elide(const std::wstring& text, const QFont& font, float width, bool& trimmed)
{
    QFontMetricsF metrics(font, LayoutDevice());
    std::wstring out;
    size_t begin = 0;
    // The test is <= so that empty text still makes one pass and text ending in a line feed gets
    // its final empty piece: for "ab\n" the last pass starts at 3, finds nothing, and leaves with
    // the line feed already copied.
    while (begin <= text.size()) {
        size_t end = text.find(L'\n', begin);
        const bool last = end == std::wstring::npos;
        if (last)
            end = text.size();
        const QString line = QString::fromWCharArray(text.data() + begin, static_cast<int>(end - begin));
        const QString shown = metrics.elidedText(line, Qt::ElideRight, width);
        // elidedText returns a line that fits unchanged, so a difference means a cut. The flag
        // stays set once one line was cut.
        if (shown != line)
            trimmed = true;
        out += shown.toStdWString();
        if (last)
            break;
        out += L'\n';
        begin = end + 1;
    }
    return out;
}

// Windows family names the engine asks for, mapped to installed families.
void InstallFontSubstitutes()
{
    // The initialiser of a local static runs once per process, so calling this for each font costs
    // only a check.
    static const bool installed = [] {
        // Order is preference: the first family in the list that is installed is the one used.
        const QStringList cjk = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                                 QStringLiteral("WenQuanYi Micro Hei")};
        QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
        QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), cjk);
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
        return true;
    }();
    (void)installed;
}

} // namespace

QFont TextFormat::Font() const
{
    // Must come before the font is resolved, or its family could not fall back to a substitute.
    InstallFontSubstitutes();
    QFont font(family);
    // Points on a 96-DPI device: pixels × 72 / 96.
    font.setPointSizeF(std::max(0.01, static_cast<double>(size) * 0.75));
    font.setWeight(QtWeight(weight));
    font.setStyle(style == 2 ? QFont::StyleItalic : style == 1 ? QFont::StyleOblique : QFont::StyleNormal);
    font.setStretch(QtStretch(stretch));
    // Without hinting, glyph advances are not snapped to whole pixels, so measured widths scale
    // with the size.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// One laid-out line. Its range is half open, [cpStart, cpEnd), and takes in the line break. The
// trailing whitespace count includes the line break characters too.
struct TextLayout::Line {
    int index = 0; // QTextLine number
    uint32_t cpStart = 0, cpEnd = 0;
    float top = 0, height = 0, baseline = 0;
    uint32_t trailingWhitespace = 0, newline = 0;
    bool trimmed = false;
};

// The order of steps is fixed: eliding settles the text, the position table is built from that
// text, line creation needs the table, and vertical alignment needs the total height. A maxWidth
// of zero or less means no box: no ellipsis, no wrapping limit and left alignment.
TextLayout::TextLayout(const std::wstring& source, const TextFormat& fmt, float maxW, float maxH)
    : text(source), format(fmt), maxWidth(maxW), maxHeight(maxH)
{
    const QFont font = format.Font();
    bool trimmed = false;
    // Eliding replaces text, so every position reported later refers to the shortened string and
    // not to source.
    if (format.ellipsis && maxWidth > 0)
        text = Elide(source, font, maxWidth, trimmed);

    // Entry i is the UTF-16 offset of code point i, with one extra entry for the end. For "a",
    // U+1F600, "b" the table is 0, 1, 3, 4.
    cpToU16.reserve(text.size() + 1);
    int u16 = 0;
    for (wchar_t c : text) {
        cpToU16.push_back(u16);
        u16 += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    }
    cpToU16.push_back(u16);
    qtext = QString::fromWCharArray(text.data(), static_cast<int>(text.size()));
    // Qt breaks lines at the line separator; one unit for one, so positions keep.
    QString shaped = qtext;
    // Only the copy is changed; qtext keeps its line feeds for the boundary finders.
    shaped.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));

    layout = std::make_unique<QTextLayout>(shaped, font, LayoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    const bool boxed = maxWidth > 0;
    // Alignment applies only inside a box. Without one the line is 1e7 wide, and right-aligned
    // text would land at its far end.
    Qt::Alignment align = Qt::AlignLeft;
    if (boxed && format.textAlign == TextAlign::Trailing)
        align = Qt::AlignRight;
    else if (boxed && format.textAlign == TextAlign::Center)
        align = Qt::AlignHCenter;
    option.setAlignment(align);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    layout->beginLayout();
    float y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // Setting the width is what lays the line out, so it has to precede reading the line's
        // length, height and ascent.
        line.setLineWidth(boxed ? maxWidth : 1e7);
        Line info;
        info.index = line.lineNumber();
        info.cpStart = ToCodePoint(line.textStart());
        info.cpEnd = ToCodePoint(line.textStart() + line.textLength());
        info.top = y;
        if (format.uniformSpacing) {
            info.height = format.lineSpacing;
            info.baseline = format.baseline;
            // Qt places a line by its top edge, so the ascent is taken off to put the glyphs'
            // baseline at y + format.baseline. With baseline 24 and ascent 18 the Qt line starts 6
            // below y.
            line.setPosition(QPointF(0, y + format.baseline - line.ascent()));
        } else {
            info.height = static_cast<float>(line.height());
            info.baseline = static_cast<float>(line.ascent());
            line.setPosition(QPointF(0, y));
        }
        y += info.height;
        lines.push_back(info);
    }
    layout->endLayout();
    // Pins the end of the last line to the end of the text, so that the lines cover every code
    // point.
    if (!lines.empty())
        lines.back().cpEnd = static_cast<uint32_t>(text.size());
    for (auto& line : lines) {
        uint32_t end = line.cpEnd;
        if (end > line.cpStart && text[end - 1] == L'\n') {
            // Counts "\r\n" as 2 and a lone line feed as 1. The bound check keeps the look back
            // from leaving the line.
            line.newline = (end - 1 > line.cpStart && text[end - 2] == L'\r') ? 2 : 1;
        }
        uint32_t ws = 0;
        // Counts back from the end of the line, break included: "ab \n" gives 2.
        while (end > line.cpStart && (iswspace(static_cast<wint_t>(text[end - 1])) || IsNewline(text[end - 1]))) {
            ++ws;
            --end;
        }
        line.trailingWhitespace = ws;
        line.trimmed = trimmed;
    }

    // With maxHeight 100 and total 60, Center gives 20 and Far gives 40. Text taller than the box
    // gives a negative offset and starts above it.
    const float total = y;
    if (format.paragraphAlign == ParagraphAlign::Center)
        blockTop = (maxHeight - total) / 2;
    else if (format.paragraphAlign == ParagraphAlign::Far)
        blockTop = maxHeight - total;
    // Both records of the position move together: line.top serves the hit tests, Qt's own position
    // serves Draw. QTextLine is a handle into the layout, so setting the position on the local
    // copy changes the layout itself.
    if (blockTop != 0) {
        for (auto& line : lines) {
            line.top += blockTop;
            QTextLine ql = layout->lineAt(line.index);
            ql.setPosition(ql.position() + QPointF(0, blockTop));
        }
    }
}

// Defined after Line, because destroying the stored lines needs the complete type.
TextLayout::~TextLayout() = default;

int TextLayout::ToUtf16(uint32_t cp) const
{
    // Positions past the end map to the end. The constructor's last push_back guarantees at least
    // one entry.
    return cpToU16[std::min<size_t>(cp, cpToU16.size() - 1)];
}

uint32_t TextLayout::ToCodePoint(int u16) const
{
    // An offset between the halves of a surrogate pair rounds up to the next code point: in 0, 1,
    // 3, 4 offset 2 gives index 2. The offset must not exceed the length of qtext.
    auto it = std::lower_bound(cpToU16.begin(), cpToU16.end(), u16);
    return static_cast<uint32_t>(it - cpToU16.begin());
}

int TextLayout::LineOfCodePoint(uint32_t cp) const
{
    // Because cpEnd is exclusive, a position just after a line break belongs to the next line. The
    // end of the text falls through to the last line, and with no lines the result is -1.
    for (size_t i = 0; i < lines.size(); ++i)
        if (cp < lines[i].cpEnd)
            return static_cast<int>(i);
    return static_cast<int>(lines.size()) - 1;
}

int TextLayout::LineAtY(float y) const
{
    // Any y above the block gives the first line and any y below it the last; without lines the
    // result is -1.
    for (size_t i = 0; i < lines.size(); ++i)
        if (y < lines[i].top + lines[i].height)
            return static_cast<int>(i);
    return static_cast<int>(lines.size()) - 1;
}

// The caller names the line because a boundary position is ambiguous: the end of one line equals
// the start of the next, and the two have different x.
float TextLayout::CursorX(int line, uint32_t cp) const
{
    return static_cast<float>(layout->lineAt(lines[line].index).cursorToX(ToUtf16(cp)));
}

LayoutMetrics TextLayout::Metrics() const
{
    LayoutMetrics m;
    m.lineCount = static_cast<uint32_t>(lines.size());
    m.top = blockTop;
    float left = 0, right = 0, rightAll = 0;
    // The first line sets the extremes instead of comparing with 0; otherwise a centred block
    // starting at x 30 would report left as 0.
    bool first = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QTextLine ql = layout->lineAt(lines[i].index);
        const float x0 = CursorX(static_cast<int>(i), lines[i].cpStart);
        const float visible = x0 + static_cast<float>(ql.naturalTextWidth());
        const float advance = x0 + static_cast<float>(ql.horizontalAdvance());
        left = first ? x0 : std::min(left, x0);
        right = first ? visible : std::max(right, visible);
        rightAll = first ? advance : std::max(rightAll, advance);
        first = false;
        m.height += lines[i].height;
    }
    m.left = left;
    m.width = right - left;
    // The maximum keeps this figure from falling below the plain width.
    m.widthIncludingTrailingWhitespace = std::max(rightAll - left, m.width);
    return m;
}

std::vector<LayoutLineMetrics> TextLayout::LineMetrics() const
{
    std::vector<LayoutLineMetrics> out;
    for (const auto& line : lines) {
        LayoutLineMetrics m;
        m.length = line.cpEnd - line.cpStart;
        m.trailingWhitespaceLength = line.trailingWhitespace;
        m.newlineLength = line.newline;
        m.height = line.height;
        m.baseline = line.baseline;
        m.isTrimmed = line.trimmed;
        out.push_back(m);
    }
    return out;
}

std::vector<ClusterInfo> TextLayout::ClusterMetrics() const
{
    std::vector<ClusterInfo> out;
    // Both finders run over qtext, whose offsets match those of the shaped string one for one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, qtext);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, qtext);
    int start = 0;
    while (start < qtext.size()) {
        graphemes.setPosition(start);
        int end = graphemes.toNextBoundary();
        // A finder without a further boundary returns -1; taking the end of the text instead
        // guarantees that the loop advances.
        if (end < 0)
            end = qtext.size();
        const uint32_t cpStart = ToCodePoint(start), cpEnd = ToCodePoint(end);
        ClusterInfo c;
        c.length = static_cast<uint16_t>(cpEnd - cpStart);
        const wchar_t ch = text[cpStart];
        // A cluster is whitespace only if all its code points are, so a space carrying a combining
        // mark is not.
        bool space = true;
        for (uint32_t i = cpStart; i < cpEnd; ++i)
            space = space && (iswspace(static_cast<wint_t>(text[i])) || IsNewline(text[i]));
        if (space)
            c.flags |= ClusterWhitespace;
        if (IsNewline(ch))
            c.flags |= ClusterNewline;
        if (ch == 0x00AD)
            c.flags |= ClusterSoftHyphen;
        const QChar::Direction dir = qtext.at(start).direction();
        if (dir == QChar::DirR || dir == QChar::DirAL)
            c.flags |= ClusterRightToLeft;
        breaks.setPosition(end);
        if (end == qtext.size() || breaks.isAtBoundary() || IsNewline(ch))
            c.flags |= ClusterCanWrapAfter;
        // Line break clusters get no measured width. Others take both edges from the line of their
        // start, since cpEnd may already belong to the next line, and fabs covers right-to-left
        // text, where the end lies left of the start.
        if (!IsNewline(ch)) {
            const int line = LineOfCodePoint(cpStart);
            c.width = std::fabs(CursorX(line, cpEnd) - CursorX(line, cpStart));
        }
        out.push_back(c);
        start = end;
    }
    return out;
}

HitTestInfo TextLayout::HitTestPoint(float x, float y, bool& isTrailingHit, bool& isInside) const
{
    HitTestInfo hit;
    isTrailingHit = false;
    isInside = false;
    if (lines.empty())
        return hit;
    const int li = LineAtY(y);
    const Line& line = lines[li];
    const LayoutMetrics metrics = Metrics();
    const float lineLeft = CursorX(li, line.cpStart);
    const float lineRight = lineLeft + static_cast<float>(layout->lineAt(line.index).naturalTextWidth());
    // Vertically the whole block counts, horizontally only the visible extent of the chosen line.
    isInside = y >= metrics.top && y < metrics.top + metrics.height && x >= lineLeft && x < lineRight;
    hit.top = line.top;
    hit.height = line.height;
    hit.isText = true;
    // Clusters of the line without its line break.
    const uint32_t visibleEnd = line.cpEnd - line.newline;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, qtext);
    uint32_t cp = line.cpStart;
    uint32_t lastStart = line.cpStart, lastEnd = line.cpStart;
    while (cp < visibleEnd) {
        graphemes.setPosition(ToUtf16(cp));
        const int nextU16 = graphemes.toNextBoundary();
        const uint32_t next = nextU16 < 0 ? visibleEnd : std::min(visibleEnd, ToCodePoint(nextU16));
        const float a = CursorX(li, cp), b = CursorX(li, next);
        lastStart = cp;
        lastEnd = next;
        // The first cluster whose right edge lies beyond x wins, so an x left of the line gives
        // its first cluster.
        if (x < std::max(a, b)) {
            hit.textPosition = cp;
            hit.length = next - cp;
            hit.left = std::min(a, b);
            hit.width = std::fabs(b - a);
            // The midpoint splits the cluster: between edges 30 and 40, x 32 is a leading hit and
            // x 37 a trailing one.
            isTrailingHit = x >= (a + b) / 2;
            return hit;
        }
        cp = next;
    }
    // Past the end of the line: the trailing edge of its last cluster.
    hit.textPosition = lastStart;
    hit.length = lastEnd - lastStart;
    hit.left = CursorX(li, lastStart);
    hit.width = CursorX(li, lastEnd) - hit.left;
    // On a line with nothing but its break no cluster was visited, so the hit has length 0 and is
    // not trailing.
    isTrailingHit = lastEnd > lastStart;
    return hit;
}

HitTestInfo TextLayout::HitTestTextPosition(uint32_t position, bool trailing, float& x, float& y) const
{
    HitTestInfo hit;
    x = y = 0;
    if (lines.empty())
        return hit;
    position = std::min<uint32_t>(position, static_cast<uint32_t>(text.size()));
    const int li = LineOfCodePoint(position);
    const Line& line = lines[li];
    // At the very end of the text there is no cluster: end stays equal to position, giving zero
    // width, isText false and the caret after the last character.
    uint32_t end = position;
    if (position < text.size()) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, qtext);
        graphemes.setPosition(ToUtf16(position));
        const int next = graphemes.toNextBoundary();
        end = next < 0 ? static_cast<uint32_t>(text.size()) : ToCodePoint(next);
    }
    const float a = CursorX(li, position), b = CursorX(li, end);
    x = trailing ? b : a;
    y = line.top;
    hit.textPosition = position;
    hit.length = end - position;
    hit.left = std::min(a, b);
    hit.width = std::fabs(b - a);
    hit.top = line.top;
    hit.height = line.height;
    hit.isText = end > position;
    return hit;
}

std::vector<HitTestInfo> TextLayout::HitTestTextRange(uint32_t position, uint32_t length, float originX,
                                                      float originY) const
{
    std::vector<HitTestInfo> out;
    const uint32_t n = static_cast<uint32_t>(text.size());
    const uint32_t begin = std::min(position, n);
    // The sum is formed in 64 bits: begin 5 with length 0xFFFFFFFF would wrap to 4 in 32 bits, but
    // here it is cut to n.
    const uint32_t end = std::min<uint64_t>(static_cast<uint64_t>(begin) + length, n);
    // An empty range still yields one entry, a zero-width rectangle at the caret position.
    if (begin == end) {
        float x = 0, y = 0;
        HitTestInfo hit = HitTestTextPosition(begin, false, x, y);
        hit.left = x + originX;
        hit.top += originY;
        hit.width = 0;
        hit.length = 0;
        out.push_back(hit);
        return out;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // Cuts the range to this line, giving one rectangle per line touched. For "ab\ncd" with
        // position 1 and length 3 the pieces are [1, 3) and [3, 4).
        const uint32_t s = std::max(begin, line.cpStart), e = std::min(end, line.cpEnd);
        if (s >= e)
            continue;
        const float a = CursorX(static_cast<int>(i), s), b = CursorX(static_cast<int>(i), e);
        HitTestInfo hit;
        hit.textPosition = s;
        hit.length = e - s;
        hit.left = std::min(a, b) + originX;
        hit.width = std::fabs(b - a);
        hit.top = line.top + originY;
        hit.height = line.height;
        hit.isText = true;
        out.push_back(hit);
    }
    return out;
}

void TextLayout::Draw(QPainter& painter, const QPointF& origin, const QColor& color) const
{
    // The saved state keeps the pen colour from leaking to the caller. The origin is added to line
    // positions that already contain blockTop.
    painter.save();
    painter.setPen(color);
    layout->draw(&painter, origin);
    painter.restore();
}

} // namespace kmdraw
