#include "Common/path.h"

#include "Common/textconvert.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"
#include "basisbuild.h"

#include <platform/folders.h>
#include <platform/process.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Util::Path {

namespace {

constexpr long kENotImpl = static_cast<long>(0x80004001L);
constexpr uint64_t kErrorFileNotFound = 2;

struct Session {
    std::mutex lock; // guards the texts below against torn reads
    CStringW uidText;
    uint32_t uid = 0;
    CStringW roomCode;
    std::string userName;
    std::map<uint32_t, std::string> nickNames;
    bool chatStart = false;
    bool imChannel = false;
    bool isPrivate = false;
    int32_t deviceType = 0;
    std::string deviceId;
    std::string customerId;
    std::wstring startedBoards;
    int32_t useWbId = 0;
    CStringW exeFolder;
    std::wstring moduleOverride;
    ShellLauncher launcher;
};

Session& S()
{
    static Session* s = new Session;
    return *s;
}

std::string narrow(const CStringW& p)
{
    return Util::Format::WideToUtf8(p.str());
}

const CStringW sep(std::wstring(1, kSep));

// A single file-name component from outside text.
CStringW safeName(const std::wstring& text)
{
    std::wstring s = text;
    for (wchar_t& c : s)
        if (c == L'/' || c == L'\\' || c == L'\0')
            c = L'_';
    if (s == L"." || s == L"..")
        s.assign(s.size(), L'_');
    return CStringW(s);
}

CStringW onRequest(const CStringW& path, int create)
{
    if (create)
        CreateDirectories(path);
    return path;
}

CStringW always(const CStringW& path)
{
    if (!IsExists(path))
        CreateDirectories(path);
    return path;
}

CStringW dataRoot()
{
    if (GetIsKoChatStart())
        return CStringW(GetRoamingAppDataFolder()) + L"/KoChatMeeting";
    return GetExeFolder2();
}

CStringW lastSepSplit(const CStringW& path, bool before)
{
    const int at = path.ReverseFind(kSep);
    if (at < 0)
        return CStringW();
    return before ? path.Left(at) : path.Mid(at + 1);
}

uint64_t launch(const std::wstring& program, const std::vector<std::wstring>& args)
{
    ShellLauncher l;
    {
        std::lock_guard<std::mutex> g(S().lock);
        l = S().launcher;
    }
    if (l)
        return l(program, args);
    platform::ProcessOptions options;
    options.detached = true;
    platform::Process p = platform::StartProcess(program, args, options);
    return p.valid() ? 0 : (p.error() ? p.error() : 1);
}

bool openableType(const CStringW& path)
{
    static const wchar_t* const kTypes[] = {L".pdf", L".txt", L".doc", L".docx", L".xls", L".xlsx", L".ppt",
                                            L".pptx", L".jpg", L".jpeg", L".png", L".gif", L".bmp", L".webp",
                                            L".svg", L".mp4", L".mp3", L".wav", L".avi", L".mkv", L".mov",
                                            L".log", L".csv", L".zip"};
    CStringW ext = GetFileExt(path);
    ext.MakeLower();
    for (const wchar_t* t : kTypes)
        if (ext == CStringW(t))
            return true;
    return false;
}

} // namespace

// ---- session values ----

int SetCurrentUID(const CStringW& uid)
{
    if (uid.IsEmpty())
        return 0;
    std::lock_guard<std::mutex> g(S().lock);
    S().uidText = uid;
    return 1;
}

CStringW GetCurrentUIDStr()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().uidText;
}

int SetCurrentUIDInt(uint32_t uid)
{
    if (!uid)
        return 0;
    S().uid = uid;
    return 1;
}

uint32_t GetCurrentUID() { return S().uid; }

int SetRoomCode(const CStringW& code)
{
    std::lock_guard<std::mutex> g(S().lock);
    if (S().uidText.IsEmpty())
        return 0;
    S().roomCode = code;
    return 1;
}

CStringW GetRoomCode()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().roomCode;
}

int SetCurrentUserNameUtf8(const std::string& name)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().userName = name;
    return 1;
}

std::string GetCurrentUserNameUtf8()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().userName;
}

namespace {
uint32_t NickKey(uint32_t uid)
{
    return basis::ThisBasisBuild().onePeerNickName ? 0u : uid;
}
} // namespace

void SetPeerNickNameUtf8(const std::string& name, uint32_t uid)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().nickNames[NickKey(uid)] = name;
}

std::string GetPeerNickNameUtf8(uint32_t uid)
{
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().nickNames.find(NickKey(uid));
    return it == S().nickNames.end() ? std::string() : it->second;
}

