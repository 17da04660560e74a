/*
 * Rewrites an invitation list from the chat application's key names to the meeting's and returns
 * it as compact JSON. InviteListForSignalling parses the text, RenameInviteKeys copies the tree
 * level by level with the new keys, and the copy is serialised again.
 */
#include "invitelist.h"

#include <komeetingdll/outsidejson.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>
#include <QPair>

namespace {

// Exact key names only: "nickname" or a value holding "name" stay as they are.
QJsonValue RenameInviteKeys(const QJsonValue& value)
{
    static const QPair<QLatin1String, QLatin1String> kKeys[] = {
        {QLatin1String("name"), QLatin1String("ko_name")},
        {QLatin1String("avatarUrl"), QLatin1String("ko_avatar_url")},
        {QLatin1String("openId"), QLatin1String("ko_open_id")},
    };
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(RenameInviteKeys(item));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject in = value.toObject();
    // Keys match in any letter case, so {"AvatarURL":"x"} becomes {"ko_avatar_url":"x"}. No new
    // name equals an old one, so running on through the table after a hit cannot rename twice.
    for (auto it = in.begin(); it != in.end(); ++it) {
        QString key = it.key();
        for (const auto& rename : kKeys)
            if (key.compare(rename.first, Qt::CaseInsensitive) == 0)
                key = rename.second;
        out.insert(key, RenameInviteKeys(it.value()));
    }
    return out;
}

} // namespace

std::string InviteListForSignalling(const std::string& persons)
{
    QJsonDocument doc;
    if (!OutsideJson::Parse(QByteArray::fromStdString(persons), doc))
        return std::string();
    // A top-level array stays an array; any other parsed document is handled as an object.
    const QJsonValue renamed = RenameInviteKeys(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    const QJsonDocument out = renamed.isArray() ? QJsonDocument(renamed.toArray()) : QJsonDocument(renamed.toObject());
    // Compact: no white space between tokens, values untouched.
    return out.toJson(QJsonDocument::Compact).toStdString();
}
