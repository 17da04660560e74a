#pragma once
// The chat record every client writes and reads: one JSON object
// {"timestamp", "from", "to", "message", "type"} in UTF-8, carried as its
// Base64 text over the engine's custom-message channel. Only "message" and
// "type" are read back; sender and target come from the engine's delivery.

#include <QString>

#include <cstdint>
#include <string>

namespace chatrecord {

constexpr int kTypePrivate = 1;
constexpr int kTypeEveryone = 2;

// The JSON text (UTF-8). Control characters in the message are escaped,
// so any JSON reader takes it.
std::string BuildJson(int32_t timestamp, const std::string& from, const std::string& to, const QString& message,
                      int type);
// The Base64 text handed to the engine.
std::string Encode(int32_t timestamp, const std::string& from, const std::string& to, const QString& message,
                   int type);

struct Received {
    bool ok = false;       // false: not Base64 of a JSON object, or a "message" that is no text
    QString error;         // why, for the log
    std::string json;      // the decoded text, for the log
    QString message;       // absent: empty
    int type = 0;          // absent: 0
    bool ForEveryone() const { return type == kTypeEveryone; }
};

// Reads a delivered record: Base64 up to the first "=" or foreign character,
// then JSON. A "type" text counts by the C library's atoi rules.
Received Decode(const std::string& base64Text);

// atoi's reading: leading blanks, an optional sign, then digits; 0 without
// digits; clamped to the int range instead of overflowing.
int AtoiRule(const std::string& text);

} // namespace chatrecord
