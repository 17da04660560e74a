#pragma once

#include <QString>

// Helpers shared by the cglobal_<concern>.cpp files.

// Copies a folder with everything below it; existing files are kept.
void CopyFolderRecursively(const QString& from, const QString& to);

// Forget the one-time flags of the process (tests start up afresh).
void ResetVersionFlags();
void ResetToolState();
