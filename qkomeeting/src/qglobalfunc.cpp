#include "qglobalfunc.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

QString QGlobalFunc::RemoveEmoji(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSurrogate())
            out += c;
    }
    return out;
}

std::string QGlobalFunc::FormatMeetingNumber(std::string number)
{
    if (!number.empty())
        number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    std::vector<size_t> groups;
    switch (number.size()) {
    case 6: groups = {3, 3}; break;
    case 7: groups = {3, 4}; break;
    case 8: groups = {4, 4}; break;
    case 9: groups = {3, 3, 3}; break;
    case 10: groups = {3, 3, 4}; break;
    case 11: groups = {3, 4, 4}; break;
    case 12: groups = {4, 4, 4}; break;
    default: return number;
    }
    std::string out;
    size_t pos = 0;
    for (size_t g : groups) {
        if (!out.empty())
            out += ' ';
        out += number.substr(pos, g);
        pos += g;
    }
    return out;
}

QString QGlobalFunc::FormatDateCn(int64_t msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy年MM月dd日"));
}

QString QGlobalFunc::FormatDate(int64_t msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd"));
}

QString QGlobalFunc::GetRandomPassword(int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QChar(QLatin1Char('0').unicode() + QRandomGenerator::system()->bounded(10));
    qDebug() << "[APP]GetRandomPassword: a password of" << n << "digits was made";
    return out;
}

QString QGlobalFunc::GetRandomString(int n)
{
    static const QString chars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    for (int i = 0; i < n; ++i)
        out += chars[static_cast<int>(QRandomGenerator::system()->bounded(static_cast<quint32>(chars.size())))];
    return out;
}
