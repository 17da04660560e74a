#include "kochatlog.h"

#include "platform/folders.h"
#include "platform/qt/textsegment.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace kochat {

namespace {

constexpr char kLinePattern[] = "[%{time hh:mm:ss.zzz}] [%{function}:%{line}] %{message}";
// Log days kept besides today.
constexpr int kKeptDays = 3;

std::mutex& writeLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void Log(const QString& line)
{
    QMessageLogger(nullptr, 0, "").debug().noquote() << line;
}

QString LogFolder()
{
    return QString::fromStdWString(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData)) +
           QStringLiteral("/KoChatMeeting/log");
}

QString LogFileName(const QDate& day)
{
    return QStringLiteral("KoChatComm_%1.txt").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

void CleanLog(const QString& folder, const QDate& today)
{
    Log(QStringLiteral("CleanLog begin"));
    // Names carry the date as yyyyMMdd, so name order is date order.
    const QString reference = LogFileName(today.addDays(-kKeptDays));
    Log(QStringLiteral("logTmpFile:") + reference);
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("KoChatComm_*.txt")}, QDir::Files, QDir::Name);
    Log(QStringLiteral("logDir:%1,lsFile num:%2").arg(folder).arg(files.size()));
    for (const QString& name : files) {
        if (name < reference) {
            const QString path = dir.filePath(name);
            Log(QStringLiteral("delete log file:") + path);
            QFile::remove(path);
        }
    }
    Log(QStringLiteral("CleanLog end"));
}

QString MaskSecrets(const QString& text)
{
    // A member whose name holds pwd, passwd, password or token, with a string
    // or bare value; the second form is the same inside an escaped JSON string.
    static const QRegularExpression plain(
        QStringLiteral(R"(("[^"\\]*(?:pwd|passwd|password|token)[^"\\]*"\s*:\s*)("(?:[^"\\]|\\.)*"|[^\s,}\]"]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression escaped(
        QStringLiteral(R"((\\"[^"\\]*(?:pwd|passwd|password|token)[^"\\]*\\"\s*:\s*)(\\"(?:[^"\\]|\\[^"])*\\"))"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(escaped, QStringLiteral("\\1\\\"***\\\""));
    masked.replace(plain, QStringLiteral("\\1\"***\""));
    return masked;
}

void InstallLogHandler()
{
    qSetMessagePattern(QString::fromLatin1(kLinePattern));
    qInstallMessageHandler(LogMessageHandler);
}

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A long text is shown cut, with its length: a message of the chat
    // application can be megabytes. Masked first, so no cut leaves half a
    // secret behind.
    const QString line =
        qFormatLogMessage(type, context, platform::CutForLog(MaskSecrets(message))) + QStringLiteral("\r\n");
    const QString folder = LogFolder();
    const QByteArray bytes = line.toUtf8();
    std::lock_guard<std::mutex> lk(writeLock());
    QDir().mkpath(folder);
    // Only this user may read it: the folder is shared with other programs.
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + LogFileName(QDate::currentDate()));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    (void)written;
    ::close(fd);
}

} // namespace kochat
