#pragma once
// Reading the JSON texts the signalling client hands the room.
#include <json/json.h>
#include <wire/jsonread.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

// The longest text the room takes from the signalling client (its socket's
// cap).
constexpr size_t kMaxJsonTextBytes = 1u << 20;

// True when `text` (UTF-8 once encoded) is a JSON value other than null,
// within the typed reader's bounds of depth and kMaxJsonTextBytes, that names
// no member of an object twice (as the room's Qt readers take texts); `root`
// holds it then (null otherwise). Never throws.
inline bool ParseJsonText(const std::string& utf8, Json::Value& root)
{
    return localcloud::jsonread::ParseUnique(utf8.data(), utf8.data() + utf8.size(), root, kMaxJsonTextBytes) &&
           !root.isNull();
}

inline bool ParseJsonText(const QString& text, Json::Value& root)
{
    return ParseJsonText(text.toUtf8().toStdString(), root);
}
