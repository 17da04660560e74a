/*
 * Turns one JSON sign-in text into a CheckInItemInfo, reading each missing or wrongly typed field
 * as an empty string or zero.
 */
#include "checkinentry.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include "komeetingdll/outsidejson.h"
#include <QJsonObject>
#include <QJsonParseError>

namespace checkin {

bool ParseEntry(const QString& text, CheckInItemInfo& item, int defaultDeviceType)
{
    QJsonDocument doc;
    QString error;
    // Refused text returns before the first write, so the caller's item keeps its old contents.
    if (!OutsideJson::Parse(text.toUtf8(), doc, &error)) {
        qWarning() << "[APP]check-in entry refused:" << error;
        return false;
    }
    const QJsonObject o = doc.object(); // valid JSON that is no object counts as {}
    item.nick = o.value(QStringLiteral("nick")).toString();
    item.contact = o.value(QStringLiteral("contact")).toString();
    item.uuid = o.value(QStringLiteral("uuid")).toString();
    item.deviceType = o.contains(QStringLiteral("device_type")) ? o.value(QStringLiteral("device_type")).toInt()
                                                                 : defaultDeviceType;
    item.type = o.value(QStringLiteral("type")).toInt();
    // JSON numbers arrive as doubles; a missing time becomes 0, the epoch. The result is local
    // time: 3661000 ms gives "01:01:01" in UTC.
    const qint64 ms = QString::number(o.value(QStringLiteral("time")).toDouble(), 'f', 0).toLongLong();
    item.time = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
    return true;
}

} // namespace checkin
