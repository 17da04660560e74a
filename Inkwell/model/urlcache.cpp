/*
 * Keeps two maps of URLs still to be downloaded: materials, each tied to one page, and pictures,
 * each with the elements that use it. Callers add URLs and then walk a map with a cursor; the walk
 * itself drops entries whose file has appeared on disk. The drop callback is raised by the Remove
 * methods, but not by the walks, SetUrlState or Clear. No method takes a lock, so calls have to be
 * kept from overlapping.
 */
#include "model/urlcache.h"

#include "model/pagedata.h"

#include <Common/log.h>
#include <Common/md5.h>
#include <Common/path.h>
#include <platform/text.h>

#include <algorithm>
#include <cwctype>

bool UrlLessNoCase::operator()(const std::wstring& a, const std::wstring& b) const
{
    // Both sides are folded one character at a time, so keys that differ only in case are one map
    // entry, and the cursor walks follow this same order.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
    });
}

namespace {

// A null URL becomes an empty one, which the wide overloads refuse with 0.
std::wstring Widen(const char* url) { return url ? platform::Utf8ToWide(url) : std::wstring(); }

} // namespace

std::wstring LocalPictureFilePath(const std::wstring& url)
{
    static const wchar_t* const kExtensions[] = {L"png", L"jpg", L"jpeg", L"gif", L"bmp", L"webp",
                                                 L"mp4", L"mov", L"flv", L"mkv", L"avi", L"mp3",
                                                 L"m4a", L"wav", L"aac", L"ogg"};
    const std::string utf8 = platform::WideToUtf8(url);
    // The hash covers the query too, while the extension is read only from the part before it:
    // "a/Photo.JPG?v=2" and "a/Photo.JPG?v=3" get different names, both ending in ".jpg".
    std::wstring name = Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(utf8.data()),
                                               static_cast<uint32_t>(utf8.size()));
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towlower(static_cast<wint_t>(c)); });
    std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    const size_t slash = path.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        path = path.substr(slash + 1);
    const size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos) {
        std::wstring ext = path.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(static_cast<wint_t>(c)); });
        // An extension outside the list, such as "php", is left off and the name stays the bare
        // hash.
        for (const wchar_t* known : kExtensions) {
            if (ext == known) {
                name += L"." + ext;
                break;
            }
        }
    }
    return Util::Path::GetCommonFilePath(name);
}

int CCacheUrlAccess::AddMaterialUrl(const std::wstring& url, const sketchpad_meta& meta, const wid_t& sid,
                                    const float&, const float&)
{
    if (url.empty() || meta.tpl == 0 || sid.IsZero())
        return 0;
    UrlMaterialEntry entry;
    entry.tpl = meta.tpl;
    entry.sid = sid;
    entry.local_path = Util::Path::GetMaterialFilePath(meta.tpl, sid.page);
    // A URL already waiting keeps its first page and path. The result 1 means the arguments were
    // accepted, not that an entry was added.
    if (!Util::Path::IsFileExist(entry.local_path) && !_materials.count(url))
        _materials.emplace(url, entry);
    return 1;
}

int CCacheUrlAccess::AddPictureUrl(const std::wstring& url, const wid_t& sid, const IntermediateObjectID& ioi)
{
    if (url.empty() || ioi.IsZero() || sid.IsZero())
        return 0;
    auto it = _pictures.find(url);
    if (it == _pictures.end()) {
        UrlPictureEntry entry;
        entry.local_path = LocalPictureFilePath(url);
        it = _pictures.emplace(url, entry).first;
    }
    // Users are keyed by element, so adding the same element twice counts once and a single
    // removal takes it out.
    it->second.users.emplace(ioi, sid);
    return 1;
}

int CCacheUrlAccess::AddPictureUrl(const char* url, const wid_t& sid, const IntermediateObjectID& ioi)
{
    return AddPictureUrl(Widen(url), sid, ioi);
}

int CCacheUrlAccess::RemovePictureUrl(const std::wstring& url, const wid_t&, const IntermediateObjectID& ioi)
{
    if (url.empty() || ioi.IsZero())
        return 0;
    const auto it = _pictures.find(url);
    // A URL that is not waiting counts as done, since a walk or SetUrlState may have dropped it
    // earlier.
    if (it == _pictures.end())
        return 1;
    it->second.users.erase(ioi);
    if (it->second.users.empty() && _on_url_dropped)
        _on_url_dropped(wid_t(), 0, 0, it->first);
    return 1;
}

int CCacheUrlAccess::RemovePictureUrl(const char* url, const wid_t& sid, const IntermediateObjectID& ioi)
{
    return RemovePictureUrl(Widen(url), sid, ioi);
}

