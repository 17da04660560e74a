/*
 * Keeps the current user's identity and settings and finds cached head pictures and corporation
 * logos. One recursive lock guards the in-memory state, whose id selects the stored login item
 * that most getters and setters work on. Guests have their name, token, head URL and feature
 * version in memory instead, and some settings are held in ini files in the user folder. SetUserID
 * has to come first, since without an id most calls return an empty or zero value and store
 * nothing. The picture index is created on first use, follows picture-update signals and is taken
 * down by DoExit.
 */
#include <Service/usercache.h>

#include "headpicname.h"

#include <Common/path.h>
#include <Common/xdata/xdatautil.h>
#include <Service/serviceevent.h>
#include <Store/profilestore.h>
#include <platform/ini.h>
#include <platform/text.h>

#include <dirent.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace Aux::UserCache {

namespace {

// State that lasts only as long as the process. An empty id means that no user is set. The guest
// fields stand in for the login item while the guest flag is on, so nothing of a guest's name or
// token reaches the store through these setters.
struct Memory {
    CString id;
    int guest = 0;
    CString guestName;
    CString guestToken;
    CString guestHeadUrl;
    uint32_t guestFeatureVersion = 0;
    int loginJoin = 0;
    int loginCreateCorp = 0;
    std::wstring loginAutoEnroll;
    CString recordRoomCode;
    uint32_t recordVersion = 0;
};

// Recursive because locked functions call each other: GetUserPhoneFull, for one, holds it while
// calling GetUserPhone and GetUserPhoneRegion, which lock again.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}
Memory& M()
{
    static Memory memory;
    return memory;
}

bool HasId()
{
    return !M().id.IsEmpty();
}

// One read or write on the login item of the current id.
template <typename Fn>
int WithItem(Fn fn)
{
    // Returns 0 when there is no item, which looks the same as a 0 from `fn`. Callers that must
    // tell the two apart let `fn` return 1 and keep the read's own result in a captured variable.
    // The item is released here, so `fn` must not keep the pointer.
    IXData* item = nullptr;
    if (!Aux::Profile::Global::GetLoginItem(CString(M().id), &item, 0) || !item)
        return 0;
    const int result = fn(item);
    item->Release();
    return result;
}

CString ItemText(const wchar_t* key)
{
    // The read's result is dropped: a missing item and a missing key both leave the text empty.
    CString value;
    WithItem([&](IXData* item) { return Util::XData::GetIXDataStr(item, key, value); });
    return value;
}
uint32_t ItemU32(const wchar_t* key)
{
    uint32_t value = 0;
    WithItem([&](IXData* item) { return Util::XData::GetIXDataU32(item, key, value); });
    return value;
}
int SetItemText(const wchar_t* key, const CString& value)
{
    return WithItem([&](IXData* item) { return Util::XData::SetIXDataStr(item, key, value); });
}
int SetItemU32(const wchar_t* key, uint32_t value)
{
    return WithItem([&](IXData* item) { return Util::XData::SetIXDataU32(item, key, value); });
}

std::wstring UserFile(const wchar_t* name, int create)
{
    // Readers pass 0 and most writers pass 1, so that looking up a setting does not ask for the
    // folder to be created.
    return std::wstring(Util::Path::GetUserFolder(create).GetString()) + L"/" + name;
}
CString ReadIni(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                DWORD size)
{
    std::wstring buffer(size, L'\0');
    // The count returned leaves out the terminator, so the buffer is cut to the text itself:
    // reading "edu" with size 255 gives 3 and a three-character string. A longer value is cut to
    // 254 characters.
    const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, UserFile(file, 0).c_str());
    buffer.resize(n);
    return CString(buffer.c_str());
}

// ---- head-picture index -------------------------------------------------

class CHeadPicMgr {
public:
    // Picture updates are recorded only from here on, so the index has to exist before a download
    // finishes for its path to be noted.
    CHeadPicMgr() { ServiceEvent::UpdatePicture().connect(this, &CHeadPicMgr::OnUpdatePicture); }
    ~CHeadPicMgr() { ServiceEvent::UpdatePicture().disconnect(this); }

    int CheckUser(uint64_t uid, const CString& url, CString& path)
    {
        return Check(m_heads, Util::Path::GetUserPicFolder().GetString(), uid, url, path);
    }
    int CheckLogo(uint64_t corp, const CString& url, CString& path)
    {
        return Check(m_logos, Util::Path::GetCorpPicFolder().GetString(), corp, url, path);
    }
    CString Logo(uint64_t corp)
    {
        auto it = m_logos.find(corp);
        return it == m_logos.end() ? CString() : CString(it->second.c_str());
    }
    void RecordLogo(uint64_t corp, const std::wstring& path)
    {
        Record(m_logos, Util::Path::GetCorpPicFolder().GetString(), corp, path);
    }

private:
    using Map = std::map<uint64_t, std::wstring>;

