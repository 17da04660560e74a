#include "qglobalfunc.h"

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
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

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
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        const size_t left = std::min<size_t>(3, n - i);
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (left > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (left > 2)
            group |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k)
            out += k <= left ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::string QGlobalFunc::Base64Decode(const std::string& text)
{
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (const char c : text) {
        const int v = Base64Value(c);
        if (v < 0)
            break; // "=" or anything outside the alphabet ends the text
        group = (group << 6) | uint32_t(v);
        if (++count == 4) {
            out += char(group >> 16);
            out += char(group >> 8);
            out += char(group);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += char(group >> 4);
    } else if (count == 3) {
        out += char(group >> 10);
        out += char(group >> 2);
    }
    return out;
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
