/*
 * Keeps the shared list of upload tasks and callbacks, and answers questions about file types from
 * a MIME table. A starting task takes the single current slot, moves to the active set once the
 * server has its material, and leaves both when it reports a done state. One mutex guards the
 * registry, which is created on first use and torn down by DoExit. Notifications run on a copy of
 * the callback set with that mutex released.
 */
#include "materialregistry.h"

#include <platform/text.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <unordered_set>

namespace MaterialUploadApi {

namespace {

// Extension (lower case) and MIME type, in the table's order; no "docx" or
// "pptx" row.
file_type_t g_fileTypes[] = {
    {L"3gp", L"video/3gpp"},
    {L"3gpp", L"video/3gpp"},
    {L"7z", L"application/x-7z-compressed"},
    {L"ai", L"application/postscript"},
    {L"asf", L"video/x-ms-asf"},
    {L"atom", L"application/atom+xml"},
    {L"asx", L"video/x-ms-asf"},
    {L"avi", L"video/x-msvideo"},
    {L"bin", L"application/octet-stream"},
    {L"apk", L"application/vnd.android.package-archive"},
    {L"bmp", L"image/x-ms-bmp"},
    {L"cco", L"application/x-cocoa"},
    {L"crt", L"application/x-x509-ca-cert"},
    {L"css", L"text/css"},
    {L"deb", L"application/octet-stream"},
    {L"der", L"application/x-x509-ca-cert"},
    {L"dll", L"application/octet-stream"},
    {L"dmg", L"application/octet-stream"},
    {L"doc", L"application/msword"},
    {L"eps", L"application/postscript"},
    {L"ear", L"application/java-archive"},
    {L"eot", L"application/octet-stream"},
    {L"eps", L"application/postscript"},
    {L"exe", L"application/octet-stream"},
    {L"flv", L"video/x-flv"},
    {L"gif", L"image/gif"},
    {L"htc", L"text/x-component"},
    {L"htm", L"text/html"},
    {L"html", L"text/html"},
    {L"hqx", L"application/mac-binhex40"},
    {L"ico", L"image/x-icon"},
    {L"img", L"application/octet-stream"},
    {L"iso", L"application/octet-stream"},
    {L"jad", L"text/vnd.sun.j2me.app-descriptor"},
    {L"jar", L"application/java-archive"},
    {L"jardiff", L"application/x-java-archive-diff"},
    {L"jng", L"image/x-jng"},
    {L"jnlp", L"application/x-java-jnlp-file"},
    {L"jpeg", L"image/jpeg"},
    {L"jpg", L"image/jpeg"},
    {L"js", L"application/x-javascript"},
    {L"kar", L"audio/midi"},
    {L"kml", L"application/vnd.google-earth.kml+xml"},
    {L"kmz", L"application/vnd.google-earth.kmz"},
    {L"m3u8", L"application/x-mpegURL"},
    {L"m4a", L"audio/x-m4a"},
    {L"m4v", L"video/x-m4v"},
    {L"mid", L"audio/midi"},
    {L"midi", L"audio/midi"},
    {L"mml", L"text/mathml"},
    {L"mng", L"video/x-mng"},
    {L"mov", L"video/quicktime"},
    {L"mp3", L"audio/mpeg"},
    {L"mp4", L"video/mp4"},
    {L"mpeg", L"video/mpeg"},
    {L"mpg", L"video/mpeg"},
    {L"msi", L"application/octet-stream"},
    {L"msm", L"application/octet-stream"},
    {L"msp", L"application/octet-stream"},
    {L"pdb", L"application/x-pilot"},
    {L"pdf", L"application/pdf"},
    {L"pem", L"application/x-x509-ca-cert"},
    {L"pl", L"application/x-perl"},
    {L"png", L"image/png"},
    {L"pm", L"application/x-perl"},
    {L"ppt", L"application/vnd.ms-powerpoint"},
    {L"prc", L"application/x-pilot"},
    {L"ps", L"application/postscript"},
    {L"ra", L"audio/x-realaudio"},
    {L"rar", L"application/x-rar-compressed"},
    {L"rpm", L"application/x-redhat-package-manager"},
    {L"rss", L"application/rss+xml"},
    {L"rtf", L"application/rtf"},
    {L"run", L"application/x-makeself"},
    {L"sea", L"application/x-sea"},
    {L"shtml", L"text/html"},
    {L"sit", L"application/x-stuffit"},
    {L"swf", L"application/x-shockwave-flash"},
    {L"svg", L"image/svg+xml"},
    {L"svgz", L"image/svg+xml"},
    {L"tcl", L"application/x-tcl"},
    {L"tif", L"image/tiff"},
    {L"ts", L"video/MP2T"},
    {L"txt", L"text/plain"},
    {L"xhtml", L"application/xhtml+xml"},
    {L"xls", L"application/vnd.ms-excel"},
    {L"xml", L"text/xml"},
    {L"xpi", L"application/x-xpinstall"},
    {L"ogg", L"audio/ogg"},
    {L"war", L"application/java-archive"},
    {L"wav", L"audio/wav"},
    {L"wbmp", L"image/vnd.wap.wbmp"},
    {L"webm", L"video/webm"},
    {L"webp", L"image/webp"},
    {L"wgz", L"application/x-nokia-widget"},
    {L"wma", L"audio/x-ms-wma"},
    {L"wmv", L"video/x-ms-wmv"},
    {L"wml", L"text/vnd.wap.wml"},
    {L"wmlc", L"application/vnd.wap.wmlc"},
    {L"tiff", L"image/tiff"},
    {L"tk", L"application/x-tcl"},
    {L"zip", L"application/zip"},
    {nullptr, nullptr},
};

// Atomic, so ids stay distinct across threads without taking g_mutex.
std::atomic<uint64_t> g_nextTaskId{1};

// The two task members are strong references: a waiting task stays alive here even when its
// creator has dropped it. Callbacks are plain pointers that the registry does not own, so an owner
// must remove its callback before destroying it.
struct Registry {
    std::shared_ptr<IMaterialUploadTask> current;
    std::unordered_set<std::shared_ptr<IMaterialUploadTask>> active;
    std::unordered_set<IMaterialUploadCallback*> callbacks;
};

// Tasks report from many threads (HTTPS replies, upload sinks, timers).
std::recursive_mutex g_mutex;
// Null until the first Get() and again after DoExit. Functions that only read or remove test for
// null instead of creating a registry.
Registry* g_registry = nullptr;

// Call with g_mutex held, since the null test and the creation have no guard of their own.
Registry& Get()
{
    if (!g_registry)
        g_registry = new Registry();
    return *g_registry;
}

// A null on either side counts as unequal, even when both are null.
bool EqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    return a && b && _wcsicmp(a, b) == 0;
}

// Walks a copy, so a callback may add or remove callbacks without breaking the iteration. One
// added during the pass is first called at the next notification.
template <typename Method>
void NotifyCallbacks(const std::shared_ptr<IMaterialUploadTask>& task, Method method)
{
    std::unordered_set<IMaterialUploadCallback*> copy;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        copy = Get().callbacks;
    }
    for (IMaterialUploadCallback* cb : copy) {
        {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            // The null test covers a callback that ran DoExit: the remaining entries of the copy
            // are then skipped.
            if (!g_registry || !g_registry->callbacks.count(cb))
                continue; // removed during this pass
        }
        (cb->*method)(task);
    }
}

