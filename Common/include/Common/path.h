#pragma once

// Where the whiteboard stack's files live. "/" is the separator here.
#include <string>

namespace Util::Path {

constexpr wchar_t kSep = L'/';

// Folder of the running program's file (cut before its last separator).
std::wstring GetExeFolder2();
// Tests point the module folder at a private folder; empty restores it.
void SetModuleFolderForTesting(const std::wstring& folder);

void SetIsKoChatStart(bool chatStart);
bool GetIsKoChatStart();
// The roaming application-data folder ($XDG_CONFIG_HOME, else ~/.config).
std::wstring GetRoamingAppDataFolder();

// Module folder + "/Log/WhiteBoard" (under the roaming folder's
// "/KoChatMeeting" with the chat-start flag); created when create != 0.
std::wstring GetLogFolder(int create);

bool CreateDirectories(const std::wstring& path);
// 1 when the path exists and is not a folder.
int IsFilePath(const std::wstring& path);
// 1 when a file or folder of that name exists.
int IsFileExist(const std::wstring& path);

} // namespace Util::Path
