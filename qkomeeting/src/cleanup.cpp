/*
 * Removes what earlier versions left on disk: installer packages, the directory named in the ini
 * file as the last version, and older version directories beside the running one. It also copies
 * the setup logs into the user's log folder. The Clear functions without arguments pass the
 * program path and the running version to their "In" counterparts, which do the work. What may go
 * is limited to the install root, which InstallRootOf recognises by a marker file; without the
 * marker the root is empty and nothing is cleared. Directories are removed through
 * DeleteDirectory, which checks the root again at each level.
 */
#include "cleanup.h"

#include <komeetingdll/userfiles.h>

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QRegularExpression>
#include <QStringList>

#include <platform/folders.h>

#include <algorithm>

namespace {

// Gives paths one spelling, so that they can be compared as text: backslashes become slashes, a
// relative path is made absolute, and "." and ".." are folded. IsInside relies on this, since
// "root/../other" would otherwise pass as inside root.
QString Canonical(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

// True when `path` lies strictly inside `root` (both canonical, no links
// resolved: a link inside the root is removed as a link).
bool IsInside(const QString& path, const QString& root)
{
    // The added slash keeps "/app2" from counting as inside "/app", and the root itself is not
    // inside either. An empty root contains nothing.
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

QString CurrentVersion()
{
    return QString::fromStdString(CGlobal::Instance().GetKoMeetingVerName());
}

} // namespace

bool IsAllDigitW(const QString& text)
{
    // Only the ASCII digits pass, not other Unicode ones. An empty text passes too, so callers
    // split with SkipEmptyParts first.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool IsVersionDirName(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QStringList pieces;
    for (const QString& part : parts)
        pieces << part.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() == 1)
        return pieces.size() == 4 && std::all_of(pieces.begin(), pieces.end(), IsAllDigitW);
    if (parts.size() == 2 && pieces.size() >= 4)
        return std::all_of(pieces.begin(), pieces.begin() + 4, IsAllDigitW) && IsAllDigitW(parts[1]);
    return false;
}

int CompareVersions(const QString& a, const QString& b)
{
    const QStringList x = a.split(QRegularExpression(QStringLiteral("[._]")), Qt::SkipEmptyParts);
    const QStringList y = b.split(QRegularExpression(QStringLiteral("[._]")), Qt::SkipEmptyParts);
    for (int i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qulonglong p = x.value(i).toULongLong();
        const qulonglong q = y.value(i).toULongLong();
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

QString InstallRootOf(const QString& programDir)
{
    const QString parent = Canonical(programDir + QStringLiteral("/.."));
    // The marker proves that the parent is an install directory and not just any folder the
    // program was put in. Callers must take the empty result as "delete nothing".
    return QFileInfo(parent + QLatin1Char('/') + QLatin1String(kInstallMarker)).isFile() ? parent : QString();
}

void CopyInstallLogs()
{
    // The setup program's temp folder under the roaming application data.
    const QString appData = QString::fromStdWString(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData));
    if (appData.isEmpty()) {
        qDebug() << "CopyInstallLogs: no application data folder";
        return;
    }
    const QString logDir = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/log");
    userfiles::MakePrivateFolder(logDir);
    for (const char* name : {"install.log", "install001.log"}) {
        const QString from = appData + QStringLiteral("/temp/") + QLatin1String(name);
        const QString to = logDir + QLatin1Char('/') + QLatin1String(name);
        // A missing source is skipped before the remove, so a log copied earlier is kept.
        if (!QFileInfo(from).isFile())
            continue;
        // QFile::copy does not overwrite, so the old copy has to go first.
        QFile::remove(to);
        QFile::copy(from, to);
    }
}

void ClearOldInstaller()
{
    ClearOldInstallerIn(QDir::currentPath(), CGlobal::GetProgramPath(), CurrentVersion());
}

void ClearOldInstallerIn(const QString& workDir, const QString& programDir, const QString& currentVersion)
{
    const QString root = InstallRootOf(programDir);
    const QString dir = Canonical(workDir);
    // An empty root also ends here: the canonical working directory is never empty, and nothing
    // lies inside an empty root.
    if (dir != root && !IsInside(dir, root))
        return;
    const QStringList names = QDir(dir).entryList({QStringLiteral("KoClass_*.exe")}, QDir::Files | QDir::System);
    for (const QString& name : names) {
        // Cuts off the 8 characters of "KoClass_" and the 4 of ".exe": "KoClass_3.4.0.exe" leaves
        // "3.4.0".
        const QString version = name.mid(8, name.size() - 8 - 4);
        // Versions compare part by part as numbers: 3.10 is newer than 3.4.
        static const QRegularExpression numbers(QStringLiteral("^\\d+(\\.\\d+)*$"));
        // A name such as "KoClass_3.4.0 (1).exe" fails the pattern and stays, as does a package of
        // the running version.
        if (numbers.match(version).hasMatch() && CompareVersions(version, currentVersion) < 0) {
            qDebug() << "Delete install package: " << name;
            QFile::remove(dir + QLatin1Char('/') + name);
        }
    }
}

void ClearLastPackage()
{
    ClearLastPackageIn(CGlobal::GetProgramPath(), CurrentVersion());
}

void ClearLastPackageIn(const QString& programDir, const QString& currentVersion)
{
    const QString iniPath = programDir + QStringLiteral("/user_data/windows_only.ini");
    QSettings ini(iniPath, QSettings::IniFormat);
    const QString last = ini.value(QStringLiteral("install/last_version")).toString();
    qDebug() << "lastVersion: " << last;
    // With no value, or a path that no longer exists, the ini file is left as it is.
    if (last.isEmpty() || !QFileInfo::exists(QString(last).replace(QLatin1Char('\\'), QLatin1Char('/'))))
        return;
    const QString lastPath = Canonical(last);
    const QString own = Canonical(programDir);
    const QString root = InstallRootOf(programDir);
    const QString name = QFileInfo(lastPath).fileName();
    // The path comes from a file, so all conditions must hold before a delete: not the running
    // program's directory, a version-like name, inside the install root, and older than the
    // running version. The value is cleared below even when one of them fails.
    if (lastPath.compare(own, Qt::CaseInsensitive) != 0 && IsVersionDirName(name) && IsInside(lastPath, root)
        && CompareVersions(name, currentVersion) < 0) {
        qDebug() << "delete lastVersion: " << lastPath;
        DeleteDirectory(lastPath, own, root);
        qDebug() << "end delete lastVersion";
    }
    // The value read is the one used up.
    ini.setValue(QStringLiteral("install/last_version"), QString());
}

void ClearOldVerInSameDir()
{
    ClearOldVerInSameDirIn(CGlobal::GetProgramPath(), CurrentVersion());
}

void ClearOldVerInSameDirIn(const QString& programDir, const QString& currentVersion)
{
    const QString root = InstallRootOf(programDir);
    if (root.isEmpty())
        return;
    const QString own = QFileInfo(Canonical(programDir)).fileName();
    for (const QFileInfo& entry : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString name = entry.fileName();
        // Links, the running directory, names that are no version, and equal or newer versions are
        // all passed over. Own names are compared without regard to case, as the file system may
        // spell them differently.
        if (entry.isSymLink() || name.compare(own, Qt::CaseInsensitive) == 0 || !IsVersionDirName(name)
            || CompareVersions(name, currentVersion) >= 0)
            continue;
        const QString path = root + QLatin1Char('/') + name;
        qDebug() << "delete old version: " << path;
        DeleteDirectory(path, QString(), root);
        qDebug() << "end delete old version";
    }
}

// Empties the directory depth first and then removes it. False means it was refused, as protected
// or outside the root; true means the removal was attempted, not that everything is gone.
bool DeleteDirectory(const QString& path, const QString& protectedPath, const QString& root)
{
    const QString canonical = Canonical(path);
    if (!protectedPath.isEmpty() && canonical.compare(Canonical(protectedPath), Qt::CaseInsensitive) == 0) {
        qDebug() << "When remove the old version, Ignore delete the subdir: " << path;
        return false;
    }
    if (!root.isEmpty() && !IsInside(canonical, root))
        return false;
    // Hidden and system entries must be listed too, since one left behind would keep rmdir from
    // removing the directory.
    const QFileInfoList entries
        = QDir(canonical).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString full = canonical + QLatin1Char('/') + entry.fileName();
        // isDir also holds for a link to a directory, so the link test keeps the walk from
        // emptying the link's target.
        if (entry.isDir() && !entry.isSymLink()) {
            // The protected path is compared at the top level only; the root is passed on and
            // checked for each subdirectory.
            DeleteDirectory(full, QString(), root);
            continue;
        }
        // Files and links (to anything) are removed themselves.
        const bool ok = QFile::remove(full);
        // Programs are logged either way, other files only when the removal fails.
        if (entry.fileName().endsWith(QStringLiteral(".exe")))
            qDebug() << "DeleteDirectory: delete file [" << full << "]" << (ok ? " ok" : " fail");
        else if (!ok)
            qDebug() << "DeleteDirectory: delete file [" << full << "] fail";
    }
    // Removes only an empty directory, so a file that could not be deleted also keeps the
    // directories above it.
    QDir().rmdir(canonical);
    return true;
}
