// Version forms, system name, machine maker and display name.
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

#include <functional>
#include <mutex>

#include "cglobal_internal.h"
#include "komeetingdll/cglobal.h"
#include "testhooks.h"

namespace {

const std::string kBuiltInVersion = "3.4.1.5";

// One-time flags of the process.
bool g_versionLoaded = false;
bool g_appNameRead = false;
bool g_sysNameComputed = false;

std::mutex g_biosLock;
std::function<std::string()> g_biosSource;

std::string ReadFirstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    return f.readLine().toStdString();
}

// The machine maker as the firmware tables name it; the maker query of
// Windows reads the same table.
std::string DmiMakerText()
{
    std::string text = ReadFirstLine(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    if (text.empty())
        text = ReadFirstLine(QStringLiteral("/sys/class/dmi/id/bios_vendor"));
    return text;
}

} // namespace

void ResetVersionFlags()
{
    g_versionLoaded = false;
    g_appNameRead = false;
    g_sysNameComputed = false;
}

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
void SetBiosMakerSource(std::function<std::string()> source)
{
    std::lock_guard<std::mutex> g(g_biosLock);
    g_biosSource = std::move(source);
}
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS

void CGlobal::LoadKoMeetingVer()
{
    if (g_versionLoaded)
        return;
    g_versionLoaded = true;

    QString programVer = GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini");
    m_KoMeetingVer = GetSettingStr(programVer, QStringLiteral("version/ver"), QString());
    m_bKoChatMeetingBuild = GetSettingBool(programVer, QStringLiteral("version/kochat_meeting"), false);
    if (m_KoMeetingVer.isEmpty()) {
        qDebug() << "[APP]Config from [version/ver] is empty, use precompile version:"
                 << QString::fromStdString(kBuiltInVersion);
        m_KoMeetingVer = QString::fromStdString(kBuiltInVersion);
    }
    qDebug() << "[APP]appversion:" << QString::fromStdString(kBuiltInVersion);

    m_KoMeetingVerWithoutDev = m_KoMeetingVer.split(QLatin1Char('-')).first();

    const QStringList parts = m_KoMeetingVerWithoutDev.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        const qlonglong code = parts[0].toLongLong() * 1000000 + parts[1].toLongLong() * 10000 +
                               parts[2].toLongLong() * 100 + parts[3].toLongLong();
        m_KoMeetingVerCode = QString::number(code);
    } else {
        qDebug().noquote() << QStringLiteral("[APP] version(%1) format error").arg(m_KoMeetingVer);
        m_KoMeetingVerCode.clear();
    }

    QStringList shortParts = parts;
    while (shortParts.size() > 3)
        shortParts.removeLast();
    m_KoMeetingShortVer = shortParts.join(QLatin1Char('.'));

    m_KoMeetingSkipVer = GetSettingStr(programVer, QStringLiteral("update/skip_version"), QString()).toStdString();
    m_qstrAudioFilePath = GetProgramPath() + QStringLiteral("/testplay.wav");
    qDebug() << "[APP]m_KoMeetingVer:" << m_KoMeetingVer << ",m_KoMeetingVerCode:" << m_KoMeetingVerCode
             << ",m_KoMeetingSkipVer:" << QString::fromStdString(m_KoMeetingSkipVer)
             << ",m_qstrAudioFilePath:" << m_qstrAudioFilePath;

    QString userVer = GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini"));
    SaveSetting(userVer, QStringLiteral("version/ver"), m_KoMeetingVer);
}

QString CGlobal::GetKoMeetingVer()
{
    LoadKoMeetingVer();
    return m_KoMeetingVer;
}

QString CGlobal::GetKoMeetingVerWithoutDev()
{
    LoadKoMeetingVer();
    return m_KoMeetingVerWithoutDev;
}

QString CGlobal::GetKoMeetingShortVer()
{
    LoadKoMeetingVer();
    return m_KoMeetingShortVer;
}

QString CGlobal::GetKoMeetingVerCode()
{
    LoadKoMeetingVer();
    return m_KoMeetingVerCode;
}

std::string CGlobal::GetKoMeetingVerName()
{
    LoadKoMeetingVer();
    return m_KoMeetingVer.toStdString();
}

std::string CGlobal::GetKoMeetingSkipVer()
{
    LoadKoMeetingVer();
    return m_KoMeetingSkipVer;
}

QString CGlobal::GetSystemName(bool refresh)
{
    if (!g_sysNameComputed || refresh) {
        m_qstrSysName = QSysInfo::prettyProductName();
        m_qstrSysVersion = QSysInfo::productVersion();
        g_sysNameComputed = true;
        m_qstrSysName.replace(QLatin1Char(' '), QLatin1Char('-'));
        m_qstrSysName = QStringLiteral("%1_%2").arg(m_qstrSysName, s_qstrHWMode);
        m_qstrSysName.remove(QLatin1Char('('));
        m_qstrSysName.remove(QLatin1Char(')'));
        qDebug() << "[MID]qstrSysName:" << m_qstrSysName;
        m_qstrSysName.replace(QLatin1Char(','), QLatin1Char('.'));
        m_qstrBiosMaker = QString::fromStdString(GetSysSMBiosInfo());
    }
    return m_qstrSysName;
}

std::string CGlobal::GetSysSMBiosInfo()
{
    std::function<std::string()> source;
    {
        std::lock_guard<std::mutex> g(g_biosLock);
        source = g_biosSource;
    }
    QString text = QString::fromStdString(source ? source() : DmiMakerText());
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text = text.simplified();
    const QString word = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    if (word.isEmpty())
        return "Windows";
    return word.toStdString();
}

QString CGlobal::GetAppName()
{
    if (!g_appNameRead) {
        QSettings ini(GetProgramPath() + QStringLiteral("/user_data/app_name.ini"), QSettings::IniFormat);
        ini.setIniCodec("GB2312");
        m_qstrAppName = ini.value(QStringLiteral("system/app_name"), tr("Kolo会议")).toString();
        g_appNameRead = true;
    }
    return m_qstrAppName;
}

bool CGlobal::IsWin7()
{
    return false; // never Windows 7 here
}
