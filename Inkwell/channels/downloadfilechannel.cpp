/*
 * Downloads board files to local paths and reports progress and results to a sink. The public
 * download calls build a Record and pass it to Start, which keeps two maps in step: _downloads
 * from target path to Record, and _targets from task id to path. The library's callbacks carry
 * only an id, so they are posted through _hop and then resolved through both maps. Cancelling or
 * disabling removes the entries first, which makes late callbacks for those tasks do nothing.
 */
#include "channels/downloadfilechannel.h"

#include "channels/channeltext.h"
#include "model/urlcache.h"

#include <Common/log.h>
#include <Common/path.h>
#include <boardhosts.h>

namespace {

constexpr wchar_t kTag[] = L"CDownloadFileChannel";
// Download types of the library.
constexpr int kTypeMaterial = 3;
constexpr int kTypeThumb = 4;
constexpr int kTypeCommon = 5;

} // namespace

// The sink may be null; it is checked before each use.
CDownloadFileChannel::CDownloadFileChannel(CDownloadFileEvt* sink) : _sink(sink) {}

CDownloadFileChannel::~CDownloadFileChannel()
{
    // Stops the tasks still running, since the library was given this object as their callback.
    Enable(0);
}

std::wstring CDownloadFileChannel::MaterialTarget(const wid_t& sid, const uint64_t& tpl)
{
    // The board number takes no part: the same tpl and page number on two boards share one file.
    return Util::Path::GetMaterialFilePath(tpl, sid.page);
}

std::wstring CDownloadFileChannel::ThumbTarget(const wid_t& sid)
{
    return Util::Path::GetWhiteBoardThumbPath(sid.board, static_cast<int>(sid.page)).GetString();
}

std::wstring CDownloadFileChannel::CommonTarget(const wchar_t* url)
{
    // Named by the whole URL's digest: two URLs never share a file and no
    // part of a peer's URL chooses the path.
    return LocalPictureFilePath(url ? url : L"");
}

int CDownloadFileChannel::Start(int type, const std::wstring& path, const Record& record, int replace_flag)
{
    // A file already on disk counts as success, but no task starts, so the sink hears nothing.
    if (!path.empty() && Util::Path::IsFileExist(path))
        return 1;
    // One task per path: a second request joins the running one, and the sink gets the first
    // request's url, sid and tpl.
    if (_downloads.count(path))
        return 1;
    // Files come only from the configured service hosts or this machine.
    if (!httpscom::IsConfiguredOrLocal(channeltext::Utf8(record.url))) {
        Util::Log::Error(kTag, L"refused file address: %s", record.url.c_str());
        return 0;
    }
    Util::Path::CreateParentDirectories(CStringW(path.c_str()));
    uint64_t id = 0;
    const unsigned r =
        Util::HttpDownload::Download(static_cast<Util::HttpDownload::DownFileType>(type), record.url.c_str(),
                                     path.c_str(), this, &id, Util::HttpDownload::FileSaveReplace, replace_flag, 0,
                                     nullptr);
    if (r != 0)
        return 0;
    Record stored = record;
    stored.task_id = id;
    // Both entries are needed: cancelling looks up by path, callbacks by id.
    _downloads[path] = stored;
    _targets[id] = path;
    return 1;
}

int CDownloadFileChannel::DownloadMaterialFile(const wid_t& sid, const uint64_t& tpl, const wchar_t* url)
{
    // A tpl of 0 is refused because CancelDownloadFile takes 0 to mean a common file.
    if (!_enabled || tpl == 0)
        return 0;
    Record r;
    r.sid = sid;
    r.tpl = tpl;
    r.url = url ? url : L"";
    return Start(kTypeMaterial, MaterialTarget(sid, tpl), r, 1);
}

