#pragma once

// Uploads of a room's local recording files to the cloud object storage: an
// item is named by room, replay number and file path; at most five upload at
// a time, the rest wait in key order. Start, progress and result are
// announced through ServiceEvent's RecordUpload* signals.

#include <Service/serviceexport.h>
#include <platform/cstring.h>

#include <cstdint>

namespace RecordUploadApi {

// All calls belong on one task of the common task pool, which must run a task
// loop: replies, upload reports and the announcements run there.
SERVICE_API void Upload(const CString& room, int64_t replayId, const CString& filePath);
SERVICE_API void Pause(const CString& room, int64_t replayId, const CString& filePath);
SERVICE_API void Resume(const CString& room, int64_t replayId, const CString& filePath);
// Removes a waiting item or stops an uploading one, without an announcement;
// the freed place goes to the next waiting item.
SERVICE_API void Cancel(const CString& room, int64_t replayId, const CString& filePath);
// Forgets every item without announcing anything.
SERVICE_API void DoExit();
// The length is not measured: always 0, so reports carry "duration" 0.
SERVICE_API int64_t GetMp4Duration(const wchar_t* path);

} // namespace RecordUploadApi
