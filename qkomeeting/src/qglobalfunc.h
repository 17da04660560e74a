#pragma once
// Static helpers of the client's windows.

#include <QString>

#include <cstdint>
#include <string>

class QGlobalFunc {
public:
    // Drops every UTF-16 surrogate: characters outside the BMP go.
    static QString RemoveEmoji(const QString& text);
    // "123456789" -> "123 456 789" by the length rules; other lengths stay.
    static std::string FormatMeetingNumber(std::string number);
    static QString FormatDateCn(int64_t msecs);
    static QString FormatDate(int64_t msecs);
    // n random digits from the system's random source; never logged.
    static QString GetRandomPassword(int n);
    static QString GetRandomString(int n);
};
