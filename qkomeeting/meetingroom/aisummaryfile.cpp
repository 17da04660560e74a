/*
 * Turns a meeting theme and a date into an unused file name, measures the space left on a volume
 * and writes the summary text. ProposeFileName returns a bare name while WriteSummary takes a
 * path, so the caller joins folder and name.
 */
#include "aisummaryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace aisummary {

QString SafeFileNamePart(const QString& theme)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString part;
    part.reserve(theme.size());
    for (const QChar c : theme)
        part.append((c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c)) ? QChar('_') : c);
    // A name of dots alone (or hidden by a leading dot) is no plain name.
    while (part.startsWith(QLatin1Char('.')))
        part.remove(0, 1);
    return part.trimmed();
}

QString ProposeFileName(const QString& folder, const QString& theme, const QDate& date)
{
    QDir().mkpath(folder);
    const QString safeTheme = SafeFileNamePart(theme);
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    const QDir dir(folder);
    QString name = QStringLiteral("%1_AI总结%2.txt").arg(safeTheme, day);
    // When the plain name and "(2)" both exist in the folder, n reaches 3 and the "(3)" name is
    // returned.
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1_AI总结%2(%3).txt").arg(safeTheme, day, QString::number(n));
    return name;
}

qint64 FreeMegabytes(const QString& directory)
{
    const QStorageInfo storage(directory);
    if (!storage.isValid())
        return -1;
    // Integer division drops the remainder, so 1.9 MB free counts as 1.
    return storage.bytesAvailable() / (1024 * 1024);
}

bool WriteSummary(const QString& path, const QString& text, QString* error)
{
    // QSaveFile collects the bytes in a temporary file and replaces the target in commit(), so a
    // failed write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace aisummary
