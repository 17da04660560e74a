#pragma once
// Static helpers of the client's windows.

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QAbstractScrollArea;
class QFrame;
class QPainter;
class QWidget;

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
    // ---- pictures ------------------------------------------------------------
    // Scaled by the screen's device pixel ratio (read once); unchanged at 1.
    static void ScaledImageByDevRatio(QImage& image);
    static void ScaledPixmapByDevRatio(QPixmap& pixmap);
    // Every visible pixel takes the colour, keeping its own alpha.
    static void TintImage(QImage& image, const QColor& colour);
    // Alphas times factor, only for 0 < factor < 0.99.
    static void SetImageOpacity(QImage& image, double factor);
    // A 2w x 2h circular picture over `background` (the corners keep it),
    // then scaled by the device ratio; a null image gives the circle alone.
    static void MakeCircleImage(int w, int h, QImage& image, const QColor& background);
    // Pixels outside the circle of radius min(w/2, h/2) at (r, r) become transparent.
    static void MakeRoundImage(QImage& image);
    // An SVG file stretched over w x h, then scaled by the device ratio; the
    // image form is tinted with the skin's hover colour when asked.
    static void GetSvgPixImage(const QString& path, int w, int h, QPixmap& out);
    static void GetSvgImage(const QString& path, int w, int h, QImage& out, bool hover);
    // The picture file with every alpha times alpha/255 (w and h are not used).
    static void LoadImageWithOpacity(const QString& path, int w, int h, QImage& out, int alpha);

    // ---- shadows and sizes ---------------------------------------------------------
    // Twice the size on a 4K screen.
    static int ScaleFor4K(int size);
    // Horizontal logical DPI / 96; below 0.5 it counts as 1.
    static double GetScreenScale();
    // Grows the host by 32 px and puts a rounded, shadowed frame (and the
    // content, when given) at (16, 16); null for a null host.
    static QFrame* AddShadowFrame(QWidget* host, QWidget* content, int radius, bool white, bool extraBottom);
    // From a paint event: the rounded body and n rings of fading shadow.
    static void PaintShadowBorder(QWidget* widget, QPainter* painter, int n, int radius, bool whiteFill,
                                  const QColor& fill);
    // The alpha of shadow ring i of n (below zero: fully transparent).
    static int ShadowRingAlpha(int n, int i);
    // Animates the widget's size over 200 ms, then calls done (may be empty).
    static void StartSizeAnimation(QWidget* widget, const QSize& from, const QSize& to, std::function<void()> done);

    // ---- windows ---------------------------------------------------------------
    // Centres over the visible meeting room, else the visible main window,
    // else the visible start-up window, else the primary screen.
    static void MoveToAppCenter(QWidget* widget);
    // Run on every text change: a text over `max` loses the characters just
    // typed before the cursor; when the cursor stands nearer the start than
    // the excess, the text keeps its first `max` characters.
    static void SetTextEditMaxLength(QAbstractScrollArea* edit, int max);
    // Picks the saved microphone or speaker in the RTC helper's list (the
    // system default when it is not there) and restarts it.
    static void InitCfgDevMic(bool enable);
    static void InitCfgDevSpeaker(bool enable);

    // ---- processes and network -------------------------------------------------
    // Ends this user's processes of that executable name (case ignored):
    // the first one only unless `all`. False when the list cannot be taken
    // or a match cannot be opened.
    static bool KillProcessByName(const QString& name, bool all);
    // Whether the system names a proxy host for web requests (asked, never sent).
    static bool IsUseNetworkProxy();
    // The address the proxy question is asked for.
    static const char* const kProxyProbeUrl;
    // Today as "update/ignore_install_time" of sys_ver.ini; no installation
    // offer today any more.
    static void SaveIgnoreInstallTime();

    // ---- the assistant's groups and audio ----------------------------------
    // Kinds as the assistant client numbers them: 1 quality, 2 Chinese
    // captions, 3 English captions, 4 AI summary.
    static void SetAssistantInfo(const QString& businessTag, const QString& guid, const QString& userId);
    // Asks the group's member token and joins; a join message that does not
    // fit the join record is not sent (logged).
    static void AssistJoinGroup(const QString& groupId, int kind);
    // An empty id sends nothing.
    static void AssistLeaveGroup(const QString& groupId);
    // After the caption languages changed: joins the caption groups of the
    // chosen languages and leaves the others.
    static void CheckLanguageSettings();
    // Renews the assistant's audio after a nickname change: closes it and
    // opens it again under the local participant's name
    // kReconnectAudioDelayMs later, on the UI thread.
    static void ReconnectAudioNmai();
    static constexpr int kReconnectAudioDelayMs = 900;
    // The two messages as sent (compact JSON, keys in alphabetical order).
    static QByteArray AssistJoinMessage(const QString& groupId, const QString& token);
    static QByteArray AssistLeaveMessage(const QString& groupId);

private:
    // The audio renewal's delay (ms, task); empty: a Qt timer.
    static std::function<void(int, std::function<void()>)> s_assistSchedule;
    friend struct QGlobalFuncTestAccess;
};