std::string GetPeerNickNameAnsi(uint32_t uid)
{
    return GetPeerNickNameUtf8(uid); // the ANSI code page is UTF-8 here
}

std::wstring GetPeerNickNameW(uint32_t uid)
{
    return Util::Format::Utf8ToWide(GetPeerNickNameUtf8(uid));
}

int SetIsKoChatStart(bool flag)
{
    S().chatStart = flag;
    return 1;
}
bool GetIsKoChatStart() { return S().chatStart; }
int SetIsKoIMChannel(bool flag)
{
    S().imChannel = flag;
    return 1;
}
int GetIsKoIMChannel() { return S().imChannel ? 1 : 0; }
void SetKoIsPrivate(bool flag) { S().isPrivate = flag; }
bool GetKoIsPrivate() { return S().isPrivate; }
void SetKoDeviceType(int32_t type) { S().deviceType = type; }
int32_t GetKoDeviceType() { return S().deviceType; }

void SetKoDeviceId(const std::string& id)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().deviceId = id;
}
std::string GetKoDeviceId()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().deviceId;
}
void SetKoCustomerId(const std::string& id)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().customerId = id;
}
std::string GetKoCustomerId()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().customerId;
}
void SetKoStartedBoardList(const std::wstring& text)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().startedBoards = text;
}
std::wstring GetKoStartedBoardList()
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().startedBoards;
}
void SetKoUseWbId(int32_t id) { S().useWbId = id; }
int32_t GetKoUseWbId() { return S().useWbId; }

int SetExeFolder(const CStringW& folder)
{
    const CStringW std = StdFilePath(folder);
    std::lock_guard<std::mutex> g(S().lock);
    S().exeFolder = std;
    return 1;
}

CStringW GetExeFolder()
{
    {
        std::lock_guard<std::mutex> g(S().lock);
        if (!S().exeFolder.IsEmpty())
            return S().exeFolder;
    }
    // Never set: the running program's folder, so the install, resource and
    // config folders derived from it never fall back to the file system root.
    return GetExeFolder2();
}

// ---- roots ----

CStringW GetInstallFolder()
{
    return lastSepSplit(GetExeFolder(), true);
}

CStringW GetExeFolder2()
{
    {
        std::lock_guard<std::mutex> g(S().lock);
        if (!S().moduleOverride.empty())
            return CStringW(S().moduleOverride);
    }
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return CStringW();
    const std::wstring path = Util::Format::Utf8ToWide(std::string(buf, static_cast<size_t>(n)));
    const size_t cut = path.find_last_of(L"/\\");
    return CStringW(cut == std::wstring::npos ? path : path.substr(0, cut));
}

void OverrideModuleFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().moduleOverride = folder;
}

std::wstring GetRoamingAppDataFolder()
{
    return platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData);
}

// ---- folder tree ----

CStringW GetCfgFolder() { return GetInstallFolder() + L"/Config"; }
CStringW GetResFolder() { return GetInstallFolder() + L"/Resource"; }
CStringW GetResXmlFolder() { return GetResFolder() + L"/xml"; }
CStringW GetResHtmlFolder() { return GetResFolder() + L"/html"; }
CStringW GetResSoundFolder() { return GetResFolder() + L"/sound"; }
CStringW GetResMatFolder() { return GetResFolder() + L"/Material"; }
CStringW GetMoiveFilePath() { return GetResMatFolder() + L"/movie"; }
CStringW GetResImageFolder() { return GetResFolder() + L"/images"; }
CStringW GetResEmojiFolder() { return GetResFolder() + L"/emoji/unicode"; }
CStringW GetResToolsFolder() { return GetResFolder() + L"/Tools"; }

CStringW GetCefResPath()
{
    // The parent of the module folder.
    const CStringW module = GetExeFolder2();
    const int at = module.ReverseFind(kSep);
    if (at < 0)
        return CStringW();
    return module.Left(at) + L"/CefRes";
}

CStringW GetLogFolder(int create)
{
    const CStringW folder = GetIsKoChatStart() ? CStringW(GetRoamingAppDataFolder()) + L"/KoChatMeeting/Log/WhiteBoard"
                                               : GetExeFolder2() + L"/Log/WhiteBoard";
    return onRequest(folder, create);
}

CStringW GetDataFolder(int create)
{
    const CStringW root = dataRoot();
    if (create)
        CreateDirectories(root + L"/user_data");
    return onRequest(root + L"/user_data/WhiteBoard", create);
}