    int Check(Map& map, const std::wstring& folder, uint64_t id, const CString& url, CString& path)
    {
        // The file name depends on the URL, so a changed URL gives another name and the old
        // picture no longer counts as a hit.
        const std::wstring expected = folder + L"/" + Service::HeadPicFileName(id, url).GetString();
        if (Service::IsFileInside(expected, folder)) {
            path = expected.c_str();
            Record(map, folder, id, expected);
            // Record deletes only the previously recorded file; this sweep also removes the
            // owner's files that the map does not know, such as those left by an earlier run.
            RemoveOtherFiles(folder, id, expected);
            return 1;
        }
        // On a miss the result is 0, yet `path` may still receive the last recorded picture, which
        // a caller can show until the new one arrives. Without a record `path` stays as it was.
        auto it = map.find(id);
        if (it != map.end() && !it->second.empty())
            path = it->second.c_str();
        return 0;
    }

    // A replaced picture's file is deleted only when it really lies in the
    // picture folder.
    static void Record(Map& map, const std::wstring& folder, uint64_t id, const std::wstring& path)
    {
        auto it = map.find(id);
        if (it != map.end()) {
            // Recording the same path again must stop here, or the file in use would be deleted by
            // the next step.
            if (EqualNoCase(it->second, path))
                return;
            DeleteInside(it->second, folder);
            map.erase(it);
        }
        // An empty path records nothing, so it serves to drop the old entry together with its
        // file.
        if (!path.empty())
            map[id] = path;
    }

    static bool EqualNoCase(const std::wstring& a, const std::wstring& b)
    {
        return _wcsicmp(a.c_str(), b.c_str()) == 0;
    }

    static void DeleteInside(const std::wstring& path, const std::wstring& folder)
    {
        if (!Service::IsFileInside(path, folder))
            return;
        std::error_code ec;
        // The error code is taken and ignored: a file that cannot be removed simply stays.
        std::filesystem::remove(std::filesystem::path(platform::WideToUtf8(path)), ec);
    }

    static void RemoveOtherFiles(const std::wstring& folder, uint64_t id, const std::wstring& keep)
    {
        // The underscore ends the id, so owner 12 looks for "12_" and leaves the files of owner
        // 123 alone.
        const std::wstring prefix = Service::HeadPicPrefix(id);
        std::error_code ec;
        // With the error code a missing folder gives an empty range, and the loop does nothing.
        for (const auto& entry : std::filesystem::directory_iterator(platform::WideToUtf8(folder), ec)) {
            const std::wstring name = platform::Utf8ToWide(entry.path().filename().string());
            const std::wstring full = folder + L"/" + name;
            if (name.rfind(prefix, 0) == 0 && !EqualNoCase(full, keep))
                DeleteInside(full, folder);
        }
    }

    // Handles the update signal and takes the lock itself, as it does not come through the public
    // functions. A nonzero result leaves the index alone, and a null path counts as empty and
    // clears the owner's entry. Key types other than head picture and logo are ignored.
    void OnUpdatePicture(int result, UniKey owner, const wchar_t* path)
    {
        if (result != 0)
            return;
        std::lock_guard<std::recursive_mutex> lock(Lock());
        const std::wstring file = path ? path : L"";
        if (owner.key_type == E_KEY_USERHEAD)
            Record(m_heads, Util::Path::GetUserPicFolder().GetString(), owner.uid, file);
        else if (owner.key_type == E_KEY_CORPLOGO)
            Record(m_logos, Util::Path::GetCorpPicFolder().GetString(), owner.uid, file);
    }

    Map m_heads;
    Map m_logos;
};

std::unique_ptr<CHeadPicMgr>& Index()
{
    // Never destroyed at exit: its end belongs to the library's exit calls.
    static auto* index = new std::unique_ptr<CHeadPicMgr>();
    return *index;
}
// Call with the lock held, as the callers here do; otherwise two threads could each create an
// index.
CHeadPicMgr& EnsureIndex()
{
    if (!Index())
        Index() = std::make_unique<CHeadPicMgr>();
    return *Index();
}

