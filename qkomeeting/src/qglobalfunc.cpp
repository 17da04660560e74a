#include "qglobalfunc.h"

#include <QPainter>
#include <QPainterPath>

#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <thread>
#include <vector>

QString QGlobalFunc::RemoveEmoji(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSurrogate())
            out += c;
    }
    return out;
}

std::string QGlobalFunc::FormatMeetingNumber(std::string number)
{
    if (!number.empty())
        number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    std::vector<size_t> groups;
    switch (number.size()) {
    case 6: groups = {3, 3}; break;
    case 7: groups = {3, 4}; break;
    case 8: groups = {4, 4}; break;
    case 9: groups = {3, 3, 3}; break;
    case 10: groups = {3, 3, 4}; break;
    case 11: groups = {3, 4, 4}; break;
    case 12: groups = {4, 4, 4}; break;
    default: return number;
    }
    std::string out;
    size_t pos = 0;
    for (size_t g : groups) {
        if (!out.empty())
            out += ' ';
        out += number.substr(pos, g);
        pos += g;
    }
    return out;
}

QString QGlobalFunc::FormatDateCn(int64_t msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy年MM月dd日"));
}

QString QGlobalFunc::FormatDate(int64_t msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd"));
}

QString QGlobalFunc::GetRandomPassword(int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QChar(QLatin1Char('0').unicode() + QRandomGenerator::system()->bounded(10));
    qDebug() << "[APP]GetRandomPassword: a password of" << n << "digits was made";
    return out;
}

QString QGlobalFunc::GetRandomString(int n)
{
    static const QString chars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    for (int i = 0; i < n; ++i)
        out += chars[static_cast<int>(QRandomGenerator::system()->bounded(static_cast<quint32>(chars.size())))];
    return out;
}

double QGlobalFunc::ZoomForDpi(double dpiX, double dpiY)
{
    const int average = static_cast<int>((dpiX + dpiY) / 2);
    const double zoom = 1 + ((average - 96) / 24) * 0.25;
    return zoom < 1 ? 1 : zoom;
}

double QGlobalFunc::GetDpiZoom()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? ZoomForDpi(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()) : 1.0;
}

namespace {
QString JoinNameKey()
{
    CKoAccountHelper& account = CGlobal::Instance().GetKoAccountHelper();
    const long long id = account.IsUserLogon() ? account.GetLoginUserIntCustomerID() : 0;
    return id != 0 ? QStringLiteral("Name/LoginName_%1").arg(id) : QStringLiteral("Name/noLoginName");
}

QString SwitchFile()
{
    return CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_swtich_cfg.ini"));
}
} // namespace

std::string QGlobalFunc::Base64Encode(const unsigned char* bytes, size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).toBase64().toStdString();
}

std::string QGlobalFunc::Base64Decode(const std::string& text)
{
    // "=" or anything outside the alphabet ends the text.
    size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' || text[end] == '/'))
        ++end;
    return QByteArray::fromBase64(QByteArray::fromStdString(text.substr(0, end))).toStdString();
}

QString QGlobalFunc::GetLastJoinName()
{
    const QString key = JoinNameKey();
    QSettings ini(SwitchFile(), QSettings::IniFormat);
    QString name = ini.value(key).toString();
    if (name.isEmpty() && key != QLatin1String("Name/noLoginName")) {
        CKoAccountHelper& account = CGlobal::Instance().GetKoAccountHelper();
        name = account.IsUserLogon() ? account.GetNickName()
                                     : QString::fromStdString(CKoSignalHelper::GetInstance().GetNickName());
    }
    return name;
}

void QGlobalFunc::SaveLastJoinName(QString name)
{
    QSettings ini(SwitchFile(), QSettings::IniFormat);
    ini.setValue(JoinNameKey(), name);
}

void QGlobalFunc::SaveLastJoinNameAsync(QString name)
{
    // File and key are taken now; the thread only writes.
    const QString file = SwitchFile();
    const QString key = JoinNameKey();
    std::thread([file, key, name] {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(key, name);
    }).detach();
}

void QGlobalFunc::SaveIgnoreInstallTime()
{
    QString file = CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini"));
    CGlobal::Instance().SaveSetting(file, QStringLiteral("update/ignore_install_time"),
                                    QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    VelmoraAppManager::s_bIgnoreInstallToday = true;
}

void QGlobalFunc::MakeCircleImage(QImage& image, const QSize& size, const QColor& background)
{
    QImage circle(size, QImage::Format_ARGB32_Premultiplied);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, size.width(), size.height()));
    painter.setClipPath(path);
    painter.fillRect(circle.rect(), background);
    if (!image.isNull())
        painter.drawImage(circle.rect(), image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    image = circle;
}