CStringW GetDTmpFolder(int create) { return onRequest(GetDataFolder(0) + L"/Temp", create); }
CStringW GetDocCacheFolder(int create) { return onRequest(GetDTmpFolder(0) + L"/parseCache", create); }
CStringW GetUrlThumbFolder(int create) { return onRequest(GetDTmpFolder(0) + L"/UrlThumb", create); }
CStringW GetAppReportFolder(int create)
{
    if (create)
        GetDTmpFolder(1);
    return onRequest(GetDTmpFolder(0) + L"/Report", create);
}
CStringW GetDUpgradeFolder(int create) { return onRequest(GetDataFolder(0) + L"/Upgrade", create); }
CStringW GetMetaFolder(int create) { return onRequest(GetDataFolder(0) + L"/Meta", create); }
CStringW GetCefCachePath(int create) { return onRequest(GetDataFolder(0) + L"/CefCachePath", create); }
CStringW GetCefUserPath(int create) { return onRequest(GetDataFolder(0) + L"/CefUserPath", create); }

CStringW GetUserFolder(int create)
{
    return onRequest(GetDataFolder(0) + sep + safeName(GetCurrentUIDStr().str()), create);
}

CStringW GetUserPicFolder() { return always(GetUserFolder(0) + L"/UserPic"); }
CStringW GetCorpPicFolder() { return always(GetUserFolder(0) + L"/CorpPic"); }
CStringW GetRecvFolder()
{
    always(GetUserFolder(0));
    return always(GetUserFolder(0) + L"/Recv");
}
CStringW GetRecvImageFolder() { return always(GetRecvFolder() + L"/Image"); }
CStringW GetUserMaterialPath(int create) { return onRequest(GetUserFolder(0) + L"/Material", create); }
CStringW GetUserMaterialFolder(uint64_t id)
{
    return always(GetUserMaterialPath(0) + sep + CStringW(std::to_wstring(id)));
}
CStringW GetUserImagePath() { return always(GetUserFolder(0) + L"/Image"); }
CStringW GetUserConverFolder(const CStringW& name)
{
    return always(GetUserFolder(0) + L"/FileConver" + sep + safeName(name.str()));
}
CStringW GetUserCourseBKPath(int create) { return onRequest(GetUserFolder(0) + L"/Picture/CourseBK", create); }
CStringW GetUserImageCutPath() { return always(GetUserFolder(0) + L"/Picture/ImageCut"); }
CStringW GetUserImageIntroPath() { return always(GetUserFolder(0) + L"/Picture/ImageIntro"); }
CStringW GetQRCodePath() { return always(GetUserFolder(0) + L"/Picture/QRCode"); }
CStringW GetClassRoomQRCodePath() { return always(GetUserFolder(0) + L"/Picture/QRCode/ClassRoom"); }
CStringW GetDesktopSharePath() { return always(GetUserFolder(0) + L"/Picture/DesktopShare"); }
CStringW GetUserCatchFolder() { return always(GetUserFolder(0) + L"/Picture/Catch"); }
CStringW GetUserCoursePath(uint64_t id)
{
    return always(GetUserFolder(0) + L"/Course" + sep + CStringW(std::to_wstring(id)));
}
CStringW GetMP4FilePath(uint64_t id) { return always(GetUserCoursePath(id) + L"/MP4"); }
CStringW GetSnapshotFilePath(uint64_t id) { return always(GetUserCoursePath(id) + L"/Snapshot"); }
CStringW GetIntermediateFilePath(uint64_t id) { return always(GetUserCoursePath(id) + L"/Intermediate"); }

CStringW GetMP4CfgPath(const wchar_t* name)
{
    if (!name || !*name)
        return CStringW();
    return always(GetUserFolder(0) + L"/Record" + sep + safeName(name));
}

CStringW GetUserWhiteBoardPath(int create) { return onRequest(GetUserFolder(0) + L"/WhiteBoard", create); }
CStringW GetUserWhiteBoardFolder(uint64_t id)
{
    return GetUserWhiteBoardPath(0) + sep + CStringW(std::to_wstring(id));
}

CStringW GetCourseFilePath()
{
    const CStringW downloads(platform::GetKnownFolderPath(platform::KnownFolder::Downloads));
    if (!downloads.IsEmpty()) {
        if (!IsDirectory(downloads))
            CreateDirectories(downloads);
        if (IsDirectory(downloads))
            return downloads;
    }
    const CStringW fallback = GetUserFolder(0) + L"/CourseFile";
    if (!IsDirectory(fallback))
        CreateDirectories(fallback);
    return fallback;
}

