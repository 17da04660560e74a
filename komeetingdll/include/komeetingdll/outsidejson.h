#pragma once

// The one reader of JSON that comes from outside the process (the cloud, the
// companion application, other processes). It never throws, refuses texts
// nested deeper than kMaxDepth before any parser recurses into them, and
// answers false for every text it does not take; the caller then follows its
// own failure path.
#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstddef>

#include "komeetingdll/komeetingdll_global.h"

namespace OutsideJson {

// Arrays and objects inside each other; the deepest record the cloud sends
// is a handful of levels.
constexpr int kMaxDepth = 64;
// The longest text taken: the largest socket frame (Qt 5 itself refuses a
// document some times larger).
constexpr size_t kMaxBytes = 16u << 20;

// True when no array or object of the text (strings skipped) lies deeper
// than `limit` levels.
KOMEETINGDLL_EXPORT bool WithinDepth(const char* data, size_t size, int limit = kMaxDepth);

// Parses `text` into `out`. False (and `out` a null document) for a text
// that is not JSON, is nested too deeply, is longer than kMaxBytes, names a
// member of an object twice or is empty; `error`, when given, names the
// reason.
KOMEETINGDLL_EXPORT bool Parse(const QByteArray& text, QJsonDocument& out, QString* error = nullptr);

} // namespace OutsideJson
