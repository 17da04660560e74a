#pragma once

#include "komeetingdll/komeetingdll_global.h"

#include <QString>

// The user's data and logs stay the user's: folders 0700 and files 0600,
// whatever the umask of the process and whatever an earlier version left.
namespace userfiles {

// Makes the folder (and missing parents) and closes it to everyone else.
// False when it cannot be made or is not a real folder of this user's.
KOMEETINGDLL_EXPORT bool MakePrivateFolder(const QString& path);

// Takes group and other rights off a file of this user's (no-op when it is
// missing or a link).
KOMEETINGDLL_EXPORT void MakePrivateFile(const QString& path);

// The folder 0700 and everything below it closed to others (folders 0700,
// files without group and other rights), links neither followed nor changed.
KOMEETINGDLL_EXPORT void MakePrivateTree(const QString& folder);

// Whether a folder may hold the user's data as it is: a real folder owned by
// this user that only this user can write.
KOMEETINGDLL_EXPORT bool FolderIsUsersOwn(const QString& path);

} // namespace userfiles
