// Folders and files of the middle layer, the chat-app start data and the
// login data.
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <json/json.h>

#include <platform/folders.h>

#include "komeetingdll/logredact.h"
#include "wire/jsonread.h"
#include "komeetingdll/userfiles.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "cglobal_internal.h"
#include "komeetingdll/cglobal.h"
#include "testhooks.h"
#include "outsidejsoncpp.h"

namespace {

std::mutex g_programPathLock;
QString g_programPathOverride;

QString KnownFolder(platform::KnownFolder folder)
{
    return QString::fromStdWString(platform::GetKnownFolderPath(folder));
}

QString ExecutableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool ParseJson(const std::string& text, Json::Value& root)
{
    return OutsideJson::Parse(text, root);
}

// Texts, numbers and booleans as their text; other values read empty.
std::string JsonText(const Json::Value& v)
{
    return localcloud::jsonread::AsScalarText(v);
}

int JsonTextToInt(const Json::Value& v)
{
    return std::atoi(JsonText(v).c_str());
}

} // namespace

void CopyFolderRecursively(const QString& from, const QString& to)
{
    QDir source(from);
    if (!source.exists())
        return;
    QDir().mkpath(to);
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink())
            CopyFolderRecursively(entry.absoluteFilePath(), target);
        else
            QFile::copy(entry.absoluteFilePath(), target);
    }
}

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
void SetProgramPath(const QString& path)
{
    std::lock_guard<std::mutex> g(g_programPathLock);
    g_programPathOverride = path;
}
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS

QString CGlobal::GetProgramPath()
{
    {
        std::lock_guard<std::mutex> g(g_programPathLock);
        if (!g_programPathOverride.isEmpty())
            return g_programPathOverride;
    }
    return ExecutableFolder();
}

namespace {
// The folders below the user data folder that hold the user's data and logs.
const char* const kUserDataFolders[] = {"user_data", "log", "uploadfile", "qrcode", "upgrades", "record"};
} // namespace

QString CGlobal::GetUserDataPath()
{
    if (m_qstrUserDataPath.isEmpty()) {
        const QString roaming = KnownFolder(platform::KnownFolder::RoamingAppData);
        const QString fromEnvironment = qEnvironmentVariable("KM_USER_DATA");
        QString path;
        if (!fromEnvironment.isEmpty())
            path = fromEnvironment;
        else if (m_bKoChatInstance || m_startType != 0)
            path = roaming + QStringLiteral("/KoChatMeeting");
        else if (userfiles::FolderIsUsersOwn(GetProgramPath()))
            path = GetProgramPath();
        else // an installation others share or we cannot write
            path = roaming + QStringLiteral("/KoMeeting");
        if (path != GetProgramPath())
            userfiles::MakePrivateFolder(path);
        else
            QDir().mkpath(path);
        // Earlier versions made these under the umask (0755 and 0644).
        for (const char* folder : kUserDataFolders) {
            const QString sub = path + QLatin1Char('/') + QLatin1String(folder);
            if (QFileInfo::exists(sub))
                userfiles::MakePrivateTree(sub);
        }
        userfiles::MakePrivateFolder(path + QStringLiteral("/log"));
        m_qstrUserDataPath = path;
    }
    return m_qstrUserDataPath;
}

QString CGlobal::GetUserDataInifilePath(const QString& name)
{
    return GetUserDataPath() + name;
}

QString CGlobal::GetMeetingInifilePath()
{
    // Machine-wide settings live in the machine-wide data folder (which is
    // per user here: a normal user cannot write an all-users folder).
    const QString base = KnownFolder(platform::KnownFolder::ProgramData);
    if (base.isEmpty()) {
        qDebug() << "Get Public Path Failed";
        return QDir::homePath() + QStringLiteral("/KoMeeting/KoMeeting.ini");
    }
    const QString folder = base + QStringLiteral("/KoMeeting/");
    userfiles::MakePrivateFolder(folder);
    return folder + QStringLiteral("KoMeeting.ini");
}

QString CGlobal::GetStoragePath()
{
    const QString path = QDir::homePath() + QStringLiteral("/Documents/KoMeeting");
    QDir().mkpath(path);
    return path;
}

QString CGlobal::GetStoreDirectory()
{
    if (!m_qstrStoreDirectory.isEmpty())
        return m_qstrStoreDirectory;
    return GetStoragePath();
}