// The first file of `id` in `folder`, by the id-and-underscore prefix.
bool FindOwnerFile(const std::wstring& folder, uint64_t id, CString& path)
{
    const std::wstring prefix = Service::HeadPicPrefix(id);
    std::error_code ec;
    // The directory order is unspecified, so with several files of one owner any of them may be
    // returned. `path` is written only on success.
    for (const auto& entry : std::filesystem::directory_iterator(platform::WideToUtf8(folder), ec)) {
        const std::wstring name = platform::Utf8ToWide(entry.path().filename().string());
        if (name.rfind(prefix, 0) == 0 && entry.is_regular_file(ec)) {
            path = (folder + L"/" + name).c_str();
            return true;
        }
    }
    return false;
}

} // namespace

// Declares a local named `lock` that holds until the enclosing scope ends, so it can be used once
// per scope.
#define KM_LOCK std::lock_guard<std::recursive_mutex> lock(Lock())

int SetUserID(CString id, int guest)
{
    KM_LOCK;
    // An empty id keeps the previous one and changes only the guest flag; ClearUser is what
    // removes the id.
    if (!id.IsEmpty())
        M().id = id;
    M().guest = guest;
    return 1;
}
int GetGuest()
{
    KM_LOCK;
    return HasId() ? M().guest : 0;
}
uint32_t GetUserID()
{
    KM_LOCK;
    // The stored id only decides whether there is a user; the number itself comes from the path
    // library.
    return HasId() ? Util::Path::GetCurrentUID() : 0;
}
CString GetUserIDStr()
{
    KM_LOCK;
    return M().id;
}
void ClearUser()
{
    KM_LOCK;
    M().id = CString();
    M().guest = 0;
}

CString GetUserNameW()
{
    KM_LOCK;
    // The guest flag is tested before the id, so a guest's name is available even when no id is
    // set. The head URL getter and both setters follow the same order.
    if (M().guest)
        return M().guestName;
    return HasId() ? ItemText(L"name") : CString();
}
void SetUserName(CString name)
{
    KM_LOCK;
    if (M().guest)
        M().guestName = name;
    else if (HasId())
        SetItemText(L"name", name);
}
CString GetUserHeadURL()
{
    KM_LOCK;
    if (M().guest)
        return M().guestHeadUrl;
    return HasId() ? ItemText(L"head_url") : CString();
}
void SetUserHeadURL(CString url)
{
    KM_LOCK;
    if (M().guest)
        M().guestHeadUrl = url;
    else if (HasId())
        SetItemText(L"head_url", url);
}
// Without an id the store is asked with the empty id, which it refuses.
CString GetToken()
{
    KM_LOCK;
    return M().guest ? M().guestToken : ItemText(L"token");
}
void SetToken(CString token)
{
    KM_LOCK;
    if (M().guest)
        M().guestToken = token;
    else
        SetItemText(L"token", token);
}
uint32_t GetFeatureVersion()
{
    KM_LOCK;
    return M().guest ? M().guestFeatureVersion : ItemU32(L"FeatureVersion");
}
void SetFeatureVersion(uint32_t version)
{
    KM_LOCK;
    if (M().guest)
        M().guestFeatureVersion = version;
    else
        SetItemU32(L"FeatureVersion", version);
}

// Makes a getter and setter pair for a text in the login item. There is no guest branch: the id
// alone decides, and without one the getter is empty and the setter does nothing.
#define KM_ITEM_TEXT(Get, Set, key)                                                                                   \
    CString Get()                                                                                                    \
    {                                                                                                                \
        KM_LOCK;                                                                                                     \
        return HasId() ? ItemText(key) : CString();                                                                  \
    }                                                                                                                \
    void Set(CString value)                                                                                          \
    {                                                                                                                \
        KM_LOCK;                                                                                                     \
        if (HasId())                                                                                                 \
            SetItemText(key, value);                                                                                 \
    }
KM_ITEM_TEXT(GetUserPhone, SetUserPhone, L"phone")
KM_ITEM_TEXT(GetUserEmail, SetUserEmail, L"email")
#undef KM_ITEM_TEXT

