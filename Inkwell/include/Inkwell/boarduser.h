#pragma once
// The 32-bit number a board user id text stands for, the same for the login
// that sets the local user and the channels that read senders: a UUID's hash
// (distinct UUIDs may collide), a decimal id within 32 bits as its number,
// 0 for any other text (the null UUID's hash).

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace inkwell {

inline uint32_t BoardUserNumber(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (!uuid.isNull())
        return qHash(uuid, 0);
    bool ok = false;
    const uint number = text.toUInt(&ok, 10);
    return ok && !text.isEmpty() && text.at(0).isDigit() ? number : 0;
}

} // namespace inkwell
