#pragma once
// The downloads the board still needs, by URL: page materials and pictures
// (with the elements that show them). URLs compare without regard to case.

#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct sketchpad_meta;

struct UrlMaterialEntry {
    uint64_t tpl = 0;
    wid_t sid;
    int32_t is_thumb = 0;
    std::wstring local_path;
    int32_t state = 0;
};

struct UrlPictureEntry {
    std::map<IntermediateObjectID, wid_t> users;
    std::wstring local_path;
    int32_t state = 0;
};

struct UrlLessNoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class CCacheUrlAccess {
public:
    // (page id, tpl, is_thumb, URL): a URL left the cache undownloaded.
    using UrlDropped = std::function<void(const wid_t&, uint64_t, int32_t, const std::wstring&)>;

    CCacheUrlAccess() = default;
    CCacheUrlAccess(const CCacheUrlAccess&) = delete;
    CCacheUrlAccess& operator=(const CCacheUrlAccess&) = delete;
    virtual ~CCacheUrlAccess() = default;

    void SetCallback(const UrlDropped& callback) { _on_url_dropped = callback; }
    int AddMaterialUrl(const std::wstring& url, const sketchpad_meta& meta, const wid_t& sid, const float& clip_width,
                       const float& clip_height);
    int AddPictureUrl(const std::wstring& url, const wid_t& sid, const IntermediateObjectID& ioi);
    int AddPictureUrl(const char* url, const wid_t& sid, const IntermediateObjectID& ioi);
    int RemovePictureUrl(const std::wstring& url, const wid_t& sid, const IntermediateObjectID& ioi);
    int RemovePictureUrl(const char* url, const wid_t& sid, const IntermediateObjectID& ioi);
    int GetNextMaterial(std::wstring& cursor, std::wstring& url, wid_t& sid, uint64_t& tpl, int32_t& is_thumb,
                        std::wstring& local_path);
    int GetNextPicture(std::wstring& cursor, std::wstring& url, std::wstring& local_path);
    int FindMaterialBySid(const wid_t& sid, std::wstring& url, uint64_t& tpl, int32_t& state);
    int SetUrlState(const std::wstring& url, const int32_t& state);
    int RemoveMaterialUrl(const std::wstring& url, const uint32_t& width, const uint32_t& height);
    void RemovePage(const wid_t& sid);
    void Clear();

    const std::map<std::wstring, UrlPictureEntry, UrlLessNoCase>& Pictures() const { return _pictures; }
    const std::map<std::wstring, UrlMaterialEntry, UrlLessNoCase>& Materials() const { return _materials; }

private:
    UrlDropped _on_url_dropped;
    std::map<std::wstring, UrlMaterialEntry, UrlLessNoCase> _materials;
    std::map<std::wstring, UrlPictureEntry, UrlLessNoCase> _pictures;
};

// Where a downloaded picture or media file of a URL is kept: the user image
// folder, the file named by the MD5 of the whole URL plus the URL's own
// extension when it is a known picture or media type. URLs that only end
// alike never share a file, and no part of the URL reaches the path.
std::wstring LocalPictureFilePath(const std::wstring& url);