CStringW GetZelLive2Path()
{
    wchar_t buf[PATH_MAX];
    if (!MyGetFolderPath(5, buf))
        return CStringW();
    return CStringW(buf) + L"/zellive";
}

CStringW GetLocalAppDataPath()
{
    return CStringW(GetRoamingAppDataFolder());
}

std::wstring GetMaterialFilePath(uint64_t id, uint32_t page)
{
    return GetUserMaterialFolder(id).str() + Util::Format::FormatW(L"/%d.jpg", static_cast<int>(page));
}

CStringW GetWhiteBoardThumbPath(uint64_t boardId, int page)
{
    return GetUserWhiteBoardFolder(boardId) + CStringW(Util::Format::FormatW(L"/%d_thumb.jpg", page));
}

std::wstring GetCommonFilePath(const std::wstring& name)
{
    size_t at = name.find_last_of(L'\\');
    if (at == std::wstring::npos)
        at = name.find_last_of(L'/');
    const std::wstring last = at == std::wstring::npos ? name : name.substr(at + 1);
    return (GetUserImagePath() + sep + safeName(last)).str();
}

CStringW GetWhiteBoardThumbUrl(const CStringW& url, uint32_t& width, uint32_t& height)
{
    if (width <= 300 && height <= 300)
        return url;
    if (width == height) {
        width = height = 300;
    } else {
        const float r = static_cast<float>(width) / static_cast<float>(height);
        if (width < height) {
            width = static_cast<uint32_t>(std::ceil(300.0f * r));
            height = 300;
        } else {
            width = 300;
            height = static_cast<uint32_t>(std::ceil(300.0f / r));
        }
    }
    // A handed-out address may already carry a query (a signed link).
    const wchar_t* joint = url.Find(L'?') < 0 ? L"?" : L"&";
    return CStringW(Util::Format::FormatW(L"%s%sx-oss-process=image/resize,l_%u", url.GetString(), joint, 300u));
}

// ---- helpers ----

bool CreateDirectories(const CStringW& path)
{
    std::error_code ec;
    std::filesystem::create_directories(narrow(path), ec);
    return !ec;
}

bool CreateParentDirectories(const CStringW& filePath)
{
    return CreateDirectories(GetParentDirPath(filePath));
}

bool IsExists(const CStringW& path)
{
    struct stat st{};
    return stat(narrow(path).c_str(), &st) == 0;
}

