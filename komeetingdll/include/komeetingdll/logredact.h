#pragma once

#include "komeetingdll/komeetingdll_global.h"

#include <QString>

#include <string>

// What a log line may carry. The log files leave the machine (log reports,
// uploads), so secrets are taken out where lines are written and where the
// middle layer and the client log texts from outside.

// How much of a long text (a configuration, a reply) a log line keeps.
constexpr int kLogTextLimit = 300;

// The line with its secrets masked: mobile numbers keep their first three
// and last four digits; the values of credentials (names ending in token,
// key, secret, password, pwd, sign, ticket, cookie, authorization, auth code)
// in JSON, escaped JSON, "name=value" and "name: value" forms, bearer
// tokens and JSON web tokens become "***"; the values of phone and mobile
// fields keep only their first three and last four characters.
KOMEETINGDLL_EXPORT QString MaskLogSecrets(const QString& line);

// The same for a UTF-8 line. Safe on any thread at any time, also after
// main returned and Qt's statics are gone: sinks that threads of other
// libraries write to use this one.
KOMEETINGDLL_EXPORT std::string MaskLogSecretsUtf8(const std::string& line);

// A text for a log line: at most `limit` characters, and when cut, how long
// it was ("...(2048 chars)").
KOMEETINGDLL_EXPORT QString CutForLog(const QString& text, int limit = kLogTextLimit);