// The getter is passed as a member pointer so that lookups by task id and by material id share one
// search. It tries the current task before the active ones and returns a strong reference, which
// stays usable after the lock is gone.
std::shared_ptr<IMaterialUploadTask> Find(uint64_t (IMaterialUploadTask::*id)(), uint64_t wanted)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_registry)
        return nullptr;
    if (g_registry->current && ((*g_registry->current).*id)() == wanted)
        return g_registry->current;
    for (const auto& task : g_registry->active)
        if (((*task).*id)() == wanted)
            return task;
    return nullptr;
}

} // namespace

IMaterialUploadTask::IMaterialUploadTask() = default;
IMaterialUploadTask::IMaterialUploadTask(const IMaterialUploadTask&) = default;
IMaterialUploadTask& IMaterialUploadTask::operator=(const IMaterialUploadTask&) = default;
IMaterialUploadTask::~IMaterialUploadTask() = default;

// Idle counts as done, which is what lets a new task accept a file and start. The three end states
// do as well, so the same object can be started again after a failure.
bool IMaterialUploadTask::IsDone() const
{
    const int s = GetTaskState();
    return s == Idle || s == Succeeded || s == Failed || s == Cancelled;
}

bool IMaterialUploadTask::EqualMaterialExtension(const wchar_t* extension) const
{
    return EqualsNoCase(GetMaterialExtension(), extension);
}

uint32_t IMaterialUploadTask::GetMaterialDuration() const
{
    return GetMaterialPageCount();
}

bool IMaterialUploadTask::IsImageMaterial() const { return EqualMaterialExtension(L"images"); }
bool IMaterialUploadTask::IsDocMaterial() const { return EqualMaterialExtension(L"doc") || EqualMaterialExtension(L"docx"); }
bool IMaterialUploadTask::IsPptMaterial() const { return EqualMaterialExtension(L"ppt") || EqualMaterialExtension(L"pptx"); }
bool IMaterialUploadTask::IsPdfMaterial() const { return EqualMaterialExtension(L"pdf"); }

// Goes by the title's extension and the MIME table, not by GetMaterialExtension: "song.mp3" finds
// "audio/mpeg", whose first five letters match. A title without a listed extension gives no row
// and so false.
bool IMaterialUploadTask::IsAudioMaterial() const
{
    const file_type_t* row = GetFileType(GetMaterialTitle());
    return row && std::wcsncmp(row->mime, L"audio", 5) == 0;
}

