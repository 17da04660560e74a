/*
 * Breaks caption text to a pixel width, keeps its last lines and shortens names. Both wrappers add
 * up measured widths and put in line breaks, which KeepLastLines then counts on.
 */
#include "captiontext.h"

#include <QStringList>

namespace captiontext {

Measure FontMeasure(const QFontMetrics& metrics)
{
    return [metrics](const QString& s) { return metrics.horizontalAdvance(s); };
}

QString WrapByChar(const QString& text, int width, const Measure& measure)
{
    static const QString neverFirst = QString::fromUtf8("。、？：");
    QString out;
    int lineWidth = 0;
    for (const QChar c : text) {
        const int advance = measure(QString(c));
        // With width 10 and advances of 4, the third character would reach 12 and starts a new
        // line. A listed mark stays and overruns; the lineWidth test prevents an empty first line.
        if (lineWidth + advance > width && lineWidth > 0 && !neverFirst.contains(c)) {
            out.append(QLatin1Char('\n'));
            lineWidth = 0;
        }
        out.append(c);
        lineWidth += advance;
    }
    return out;
}

QString WrapByWord(const QString& text, int width, const Measure& measure)
{
    const int space = measure(QStringLiteral(" "));
    QString out;
    int lineWidth = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int w = measure(word);
        if (lineWidth + w > width && lineWidth > 0) {
            out = out.trimmed();
            out.append(QLatin1Char('\n'));
            lineWidth = 0;
        }
        out.append(word).append(QLatin1Char(' '));
        // The space counts too: words of 4 and 5 with a space of 1 need 10.
        lineWidth += w + space;
    }
    return out.trimmed();
}

QString KeepLastLines(const QString& text, int n)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < n)
        return text.trimmed();
    return lines.mid(lines.size() - n).join(QLatin1Char('\n')).trimmed();
}

QString ShortenName(const QString& name, int maxChars)
{
    if (name.size() <= maxChars)
        return name;
    // "abcdefgh" becomes "abc...h".
    return name.left(3) + QStringLiteral("...") + name.right(1);
}

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace captiontext
