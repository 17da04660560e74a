/*
 * Masks credentials before text is logged, either as key=value parts of a longer line or as a bare
 * value.
 */
#include "logmask.h"

#include <QRegularExpression>

QString MaskCredentials(const QString& text)
{
    // A value ends at "&", ";" or white space: "pwd=ab&x=1" becomes "pwd=***&x=1".
    static const QRegularExpression re(QStringLiteral("\\b(meetingpwd|pwd|sign|password)=([^&;\\s]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1=***"));
    return out;
}

QString MaskValue(const QString& value)
{
    return value.isEmpty() ? value : QStringLiteral("***");
}
