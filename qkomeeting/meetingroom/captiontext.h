// Line breaking and shortening of caption texts for the caption strips.
// Widths come from a measuring function so the strips pass their font and
// the rules stay the same whatever font draws them.
#pragma once

#include <QFontMetrics>
#include <QString>

#include <functional>

namespace captiontext {

using Measure = std::function<int(const QString&)>;

Measure FontMeasure(const QFontMetrics& metrics);

// Breaks before a character that would take the line past `width`; the
// marks 。、？： never open a line.
QString WrapByChar(const QString& text, int width, const Measure& measure);

// Breaks between words (single spaces) before a word that would take the
// line past `width`.
QString WrapByWord(const QString& text, int width, const Measure& measure);

// The last `n` non-empty lines (the text as it is when it has fewer).
QString KeepLastLines(const QString& text, int n);

// A name longer than `maxChars`: its first 3 characters, "..." and its last.
QString ShortenName(const QString& name, int maxChars = 6);

// Speaker names and texts go into the strips' rich text escaped.
QString Escaped(const QString& text);

}  // namespace captiontext
