#pragma once
// Start-up clean-up of what earlier installations left: install logs are
// copied into the log folder; old installer packages, the replaced version's
// folder and older sibling version folders are deleted. Deleting happens
// only inside the own install root: the folder above the program folder,
// and only when it holds the installer's marker file ".komeeting-install".
// Links are removed as links, never followed.

#include <QString>

constexpr const char* kInstallMarker = ".komeeting-install";

bool IsAllDigitW(const QString& text);
bool IsVersionDirName(const QString& name);
// -1, 0, 1 comparing the leading numbers of two version texts.
int CompareVersions(const QString& a, const QString& b);

// The install root of a program folder: its parent when that holds the
// marker file, else empty (then nothing is deleted).
QString InstallRootOf(const QString& programDir);

void CopyInstallLogs();
void ClearOldInstaller();
void ClearLastPackage();
void ClearOldVerInSameDir();

// The same operations on explicit folders (start-up passes its own).
void ClearOldInstallerIn(const QString& workDir, const QString& programDir, const QString& currentVersion);
void ClearLastPackageIn(const QString& programDir, const QString& currentVersion);
void ClearOldVerInSameDirIn(const QString& programDir, const QString& currentVersion);
// Deletes a folder tree; false when it refuses (the protected path, or a
// path outside `root` when a root is given).
bool DeleteDirectory(const QString& path, const QString& protectedPath, const QString& root = QString());
