#include "komeetingdll/logredact.h"

#include <QRegularExpression>

#include <functional>

namespace {

// Names whose values are secrets; matched as the end of a field name, so
// "access_token", "appKey" and "ms_speech_key" are caught and "signal" is not.
const QString kSecretName = QStringLiteral(
    "[A-Za-z0-9_.-]*?(?:token|secret|key|passw(?:or)?d|pwd|passwd|sign|signature|ticket|cookie|authorization|"
    "credential|auth_?code|verify_?code)s?");
const QString kPhoneName = QStringLiteral("[A-Za-z0-9_.-]*?(?:phone|mobile|telephone)(?:_?num(?:ber)?)?");

using Rewrite = std::function<QString(const QRegularExpressionMatch&)>;

QString ReplaceEach(const QString& text, const QRegularExpression& re, const Rewrite& rewrite)
{
    QString out;
    int from = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(from, m.capturedStart() - from);
        out += rewrite(m);
        from = m.capturedEnd();
    }
    if (from == 0)
        return text;
    out += text.midRef(from);
    return out;
}

QString Hidden(const QString& value)
{
    return value.isEmpty() ? value : QStringLiteral("***");
}

QString PhoneHidden(const QString& value)
{
    if (value.size() <= 7)
        return Hidden(value);
    return value.left(3) + QString(value.size() - 7, QLatin1Char('*')) + value.right(4);
}

// The values of fields whose names match one pattern, in each form a field
// reaches a log line.
struct FieldMask {
    FieldMask(const QString& name, QString (*hideValue)(const QString&))
        // A quoted name and a quoted value, the same quote (", \" or ')
        // around both: JSON, JSON inside a JSON text, dumps of other kinds.
        : quoted(QStringLiteral("((\\\\*)([\"'])(?:") + name +
                     QStringLiteral(")\\2\\3\\s*[:=]\\s*\\2\\3)((?:\\\\.|[^\\\\])*?)(\\2\\3)"),
                 QRegularExpression::CaseInsensitiveOption),
          // A quoted name and a bare value (a JSON number).
          quotedBare(QStringLiteral("((\\\\*)([\"'])(?:") + name + QStringLiteral(")\\2\\3\\s*:\\s*)(-?[0-9][0-9.]*)"),
                     QRegularExpression::CaseInsensitiveOption),
          // A bare name: "name=value" (queries, INI lines, command lines)
          // and "name: value" (our own lines), the value quoted or not.
          bare(QStringLiteral("((?<![A-Za-z0-9_.\"'\\\\-])(?:") + name +
                   QStringLiteral(")\\s*[:=]\\s*)(?:\"([^\"]*)\"|([^\\s&;,\"'}\\])]+))"),
               QRegularExpression::CaseInsensitiveOption),
          hide(hideValue)
    {
    }
    QString apply(QString text) const
    {
        text = ReplaceEach(text, quoted, [&](const QRegularExpressionMatch& m) {
            return m.captured(1) + hide(m.captured(4)) + m.captured(5);
        });
        text = ReplaceEach(text, quotedBare,
                           [&](const QRegularExpressionMatch& m) { return m.captured(1) + hide(m.captured(4)); });
        return ReplaceEach(text, bare, [&](const QRegularExpressionMatch& m) {
            if (m.capturedStart(2) >= 0)
                return m.captured(1) + QLatin1Char('"') + hide(m.captured(2)) + QLatin1Char('"');
            return m.captured(1) + hide(m.captured(3));
        });
    }
    QRegularExpression quoted;
    QRegularExpression quotedBare;
    QRegularExpression bare;
    QString (*hide)(const QString&);
};

} // namespace

namespace {

// Made once and never destroyed: log lines are still written by objects that
// end after this file's statics would (the engine helper's destructor).
struct Masks {
    QRegularExpression bearer{QStringLiteral("\\b(Bearer)\\s+[A-Za-z0-9._~+/=-]+"),
                              QRegularExpression::CaseInsensitiveOption};
    QRegularExpression jwt{QStringLiteral("\\beyJ[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*")};
    FieldMask secrets{kSecretName, &Hidden};
    FieldMask phones{kPhoneName, &PhoneHidden};
    // Mainland mobile numbers wherever they stand, written whole or in
    // groups; digits inside a longer number (a time, an id) are left alone.
    QRegularExpression mobile{
        QStringLiteral("(?<![0-9])((?:\\+?86[- ]?)?1[3-9][0-9])-?([0-9]{4})-?([0-9]{4})(?![0-9])")};
};

const Masks& TheMasks()
{
    static const Masks* masks = new Masks;
    return *masks;
}

} // namespace

QString MaskLogSecrets(const QString& line)
{
    const Masks& m = TheMasks();
    // Tokens that stand on their own first, so that a field holding one
    // ("Authorization: Bearer ...") loses its whole value.
    QString text = line;
    text.replace(m.bearer, QStringLiteral("\\1 ***"));
    text.replace(m.jwt, QStringLiteral("***"));
    text = m.phones.apply(m.secrets.apply(text));
    text.replace(m.mobile, QStringLiteral("\\1****\\3"));
    return text;
}

QString CutForLog(const QString& text, int limit)
{
    if (limit < 0 || text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("...(%1 chars)").arg(text.size());
}
