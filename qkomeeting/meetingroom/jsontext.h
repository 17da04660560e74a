#pragma once
// Reading the JSON texts the signalling client hands the room.
#include <json/json.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

// True when `text` (UTF-8 once encoded) is a JSON value other than null;
// `root` holds it then.
inline bool ParseJsonText(const QString& text, Json::Value& root)
{
    const QByteArray utf8 = text.toUtf8();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(utf8.constData(), utf8.constData() + utf8.size(), &root, &errors) && !root.isNull();
}
