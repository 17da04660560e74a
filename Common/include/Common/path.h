#pragma once

// Where the whiteboard stack's files live, and who the current session
// belongs to. "/" is the separator here; no folder result ends with one.
// Outside text joined into a path (user id text, file names) is reduced to a
// single safe component first: separators become "_", and "." / ".." are
// never taken as a component.

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace Util::Path {

constexpr wchar_t kSep = L'/';

// ---- session values ----
int SetCurrentUID(const CStringW& uid);
CStringW GetCurrentUIDStr();
int SetCurrentUIDInt(uint32_t uid);
uint32_t GetCurrentUID();
int SetRoomCode(const CStringW& code);
CStringW GetRoomCode();
int SetCurrentUserNameUtf8(const std::string& name);
std::string GetCurrentUserNameUtf8();
// A peer's nick name by its user id; the older build keeps one for the
// whole process and passes the id over (its callers give none).
void SetPeerNickNameUtf8(const std::string& name, uint32_t uid = 0);
std::string GetPeerNickNameUtf8(uint32_t uid = 0);
std::string GetPeerNickNameAnsi(uint32_t uid = 0);
std::wstring GetPeerNickNameW(uint32_t uid = 0);
int SetIsKoChatStart(bool chatStart);
bool GetIsKoChatStart();
int SetIsKoIMChannel(bool flag);
int GetIsKoIMChannel();
void SetKoIsPrivate(bool flag);
bool GetKoIsPrivate();
void SetKoDeviceType(int32_t type);
int32_t GetKoDeviceType();
void SetKoDeviceId(const std::string& id);
std::string GetKoDeviceId();
void SetKoCustomerId(const std::string& id);
std::string GetKoCustomerId();
void SetKoStartedBoardList(const std::wstring& text);
std::wstring GetKoStartedBoardList();
void SetKoUseWbId(int32_t id);
int32_t GetKoUseWbId();
int SetExeFolder(const CStringW& folder);
CStringW GetExeFolder();

// ---- roots ----
CStringW GetInstallFolder();
// Folder of the running program's file.
CStringW GetExeFolder2();
// The roaming application-data folder.
std::wstring GetRoamingAppDataFolder();

// ---- folder tree ----
CStringW GetCfgFolder();
CStringW GetResFolder();
CStringW GetResXmlFolder();
CStringW GetResHtmlFolder();
CStringW GetResSoundFolder();
CStringW GetResMatFolder();
CStringW GetMoiveFilePath();
CStringW GetResImageFolder();
CStringW GetResEmojiFolder();
CStringW GetResToolsFolder();
CStringW GetCefResPath();
CStringW GetLogFolder(int create);
CStringW GetDataFolder(int create);
CStringW GetDTmpFolder(int create);
CStringW GetDocCacheFolder(int create);
CStringW GetUrlThumbFolder(int create);
CStringW GetAppReportFolder(int create);
CStringW GetDUpgradeFolder(int create);
CStringW GetMetaFolder(int create);
CStringW GetCefCachePath(int create);
CStringW GetCefUserPath(int create);
CStringW GetUserFolder(int create);
CStringW GetUserPicFolder();
CStringW GetCorpPicFolder();
CStringW GetRecvFolder();
CStringW GetRecvImageFolder();
CStringW GetUserMaterialPath(int create);
CStringW GetUserMaterialFolder(uint64_t materialId);
CStringW GetUserImagePath();
CStringW GetUserConverFolder(const CStringW& name);
CStringW GetUserCourseBKPath(int create);
CStringW GetUserImageCutPath();
CStringW GetUserImageIntroPath();
CStringW GetQRCodePath();
CStringW GetClassRoomQRCodePath();
CStringW GetDesktopSharePath();
CStringW GetUserCatchFolder();
CStringW GetUserCoursePath(uint64_t courseId);
CStringW GetMP4FilePath(uint64_t courseId);
CStringW GetSnapshotFilePath(uint64_t courseId);
CStringW GetIntermediateFilePath(uint64_t courseId);
CStringW GetMP4CfgPath(const wchar_t* name);
CStringW GetUserWhiteBoardPath(int create);
CStringW GetUserWhiteBoardFolder(uint64_t boardId);
CStringW GetCourseFilePath();
CStringW GetZelLive2Path();
// There are no short (8.3) names here: the folder's ordinary full path.
CStringW GetLocalAppDataPath();

std::wstring GetMaterialFilePath(uint64_t materialId, uint32_t page);
CStringW GetWhiteBoardThumbPath(uint64_t boardId, int page);
std::wstring GetCommonFilePath(const std::wstring& name);
CStringW GetWhiteBoardThumbUrl(const CStringW& url, uint32_t& width, uint32_t& height);

// ---- helpers ----
bool CreateDirectories(const CStringW& path);
bool CreateParentDirectories(const CStringW& filePath);
bool IsExists(const CStringW& path);
bool IsDirectory(const CStringW& path);
bool IsRegularFile(const CStringW& path);
int IsFileExist(const std::wstring& path);
int IsFilePath(const CStringW& path);
int GetFileTime(const CStringW& path, SYSTEMTIME& created, SYSTEMTIME& written, SYSTEMTIME& accessed);
CStringW GetFileName(const CStringW& path);
CStringW GetFileNameWithExt(const CStringW& path);
CStringW GetFileExt(const CStringW& path);
CStringW GetParentDirPath(const CStringW& path);
CStringW GetParentDirName(const CStringW& path);
CStringW StandardFilePath(const CStringW& path);
CStringW StdFilePath(const CStringW& path);
int ExtractCurrentPath(const CStringW& path, CStringW& first, CStringW& rest);
int SplitString(const CStringW& text, const CStringW& separator, std::list<CStringW>& pieces);
CStringW EscapeFileName(const wchar_t* name, const wchar_t* set, wchar_t replacement);
int GetCmdLineValue(const std::vector<CStringW>& args, const CStringW& key, CStringW& value);

// Shell helpers. Files are opened with the desktop's default application
// only for document, picture and media types; anything else (programs,
// scripts) opens its containing folder instead.
uint64_t OpenFile(const CStringW& path, int select);
uint64_t OpenFolder(const CStringW& folder);
int OpenFileSelect(const CStringW& path);
// Deletes the folder with its contents. There is no recycle bin here: with
// recycle = 1 nothing is deleted and the result is 0.
int DeleteFolder(const CStringW& folder, int recycle);
// No COM self-registration here: 0 / 0 / E_NOTIMPL.
int DllRegister(const CStringW& name);
int RegisterLocalServer(const CStringW& path);
long CreateObjectFromDllFile(const CStringW& library, void* outer, const GUID& classId, const GUID& interfaceId,
                             void** object);
int MyGetFolderPath(int folderId, wchar_t* buffer);
// Waits ms milliseconds (there is no thread message queue to pump); 1.
int FixedTimeMsgLoop(uint32_t ms);

// Runs a program with arguments, detached; returns 0 or a system error code.
using ShellLauncher = std::function<uint64_t(const std::wstring& program, const std::vector<std::wstring>& args)>;

} // namespace Util::Path