bool CGlobal::DeleteConfigDB()
{
    QFile file(GetUserDataPath() + QStringLiteral("/user_data/config.db"));
    if (file.remove()) {
        qDebug() << "File (config.db under application path) removed successfully";
        return true;
    }
    qDebug() << "Failed to remove file: " << file.errorString();
    return false;
}

bool CGlobal::JudgeFirstCloseApp()
{
    QSettings ini(GetUserDataInifilePath(QStringLiteral("/user_data/start.ini")), QSettings::IniFormat);
    return !ini.value(QStringLiteral("version/first_close"), false).toBool();
}

void CGlobal::SetFirstCloseApp(bool first)
{
    QSettings ini(GetUserDataInifilePath(QStringLiteral("/user_data/start.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("version/first_close"), first ? 0 : 1);
    ini.sync();
}

void CGlobal::UpLoadLogFileZip(QString zipName)
{
    const QString base = GetUserDataPath();
    QString program = base + QStringLiteral("/UpLoadLogFileZip");
    if (!QFileInfo::exists(program))
        program += QStringLiteral(".exe");
    const QString logDir = base + QStringLiteral("/log");
    const QString workDir = base + QStringLiteral("/uploadfile");
    userfiles::MakePrivateFolder(workDir);
    // One argument per path: a folder with blanks stays one argument.
    QProcess::startDetached(program, QStringList{logDir, workDir, zipName});
}

QString CGlobal::GetTestSpeakerAudioFile()
{
    return m_qstrAudioFilePath;
}

std::string CGlobal::getKoChatStartParam()
{
    QSettings ini(SwitchCfgFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("KoChat/StartParam"), QString()).toString().toStdString();
}

void CGlobal::saveKoChatStartParam(std::string param)
{
    QString file = SwitchCfgFile();
    SaveSetting(file, QStringLiteral("KoChat/StartParam"), QString::fromStdString(param));
}

void CGlobal::parseKochatStartData(std::string json)
{
    Json::Value root;
    if (!ParseJson(json, root) || !root.isObject())
        return;
    qDebug() << "parseKochatStartData";
    if (root.isMember("title"))
        m_strKochatTitle = JsonText(root["title"]);
    if (root.isMember("meetPwd"))
        m_strKochatMeetingPwd = JsonText(root["meetPwd"]);
    if (root.isMember("allEnter"))
        m_iKochatMeetingScope = JsonTextToInt(root["allEnter"]) != 0 ? 0 : 1;
    if (root.isMember("micOn")) {
        m_kochatMicOn = JsonTextToInt(root["micOn"]);
        qDebug() << "m_kochatMicOn:" << m_kochatMicOn;
    }
    if (root.isMember("cameraOn"))
        m_iKochatCameraOn = JsonTextToInt(root["cameraOn"]);
    if (root.isMember("persons"))
        m_strKochatPersons = root["persons"].toStyledString();
    if (root.isMember("openId"))
        m_strKochatOpenId = JsonText(root["openId"]);
    if (root.isMember("avatar_url"))
        m_kochatAvatarUrl = JsonText(root["avatar_url"]);
    qDebug() << "parseKocha persons" << CutForLog(QString::fromStdString(m_strKochatPersons));
}

void CGlobal::parseKochatJoinData(std::string json)
{
    Json::Value root;
    if (!ParseJson(json, root) || !root.isObject())
        return;
    qDebug() << "parseKochatJoinData";
    if (root.isMember("meetingId"))
        m_strKochatMeetingId = JsonText(root["meetingId"]);
    if (root.isMember("pwd"))
        m_strKochatMeetingPwd = JsonText(root["pwd"]);
    if (root.isMember("openId"))
        m_strKochatOpenId = JsonText(root["openId"]);
    if (root.isMember("avatar_url"))
        m_kochatAvatarUrl = JsonText(root["avatar_url"]);
    qDebug() << "m_kochatAvatarUrl:" << QString::fromStdString(m_kochatAvatarUrl);
}

void CGlobal::saveLoginDatas(std::string data)
{
    m_strLoginDatas = data;
    SaveToken(QString::fromStdString(data));
}

std::string CGlobal::getLoginDatas()
{
    return m_strLoginDatas;
}