CString GetUserPhoneRegion()
{
    KM_LOCK;
    if (!HasId())
        return CString();
    CString region;
    // Returning 1 whatever the read gives makes `hasItem` mean that the item was found. The
    // default "86" then applies only to a user whose item has no region, while a missing item
    // gives an empty text.
    const int hasItem = WithItem([&](IXData* item) {
        Util::XData::GetIXDataStr(item, L"region", region);
        return 1;
    });
    if (hasItem && region.IsEmpty())
        return CString(L"86");
    return region;
}
void SetUserPhoneRegion(CString region)
{
    KM_LOCK;
    if (HasId())
        SetItemText(L"region", region);
}
uint32_t GetCorpID()
{
    KM_LOCK;
    return HasId() ? ItemU32(L"corp_id") : 0;
}
uint32_t GetCurCorpID()
{
    KM_LOCK;
    return HasId() ? ItemU32(L"cur_corp_id") : 0;
}
int SetCurCorpID(uint32_t id)
{
    KM_LOCK;
    // Guests may not change the current corporation, although GetCurCorpID needs only an id. The
    // two name functions refuse guests as well.
    if (M().guest || !HasId())
        return 0;
    return SetItemU32(L"cur_corp_id", id);
}
CString GetCurCorpName()
{
    KM_LOCK;
    if (M().guest || !HasId())
        return CString();
    return ItemText(L"cur_corp_name");
}
int SetCurCorpName(const wchar_t* name)
{
    KM_LOCK;
    if (M().guest || !HasId())
        return 0;
    return SetItemText(L"cur_corp_name", CString(name ? name : L""));
}

void SetCategory(uint32_t category)
{
    KM_LOCK;
    // The ini file is written only after the item has taken the value, so a failed store leaves
    // both as they were. Category 1 is written as "other", 2 as "edu" and everything else as an
    // empty text.
    if (!HasId() || !SetItemU32(L"Category", category))
        return;
    const wchar_t* industry = category == 1 ? L"other" : category == 2 ? L"edu" : L"";
    WritePrivateProfileStringW(L"industry", L"value", industry, UserFile(L"config.ini", 1).c_str());
}
uint32_t GetCategory()
{
    KM_LOCK;
    if (!HasId())
        return 0;
    uint32_t category = 0;
    int readable = 0;
    // Separates a missing item, which gives 0 at once, from an item without a readable category,
    // which falls back to the ini text written by SetCategory. A stored 0 counts as readable and
    // is returned without that fallback.
    const int hasItem = WithItem([&](IXData* item) {
        readable = Util::XData::GetIXDataU32(item, L"Category", category);
        return 1;
    });
    if (!hasItem)
        return 0;
    if (readable)
        return category;
    const CString industry = ReadIni(L"config.ini", L"industry", L"value", L"", 255);
    if (industry == CString(L"other"))
        return 1;
    if (industry == CString(L"edu"))
        return 2;
    return 0;
}
int SetLastVersion(const wchar_t* version)
{
    KM_LOCK;
    if (!HasId())
        return 0;
    return WritePrivateProfileStringW(L"Version", L"last", version, UserFile(L"config.ini", 1).c_str()) ? 1 : 0;
}
CString GetLastVersion()
{
    KM_LOCK;
    return HasId() ? ReadIni(L"config.ini", L"Version", L"last", L"", 255) : CString();
}

CString GetRecordPath()
{
    KM_LOCK;
    if (!HasId())
        return CString();
    // The login item wins, then the ini file, then a "record" folder below the data folder, so a
    // path comes back even when none was ever set.
    CString path = ItemText(L"RecordPath");
    if (path.IsEmpty())
        path = ReadIni(L"record.ini", L"Record", L"SavePath", L"", 260);
    if (path.IsEmpty())
        path = Util::Path::GetDataFolder(1) + L"/record";
    const std::filesystem::path normal =
        std::filesystem::absolute(std::filesystem::path(platform::WideToUtf8(path.GetString()))).lexically_normal();
    // Normalising keeps a trailing slash, which is cut here: "/data/a/../rec/" becomes
    // "/data/rec/" and then "/data/rec". The size test keeps the root "/" whole.
    std::string text = normal.string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return CString(platform::Utf8ToWide(text).c_str());
}
void SetRecordPath(const wchar_t* path)
{
    KM_LOCK;
    WritePrivateProfileStringW(L"Record", L"SavePath", path, UserFile(L"record.ini", 1).c_str());
    SetItemText(L"RecordPath", CString(path ? path : L""));
}

