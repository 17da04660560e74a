#pragma once
// Static helpers of the client's windows.

#include <QColor>
#include <QImage>
#include <QSize>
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

    // Zoom of the screen's logical DPI: 1 + ((avg - 96) / 24) x 0.25, at least 1.
    static double GetDpiZoom();
    static double ZoomForDpi(double dpiX, double dpiY);
    // Standard alphabet with "=" fill; decoding stops at the first "=" or
    // the first character outside the alphabet.
    static std::string Base64Encode(const unsigned char* bytes, size_t n);
    static std::string Base64Decode(const std::string& text);
    // The last name used to join, per logged-in customer ("Name/LoginName_%1")
    // or while nobody is logged in ("Name/noLoginName").
    static QString GetLastJoinName();
    static void SaveLastJoinName(QString name);
    static void SaveLastJoinNameAsync(QString name);
    // Replaces `image` by a circular picture of `size` over `background`; an
    // image that is null gives the background circle alone.
    static void MakeCircleImage(QImage& image, const QSize& size, const QColor& background);
    // Today as "update/ignore_install_time" of sys_ver.ini; no installation
    // offer today any more.
    static void SaveIgnoreInstallTime();
};
