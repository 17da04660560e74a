#include "stylesheethelper.h"

#include <QDebug>
#include <QRegularExpression>

void StyleSheetHelper::setStyleSheet(const QString& styleSheet)
{
    m_styleSheet = styleSheet;
}

QString StyleSheetHelper::styleSheet() const
{
    return m_styleSheet;
}

void StyleSheetHelper::addProp(const QString& prop, const QString& value)
{
    // '.' stops at a line break, so a value must end on its own line.
    const QRegularExpression pattern(prop + QStringLiteral("(\\s)*?:.*?;"));
    const QRegularExpressionMatch match = pattern.match(m_styleSheet);
    qDebug().noquote() << "[APP]StyleSheetHelper::addProp" << match.capturedTexts();
    if (match.hasMatch()) {
        m_styleSheet.replace(match.captured(0), prop + QStringLiteral(": ") + value + QStringLiteral(";"),
                             Qt::CaseSensitive);
    } else {
        m_styleSheet += QStringLiteral("\n") + prop + QStringLiteral(":") + value + QStringLiteral(";");
    }
}