CString GetUserOption(const wchar_t* key, const wchar_t* fallback)
{
    KM_LOCK;
    const wchar_t* given = fallback ? fallback : L"";
    // Without an id the fallback is returned and no file is read, so callers see their own
    // default.
    if (!HasId())
        return CString(given);
    return ReadIni(L"config.ini", L"options", key, given, 255);
}
int SetUserOption(const wchar_t* key, const wchar_t* value)
{
    KM_LOCK;
    if (!HasId())
        return 0;
    // The user folder is not created here: without it the write fails.
    const std::wstring file = UserFile(L"config.ini", 0);
    if (!std::filesystem::is_directory(std::filesystem::path(platform::WideToUtf8(file)).parent_path()))
        return 0;
    // Null is written as an empty text, because a null value makes the profile call delete the
    // key.
    return WritePrivateProfileStringW(L"options", key, value ? value : L"", file.c_str()) ? 1 : 0;
}
int GetUserOptionBOOL(const wchar_t* key, int fallback)
{
    const CString text = GetUserOption(key, fallback ? L"true" : L"false");
    // Only "true", in any case, counts as set; a stored "1" reads as 0. The fallback matters only
    // when the option is absent.
    return _wcsicmp(text.GetString(), L"true") == 0 ? 1 : 0;
}
int SetUserOptionBOOL(const wchar_t* key, int value)
{
    return SetUserOption(key, value ? L"true" : L"false");
}

CString GetUserPhoneFull()
{
    KM_LOCK;
    const CString region = GetUserPhoneRegion();
    // Region "86" and phone "555" give "+86 555"; without a region the bare number is returned.
    if (region.IsEmpty())
        return GetUserPhone();
    return CString(L"+") + region + L" " + GetUserPhone();
}

CString ReplaceUserHeadUrl(uint32_t uid, const CString& url)
{
    KM_LOCK;
    // Compares decimal texts: uid 42 matches the id "42", and the cached URL then replaces the one
    // passed in. For other users `url` comes back unchanged.
    if (HasId() && std::to_wstring(uid) == M().id.GetString())
        return GetUserHeadURL();
    return url;
}

// The login and record values from here on live in memory only and need no id, so they can be set
// before a user is known.
void SetLoginJoin(int value)
{
    KM_LOCK;
    M().loginJoin = value;
}
int IsLoginJoin()
{
    KM_LOCK;
    return M().loginJoin;
}
void SetLoginCreateCorp(int value)
{
    KM_LOCK;
    M().loginCreateCorp = value;
}
int IsLoginCreateCorp()
{
    KM_LOCK;
    return M().loginCreateCorp;
}
void SetLoginAutoEnroll(const wchar_t* text)
{
    KM_LOCK;
    M().loginAutoEnroll = text ? text : L"";
}
const wchar_t* GetLoginAutoEnroll()
{
    KM_LOCK;
    return M().loginAutoEnroll.c_str();
}
void SetRecordRoomCode(const wchar_t* code)
{
    KM_LOCK;
    M().recordRoomCode = CString(code ? code : L"");
}
CString GetRecordRoomCode()
{
    KM_LOCK;
    return M().recordRoomCode;
}
void SetRecordVersion(uint32_t version)
{
    KM_LOCK;
    M().recordVersion = version;
}
uint32_t GetRecordVersion()
{
    KM_LOCK;
    return M().recordVersion;
}

int IsExistUserHead(uint32_t uid, CString& path)
{
    KM_LOCK;
    // Called for its side effect: creating the index connects it to the update signal, although
    // this overload searches the folder directly.
    EnsureIndex();
    return FindOwnerFile(Util::Path::GetUserPicFolder().GetString(), uid, path) ? 1 : 0;
}
int IsExistUserHead(uint32_t uid, CString url, CString& path)
{
    KM_LOCK;
    return EnsureIndex().CheckUser(uid, url, path);
}
int IsExistCorpLogo(uint64_t corp, CString& path)
{
    KM_LOCK;
    CHeadPicMgr& index = EnsureIndex();
    // A recorded logo is answered from the map without reading the folder. A file found by the
    // search below is recorded, so the next call takes this short way.
    const CString known = index.Logo(corp);
    if (!known.IsEmpty()) {
        path = known;
        return 1;
    }
    CString found;
    if (!FindOwnerFile(Util::Path::GetCorpPicFolder().GetString(), corp, found))
        return 0;
    path = found;
    index.RecordLogo(corp, found.GetString());
    return 1;
}
int IsExistCorpLogo(uint32_t corp, CString url, CString& path)
{
    KM_LOCK;
    return EnsureIndex().CheckLogo(corp, url, path);
}
void DoExit()
{
    std::unique_ptr<CHeadPicMgr> index;
    {
        KM_LOCK;
        // The swap empties the shared pointer under the lock, so other threads find either the
        // whole index or none. A later picture query would create a new one.
        index.swap(Index());
    }
    // Destroyed outside the lock: its disconnect waits for a picture handler
    // that may be waiting for the lock.
    index.reset();
}

} // namespace Aux::UserCache