int CDownloadFileChannel::DownloadMaterialThumbFile(const wid_t& sid, const uint64_t& tpl, const wchar_t* url)
{
    if (!_enabled || tpl == 0)
        return 0;
    Record r;
    r.sid = sid;
    r.tpl = tpl;
    r.is_thumb = 1;
    r.url = url ? url : L"";
    return Start(kTypeThumb, ThumbTarget(sid), r, 0);
}

int CDownloadFileChannel::DownloadCommonFile(const wchar_t* url, const wchar_t*)
{
    if (!_enabled)
        return 0;
    Record r;
    r.url = url ? url : L"";
    return Start(kTypeCommon, CommonTarget(url), r, 0);
}

void CDownloadFileChannel::CancelDownloadFile(const wid_t& sid, const uint64_t& tpl, const int& is_thumb,
                                              const wchar_t* url)
{
    // Must choose the same path as the matching download call, or the task is not found.
    const std::wstring path = tpl == 0 ? CommonTarget(url) : is_thumb ? ThumbTarget(sid) : MaterialTarget(sid, tpl);
    auto it = _downloads.find(path);
    if (it == _downloads.end())
        return;
    // Copied out because erasing the entry ends the iterator's life.
    const uint64_t id = it->second.task_id;
    Util::Log::Info(L"CDownloadFileChannel", L"CancelDownloadFile, task_id: %llu, url: %s",
                    static_cast<unsigned long long>(id), url ? url : L"");
    _downloads.erase(it);
    _targets.erase(id);
    Util::HttpDownload::Stop(id);
}

void CDownloadFileChannel::Enable(const int& enable)
{
    _enabled = enable;
    if (enable)
        return;
    std::map<uint64_t, std::wstring> targets;
    // The ids move to a local map, so the loop below touches no member while it stops tasks.
    targets.swap(_targets);
    _downloads.clear();
    const uint64_t cookie = GetPrivCookie();
    for (const auto& t : targets) {
        // Stop may lead to this object's end, so the cookie, read beforehand, is checked before
        // each call.
        if (!CLifeValidBase::IsValid(cookie))
            break;
        Util::HttpDownload::Stop(t.first);
    }
}

int CDownloadFileChannel::OnHttpDownProgress(const uint64_t& id, const uint64_t&, const uint64_t&,
                                             const uint64_t& speed)
{
    // Plain copies go into the posted call, as the referenced arguments may be gone when it runs.
    const uint64_t task = id;
    const uint64_t rate = speed;
    _hop.Post(GetPrivCookie(), [this, task, rate] { Progress(task, rate); });
    return 1;
}

void CDownloadFileChannel::OnHttpDownResult(const uint64_t& id, const int& code)
{
    const uint64_t task = id;
    const int result = code;
    _hop.Post(GetPrivCookie(), [this, task, result] { Result(task, result); });
}

void CDownloadFileChannel::Progress(uint64_t id, uint64_t speed)
{
    auto t = _targets.find(id);
    if (t == _targets.end())
        return;
    auto d = _downloads.find(t->second);
    if (d == _downloads.end() || !_sink)
        return;
    // A copy, so the strings passed on stay valid even if the sink cancels this download during
    // the call.
    const Record r = d->second;
    _sink->OnDownloadFileProgress(r.url.c_str(), r.sid, r.tpl, r.is_thumb, speed);
}

void CDownloadFileChannel::Result(uint64_t id, int code)
{
    auto t = _targets.find(id);
    if (t == _targets.end())
        return; // cancelled or forgotten
    const std::wstring path = t->second;
    // Both entries go before the sink is told, so it can request the same path again from inside
    // the call; path and r are copies for that reason.
    _targets.erase(t);
    auto d = _downloads.find(path);
    if (d == _downloads.end())
        return;
    const Record r = d->second;
    _downloads.erase(d);
    if (_sink)
        _sink->OnDownloadFileResult(r.url.c_str(), r.sid, r.tpl, r.is_thumb, path.c_str(),
                                    code != 0 ? WB_E_DOWNLOAD_FAILED : 0);
}