// Works as IsAudioMaterial does: "clip.ts" finds "video/MP2T" and counts, while "list.m3u8" finds
// an "application/" type and does not.
bool IMaterialUploadTask::IsVideoMaterial() const
{
    const file_type_t* row = GetFileType(GetMaterialTitle());
    return row && std::wcsncmp(row->mime, L"video", 5) == 0;
}

IMaterialUploadCallback::IMaterialUploadCallback() = default;
IMaterialUploadCallback::IMaterialUploadCallback(const IMaterialUploadCallback&) = default;
IMaterialUploadCallback& IMaterialUploadCallback::operator=(const IMaterialUploadCallback&) = default;
IMaterialUploadCallback::~IMaterialUploadCallback() = default;
// The empty bodies let a listener override just the notification it wants.
void IMaterialUploadCallback::OnMaterialUploadTaskStateChanged(std::shared_ptr<IMaterialUploadTask>) {}
void IMaterialUploadCallback::OnMaterialUploadProgressChanged(std::shared_ptr<IMaterialUploadTask>) {}

uint64_t NextTaskId()
{
    return g_nextTaskId++;
}

// Replaces whatever held the slot; a null task empties it.
void SetCurrentTask(const std::shared_ptr<IMaterialUploadTask>& task)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Get().current = task;
}

// Frees the current slot while keeping the task reachable, so another task can pass CheckStart
// while this one waits for the server.
void AddActiveTask(const std::shared_ptr<IMaterialUploadTask>& task)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Registry& r = Get();
    r.active.insert(task);
    // Another task may hold the slot by now, and that one must keep it.
    if (r.current == task)
        r.current.reset();
}

// The caller must set the new state first, because IsDone decides here whether the task leaves the
// registry. The removal comes before the callbacks, so a callback told of a finished task finds
// the slot free and can start the next one. The caller's pointer must not be null and keeps the
// task alive through the pass.
void NotifyTaskStateChanged(const std::shared_ptr<IMaterialUploadTask>& task)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Registry& r = Get();
        if (task->IsDone()) {
            r.active.erase(task);
            if (r.current == task)
                r.current.reset();
        }
    }
    NotifyCallbacks(task, &IMaterialUploadCallback::OnMaterialUploadTaskStateChanged);
}

void NotifyTaskProgressChanged(const std::shared_ptr<IMaterialUploadTask>& task)
{
    NotifyCallbacks(task, &IMaterialUploadCallback::OnMaterialUploadProgressChanged);
}

bool HasRegistry()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_registry != nullptr;
}

// Adding the same pointer twice has no further effect, as the callbacks form a set; one removal is
// then enough.
void AddMaterialUploadCallback(IMaterialUploadCallback* callback)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Get().callbacks.insert(callback);
}

// Harmless for an unknown pointer, and does not create a registry just to remove from it.
void RemoveMaterialUploadCallback(IMaterialUploadCallback* callback)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_registry)
        g_registry->callbacks.erase(callback);
}

std::shared_ptr<IMaterialUploadTask> GetCurrentMaterialUploadTask()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_registry ? g_registry->current : nullptr;
}

std::shared_ptr<IMaterialUploadTask> GetMaterialUploadTaskByTaskId(uint64_t materialTaskId)
{
    return Find(&IMaterialUploadTask::GetTaskId, materialTaskId);
}

std::shared_ptr<IMaterialUploadTask> GetMaterialUploadTaskByMaterialId(uint64_t materialId)
{
    return Find(&IMaterialUploadTask::GetMaterialId, materialId);
}

// The row belongs to the static table, so the caller must not free it. Case is ignored: "Clip.MP4"
// finds the "mp4" row. Null, empty, dotless and unlisted names all give null.
file_type_t* GetFileType(const wchar_t* path)
{
    if (!path || !*path)
        return nullptr;
    // The last dot of the whole path is used, so for "dir.x/file" the text compared is "x/file",
    // which matches no row.
    const wchar_t* dot = std::wcsrchr(path, L'.');
    if (!dot)
        return nullptr;
    // The loop ends at the null row, which must stay last in the table. With a repeated extension
    // the first row wins.
    for (file_type_t* row = g_fileTypes; row->ext && row->mime; ++row)
        if (_wcsicmp(row->ext, dot + 1) == 0)
            return row;
    return nullptr;
}

// Detaches the registry under the lock and destroys it outside, so task destructors run with
// g_mutex free and with g_registry already null. A second call finds null and returns; a later
// Get() would build a fresh registry.
void DoExit()
{
    Registry* registry;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        registry = g_registry;
        g_registry = nullptr;
    }
    if (!registry)
        return;
    registry->callbacks.clear();
    registry->active.clear();
    registry->current.reset();
    delete registry;
}

} // namespace MaterialUploadApi