bool IsDirectory(const CStringW& path)
{
    struct stat st{};
    return stat(narrow(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const CStringW& path)
{
    struct stat st{};
    return stat(narrow(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int IsFileExist(const std::wstring& path)
{
    return IsExists(CStringW(path)) ? 1 : 0;
}

int IsFilePath(const CStringW& path)
{
    struct stat st{};
    return stat(narrow(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int GetFileTime(const CStringW& path, SYSTEMTIME& created, SYSTEMTIME& written, SYSTEMTIME& accessed)
{
    struct statx sx{};
    if (statx(AT_FDCWD, narrow(path).c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME | STATX_TYPE, &sx) != 0
        || S_ISDIR(sx.stx_mode))
        return 0;
    const int64_t birth = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    created = Util::TimeConvert::Time_tToLocalSystemTime(birth);
    written = Util::TimeConvert::Time_tToLocalSystemTime(sx.stx_mtime.tv_sec);
    accessed = Util::TimeConvert::Time_tToLocalSystemTime(sx.stx_atime.tv_sec);
    return 1;
}

CStringW GetFileName(const CStringW& path)
{
    const CStringW name = GetFileNameWithExt(path);
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CStringW GetFileNameWithExt(const CStringW& path)
{
    return lastSepSplit(path, false);
}

CStringW GetFileExt(const CStringW& path)
{
    const CStringW name = GetFileNameWithExt(path);
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? CStringW() : name.Mid(dot);
}

CStringW GetParentDirPath(const CStringW& path)
{
    return lastSepSplit(path, true);
}

CStringW GetParentDirName(const CStringW& path)
{
    return lastSepSplit(path, false);
}

CStringW StandardFilePath(const CStringW& path)
{
    if (!path.IsEmpty() && path.GetAt(path.GetLength() - 1) == kSep)
        return path.Left(path.GetLength() - 1);
    return path;
}

CStringW StdFilePath(const CStringW& path)
{
    std::wstring s = path.str();
    for (wchar_t& c : s)
        if (c == L'\\')
            c = kSep;
    auto replaceAll = [&s](const std::wstring& from, const std::wstring& to) {
        std::wstring out;
        size_t i = 0;
        while (i < s.size()) {
            if (s.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
            } else {
                out += s[i++];
            }
        }
        s = out;
    };
    replaceAll(L"/./", L"/");
    replaceAll(L"//", L"/");
    for (;;) {
        const size_t up = s.find(L"/../");
        if (up == std::wstring::npos || up == 0)
            break;
        const size_t before = s.rfind(kSep, up - 1);
        if (before == std::wstring::npos)
            break;
        s.erase(before, up + 3 - before);
    }
    return CStringW(s);
}

int ExtractCurrentPath(const CStringW& path, CStringW& first, CStringW& rest)
{
    const int at = path.Find(kSep);
    if (at < 0) {
        first = path;
        return 1;
    }
    first = path.Left(at);
    if (at + 1 < path.GetLength())
        rest = path.Mid(at + 1);
    return 1;
}

int SplitString(const CStringW& text, const CStringW& separator, std::list<CStringW>& pieces)
{
    pieces.clear();
    if (separator.IsEmpty() || text.IsEmpty())
        return 0;
    const std::wstring& s = text.str();
    const std::wstring& sepText = separator.str();
    size_t pos = 0;
    auto add = [&](const std::wstring& piece) {
        if (!piece.empty() && piece != sepText)
            pieces.emplace_back(piece);
    };
    for (;;) {
        const size_t at = s.find(sepText, pos);
        if (at == std::wstring::npos) {
            add(s.substr(pos));
            break;
        }
        add(s.substr(pos, at - pos));
        pos = at + sepText.size();
    }
    return static_cast<int>(pieces.size());
}

CStringW EscapeFileName(const wchar_t* name, const wchar_t* set, wchar_t replacement)
{
    if (!name)
        return CStringW();
    if (!set || !*set || !*name)
        return CStringW(name);
    std::wstring out;
    for (const wchar_t* p = name; *p; ++p) {
        if (std::wcschr(set, *p)) {
            if (replacement)
                out += replacement;
        } else {
            out += *p;
        }
    }
    return CStringW(out);
}

int GetCmdLineValue(const std::vector<CStringW>& args, const CStringW& key, CStringW& value)
{
    for (const CStringW& arg : args) {
        const int at = arg.Find(key.GetString());
        if (at < 0)
            continue;
        value = arg.Mid(at + key.GetLength());
        return 1;
    }
    return 0;
}

uint64_t OpenFile(const CStringW& path, int select)
{
    if (!IsExists(path))
        return kErrorFileNotFound;
    if (select || (!IsDirectory(path) && !openableType(path)))
        return launch(L"xdg-open", {GetParentDirPath(path).str()});
    return launch(L"xdg-open", {path.str()});
}

uint64_t OpenFolder(const CStringW& folder)
{
    if (!IsDirectory(folder))
        return kErrorFileNotFound;
    return launch(L"xdg-open", {folder.str()});
}

int OpenFileSelect(const CStringW& path)
{
    if (IsDirectory(path) || !IsExists(path))
        return 0;
    return launch(L"xdg-open", {GetParentDirPath(path).str()}) == 0 ? 1 : 0;
}

int DeleteFolder(const CStringW& folder, int recycle)
{
    if (recycle == 1 || folder.IsEmpty() || !IsDirectory(folder))
        return 0;
    std::error_code ec;
    std::filesystem::remove_all(narrow(folder), ec);
    return ec ? 0 : 1;
}

int DllRegister(const CStringW&) { return 0; }
int RegisterLocalServer(const CStringW&) { return 0; }

long CreateObjectFromDllFile(const CStringW&, void*, const GUID&, const GUID&, void** object)
{
    if (object)
        *object = nullptr;
    return kENotImpl;
}

int MyGetFolderPath(int folderId, wchar_t* buffer)
{
    if (!buffer)
        return 0;
    std::wstring path;
    switch (folderId) {
    case 5: path = platform::GetKnownFolderPath(platform::KnownFolder::Documents); break;
    case 0x1a: path = platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData); break;
    case 0x1c: path = platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData); break;
    case 0x10: path = platform::GetKnownFolderPath(platform::KnownFolder::Desktop); break;
    default: return 0;
    }
    if (path.empty() || path.size() >= PATH_MAX)
        return 0;
    std::wcscpy(buffer, path.c_str());
    return 1;
}

int FixedTimeMsgLoop(uint32_t ms)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    while (Util::Tick::GetTickCount64() - start < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(10, ms)));
    return 1;
}

void OverrideShellLauncher(ShellLauncher launcher)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().launcher = std::move(launcher);
}

} // namespace Util::Path
