/*
 * Carries Qt messages from the thread that logs them to a daily file. LogMessageHandler formats a
 * message in the calling thread and emits sigWriteLog; the ThreadAppLog object lives in its own
 * thread, so the signal is queued there and WriteLogText does the masking and file work.
 * InstallLogHandle puts the handler in place, then removes old files and logs details of the
 * program's modules.
 */
#include "threadapplog.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/logredact.h>
#include <komeetingdll/userfiles.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const char* const kPattern = "[%{time hh:mm:ss.zzz}][%{function}:%{line}]  %{message}";
ThreadAppLog* g_instance = nullptr;
} // namespace

// Creation takes no lock, so the first call has to come before other threads can log;
// KoMeetingMain makes it when it installs the handler.
ThreadAppLog* ThreadAppLog::Instance()
{
    if (!g_instance)
        g_instance = new ThreadAppLog();
    return g_instance;
}

ThreadAppLog::ThreadAppLog()
    : QThread(nullptr)
{
    // Moves the object into the thread it represents, which Qt allows only for an object without a
    // parent. WriteLogText then runs in that thread's event loop in the order of the queued
    // signals; EndProcess relies on this order when it waits for earlier lines.
    moveToThread(this);
    start(QThread::InheritPriority);
    connect(this, &ThreadAppLog::sigWriteLog, this, &ThreadAppLog::WriteLogText);
}

QString ThreadAppLog::LogDir()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/log");
}

QString ThreadAppLog::DailyFileName(const QDate& day)
{
    return QStringLiteral("KoMeeting_%1.txt").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

void ThreadAppLog::InstallLogHandle()
{
    qSetMessagePattern(QString::fromLatin1(kPattern));
    // Comes before the steps below so that their own messages reach the log file too.
    qInstallMessageHandler(LogMessageHandler);
    const QString dashes(61, QLatin1Char('-'));
    qDebug().noquote() << dashes;
    qDebug().noquote() << QStringLiteral("-------------------InstallLogHandle--------------------------");
    qDebug().noquote() << dashes;
    CleanLog();
    createTmpFrameDir();
    printExefileInfo();
}

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // Formatting happens here, not in the writer, so the time is that of the message and the
    // context is used while it is still valid.
    emit ThreadAppLog::Instance()->sigWriteLog(qFormatLogMessage(type, context, msg) + QStringLiteral("\r\n"));
}

void ThreadAppLog::WriteLogText(QString text)
{
    // Folder and file name are worked out anew for each message, so the first line after midnight
    // opens the next day's file.
    const QString dir = LogDir();
    userfiles::MakePrivateFolder(dir);
    QFile file(dir + QLatin1Char('/') + DailyFileName(QDate::currentDate()));
    // Has to be asked before open(), which creates the file.
    const bool fresh = !file.exists();
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (fresh)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Every line of the client and the middle layer passes here: no
        // phone number, token or key reaches the file.
        file.write(MaskLogSecrets(text).toLocal8Bit());
        file.close();
    }
}

void ThreadAppLog::CleanLog()
{
    CleanLogIn(LogDir(), QDate::currentDate());
}

void ThreadAppLog::CleanLogIn(const QString& dir, const QDate& today)
{
    // The fixed-width yyyyMMdd part makes name order equal date order. On the 10th the reference
    // is the file of the 7th: that of the 6th may go, that of the 7th stays.
    const QString reference = DailyFileName(today.addDays(-3));
    const QStringList names
        = QDir(dir).entryList({QStringLiteral("KoMeeting_*.txt")}, QDir::Files, QDir::Name);
    int remaining = names.size();
    qDebug() << "CleanLog begin";
    qDebug() << "logTmpFile:" << reference;
    qDebug() << "logDir:" << dir << ",lsFile num:" << remaining;
    for (const QString& name : names) {
        // Names are sorted, so the oldest go first. With four outdated files and no others, two
        // are deleted, remaining drops to 2 and the loop ends.
        if (remaining < 3)
            break;
        if (name < reference) {
            const QString path = QStringLiteral("%1/%2").arg(dir, name);
            QFile::remove(path);
            qDebug() << "delete log file:" << path;
            --remaining;
        }
    }
    qDebug() << "CleanLog end";
}

void ThreadAppLog::createTmpFrameDir()
{
    const QString path = QStringLiteral("%1/log/tmpFrame").arg(CGlobal::Instance().GetUserDataPath());
    qDebug() << "[ScreenMod]tmpFrameDir:" << path;
    if (!QDir(path).exists())
        qDebug() << "createTmpFrameDir ret:" << userfiles::MakePrivateFolder(path);
}

void ThreadAppLog::printExefileInfo()
{
    const QString program = CGlobal::GetProgramPath();
    const QStringList files = {QCoreApplication::applicationFilePath(), program + QStringLiteral("/KOScreenMod.dll"),
                               program + QStringLiteral("/KoRTCEngine.dll")};
    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    for (const QString& name : files) {
        // A file that does not exist has invalid times, which print as empty text.
        const QFileInfo info(name);
        qDebug() << name << ",createTime:" << info.birthTime().toString(fmt)
                 << ",lastModify:" << info.lastModified().toString(fmt);
    }
}