int CCacheUrlAccess::GetNextMaterial(std::wstring& cursor, std::wstring& url, wid_t& sid, uint64_t& tpl,
                                     int32_t& is_thumb, std::wstring& local_path)
{
    // The cursor is the last key visited, not an iterator, so it outlives erased entries: after
    // "b" the walk goes on at "c" even if "b" is gone. An empty cursor starts from the beginning.
    auto it = cursor.empty() ? _materials.begin() : _materials.upper_bound(cursor);
    while (it != _materials.end()) {
        // Copied before the erase below, which destroys the key.
        cursor = it->first;
        if (Util::Path::IsFileExist(it->second.local_path)) {
            it = _materials.erase(it);
            continue;
        }
        url = it->first;
        sid = it->second.sid;
        tpl = it->second.tpl;
        is_thumb = it->second.is_thumb;
        local_path = it->second.local_path;
        return 1;
    }
    return 0;
}

int CCacheUrlAccess::GetNextPicture(std::wstring& cursor, std::wstring& url, std::wstring& local_path)
{
    auto it = cursor.empty() ? _pictures.begin() : _pictures.upper_bound(cursor);
    while (it != _pictures.end()) {
        cursor = it->first;
        // A file that exists needs no download, so the entry goes without the callback and the
        // walk moves on to the next one.
        if (Util::Path::IsFileExist(it->second.local_path)) {
            it = _pictures.erase(it);
            continue;
        }
        url = it->first;
        local_path = it->second.local_path;
        return 1;
    }
    return 0;
}

int CCacheUrlAccess::FindMaterialBySid(const wid_t& sid, std::wstring& url, uint64_t& tpl, int32_t& state)
{
    for (const auto& entry : _materials) {
        // A linear search in URL order; with several full-size entries for one page the first is
        // returned.
        if (entry.second.sid == sid && entry.second.is_thumb == 0) {
            url = entry.first;
            tpl = entry.second.tpl;
            state = entry.second.state;
            return 1;
        }
    }
    return 0;
}

int CCacheUrlAccess::SetUrlState(const std::wstring& url, const int32_t& state)
{
    // State 3 ends the wait in both maps, and a picture's user list goes with it. Other states are
    // only stored, and an unknown URL still gives 1.
    if (state == 3) {
        _materials.erase(url);
        _pictures.erase(url);
        return 1;
    }
    if (auto it = _materials.find(url); it != _materials.end())
        it->second.state = state;
    if (auto it = _pictures.find(url); it != _pictures.end())
        it->second.state = state;
    return 1;
}

int CCacheUrlAccess::RemoveMaterialUrl(const std::wstring& url, const uint32_t&, const uint32_t&)
{
    if (url.empty())
        return 0;
    const auto it = _materials.find(url);
    if (it != _materials.end()) {
        // Entry and key are copied and the entry erased before the callback, so the callback gets
        // valid data and finds the URL already gone from the map.
        const UrlMaterialEntry entry = it->second;
        const std::wstring key = it->first;
        _materials.erase(it);
        if (_on_url_dropped)
            _on_url_dropped(entry.sid, entry.tpl, entry.is_thumb, key);
    }
    return 1;
}

void CCacheUrlAccess::RemovePage(const wid_t& sid)
{
    for (auto it = _materials.begin(); it != _materials.end();) {
        if (it->second.sid == sid) {
            const UrlMaterialEntry entry = it->second;
            const std::wstring key = it->first;
            // The iterator already stands on the next entry when the callback runs, so the
            // callback must not remove entries from this map.
            it = _materials.erase(it);
            if (_on_url_dropped)
                _on_url_dropped(entry.sid, entry.tpl, entry.is_thumb, key);
        } else {
            ++it;
        }
    }
    for (auto it = _pictures.begin(); it != _pictures.end();) {
        auto& users = it->second.users;
        // Only this page's elements are taken out. With element A on page 1 and B on page 2,
        // removing page 1 leaves B and the picture keeps waiting.
        for (auto u = users.begin(); u != users.end();)
            u = u->second == sid ? users.erase(u) : std::next(u);
        if (users.empty()) {
            const std::wstring key = it->first;
            it = _pictures.erase(it);
            // A picture may serve several pages, so the callback gets a default page id and zeros,
            // with only the URL filled in.
            if (_on_url_dropped)
                _on_url_dropped(wid_t(), 0, 0, key);
        } else {
            ++it;
        }
    }
}

void CCacheUrlAccess::Clear()
{
    _materials.clear();
    _pictures.clear();
}
